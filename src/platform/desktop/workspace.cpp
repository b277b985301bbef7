#include "platform/desktop/workspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>

namespace quorbel::desktop {

namespace {

constexpr const char* fileManagerService = "org.freedesktop.FileManager1";
constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";
// Long enough for a file manager that the bus starts on demand.
constexpr int showItemsTimeoutMs = 10000;

QUrl fileUrl(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

} // namespace

bool openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void showInFileManager(const std::filesystem::path& item)
{
    const std::filesystem::path absolute = std::filesystem::absolute(item);
    const QUrl parent = fileUrl(absolute.parent_path());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openUrl(parent);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService,
                                                       QStringLiteral("ShowItems"));
    // URIs go percent-encoded, as the interface expects; no start-up id.
    call << QStringList{QString::fromUtf8(fileUrl(absolute).toEncoded())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, showItemsTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [parent](QDBusPendingCallWatcher* w) {
        if (w->isError())
            openUrl(parent);
        w->deleteLater();
    });
}

} // namespace quorbel::desktop
