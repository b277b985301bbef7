#pragma once
// A small file system of a test's own, mounted over a folder while it lives,
// that the test fills to its last byte to see what a full disk does to a
// recording. Mounting needs the right to mount (root, as ./test runs in CI);
// without it the test is skipped with kNeedsMount.

#include <sys/mount.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorbel::test {

inline constexpr const char* kNeedsMount = "needs to mount a small tmpfs (run as root, as ./test does in CI)";

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, int megabytes) : folder_(folder)
    {
        std::filesystem::create_directories(folder_);
        const std::string options = "size=" + std::to_string(megabytes) + "m";
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Writes zeros into a file of its own until the disk takes no more.
    void fill() const
    {
        const int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const std::vector<char> zeros(1 << 20, 0);
        for (size_t chunk = zeros.size(); chunk > 0;)
            if (::write(fd, zeros.data(), chunk) <= 0)
                chunk /= 2; // the last bytes go in smaller pieces
        ::close(fd);
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

} // namespace quorbel::test
