#pragma once
// A small file whose room on the disk is set aside before its contents are
// known, so that it is still written whole after something else (a take's
// own movies) has filled the disk. The room is a pending file of zeros
// beside the destination (av::PendingFile); commit() writes the contents
// into it, cuts it to their length and renames it over the destination.

#include "platform/av/pending_file.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quorbel {

class ReservedFile {
public:
    // Throws std::system_error when the pending file cannot be made.
    explicit ReservedFile(const std::filesystem::path& destination);

    // Grows the room to at least `bytes`. False when the disk has no room
    // for that much; what was set aside before stays.
    bool reserve(std::uintmax_t bytes);
    std::uintmax_t reserved() const { return reserved_; }

    // Writes `contents` and puts the file in place; contents longer than the
    // room take what the disk still has. Throws std::system_error; the
    // destination is then as it was. Once only.
    void commit(std::string_view contents);

private:
    av::PendingFile file_;
    std::uintmax_t reserved_ = 0;
};

} // namespace quorbel
