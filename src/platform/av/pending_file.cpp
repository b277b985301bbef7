#include "platform/av/pending_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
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

// A destination that is a folder (or a link to one) can never be replaced by
// the finished file: that is told before any work starts, not after it.
void refuseFolder(const std::filesystem::path& destination)
{
    std::error_code ec;
    if (std::filesystem::is_directory(destination, ec))
        throw cannotCreate(EISDIR, destination);
}

// "." + name + "." + 16 lower-case hex digits + ".part": the names below.
bool isPendingName(const std::string& name)
{
    constexpr std::size_t tag = 16;
    constexpr std::string_view suffix = ".part";
    if (name.size() < 1 + 1 + 1 + tag + suffix.size() || name.front() != '.' || !name.ends_with(suffix))
        return false;
    const std::size_t tagStart = name.size() - suffix.size() - tag;
    if (name[tagStart - 1] != '.')
        return false;
    for (std::size_t i = tagStart; i < tagStart + tag; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

// Removes `path` unless a running process holds it locked: a file someone is
// still writing (another Quorbel's recording) whatever its name or age says.
// The lock is held across the removal, so the file can't be taken meanwhile.
void removeUnlessHeld(const std::filesystem::path& path)
{
    // Open for writing: where flock is carried by byte-range locks (NFS) an
    // exclusive lock needs a descriptor that may write.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    // A file system without locks tells nothing: the file goes, as it would
    // have before anyone held files.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ::close(fd);
}

// Files of our own temporary naming in `folder` that `leftOver` accepts
// (plain files only, never a link) and that nobody holds are removed.
template <typename Accept>
void removePendingFiles(const std::filesystem::path& folder, Accept leftOver)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!isPendingName(it->path().filename().string()) || !it->is_regular_file(entryError)
            || it->is_symlink(entryError) || !leftOver(*it))
            continue;
        removeUnlessHeld(it->path());
    }
}

// Files of our own temporary naming that a killed export left behind in
// `folder`. Only files last changed over a day ago go: one that is younger
// may belong to an export still running.
void removeStalePendingFiles(const std::filesystem::path& folder)
{
    const auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    removePendingFiles(folder, [dayAgo](const std::filesystem::directory_entry& entry) {
        std::error_code ec;
        const auto changed = entry.last_write_time(ec);
        return !ec && changed < dayAgo;
    });
}

// The destination's name as pending files carry it: long names are
// shortened (at a character boundary) so that the temporary name stays within
// the file system's limit.
std::string pendingStem(const std::filesystem::path& destination)
{
    std::string stem = destination.filename().string();
    if (stem.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    return stem;
}

} // namespace

PendingFile::PendingFile(const std::filesystem::path& destination) : destination_(destination)
{
    refuseFolder(destination);
    removeStalePendingFiles(folderOf(destination));
    const std::string stem = pendingStem(destination);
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

void PendingFile::removeLeftovers(const std::filesystem::path& destination)
{
    // "." + stem + "." + the tag and ".part", which isPendingName checks.
    const std::string prefix = "." + pendingStem(destination) + ".";
    const std::size_t length = prefix.size() + 16 + 5;
    removePendingFiles(folderOf(destination), [&](const std::filesystem::directory_entry& entry) {
        const std::string name = entry.path().filename().string();
        return name.size() == length && name.starts_with(prefix);
    });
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
