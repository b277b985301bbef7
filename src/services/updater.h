#pragma once
// The update check: fetches the release feed ("version.json") a few seconds
// after launch, at most once every 20 hours, and when the user asks; offers a
// newer version in an alert whose Download opens the release's link in the
// browser, only when it lies on the product's own domain over HTTPS. Nothing
// is downloaded or installed here.
//
// The feed is untrusted text from the network: redirects stay on its own
// scheme, host and port, its certificate is verified, its body is refused past
// 1 MiB and the whole request past 15 seconds, and its texts are shown as
// plain text.

#include <QByteArray>
#include <QDateTime>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

class QTimer;

namespace quorbel {

struct ShellHooks;

// The feed document.
struct UpdateRelease {
    QString version;
    std::optional<QString> title;
    QStringList notes;
    QString url;
    std::optional<QString> page;
    bool operator==(const UpdateRelease&) const = default;
};

class Updater : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxFeedBytes = 1 << 20;
    static constexpr qint64 kGateSeconds = 72000;

    struct Settings {
        QUrl feed;              // QUORBEL_UPDATE_URL when set, else the build's feed
        bool feedFromEnvironment = false; // lifts the 20-hour gate
        QString domain;         // the only web domain a download link may name
        QString currentVersion; // the build's version
        std::chrono::milliseconds timeout {15000};    // the whole request, not only idle time
        std::chrono::milliseconds launchDelay {5000}; // after launching, before the automatic check
        // True while the recorder sets up, counts down, records or finishes.
        std::function<bool()> recorderBusy;
    };
    // The build's values, the environment's feed address and the shared recorder.
    static Settings defaultSettings();

    explicit Updater(Settings settings, QObject* parent = nullptr);
    ~Updater() override;

    // The one the application's menu and launch use.
    static Updater& shared();

    // "update.auto": a stored Boolean, true when absent or anything else.
    static bool automatic();

    // After launching: unless automatic checks are off or the last successful
    // check is under 20 hours old, an unasked check after the launch delay.
    void checkOnLaunch();
    // Check for Updates…: always answers, with an offer, "up to date" or a failure.
    void checkNow() { check(true); }
    // A second check while one runs is dropped.
    void check(bool userInitiated);
    bool checking() const { return reply_ != nullptr; }

    const Settings& settings() const { return settings_; }

    // Dotted numbers compared piece by piece; a piece that is not a decimal
    // integer within 64 bits counts as 0, a missing one as 0.
    static bool isNewer(const QString& version, const QString& than);
    // The link to open: an https address on `domain` or a subdomain of it,
    // without user info, parsed strictly and serialised again; none otherwise.
    static std::optional<QUrl> safeURL(const QString& text, const QString& domain);
    // The feed's document, or the reason it isn't one.
    static std::optional<UpdateRelease> decode(const QByteArray& body, QString* error);

signals:
    // A check has ended, whatever its outcome.
    void checkFinished();

private:
    void startRequest(bool userInitiated);
    void onReadyRead();
    void finish();
    void fail(const QString& description);
    void decided(const UpdateRelease& release);
    void offer(const UpdateRelease& release);

    Settings settings_;
    QNetworkAccessManager* network_;
    QTimer* deadline_;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    bool userInitiated_ = false;
    std::optional<QString> refusal_; // why the check aborted its own request
};

// Fills the shell's update slots with the shared updater.
void installUpdater(ShellHooks& hooks);

} // namespace quorbel
