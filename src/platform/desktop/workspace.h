#pragma once
// The desktop's workspace: opening a folder or web address in the user's
// chosen application, and showing an item selected in the file manager.

#include <QUrl>
#include <filesystem>

namespace quorbel::desktop {

// Hands the address to the desktop (a folder opens in the file manager, a web
// page in the browser). False when nothing took it.
bool openUrl(const QUrl& url);

// Shows `item` selected in a file manager window, through the session bus's
// org.freedesktop.FileManager1 ShowItems; without that service (or when the
// call fails) opens the folder that holds it instead. Returns at once; the
// fallback, when needed, runs on the calling thread's event loop.
void showInFileManager(const std::filesystem::path& item);

} // namespace quorbel::desktop
