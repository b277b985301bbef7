#include "services/report_fixture.h"

#include "app/shell_hooks.h"
#include "services/build_info.h"
#include "services/feedback.h"
#include "services/report_hooks.h"

#include <QSysInfo>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quorbel {
namespace {

using test::FakeDesk;

const QString kForm = QStringLiteral("https://forms.example/forms/d/e/1FAIpQL/viewform");

// The query's items as the form's site reads them: split at "&" and the first
// "=", then percent-decoded ("+" would be a space, so none may stand bare).
std::vector<std::pair<QString, QString>> decodedItems(const QUrl& url)
{
    std::vector<std::pair<QString, QString>> items;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& item : query.split('&')) {
        const qsizetype eq = item.indexOf('=');
        items.emplace_back(QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(eq))),
                           QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1))));
    }
    return items;
}

using Items = std::vector<std::pair<QString, QString>>;

struct UrlCase {
    const char* label;
    Feedback::Form form;
    std::optional<QString> crash;
    Items expected;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.label; }

class FeedbackUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(FeedbackUrl, CarriesEachSetFieldInOrder)
{
    const UrlCase& c = GetParam();
    const std::optional<QUrl> url = Feedback::formUrl(c.form, c.crash, QStringLiteral("2.1 (57)"),
                                                      QStringLiteral("Debian GNU/Linux 13 (trixie), x86_64"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::RemoveQuery | QUrl::FullyEncoded), kForm);
    const QString query = url->query(QUrl::FullyEncoded);
    EXPECT_FALSE(query.contains(u'+')) << query.toStdString();
    EXPECT_FALSE(query.contains(u' ')) << query.toStdString();
    EXPECT_EQ(decodedItems(*url), c.expected) << query.toStdString();
    // The address handed to the browser is the same one.
    EXPECT_EQ(QString::fromLatin1(url->toEncoded()), url->toString(QUrl::FullyEncoded));
}

const QString kAwkward = QStringLiteral("+&=#% line\nnext é");
const Feedback::Form kNoIds {kForm, {}, {}, {}};
const Feedback::Form kAllIds {kForm, QStringLiteral("entry.1"), QStringLiteral("entry.2"), QStringLiteral("entry.3")};

INSTANTIATE_TEST_SUITE_P(
    Forms, FeedbackUrl,
    testing::Values(
        UrlCase {"no_ids", kNoIds, kAwkward, {{"usp", "pp_url"}}},
        UrlCase {"no_ids_replaces_the_query", {kForm + QStringLiteral("?usp=sf_link"), {}, {}, {}}, std::nullopt,
                 {{"usp", "pp_url"}}},
        UrlCase {"all_ids_with_crash",
                 kAllIds,
                 kAwkward,
                 {{"usp", "pp_url"},
                  {"entry.1", kAwkward},
                  {"entry.2", "2.1 (57)"},
                  {"entry.3", "Debian GNU/Linux 13 (trixie), x86_64"}}},
        UrlCase {"no_crash_text",
                 kAllIds,
                 std::nullopt,
                 {{"usp", "pp_url"}, {"entry.2", "2.1 (57)"}, {"entry.3", "Debian GNU/Linux 13 (trixie), x86_64"}}},
        UrlCase {"only_the_os", {kForm, QStringLiteral("entry.1"), {}, QStringLiteral("entry.3")}, std::nullopt,
                 {{"usp", "pp_url"}, {"entry.3", "Debian GNU/Linux 13 (trixie), x86_64"}}}),
    [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.label); });

TEST(FeedbackSetUp, AMissingOrMalformedAddressOnlyAlerts)
{
    for (const QString& address : {QString(), QStringLiteral("   "), QStringLiteral("forms/viewform"),
                                   QStringLiteral("https://forms.example/%zz"), QStringLiteral("https://exa mple/")}) {
        SCOPED_TRACE(address.toStdString());
        FakeDesk desk;
        Feedback::open({address, QStringLiteral("entry.1"), {}, {}}, FeedbackKind::problem, QStringLiteral("x"));
        Feedback::openReview(address);
        ASSERT_EQ(desk.alerts.size(), 2u);
        for (const desktop::Alert& alert : desk.alerts) {
            EXPECT_EQ(alert.message, QStringLiteral("Feedback isn't set up yet"));
            EXPECT_EQ(alert.informativeText,
                      QStringLiteral("The feedback form address hasn't been added to this version of Quorbel."));
        }
        EXPECT_TRUE(desk.opened.empty());
    }
}

TEST(FeedbackSetUp, ThisBuildsEmptyFormsAlertThroughTheShellsSlots)
{
    if (*build::kFeedbackForm || *build::kReviewForm)
        GTEST_SKIP() << "this build names its forms";
    FakeDesk desk;
    ShellHooks hooks;
    installCrashAndFeedback(hooks);
    hooks.services.openFeedback(std::nullopt, std::nullopt);
    hooks.services.openFeedback(FeedbackKind::problem, std::nullopt);
    hooks.services.openFeedback(FeedbackKind::crashReport, QStringLiteral("Signal: SIGSEGV"));
    hooks.services.openReview();
    EXPECT_EQ(desk.alerts.size(), 4u);
    EXPECT_TRUE(desk.opened.empty());
}

TEST(FeedbackOpen, OpensTheFormsThroughTheDesk)
{
    FakeDesk desk;
    Feedback::open(kAllIds, std::nullopt, std::nullopt);
    Feedback::open(kAllIds, FeedbackKind::problem, std::nullopt);
    const QString review = QStringLiteral("https://forms.example/review?usp=sf_link");
    Feedback::openReview(review);
    EXPECT_TRUE(desk.alerts.empty());
    ASSERT_EQ(desk.opened.size(), 3u);
    // Report a Problem… and Send Feedback… open the same form.
    EXPECT_EQ(desk.opened[0], desk.opened[1]);
    EXPECT_EQ(decodedItems(desk.opened[0]),
              (Items {{"usp", "pp_url"}, {"entry.2", Feedback::appVersion()}, {"entry.3", Feedback::osVersion()}}));
    EXPECT_EQ(desk.opened[2].toString(), review);
}

TEST(FeedbackVersions, DescribeTheAppAndTheSystem)
{
    struct Case {
        const char* shortVersion;
        const char* build;
        const char* text;
    };
    for (const Case& c : {Case {"2.1", "57", "2.1 (57)"}, Case {"2.1", "2.1", "2.1"}, Case {"2.1", "", "2.1"},
                          Case {"", "57", "? (57)"}, Case {"", "", "?"}})
        EXPECT_EQ(Feedback::versionText(QString::fromUtf8(c.shortVersion), QString::fromUtf8(c.build)),
                  QString::fromUtf8(c.text));
    EXPECT_EQ(Feedback::appVersion(), QStringLiteral("1.0 (1)"));
    EXPECT_EQ(Feedback::osVersion(), QSysInfo::prettyProductName() + QStringLiteral(", ")
                                         + QSysInfo::currentCpuArchitecture());
}

} // namespace
} // namespace quorbel
