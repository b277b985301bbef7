#include "recording/reserved_file.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quorbel {

namespace {

std::system_error failed(int error, const std::filesystem::path& destination)
{
    return std::system_error(error, std::generic_category(),
                             "Couldn't write \"" + destination.filename().string() + "\"");
}

// Closes a descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

ReservedFile::ReservedFile(const std::filesystem::path& destination) : file_(destination) {}

bool ReservedFile::reserve(std::uintmax_t bytes)
{
    if (bytes <= reserved_)
        return true;
    Descriptor d {::open(file_.path().c_str(), O_WRONLY | O_CLOEXEC)};
    if (d.fd < 0 || ::posix_fallocate(d.fd, 0, static_cast<off_t>(bytes)) != 0)
        return false;
    reserved_ = bytes;
    return true;
}

void ReservedFile::commit(std::string_view contents)
{
    {
        // Written over the zeros from the start: inside the room no new
        // space is taken.
        Descriptor d {::open(file_.path().c_str(), O_WRONLY | O_CLOEXEC)};
        if (d.fd < 0)
            throw failed(errno, file_.destination());
        for (std::size_t done = 0; done < contents.size();) {
            const ssize_t n = ::pwrite(d.fd, contents.data() + done, contents.size() - done,
                                       static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw failed(n < 0 ? errno : EIO, file_.destination());
            done += static_cast<std::size_t>(n);
        }
        if (::ftruncate(d.fd, static_cast<off_t>(contents.size())) != 0)
            throw failed(errno, file_.destination());
        const int fd = d.fd;
        d.fd = -1;
        if (::close(fd) != 0)
            throw failed(errno, file_.destination());
    }
    std::error_code why;
    if (!file_.commit(&why))
        throw std::system_error(why, "Couldn't write \"" + file_.destination().filename().string() + "\"");
}

} // namespace quorbel
