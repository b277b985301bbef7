#include "platform/av/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace quorbel::av {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& destination)
{
    return destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
}

std::system_error cannotCreate(int error, const std::filesystem::path& destination)
{
    return std::system_error(error, std::generic_category(),
                             "Couldn't create \"" + destination.filename().string() + "\"");
}

// fsync of what `path` names; 0 or the error. File systems that cannot sync
// (EINVAL) count as synced: there is nothing more to wait for.
int syncPath(const std::filesystem::path& path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return errno;
    const int r = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return r;
}

} // namespace

PendingFile::PendingFile(const std::filesystem::path& destination) : destination_(destination)
{
    // Long names are shortened (at a character boundary) so that the
    // temporary name stays within the file system's limit.
    std::string stem = destination.filename().string();
    if (stem.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[17];
        snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(gen()));
        try {
            create(folderOf(destination) / ("." + stem + "." + tag + ".part"));
            return;
        } catch (const std::system_error& e) {
            if (e.code().value() != EEXIST)
                throw;
        }
    }
    throw cannotCreate(EEXIST, destination);
}

PendingFile::PendingFile(const std::filesystem::path& destination, const std::string& temporaryName)
    : destination_(destination)
{
    const std::filesystem::path candidate = folderOf(destination) / temporaryName;
    std::error_code ignored;
    std::filesystem::remove(candidate, ignored);
    create(candidate);
}

void PendingFile::create(const std::filesystem::path& candidate)
{
    // O_EXCL with O_NOFOLLOW: the name is ours alone, never a file or link
    // that somebody else put there.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw cannotCreate(errno, destination_);
    ::close(fd);
    temp_ = candidate;
}

PendingFile::~PendingFile()
{
    if (!committed_ && !temp_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

bool PendingFile::commit(std::error_code* why)
{
    if (committed_)
        return true;
    // The contents reach the disk before the name does: a power cut just
    // after the rename must not leave an empty or partial file under the
    // final name.
    std::error_code ec;
    if (const int e = syncPath(temp_, 0))
        ec = std::error_code(e, std::generic_category());
    else
        std::filesystem::rename(temp_, destination_, ec);
    if (ec) {
        if (why)
            *why = ec;
        std::error_code ignored;
        std::filesystem::remove(temp_, ignored);
        return false;
    }
    committed_ = true;
    // The rename itself is made durable by syncing the folder that holds it.
    // The file is in place whatever this gives.
    syncPath(folderOf(destination_), O_DIRECTORY);
    return true;
}

} // namespace quorbel::av
