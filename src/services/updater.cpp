#include "services/updater.h"

#include "app/shell_hooks.h"
#include "platform/desktop/system_log.h"
#include "platform/desktop/user_defaults.h"
#include "recording/recorder_controller.h"
#include "services/build_info.h"
#include "services/service_desk.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

namespace quorbel {

namespace {

const QString autoKey = QStringLiteral("update.auto");
const QString lastCheckKey = QStringLiteral("update.lastCheck");
const QString skipKey = QStringLiteral("update.skip");

// How much the network layer may hold ahead of us: refusing an oversized feed
// must not first pull it into memory.
constexpr qint64 kReadBuffer = 64 * 1024;

void log(const QString& line) { desktop::systemLog(line.toStdString()); }

// The stored date of the last successful check; a date more than 20 hours
// ahead (a clock put back, a hand-edited file) would silence the check for
// ever, so it counts as none.
std::optional<QDateTime> lastCheck()
{
    const QVariant value = QSettings().value(lastCheckKey);
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime when = value.toDateTime();
    if (!when.isValid() || QDateTime::currentDateTimeUtc().secsTo(when) > Updater::kGateSeconds)
        return std::nullopt;
    return when;
}

std::optional<QString> skippedVersion()
{
    const QVariant value = QSettings().value(skipKey);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort) == b.port(defaultPort);
}

// A piece of a dotted version; not a decimal integer, or beyond 64 bits: 0.
qint64 versionPiece(const QString& piece)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(piece).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    return ok ? value : 0;
}

std::optional<QString> optionalText(const QJsonObject& object, const QString& key, QString* error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        *error = QStringLiteral("the feed's \"%1\" isn't text").arg(key);
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

Updater::Settings Updater::defaultSettings()
{
    Settings settings;
    settings.feedFromEnvironment = qEnvironmentVariableIsSet("QUORBEL_UPDATE_URL");
    // An unreadable address from the environment leaves the feed invalid: the
    // check then fails with a message instead of quietly asking the build's feed.
    settings.feed = settings.feedFromEnvironment
                        ? QUrl(qEnvironmentVariable("QUORBEL_UPDATE_URL"), QUrl::StrictMode)
                        : QUrl(QString::fromUtf8(build::kUpdateFeed), QUrl::StrictMode);
    settings.domain = QString::fromUtf8(build::kUpdateDomain);
    settings.currentVersion = QString::fromUtf8(build::kVersion);
    settings.recorderBusy = [] {
        const RecorderController* recorder = RecorderController::shared();
        return recorder && !recorder->phase().is(RecorderPhase::Kind::idle);
    };
    return settings;
}

Updater::Updater(Settings settings, QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , network_(new QNetworkAccessManager(this))
    , deadline_(new QTimer(this))
{
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        if (!reply_)
            return;
        refusal_ = QStringLiteral("no answer within %1 s").arg(double(settings_.timeout.count()) / 1000);
        reply_->abort();
    });
}

Updater::~Updater()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

Updater& Updater::shared()
{
    static Updater* updater = new Updater(defaultSettings(), QCoreApplication::instance());
    return *updater;
}

bool Updater::automatic() { return desktop::readBool(QSettings(), autoKey).value_or(true); }

void Updater::checkOnLaunch()
{
    if (!automatic())
        return;
    if (!settings_.feedFromEnvironment)
        if (const auto last = lastCheck(); last && last->secsTo(QDateTime::currentDateTimeUtc()) < kGateSeconds)
            return;
    QTimer::singleShot(settings_.launchDelay, this, [this] { check(false); });
}

void Updater::check(bool userInitiated)
{
    if (checking())
        return;
    startRequest(userInitiated);
}

void Updater::startRequest(bool userInitiated)
{
    userInitiated_ = userInitiated;
    // Room for the whole cap at once: growing by doubling would claim up to
    // twice it while refusing. Untouched pages cost no memory.
    body_ = QByteArray();
    body_.reserve(kMaxFeedBytes + 1);
    refusal_.reset();
    if (!settings_.feed.isValid()) {
        fail(QStringLiteral("the feed's address isn't a valid URL"));
        emit checkFinished();
        return;
    }
    QNetworkRequest request(settings_.feed);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorbel/") + settings_.currentVersion);
    reply_ = network_->get(request);
    reply_->setReadBufferSize(kReadBuffer);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (reply != reply_)
            return;
        // Only where the feed itself lives: a redirect elsewhere could point
        // the request at a local service or downgrade it to plain http.
        if (sameOrigin(settings_.feed, target)) {
            emit reply->redirectAllowed();
            return;
        }
        refusal_ = QStringLiteral("the feed redirected to another address (%1)")
                       .arg(target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != reply_ || reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxFeedBytes) {
            refusal_ = QStringLiteral("the feed is larger than 1 MiB");
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &Updater::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &Updater::finish);
    deadline_->start(settings_.timeout);
}

void Updater::onReadyRead()
{
    if (!reply_ || refusal_)
        return;
    // Read no more than one byte past the cap, so a feed without end is
    // refused at once instead of held.
    const qint64 room = kMaxFeedBytes + 1 - body_.size();
    body_.resize(body_.size() + room);
    const qint64 got = reply_->read(body_.data() + body_.size() - room, room);
    body_.resize(body_.size() - room + std::max<qint64>(got, 0));
    if (body_.size() > kMaxFeedBytes) {
        body_.clear();
        body_.squeeze();
        refusal_ = QStringLiteral("the feed is larger than 1 MiB");
        reply_->abort();
    }
}

void Updater::finish()
{
    QNetworkReply* reply = reply_;
    if (!reply || sender() != reply)
        return;
    deadline_->stop();
    if (!refusal_ && reply->error() == QNetworkReply::NoError)
        onReadyRead();
    const auto refusal = refusal_;
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->disconnect(this);
    reply->deleteLater();
    const QByteArray body = std::exchange(body_, {});

    // The HTTP status is not looked at: an error page simply isn't a feed.
    // Failures below the HTTP answer (connection, TLS, our own refusals), or
    // with nothing received, are told as they are.
    if (refusal)
        fail(*refusal);
    else if (error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied || body.isEmpty()))
        fail(errorText);
    else {
        QString decodeError;
        if (const auto release = decode(body, &decodeError))
            decided(*release);
        else
            fail(decodeError);
    }
    reply_ = nullptr;
    emit checkFinished();
}

void Updater::fail(const QString& description)
{
    log(QStringLiteral("Update check failed: ") + description);
    if (!userInitiated_)
        return;
    serviceDesk().alert(desktop::Alert {
        QStringLiteral("Couldn't check for updates"),
        QStringLiteral("Quorbel couldn't reach ") + settings_.domain
            + QStringLiteral(". Check your internet connection and try again."),
    });
}

void Updater::decided(const UpdateRelease& release)
{
    QSettings().setValue(lastCheckKey, QDateTime::currentDateTimeUtc());
    const bool newer = isNewer(release.version, settings_.currentVersion);
    log(QStringLiteral("Update check: latest ") + release.version + QStringLiteral(", running ")
        + settings_.currentVersion + (newer ? QStringLiteral(", newer available") : QString()));
    if (newer) {
        if (userInitiated_)
            offer(release);
        else if (skippedVersion() != release.version && !(settings_.recorderBusy && settings_.recorderBusy()))
            offer(release);
    } else if (userInitiated_) {
        serviceDesk().alert(desktop::Alert {
            QStringLiteral("You're up to date"),
            QStringLiteral("Quorbel ") + settings_.currentVersion + QStringLiteral(" is the newest version."),
        });
    }
}

void Updater::offer(const UpdateRelease& release)
{
    QString text = QStringLiteral("You have ") + settings_.currentVersion + QStringLiteral(".");
    if (release.title)
        text += QStringLiteral(" What's new in ") + release.version + QStringLiteral(" — ") + *release.title
                + QStringLiteral(":");
    if (!release.notes.isEmpty()) {
        QStringList bullets;
        for (const QString& note : release.notes.mid(0, 6))
            bullets << QStringLiteral("• ") + note;
        text += QStringLiteral("\n\n") + bullets.join(QLatin1Char('\n'));
    }
    text += QStringLiteral("\n\nDownload the new version and install it in place of this one.");

    const int answer = serviceDesk().choose(desktop::Choice {
        desktop::Alert {QStringLiteral("Quorbel ") + release.version + QStringLiteral(" is available"), text},
        {QStringLiteral("Download"), QStringLiteral("Later"), QStringLiteral("Skip This Version")},
        1,
    });
    if (answer == 0) {
        std::optional<QUrl> link = safeURL(release.url, settings_.domain);
        if (!link && release.page)
            link = safeURL(*release.page, settings_.domain);
        if (link)
            serviceDesk().openUrl(*link);
        else
            log(QStringLiteral("Update check: the release's links are not on ") + settings_.domain
                + QStringLiteral(" over https; nothing opened"));
    } else if (answer == 2) {
        QSettings().setValue(skipKey, release.version);
    }
}

bool Updater::isNewer(const QString& version, const QString& than)
{
    const QStringList a = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList b = than.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? versionPiece(a[i]) : 0;
        const qint64 y = i < b.size() ? versionPiece(b[i]) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

std::optional<QUrl> Updater::safeURL(const QString& text, const QString& domain)
{
    // Browsers read "\" as "/": "https://evil.example\@quorbel.example/" is
    // evil.example to them whatever a tolerant parser makes of it.
    if (domain.isEmpty() || text.contains(QLatin1Char('\\')) || !text.startsWith(QLatin1String("https://")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    // User info has no place in a download link, and is the usual disguise
    // for another host.
    if (!url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty() || !(host == domain || host.endsWith(QLatin1Char('.') + domain)))
        return std::nullopt;
    const QUrl serialised = QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode);
    if (!serialised.isValid() || serialised.host(QUrl::FullyEncoded) != host)
        return std::nullopt;
    return serialised;
}

std::optional<UpdateRelease> Updater::decode(const QByteArray& body, QString* error)
{
    QString reason;
    const auto failed = [&](const QString& why) -> std::optional<UpdateRelease> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError)
        return failed(QStringLiteral("the feed isn't valid JSON (%1)").arg(parse.errorString()));
    if (!document.isObject())
        return failed(QStringLiteral("the feed isn't a JSON object"));
    const QJsonObject object = document.object();

    UpdateRelease release;
    for (const auto& [key, field] : {std::pair {QStringLiteral("version"), &release.version},
                                     std::pair {QStringLiteral("url"), &release.url}}) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return failed(QStringLiteral("the feed has no \"%1\"").arg(key));
        if (!value.isString())
            return failed(QStringLiteral("the feed's \"%1\" isn't text").arg(key));
        *field = value.toString();
    }
    release.title = optionalText(object, QStringLiteral("title"), &reason);
    if (reason.isEmpty())
        release.page = optionalText(object, QStringLiteral("page"), &reason);
    if (!reason.isEmpty())
        return failed(reason);
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    if (!notes.isUndefined() && !notes.isNull()) {
        if (!notes.isArray())
            return failed(QStringLiteral("the feed's \"notes\" isn't a list of texts"));
        for (const QJsonValue& note : notes.toArray()) {
            if (!note.isString())
                return failed(QStringLiteral("the feed's \"notes\" isn't a list of texts"));
            release.notes << note.toString();
        }
    }
    return release;
}

void installUpdater(ShellHooks& hooks)
{
    hooks.services.checkForUpdates = [] { Updater::shared().checkNow(); };
    hooks.services.checkForUpdatesOnLaunch = [] { Updater::shared().checkOnLaunch(); };
}

} // namespace quorbel
