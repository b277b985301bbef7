#include "export/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace quorbel {

PendingFile::PendingFile(const std::filesystem::path& destination) : destination_(destination)
{
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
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
        const std::filesystem::path candidate = folder / ("." + stem + "." + tag + ".part");
        // O_EXCL with O_NOFOLLOW: the name is ours alone, never a file or link
        // that somebody else put there.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temp_ = candidate;
            return;
        }
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "Couldn't create \"" + destination.filename().string() + "\"");
    }
    throw std::system_error(EEXIST, std::generic_category(), "Couldn't create \"" + destination.filename().string() + "\"");
}

PendingFile::~PendingFile()
{
    if (!committed_ && !temp_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

bool PendingFile::commit()
{
    if (committed_)
        return true;
    std::error_code ec;
    std::filesystem::rename(temp_, destination_, ec);
    if (ec) {
        std::filesystem::remove(temp_, ec);
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace quorbel
