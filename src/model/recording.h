#pragma once
// The store of takes: one folder per take inside "Quorbel" in the user's videos
// folder. The file system is the only record; every listing reads it again.

#include "model/json_support.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorbel {

struct Recording {
    std::filesystem::path folder; // a direct child of root()

    std::string id() const { return folder.string(); }
    bool operator==(const Recording& o) const { return folder == o.folder; }

    // The takes root, made sure to exist (and moved over from the earlier
    // "Sorvate" folder once). Never fails; file-system errors are ignored.
    static std::filesystem::path root();
    // Takes (folders holding "screen.mov"), newest first; equal dates keep the
    // listing's order. Empty when the root cannot be listed.
    static std::vector<Recording> all();
    // Creates the folder of the next take ("Take " + one more than the largest
    // number in use). Throws std::filesystem::filesystem_error when the folder
    // cannot be made, QuorbelError when no take number is left.
    static Recording createNew();

    // The record's `created`, else the folder's creation time, else now.
    Date createdDate() const;
};

} // namespace quorbel

template <>
struct std::hash<quorbel::Recording> {
    std::size_t operator()(const quorbel::Recording& r) const noexcept { return std::filesystem::hash_value(r.folder); }
};
