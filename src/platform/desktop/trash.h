#pragma once
// Moving files and folders to the user's Trash (the freedesktop.org trash:
// the home trash in $XDG_DATA_HOME/Trash, or the trash folder of the item's own
// mount when it lies on another file system).

#include <filesystem>
#include <optional>

namespace quorbel::desktop {

// Moves `item` into a trash folder with its ".trashinfo" record and answers its
// new place; nothing when it could not be trashed, and then `item` is where it
// was. A move that landed anywhere but in a trash folder is undone.
std::optional<std::filesystem::path> moveToTrash(const std::filesystem::path& item);

// True when `location` is an entry of a trash's "files" folder with its record
// in the sibling "info" folder, and that trash is one an item at `original`
// may go to (the home trash, or the .Trash/<uid> or .Trash-<uid> of its mount).
bool isTrashedCopy(const std::filesystem::path& location, const std::filesystem::path& original);

} // namespace quorbel::desktop
