#pragma once
// A small file whose room on the disk is set aside before its contents are
// known, so that it is still written whole after something else (a take's
// own movies) has filled the disk. The room is a pending file of zeros
// beside the destination (av::PendingFile); commit() writes the contents
// into it, cuts it to their length and renames it over the destination.
// The room is held locked until then, so that no clean-up of pending files
// (another Quorbel opening the take) takes it away.

#include "platform/av/pending_file.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quorbel {

class ReservedFile {
public:
    // Throws std::system_error when the pending file cannot be made.
    explicit ReservedFile(const std::filesystem::path& destination);
    ~ReservedFile();
    ReservedFile(const ReservedFile&) = delete;
    ReservedFile& operator=(const ReservedFile&) = delete;

    // Grows the room to at least `bytes`. False when the disk has no room
    // for that much; what was set aside before stays.
    bool reserve(std::uintmax_t bytes);
    std::uintmax_t reserved() const { return reserved_; }

    // Writes `contents` and puts the file in place; contents longer than the
    // room take what the disk still has. A room that was removed meanwhile
    // costs only the room: the contents are written as a file of their own.
    // Throws std::system_error; the destination is then as it was. Once only.
    void commit(std::string_view contents);

private:
    // commit() into this room; false when the room is gone (its pending
    // file was removed), with nothing written in its place.
    bool fill(std::string_view contents);

    av::PendingFile file_;
    int fd_ = -1; // the room, open and locked until it is in place
    std::uintmax_t reserved_ = 0;
};

} // namespace quorbel
