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
    static constexpr const char* kNeedsRoot = "mounting a small file system needs the super-user";

    // Mounts a file system of `bytes` (whole 4 KiB pages) over `folder`, made
    // when missing, or over a folder of its own.
    explicit FullDisk(std::size_t bytes, std::filesystem::path folder = {})
        : root_(folder.empty() ? std::filesystem::path(dir_.path().toStdString()) : std::move(folder))
    {
        std::error_code made;
        std::filesystem::create_directories(root_, made);
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", root_.c_str(), "tmpfs", 0, options.c_str()) != 0)
            error_ = std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    ~FullDisk()
    {
        if (mounted_)
            ::umount2(root_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when mounted, else why not.
    const std::string& error() const { return error_; }
    static bool mayMount() { return ::geteuid() == 0; }
    const std::filesystem::path& root() const { return root_; }

    // Takes every free byte with a filler file; true when the disk is full.
    bool fill()
    {
        const int fd = ::open((root_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const std::vector<char> zeros(1 << 20, 0);
        int error = 0;
        for (std::size_t chunk = zeros.size(); chunk > 0;)
            if (::write(fd, zeros.data(), chunk) <= 0) {
                error = errno;
                chunk /= 2; // the last bytes go in smaller pieces
            }
        ::close(fd);
        return error == ENOSPC;
    }
    // Gives the filler's room back.
    void free() { std::filesystem::remove(root_ / ".filler"); }

private:
    QTemporaryDir dir_;
    std::filesystem::path root_;
    std::string error_;
    bool mounted_ = false;
};

} // namespace quorbel::test
