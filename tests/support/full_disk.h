#pragma once
// A small file system of its own (tmpfs) that a test fills to the last byte,
// for writes that meet a full disk. Mounting needs the super-user, as ./test
// and CI run; a test made without one skips with the reason.

#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace quorbel::test {

class FullDisk {
public:
    // Mounts a file system of `bytes` (a whole number of 4 KiB pages).
    explicit FullDisk(std::size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes);
        if (!dir_.isValid())
            error_ = "no temporary folder";
        else if (::mount("tmpfs", dir_.path().toLocal8Bit().constData(), "tmpfs", 0, options.c_str()) != 0)
            error_ = std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    ~FullDisk()
    {
        if (mounted_)
            ::umount2(dir_.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when mounted, else why not.
    const std::string& error() const { return error_; }
    static bool mayMount() { return ::geteuid() == 0; }
    std::filesystem::path root() const { return dir_.path().toStdString(); }

    // Takes every free byte with a filler file; true when the disk is full.
    bool fill()
    {
        const int fd = ::open((root() / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const std::vector<char> block(4096, 'x');
        ssize_t n = 0;
        while ((n = ::write(fd, block.data(), block.size())) > 0) {
        }
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }
    // Gives the filler's room back.
    void free() { std::filesystem::remove(root() / ".filler"); }

private:
    QTemporaryDir dir_;
    std::string error_;
    bool mounted_ = false;
};

} // namespace quorbel::test
