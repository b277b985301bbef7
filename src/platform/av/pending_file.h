#pragma once
// A file written under a temporary name beside its destination and moved
// over the destination in one rename only when complete. Until then the
// destination (if any) is untouched; a pending file that is never committed
// is deleted when the object goes away. Every file the media layer and the
// exports make goes through it.
//
// Pending files left behind by a killed process are removed by the clean-ups
// below; one that a running process holds locked (an exclusive flock) is
// still being written, and no clean-up ever removes it.

#include <filesystem>
#include <system_error>

namespace quorbel::av {

class PendingFile {
public:
    // Creates an empty, uniquely named file in the destination's folder
    // (exclusively: never an existing file or link), named
    // "." + destination name + "." + 16 hex digits + ".part". Files of that
    // naming in the folder last changed over a day ago (left by a process that
    // was killed) are removed first, unless a running process holds them
    // locked. Throws std::system_error, also (EISDIR) when the destination is
    // a folder.
    explicit PendingFile(const std::filesystem::path& destination);
    ~PendingFile();
    // Removes every pending file of `destination` that no running process
    // holds locked, whatever its age: those were left by a process that was
    // killed. File-system errors are ignored.
    static void removeLeftovers(const std::filesystem::path& destination);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& path() const { return temp_; }
    const std::filesystem::path& destination() const { return destination_; }
    // Makes the file's contents durable, moves it over the destination and
    // makes the rename durable (the folder is synced). False (with the
    // reason in `why`, and the temporary file deleted) when the contents
    // cannot be synced or the rename fails.
    bool commit(std::error_code* why = nullptr);

private:
    void create(const std::filesystem::path& candidate);

    std::filesystem::path destination_;
    std::filesystem::path temp_;
    bool committed_ = false;
};

} // namespace quorbel::av
