#pragma once
// A file written under a temporary name beside its destination and moved
// over the destination in one rename only when complete. Until then the
// destination (if any) is untouched; a pending file that is never committed
// is deleted when the object goes away.

#include <filesystem>
#include <string>

namespace quorbel {

class PendingFile {
public:
    // Creates an empty, uniquely named file in the destination's folder
    // (exclusively: never an existing file or link). Throws std::system_error.
    explicit PendingFile(const std::filesystem::path& destination);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& path() const { return temp_; }
    const std::filesystem::path& destination() const { return destination_; }
    // Moves the file over the destination. False (and the temporary file
    // deleted) when the rename fails.
    bool commit();

private:
    std::filesystem::path destination_;
    std::filesystem::path temp_;
    bool committed_ = false;
};

} // namespace quorbel
