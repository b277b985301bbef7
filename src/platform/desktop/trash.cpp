#include "platform/desktop/trash.h"

#include "platform/desktop/system_log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorbel::desktop {

namespace {

namespace fs = std::filesystem;

QString qstr(const fs::path& p) { return QString::fromStdString(p.string()); }

fs::path dataHome()
{
    // $XDG_DATA_HOME when set and absolute, else ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

// Creates the missing folders of `dir` one by one, private to the user as the
// base directory and trash rules ask; folders that exist are left as they are.
bool makePrivateFolders(const fs::path& dir)
{
    std::error_code ec;
    fs::path walked;
    for (const fs::path& part : dir) {
        walked /= part;
        if (fs::is_directory(walked, ec))
            continue;
        if (!fs::create_directory(walked, ec))
            return false;
        fs::permissions(walked, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return fs::is_directory(dir, ec);
}

// The file system of `item`, or of the nearest folder above it that exists
// (the item itself is gone once moved).
QStorageInfo storageOf(fs::path item)
{
    std::error_code ec;
    while (!fs::exists(fs::symlink_status(item, ec)) && item.has_relative_path())
        item = item.parent_path();
    return QStorageInfo(qstr(item));
}

bool onHomeStorage(const fs::path& item) { return storageOf(item) == QStorageInfo(QDir::home()); }

// The trash folders an item may be moved to, by where it lies.
std::vector<fs::path> trashesFor(const fs::path& item)
{
    std::vector<fs::path> out{dataHome() / "Trash"};
    if (!onHomeStorage(item)) {
        const fs::path top = storageOf(item).rootPath().toStdString();
        const std::string uid = std::to_string(::getuid());
        out.push_back(top / ".Trash" / uid);
        out.push_back(top / (".Trash-" + uid));
    }
    return out;
}

bool sameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code ea, eb;
    const fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
    return !ea && !eb && ca == cb;
}

} // namespace

bool isTrashedCopy(const fs::path& location, const fs::path& original)
{
    const fs::path files = location.parent_path();
    if (files.filename() != "files")
        return false;
    const fs::path trash = files.parent_path();
    std::error_code ec;
    if (!fs::exists(trash / "info" / (location.filename().string() + ".trashinfo"), ec))
        return false;
    for (const fs::path& allowed : trashesFor(original))
        if (sameFolder(trash, allowed))
            return true;
    return false;
}

std::optional<fs::path> moveToTrash(const fs::path& item)
{
    const fs::path source = fs::absolute(item);
    // QFile::moveToTrash does not create a missing data folder: it then takes
    // the working directory for the trash. The home trash is made here first,
    // and an item of the home's file system is refused when it cannot be.
    const fs::path homeTrash = dataHome() / "Trash";
    const bool homeTrashReady = makePrivateFolders(homeTrash / "files") && makePrivateFolders(homeTrash / "info");
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(source, ec)))
        return std::nullopt;
    if (!homeTrashReady && onHomeStorage(source))
        return std::nullopt;

    QString placed;
    if (!QFile::moveToTrash(qstr(source), &placed))
        return std::nullopt;
    const fs::path location = placed.toStdString();
    if (isTrashedCopy(location, source))
        return location;

    // Anywhere else the item would be lost to the user: put it back.
    fs::rename(location, source, ec);
    fs::remove(location.parent_path().parent_path() / "info" / (location.filename().string() + ".trashinfo"), ec);
    systemLog("Trash: " + source.string() + " went to " + location.string() + " instead of a trash folder; "
              + (fs::exists(source) ? "moved back" : "could not move it back"));
    return std::nullopt;
}

} // namespace quorbel::desktop
