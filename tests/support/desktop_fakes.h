#pragma once
// Stand-ins for the desktop services the program hands work to, recording what
// they receive: the handler of opened addresses, and a file manager offering
// org.freedesktop.FileManager1 on the session bus (tests run on a private bus).

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace quorbel::test {

// Takes every address opened with QDesktopServices for one scheme while it lives.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString& scheme = QStringLiteral("file"));
    ~UrlCatcher() override;
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString scheme_;
};

// Registers as org.freedesktop.FileManager1 on a connection of its own, so
// calls reach it through the bus daemon; answers ShowItems and keeps its
// arguments.
class FakeFileManager : public QDBusVirtualObject {
public:
    FakeFileManager();
    ~FakeFileManager() override;
    bool registered() const { return registered_; }
    // The URI lists of the ShowItems calls received so far.
    QList<QStringList> shown() const;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection bus_;
    bool registered_ = false;
    mutable QMutex mutex_;
    QList<QStringList> shown_;
};

} // namespace quorbel::test
