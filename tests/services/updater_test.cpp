// The update check against an HTTPS server of the test's own on 127.0.0.1,
// whose certificate only the test's default TLS configuration trusts.
#include "services/updater.h"

#include "app/shell_hooks.h"
#include "recording/recorder_controller.h"
#include "services/service_desk.h"
#include "support/test_support.h"
#include "tls_server.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quorbel {
namespace {

using test::TlsServer;

const QString kDomain = QStringLiteral("quorbel.example");
const QString kUpgrade = QStringLiteral("\n\nDownload the new version and install it in place of this one.");
const desktop::Alert kFailure {QStringLiteral("Couldn't check for updates"),
                               QStringLiteral("Quorbel couldn't reach quorbel.example. Check your internet "
                                              "connection and try again.")};
const desktop::Alert kUpToDate {QStringLiteral("You're up to date"),
                                QStringLiteral("Quorbel 1.2 is the newest version.")};

QByteArray feed(const QString& version, const QString& url = QStringLiteral("https://dl.quorbel.example/q.tar.gz"))
{
    return QStringLiteral(R"({"version":"%1","title":"Sharper","notes":["a","b"],"url":"%2",)"
                          R"("page":"https://quorbel.example/releases","extra":7})")
        .arg(version, url)
        .toUtf8();
}

class UpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certificates_ = new QTemporaryDir;
        trusted_ = new test::Identity(test::makeIdentity(*certificates_, QStringLiteral("trusted")));
        untrusted_ = new test::Identity(test::makeIdentity(*certificates_, QStringLiteral("untrusted")));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(trusted_->certificate);
        QSslConfiguration::setDefaultConfiguration(tls);
    }

    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quorbel"));
        QCoreApplication::setApplicationName(QStringLiteral("Quorbel"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        QSettings().clear();
        savedDesk_ = serviceDesk();
        serviceDesk().alert = [this](const desktop::Alert& alert) { alerts.push_back(alert); };
        serviceDesk().choose = [this](const desktop::Choice& choice) {
            choices.push_back(choice);
            return answer;
        };
        serviceDesk().openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
    }

    void TearDown() override { serviceDesk() = savedDesk_; }

    std::unique_ptr<Updater> makeUpdater(const QString& feedUrl)
    {
        Updater::Settings settings;
        settings.feed = QUrl(feedUrl);
        settings.domain = kDomain;
        settings.currentVersion = QStringLiteral("1.2");
        settings.launchDelay = std::chrono::milliseconds(0);
        settings.recorderBusy = [] { return false; };
        return std::make_unique<Updater>(std::move(settings));
    }

    // Runs a check to its end.
    static void run(Updater& updater, bool asked)
    {
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.check(asked);
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(20000));
        }
        EXPECT_FALSE(updater.checking());
    }

    // The feed served at /version.json by the trusted server.
    void serve(const QByteArray& body)
    {
        server.respond = [body](QSslSocket& socket, const QByteArray&) { TlsServer::answer(socket, body); };
    }
    QString feedUrl() const { return server.origin() + QStringLiteral("/version.json"); }

    static QTemporaryDir* certificates_;
    static test::Identity* trusted_;
    static test::Identity* untrusted_;

    QTemporaryDir settingsDir_;
    ServiceDesk savedDesk_;
    TlsServer server {trusted_};
    std::vector<desktop::Alert> alerts;
    std::vector<desktop::Choice> choices;
    std::vector<QUrl> opened;
    int answer = 1; // Later
};

QTemporaryDir* UpdaterTest::certificates_ = nullptr;
test::Identity* UpdaterTest::trusted_ = nullptr;
test::Identity* UpdaterTest::untrusted_ = nullptr;

struct VersionCase {
    const char* feedVersion;
    bool asked;
    bool offered;
    bool upToDate;
};

TEST_F(UpdaterTest, OffersOnlyANewerVersionAndAnswersOnlyWhenAsked)
{
    const VersionCase cases[] = {
        {"1.3", true, true, false},  {"1.3", false, true, false}, {"1.2", true, false, true},
        {"1.2", false, false, false}, {"1.1", true, false, true},  {"1.1", false, false, false},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::string(c.feedVersion) + (c.asked ? " asked" : " automatic"));
        QSettings().clear();
        alerts.clear();
        choices.clear();
        server.requests.clear();
        serve(feed(QString::fromLatin1(c.feedVersion)));
        auto updater = makeUpdater(feedUrl());
        run(*updater, c.asked);

        ASSERT_EQ(server.requests.size(), 1u);
        EXPECT_TRUE(server.requests[0].startsWith("GET /version.json HTTP/1.1\r\n"));
        EXPECT_TRUE(server.requests[0].contains("\r\nUser-Agent: Quorbel/1.2\r\n")) << server.requests[0].toStdString();
        EXPECT_EQ(choices.size(), c.offered ? 1u : 0u);
        EXPECT_EQ(alerts, c.upToDate ? std::vector<desktop::Alert> {kUpToDate} : std::vector<desktop::Alert> {});
        const QVariant last = QSettings().value(QStringLiteral("update.lastCheck"));
        ASSERT_EQ(last.typeId(), QMetaType::QDateTime);
        EXPECT_LE(std::abs(last.toDateTime().secsTo(QDateTime::currentDateTimeUtc())), 60);
    }
}

TEST_F(UpdaterTest, TheOfferShowsSixNotesAsPlainTextAndEachButtonDoesItsJob)
{
    QStringList notes;
    for (int i = 1; i <= 8; ++i)
        notes << QStringLiteral("\"<b>note %1</b>\"").arg(i);
    serve(QStringLiteral(R"({"version":"1.10","title":"<i>Sharper</i>","notes":[%1],)"
                         R"("url":"http://quorbel.example/q.tar.gz","page":"https://www.quorbel.example/1.10"})")
              .arg(notes.join(QLatin1Char(',')))
              .toUtf8());
    auto updater = makeUpdater(feedUrl());

    answer = 0; // Download: the http link is refused, the page opened
    run(*updater, true);
    ASSERT_EQ(choices.size(), 1u);
    const desktop::Choice& offer = choices[0];
    EXPECT_EQ(offer.alert.message, QStringLiteral("Quorbel 1.10 is available"));
    EXPECT_EQ(offer.alert.informativeText,
              QStringLiteral("You have 1.2. What's new in 1.10 — <i>Sharper</i>:\n\n• <b>note 1</b>\n• <b>note 2</b>\n"
                             "• <b>note 3</b>\n• <b>note 4</b>\n• <b>note 5</b>\n• <b>note 6</b>")
                  + kUpgrade);
    EXPECT_EQ(offer.buttons, (QStringList {"Download", "Later", "Skip This Version"}));
    EXPECT_EQ(opened, std::vector<QUrl> {QUrl(QStringLiteral("https://www.quorbel.example/1.10"))});

    answer = 2; // Skip This Version
    run(*updater, true);
    EXPECT_EQ(QSettings().value(QStringLiteral("update.skip")).toString(), QStringLiteral("1.10"));
    EXPECT_EQ(opened.size(), 1u);

    QSettings().remove(QStringLiteral("update.skip"));
    answer = 1; // Later
    run(*updater, true);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("update.skip")));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(UpdaterTest, TheDesktopsOfferShowsTheFeedsMarkupAsText)
{
    serve(R"({"version":"1.3","title":"<a href='https://evil.example/'>Click</a>","notes":["<b>bold</b>"],)"
          R"("url":"https://quorbel.example/"})");
    serviceDesk().choose = desktop::runChoice;
    QStringList shown;
    std::vector<Qt::TextFormat> formats;
    // Answers the real alert once it is up: reads its labels, presses Later.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        box->grab().save(QString::fromStdString((test::screenshotDir("updater") / "offer.png").string()));
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty()) {
                shown << label->text();
                formats.push_back(label->textFormat());
            }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Later"))
                button->click();
    });
    poll.start(10);
    auto updater = makeUpdater(feedUrl());
    run(*updater, true);
    EXPECT_TRUE(shown.contains(QStringLiteral("Quorbel 1.3 is available")));
    EXPECT_TRUE(shown.contains(QStringLiteral("You have 1.2. What's new in 1.3 — <a href='https://evil.example/'>Click</a>:"
                                              "\n\n• <b>bold</b>")
                               + kUpgrade));
    for (const Qt::TextFormat format : formats)
        EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdaterTest, TheEnvironmentsFeedReplacesTheBuiltInOneAndABadOneFailsTheCheck)
{
    qputenv("QUORBEL_UPDATE_URL", feedUrl().toUtf8());
    Updater::Settings given = Updater::defaultSettings();
    EXPECT_TRUE(given.feedFromEnvironment);
    EXPECT_EQ(given.feed, QUrl(feedUrl()));
    EXPECT_EQ(given.domain, kDomain);
    EXPECT_EQ(given.timeout, std::chrono::seconds(15));
    EXPECT_EQ(given.launchDelay, std::chrono::seconds(5));

    qputenv("QUORBEL_UPDATE_URL", "https://exa mple/version.json");
    Updater::Settings bad = Updater::defaultSettings();
    qunsetenv("QUORBEL_UPDATE_URL");
    EXPECT_FALSE(Updater::defaultSettings().feedFromEnvironment);
    bad.recorderBusy = [] { return false; };
    Updater updater(bad);
    run(updater, true);
    EXPECT_EQ(alerts, std::vector<desktop::Alert> {kFailure});
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(UpdaterTest, DownloadOpensTheLinkOrNothing)
{
    struct Case {
        const char* body;
        const char* opens; // empty: nothing
    } const cases[] = {
        {R"({"version":"2","url":"https://dl.quorbel.example/q.tar.gz"})", "https://dl.quorbel.example/q.tar.gz"},
        {R"({"version":"2","url":"https://evilquorbel.example/q","page":"https://quorbel.example/p"})",
         "https://quorbel.example/p"},
        {R"({"version":"2","url":"https://evil.example\\@quorbel.example/"})", ""},
        {R"({"version":"2","url":"https://evil.example/","page":"http://quorbel.example/p"})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        opened.clear();
        choices.clear();
        serve(c.body);
        auto updater = makeUpdater(feedUrl());
        answer = 0;
        run(*updater, true);
        ASSERT_EQ(choices.size(), 1u);
        EXPECT_EQ(choices[0].alert.informativeText, QStringLiteral("You have 1.2.") + kUpgrade);
        EXPECT_EQ(opened, *c.opens ? std::vector<QUrl> {QUrl(QString::fromLatin1(c.opens))} : std::vector<QUrl> {});
    }
}

TEST_F(UpdaterTest, AFeedThatIsNotAReleaseFailsTheCheck)
{
    const QByteArray bodies[] = {
        "{\"version\":\"1.3\",",
        R"({"version":"1.3","title":"x"})",
        R"({"url":"https://quorbel.example/"})",
        R"({"version":1.3,"url":"https://quorbel.example/"})",
        R"({"version":"1.3","url":["https://quorbel.example/"]})",
        R"({"version":"1.3","url":"https://quorbel.example/","notes":"one"})",
        R"({"version":"1.3","url":"https://quorbel.example/","notes":["one",2]})",
        R"({"version":"1.3","url":"https://quorbel.example/","title":5})",
        R"(["1.3"])",
        "<html>Not Found</html>",
    };
    for (const QByteArray& body : bodies) {
        for (const bool asked : {true, false}) {
            SCOPED_TRACE(body.toStdString() + (asked ? " asked" : " automatic"));
            QSettings().clear();
            alerts.clear();
            server.respond = [body](QSslSocket& socket, const QByteArray&) {
                TlsServer::answer(socket, body, body.startsWith('<') ? "404 Not Found" : "200 OK");
            };
            auto updater = makeUpdater(feedUrl());
            run(*updater, asked);
            EXPECT_TRUE(choices.empty());
            EXPECT_EQ(alerts, asked ? std::vector<desktop::Alert> {kFailure} : std::vector<desktop::Alert> {});
            EXPECT_FALSE(QSettings().contains(QStringLiteral("update.lastCheck")));
        }
    }
}

TEST_F(UpdaterTest, RefusesAFeedOverOneMebibyte)
{
    const QByteArray twoMegabytes = feed(QStringLiteral("1.3")) + QByteArray(2 << 20, ' ');
    const std::function<void(QSslSocket&, const QByteArray&)> responses[] = {
        [&](QSslSocket& socket, const QByteArray&) { TlsServer::answer(socket, twoMegabytes); },
        // No length given: the body ends when the connection does.
        [&](QSslSocket& socket, const QByteArray&) {
            socket.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + twoMegabytes);
            socket.disconnectFromHost();
        },
        // Without end.
        [](QSslSocket& socket, const QByteArray&) {
            socket.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"version\":\"1.3\",\"notes\":[\"");
            QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &socket, [&socket] {
                if (socket.encryptedBytesToWrite() < (256 << 10))
                    socket.write(QByteArray(64 << 10, 'x'));
            });
        },
    };
    for (size_t i = 0; i < std::size(responses); ++i) {
        SCOPED_TRACE(i);
        alerts.clear();
        server.respond = responses[i];
        auto updater = makeUpdater(feedUrl());
        run(*updater, true);
        EXPECT_EQ(alerts, std::vector<desktop::Alert> {kFailure});
        EXPECT_TRUE(choices.empty());
    }
}

TEST_F(UpdaterTest, AFeedTricklingInIsCutOffAtTheWholeRequestsLimit)
{
    server.respond = [](QSslSocket& socket, const QByteArray&) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\nConnection: close\r\n\r\n");
        auto* drip = new QTimer(&socket);
        QObject::connect(drip, &QTimer::timeout, &socket, [&socket] { socket.write(" "); });
        drip->start(100);
    };
    Updater::Settings settings = makeUpdater(feedUrl())->settings();
    settings.timeout = std::chrono::milliseconds(1000);
    Updater updater(settings);
    run(updater, true);
    EXPECT_EQ(alerts, std::vector<desktop::Alert> {kFailure});
}

TEST_F(UpdaterTest, FollowsRedirectsOnlyWithinTheFeedsOrigin)
{
    TlsServer otherPort(trusted_);
    TlsServer plain(nullptr);
    serve(feed(QStringLiteral("1.3")));
    otherPort.respond = server.respond;
    plain.respond = server.respond;
    struct Case {
        QString target;
        const TlsServer* targetServer;
    } const cases[] = {
        {server.origin(QStringLiteral("localhost")) + QStringLiteral("/moved.json"), &server},
        {otherPort.origin() + QStringLiteral("/moved.json"), &otherPort},
        {plain.origin() + QStringLiteral("/moved.json"), &plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        alerts.clear();
        server.requests.clear();
        const QByteArray location = c.target.toUtf8();
        server.respond = [location](QSslSocket& socket, const QByteArray&) {
            TlsServer::answer(socket, {}, "302 Found", "Location: " + location + "\r\n");
        };
        auto updater = makeUpdater(feedUrl());
        run(*updater, true);
        EXPECT_EQ(alerts, std::vector<desktop::Alert> {kFailure});
        EXPECT_TRUE(choices.empty());
        for (const QByteArray& head : c.targetServer->requests)
            EXPECT_FALSE(head.startsWith("GET /moved.json")) << head.toStdString();
    }
    EXPECT_EQ(otherPort.connections, 0);
    EXPECT_EQ(plain.connections, 0);

    // Within the origin the redirect is followed.
    server.requests.clear();
    alerts.clear();
    server.respond = [](QSslSocket& socket, const QByteArray& head) {
        if (head.startsWith("GET /version.json"))
            TlsServer::answer(socket, {}, "301 Moved Permanently", "Location: /feeds/stable.json\r\n");
        else
            TlsServer::answer(socket, feed(QStringLiteral("1.3")));
    };
    auto updater = makeUpdater(feedUrl());
    run(*updater, true);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_TRUE(server.requests[1].startsWith("GET /feeds/stable.json "));
    EXPECT_EQ(choices.size(), 1u);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(UpdaterTest, AnUntrustedCertificateFailsTheCheckBeforeAnyRequest)
{
    TlsServer impostor(untrusted_);
    serve(feed(QStringLiteral("1.3")));
    impostor.respond = server.respond;
    auto updater = makeUpdater(impostor.origin() + QStringLiteral("/version.json"));
    run(*updater, true);
    EXPECT_EQ(alerts, std::vector<desktop::Alert> {kFailure});
    EXPECT_TRUE(choices.empty());
    EXPECT_TRUE(impostor.requests.empty());
}

TEST_F(UpdaterTest, ASecondCheckWhileOneRunsIsDropped)
{
    serve(feed(QStringLiteral("1.3")));
    auto updater = makeUpdater(feedUrl());
    QSignalSpy finished(updater.get(), &Updater::checkFinished);
    updater->check(false);
    updater->check(true);
    ASSERT_TRUE(finished.wait(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(choices.size(), 1u);
    EXPECT_FALSE(updater->checking());
}

TEST_F(UpdaterTest, LaunchChecksAtMostEveryTwentyHoursUnlessTheFeedIsGiven)
{
    struct Case {
        const char* name;
        std::optional<QVariant> lastCheck;
        bool fromEnvironment;
        bool automaticOff;
        bool asks;
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Case cases[] = {
        {"never", std::nullopt, false, false, true},
        {"19 h ago", now.addSecs(-19 * 3600), false, false, false},
        {"21 h ago", now.addSecs(-21 * 3600), false, false, true},
        {"1 h ahead", now.addSecs(3600), false, false, false},
        {"21 h ahead", now.addSecs(21 * 3600), false, false, true},
        {"not a date", QVariant(QStringLiteral("yesterday")), false, false, true},
        {"19 h ago, feed given", now.addSecs(-19 * 3600), true, false, true},
        {"automatic checks off", std::nullopt, true, true, false},
    };
    serve(feed(QStringLiteral("1.2")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().clear();
        if (c.lastCheck)
            QSettings().setValue(QStringLiteral("update.lastCheck"), *c.lastCheck);
        if (c.automaticOff)
            QSettings().setValue(QStringLiteral("update.auto"), false);
        server.requests.clear();
        Updater::Settings settings = makeUpdater(feedUrl())->settings();
        settings.feedFromEnvironment = c.fromEnvironment;
        Updater updater(settings);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkOnLaunch();
        QCoreApplication::processEvents();
        EXPECT_EQ(updater.checking(), c.asks);
        if (updater.checking()) {
            ASSERT_TRUE(finished.wait(20000));
        }
        EXPECT_EQ(server.requests.size(), c.asks ? 1u : 0u);
        EXPECT_TRUE(alerts.empty());
    }
}

TEST_F(UpdaterTest, ASkippedVersionOrABusyRecorderKeepsTheAutomaticCheckQuiet)
{
    serve(feed(QStringLiteral("1.3")));
    struct Case {
        const char* name;
        const char* skip;
        bool busy;
        bool asked;
        bool offered;
    } const cases[] = {
        {"skipped, automatic", "1.3", false, false, false}, {"skipped, asked", "1.3", false, true, true},
        {"other skipped", "1.2.9", false, false, true},     {"busy, automatic", "", true, false, false},
        {"busy, asked", "", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().clear();
        choices.clear();
        if (*c.skip)
            QSettings().setValue(QStringLiteral("update.skip"), QString::fromLatin1(c.skip));
        Updater::Settings settings = makeUpdater(feedUrl())->settings();
        settings.recorderBusy = [busy = c.busy] { return busy; };
        Updater updater(settings);
        run(updater, c.asked);
        EXPECT_EQ(choices.size(), c.offered ? 1u : 0u);
        // A quiet automatic check still counts as one.
        EXPECT_TRUE(QSettings().contains(QStringLiteral("update.lastCheck")));
    }
}

TEST_F(UpdaterTest, TheSharedRecorderIsBusyOnlyOutsideIdle)
{
    const auto busy = Updater::defaultSettings().recorderBusy;
    EXPECT_FALSE(busy()); // no recorder
    RecorderController recorder;
    ASSERT_EQ(RecorderController::shared(), &recorder);
    EXPECT_FALSE(busy()); // idle
}

TEST_F(UpdaterTest, InstallFillsTheShellsUpdateSlots)
{
    ShellHooks hooks;
    installUpdater(hooks);
    EXPECT_TRUE(hooks.services.checkForUpdates);
    EXPECT_TRUE(hooks.services.checkForUpdatesOnLaunch);
}

TEST(UpdaterVersions, ComparesDottedNumbersPieceByPiece)
{
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    } const cases[] = {
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"1.2.0", "1.2", false},
        {"1.2", "1.2.0", false},
        {"2", "1.9.9", true},
        {"1.2-beta", "1.1.9", false},
        {"1.2.1", "1.2", true},
        {"1..3", "1.2", true},
        {"1.2", "0", true},
        {"beta", "0", false},
        // Beyond 64 bits a piece counts as 0.
        {"1.99999999999999999999", "1.1", false},
        {"1.9223372036854775807", "1.1", true},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Updater::isNewer(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.newer) << c.a << " vs " << c.b;
}

TEST(UpdaterLinks, AcceptsOnlyHttpsOnTheDomainOrItsSubdomains)
{
    struct Case {
        const char* text;
        const char* opens; // empty: refused
    } const cases[] = {
        {"https://quorbel.example/q.tar.gz", "https://quorbel.example/q.tar.gz"},
        {"https://dl.quorbel.example/releases/q.tar.gz?x=1#top", "https://dl.quorbel.example/releases/q.tar.gz?x=1#top"},
        {"https://quorbel.example:8443/q", "https://quorbel.example:8443/q"},
        {"https://quorbel.example/a b", ""},
        {"http://quorbel.example/q", ""},
        {"HTTPS://quorbel.example/q", ""},
        {"ftp://quorbel.example/q", ""},
        {"https://evilquorbel.example/q", ""},
        {"https://quorbel.example.evil.com/q", ""},
        {"https://user@quorbel.example/q", ""},
        {"https://evil.example@quorbel.example/q", ""},
        {"https://@quorbel.example/q", ""},
        {"https://evil.example\\@quorbel.example/", ""},
        {"https://quorbel.example\\.evil.example/", ""},
        {"https://quorbеl.example/q", ""}, // a Cyrillic "е"
        {"https://xn--quorbl-2ye.example/q", ""},
        {"https:quorbel.example/q", ""},
        {"https:///quorbel.example/q", ""},
        {"//quorbel.example/q", ""},
        {"https://quorbel.example%2Eevil.example/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> url = Updater::safeURL(QString::fromUtf8(c.text), QStringLiteral("quorbel.example"));
        if (*c.opens) {
            ASSERT_TRUE(url);
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(c.opens));
        } else {
            EXPECT_FALSE(url) << url->toString().toStdString();
        }
    }
    EXPECT_FALSE(Updater::safeURL(QStringLiteral("https://quorbel.example/"), QString()));
}

} // namespace
} // namespace quorbel
