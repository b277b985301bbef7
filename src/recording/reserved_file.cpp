#include "recording/reserved_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace quorbel {

namespace {

std::system_error failed(int error, const std::filesystem::path& destination)
{
    return std::system_error(error, std::generic_category(),
                             "Couldn't write \"" + destination.filename().string() + "\"");
}

} // namespace

ReservedFile::ReservedFile(const std::filesystem::path& destination) : file_(destination)
{
    fd_ = ::open(file_.path().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0)
        throw failed(errno, destination);
    // The lock fails only while a clean-up is removing the file, or on a file
    // system without locks: the room may go then, and commit() writes the
    // contents without it.
    ::flock(fd_, LOCK_EX | LOCK_NB);
}

ReservedFile::~ReservedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ReservedFile::reserve(std::uintmax_t bytes)
{
    if (bytes <= reserved_)
        return true;
    if (fd_ < 0 || ::posix_fallocate(fd_, 0, static_cast<off_t>(bytes)) != 0)
        return false;
    reserved_ = bytes;
    return true;
}

void ReservedFile::commit(std::string_view contents)
{
    if (fill(contents))
        return;
    // The contents matter more than their room: written as when no room
    // was set aside.
    ReservedFile plain(file_.destination());
    if (!plain.fill(contents))
        throw failed(ENOENT, file_.destination());
}

bool ReservedFile::fill(std::string_view contents)
{
    // Written over the zeros from the start: inside the room no new space
    // is taken.
    for (std::size_t done = 0; done < contents.size();) {
        const ssize_t n = ::pwrite(fd_, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw failed(n < 0 ? errno : EIO, file_.destination());
        done += static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd_, static_cast<off_t>(contents.size())) != 0)
        throw failed(errno, file_.destination());
    std::error_code why;
    if (!file_.commit(&why)) {
        // Its pending file is no longer there to be synced or renamed.
        if (why == std::errc::no_such_file_or_directory)
            return false;
        throw std::system_error(why, "Couldn't write \"" + file_.destination().filename().string() + "\"");
    }
    // Let go only now that the file is in place: until the rename no
    // clean-up may take it.
    ::close(fd_);
    fd_ = -1;
    return true;
}

} // namespace quorbel
