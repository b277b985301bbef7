#include "support/desktop_fakes.h"

#include <QDBusMessage>
#include <QDesktopServices>

namespace quorbel::test {

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString path = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

UrlCatcher::UrlCatcher(const QString& scheme) : scheme_(scheme) { QDesktopServices::setUrlHandler(scheme_, this, "open"); }

UrlCatcher::~UrlCatcher() { QDesktopServices::unsetUrlHandler(scheme_); }

FakeFileManager::FakeFileManager()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("quorbel-fake-file-manager")))
{
    registered_ = bus_.isConnected() && bus_.registerVirtualObject(path, this)
        && bus_.registerService(service);
}

FakeFileManager::~FakeFileManager()
{
    bus_.unregisterService(service);
    bus_.unregisterObject(path);
    QDBusConnection::disconnectFromBus(QStringLiteral("quorbel-fake-file-manager"));
}

QList<QStringList> FakeFileManager::shown() const
{
    QMutexLocker lock(&mutex_);
    return shown_;
}

QString FakeFileManager::introspect(const QString&) const
{
    return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\">"
                          "<method name=\"ShowItems\"><arg type=\"as\" direction=\"in\"/>"
                          "<arg type=\"s\" direction=\"in\"/></method></interface>");
}

bool FakeFileManager::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.interface() != service || message.member() != QLatin1String("ShowItems"))
        return false;
    {
        QMutexLocker lock(&mutex_);
        shown_.append(message.arguments().value(0).toStringList());
    }
    connection.send(message.createReply());
    return true;
}

} // namespace quorbel::test
