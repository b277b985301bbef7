#include "services/report_fixture.h"

#include "app/shell_hooks.h"
#include "services/build_info.h"
#include "services/crash_reporter.h"
#include "services/feedback.h"
#include "services/report_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using test::FakeDesk;
using test::ReportHome;

// ---- A child process that dies with the real handler installed ----

enum class Death { segvMain, segvWorker, abortCall, uncaught, stackOverflow };

int* volatile gNothing = nullptr;
volatile int gNever = -1;

[[gnu::noinline]] int recurse(volatile char* previous, int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    frame[511] = previous ? previous[0] : 0;
    if (depth == gNever)
        return 0;
    return recurse(frame, depth + 1) + frame[1];
}

[[gnu::noinline]] void throwDiskOnFire()
{
    if (gNever != 0)
        throw std::runtime_error("disk on fire");
}

// Nothing catches it: the exception reaches std::terminate as it was thrown.
[[gnu::noinline]] void throwFromNoexcept() noexcept { throwDiskOnFire(); }

[[noreturn]] void die(Death death)
{
    switch (death) {
    case Death::segvMain:
        *gNothing = 1;
        break;
    case Death::segvWorker:
        std::thread([] { *gNothing = 1; }).join();
        break;
    case Death::abortCall:
        std::abort();
    case Death::uncaught:
        throwFromNoexcept();
        break;
    case Death::stackOverflow: {
        // A small stack, so the overflow comes quickly.
        rlimit stack {1 << 20, 1 << 20};
        setrlimit(RLIMIT_STACK, &stack);
        recurse(nullptr, 0);
        break;
    }
    }
    _exit(0);
}

struct Death_ {
    Death death;
    const char* name;
    int signal;
    std::string lines; // what the report must hold, line by line
};

// Runs `death` in a forked child with the crash handler installed as main()
// installs it; returns the child's wait status and its pid.
std::pair<int, pid_t> crashChild(Death death)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // A hang fails the test instead of blocking the run; no core files.
        alarm(30);
        rlimit core {0, 0};
        setrlimit(RLIMIT_CORE, &core);
        installCrashHandler();
        die(death);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {status, pid};
}

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> entries(const fs::path& folder)
{
    std::vector<fs::path> all;
    for (const auto& entry : fs::directory_iterator(folder))
        all.push_back(entry.path());
    return all;
}

std::string deathName(const testing::TestParamInfo<Death_>& info)
{
    const char* names[] = {"SegvMain", "SegvWorker", "Abort", "UncaughtException", "StackOverflow"};
    return names[int(info.param.death)];
}

void PrintTo(const Death_& c, std::ostream* os) { *os << deathName({c, 0}); }

class CrashReporterDeath : public testing::TestWithParam<Death_> {};

TEST_P(CrashReporterDeath, EndsByItsSignalWithOneReportOfferedOnce)
{
    ReportHome home;
    const Death_ c = GetParam();
    QSettings().setValue(QStringLiteral("crash.lastSeen"), QDateTime::currentMSecsSinceEpoch() - 60'000);
    QSettings().sync();

    const auto [status, pid] = crashChild(c.death);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal) << strsignal(WTERMSIG(status));

    // One visible report, nothing left under the hidden name.
    const fs::path folder = home.path() / ".local/share/Quorbel/Quorbel/DiagnosticReports";
    EXPECT_EQ(crashReportsFolder(), folder);
    const std::vector<fs::path> files = entries(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("Quorbel-[0-9]+-" + std::to_string(pid) + "\\.crash"))) << name;

    const std::string report = readAll(files[0]);
    for (const std::string& line : {"Process: Quorbel [" + std::to_string(pid) + "]",
                                    "Version: " + Feedback::appVersion().toStdString(),
                                    std::string("Signal: ") + c.name}) {
        EXPECT_NE(report.find(line + "\n"), std::string::npos) << line << " in\n" << report;
    }
    EXPECT_NE(report.find(c.lines), std::string::npos) << report;
    if (c.death != Death::uncaught) {
        EXPECT_EQ(report.find("Exception:"), std::string::npos) << report;
    }

    // The crashed thread's frames: numbered, modules by file name only.
    std::smatch thread;
    ASSERT_TRUE(std::regex_search(report, thread, std::regex("\nCrashed thread ([0-9]+):\n"))) << report;
    EXPECT_EQ(thread[1] == std::to_string(pid), c.death != Death::segvWorker) << report;
    const std::string frames = thread.suffix();
    EXPECT_TRUE(std::regex_search(frames, std::regex("^0 [^ /]+ [^ /]+\n"))) << frames;
    EXPECT_EQ(frames.find('/'), std::string::npos) << frames;
    if (c.death == Death::stackOverflow) {
        EXPECT_GE(std::count(frames.begin(), frames.end(), '\n'), 50) << frames;
    }

    // The next start offers it once.
    FakeDesk desk;
    ShellHooks hooks;
    installCrashAndFeedback(hooks);
    hooks.services.checkForCrashReport();
    hooks.services.checkForCrashReport();
    ASSERT_EQ(desk.choices.size(), 1u);
    EXPECT_TRUE(desk.alerts.empty());
    EXPECT_TRUE(desk.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Deaths, CrashReporterDeath,
    testing::Values(Death_ {Death::segvMain, "SIGSEGV", SIGSEGV, "\nFault address: 0x0\n"},
                    Death_ {Death::segvWorker, "SIGSEGV", SIGSEGV, "\nFault address: 0x0\n"},
                    Death_ {Death::abortCall, "SIGABRT", SIGABRT, ""},
                    Death_ {Death::uncaught, "SIGABRT", SIGABRT, "\nException: std::runtime_error: disk on fire\n"},
                    Death_ {Death::stackOverflow, "SIGSEGV", SIGSEGV, "\nFault address: 0x"}),
    deathName);

// ---- The offer ----

class CrashReporterOffer : public testing::Test {
protected:
    fs::path folder() const { return crashReportsFolder(); }

    fs::path writeReport(const std::string& name, const std::string& text, qint64 ageSeconds)
    {
        fs::create_directories(folder());
        const fs::path file = folder() / name;
        std::ofstream(file, std::ios::binary) << text;
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
        return file;
    }

    static void setLastSeen(const QVariant& value)
    {
        QSettings settings;
        settings.setValue(QStringLiteral("crash.lastSeen"), value);
        settings.sync();
    }
    static qint64 hoursAgo(int hours) { return QDateTime::currentMSecsSinceEpoch() - hours * 3'600'000LL; }

    ReportHome home;
    FakeDesk desk;
};

TEST_F(CrashReporterOffer, FirstStartNotesTheTimeOnDiskAndOffersNothing)
{
    writeReport("Quorbel-1-1.crash", "old\n", 3600);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    CrashReporter::checkOnLaunch();
    EXPECT_TRUE(desk.choices.empty());
    // On disk at once, as the next start reads it.
    const QSettings stored(QString::fromStdString(home.settingsFile().string()), QSettings::IniFormat);
    bool ok = false;
    const qint64 seen = stored.value(QStringLiteral("crash.lastSeen")).toString().toLongLong(&ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(seen, before);
    CrashReporter::checkOnLaunch();
    EXPECT_TRUE(desk.choices.empty());
}

TEST_F(CrashReporterOffer, AValueOfAnotherKindCountsAsAFirstStart)
{
    writeReport("Quorbel-1-1.crash", "new\n", 10);
    setLastSeen(QStringLiteral("yesterday"));
    CrashReporter::checkOnLaunch();
    EXPECT_TRUE(desk.choices.empty());
}

TEST_F(CrashReporterOffer, OnlyQuorbelsVisibleReportsAreOffered)
{
    struct Name {
        const char* name;
        bool offered;
    };
    for (const Name& n : {Name {"Quorbel-5-5.crash", true}, Name {"Quorbel_2025-01-01.ips", true},
                          Name {"Quorbel-5-5.IPS", false}, Name {"Quorbel-5-5.txt", false},
                          Name {"quorbel-5-5.crash", false}, Name {"Other-5-5.crash", false},
                          Name {".Quorbel-5-5.crash", false}, Name {"Quorbel-5-5.crash.part", false}}) {
        SCOPED_TRACE(n.name);
        fs::remove_all(folder());
        desk.choices.clear();
        // Stored as text, as the next run reads it.
        setLastSeen(QString::number(hoursAgo(2)));
        writeReport(n.name, "Signal: SIGSEGV\n", 60);
        CrashReporter::checkOnLaunch();
        EXPECT_EQ(desk.choices.size(), n.offered ? 1u : 0u);
    }
    // Folders and files that aren't plain files are passed over too.
    fs::remove_all(folder());
    fs::create_directories(folder());
    for (test::HostileEntry kind : {test::HostileEntry::fifo, test::HostileEntry::devZero,
                                    test::HostileEntry::dangling, test::HostileEntry::looping,
                                    test::HostileEntry::directory})
        test::makeHostileEntry(folder() / ("Quorbel-" + std::string(test::hostileEntryName(kind)) + ".crash"),
                               kind);
    setLastSeen(hoursAgo(2));
    desk.choices.clear();
    CrashReporter::checkOnLaunch();
    EXPECT_TRUE(desk.choices.empty());
}

TEST_F(CrashReporterOffer, OffersTheNewestOnceAndTheOlderNever)
{
    setLastSeen(hoursAgo(2));
    writeReport("Quorbel-1-1.crash", "Signal: SIGBUS\n", 600);
    const fs::path newer = writeReport("Quorbel-2-2.crash", "Signal: SIGILL\n", 60);
    desk.answer = 1;
    CrashReporter::checkOnLaunch();
    ASSERT_EQ(desk.choices.size(), 1u);
    const desktop::Choice& choice = desk.choices[0];
    EXPECT_EQ(choice.alert.message, QStringLiteral("Quorbel quit unexpectedly last time"));
    EXPECT_EQ(choice.alert.informativeText,
              QStringLiteral("Sending the crash report helps fix it. It opens a short form in your browser, filled "
                             "in with what went wrong and your app and Linux versions, which the form's site "
                             "receives as it opens. No recordings are included."));
    EXPECT_EQ(choice.buttons, (QStringList {QStringLiteral("Send Report…"), QStringLiteral("Show Report"),
                                            QStringLiteral("Not Now")}));
    EXPECT_EQ(choice.escapeIndex, 2);
    ASSERT_EQ(desk.shown.size(), 1u);
    EXPECT_EQ(desk.shown[0], newer);

    // The date was on disk before the alert showed, whatever the answer.
    const QSettings stored(QString::fromStdString(home.settingsFile().string()), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("crash.lastSeen")).toString().toLongLong(),
              std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::file_clock::to_sys(fs::last_write_time(newer)).time_since_epoch())
                  .count());
    CrashReporter::checkOnLaunch();
    EXPECT_EQ(desk.choices.size(), 1u);
}

TEST_F(CrashReporterOffer, EachButtonDoesItsOwnThing)
{
    const Feedback::Form form {QStringLiteral("https://forms.example/f/viewform"), QStringLiteral("entry.1"),
                               QStringLiteral("entry.2"), QStringLiteral("entry.3")};
    const std::string text = "Process: Quorbel [7]\nSignal: SIGSEGV\n\nCrashed thread 7:\n0 quorbel 0x1f\n";
    for (int answer : {0, 1, 2}) {
        SCOPED_TRACE(answer);
        fs::remove_all(folder());
        setLastSeen(hoursAgo(2));
        const fs::path file = writeReport("Quorbel-3-7.crash", text, 60);
        FakeDesk answering;
        answering.answer = answer;
        CrashReporter::checkOnLaunch(form);
        ASSERT_EQ(answering.choices.size(), 1u);
        EXPECT_TRUE(answering.alerts.empty());
        EXPECT_EQ(answering.opened.size(), answer == 0 ? 1u : 0u);
        EXPECT_EQ(answering.shown, answer == 1 ? std::vector<fs::path> {file} : std::vector<fs::path> {});
        if (answer == 0) {
            const QUrl& url = answering.opened[0];
            EXPECT_EQ(url.toString(QUrl::RemoveQuery), form.address);
            const QUrlQuery query(url);
            EXPECT_EQ(query.queryItemValue(QStringLiteral("entry.1"), QUrl::FullyDecoded),
                      QStringLiteral("Process: Quorbel [7]\nSignal: SIGSEGV\nCrashed thread 7:\n0 quorbel 0x1f"));
            EXPECT_EQ(query.queryItemValue(QStringLiteral("entry.2"), QUrl::FullyDecoded), Feedback::appVersion());
            EXPECT_EQ(query.queryItemValue(QStringLiteral("entry.3"), QUrl::FullyDecoded), Feedback::osVersion());
        }
    }
}

TEST_F(CrashReporterOffer, SendingWithThisBuildsUnsetFormOnlyAlerts)
{
    if (*build::kFeedbackForm)
        GTEST_SKIP() << "this build names its form";
    setLastSeen(hoursAgo(2));
    writeReport("Quorbel-3-7.crash", "Signal: SIGSEGV\n", 60);
    desk.answer = 0;
    CrashReporter::checkOnLaunch();
    ASSERT_EQ(desk.alerts.size(), 1u);
    EXPECT_EQ(desk.alerts[0].message, QStringLiteral("Feedback isn't set up yet"));
    EXPECT_TRUE(desk.opened.empty());
}

TEST_F(CrashReporterOffer, TheDesktopsAlertEscapesToNotNow)
{
    setLastSeen(hoursAgo(2));
    writeReport("Quorbel-3-7.crash", "Signal: SIGSEGV\n", 60);
    desk.choose = desktop::runChoice;
    QStringList buttons;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answer.stop();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        box->grab().save(QString::fromStdString((test::screenshotDir("crash") / "alert.png").string()));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    answer.start(20);
    CrashReporter::checkOnLaunch();
    EXPECT_EQ(buttons, (QStringList {QStringLiteral("Send Report…"), QStringLiteral("Show Report"),
                                     QStringLiteral("Not Now")}));
    EXPECT_TRUE(desk.alerts.empty());
    EXPECT_TRUE(desk.opened.empty());
    EXPECT_TRUE(desk.shown.empty());
}

// ---- The summary ----

struct SummaryCase {
    const char* label;
    std::string text;
    std::string expected;
};

std::string ipsReport(const std::string& body)
{
    return R"({"app_name":"Quorbel","bug_type":"309"})" "\n" + body;
}

std::string manyFrames()
{
    std::string frames;
    for (int i = 0; i < 40; ++i)
        frames += std::string(i ? "," : "") + R"({"imageIndex":)" + std::to_string(i % 3)
                  + (i == 2 ? R"(,"imageOffset":255})" : R"(,"symbol":"f)" + std::to_string(i) + "\"}");
    return frames;
}

std::string firstLines(int count)
{
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += "line " + std::to_string(i) + "\n";
    return lines;
}

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.label; }

class CrashReporterSummary : public testing::TestWithParam<SummaryCase> {};

TEST_P(CrashReporterSummary, CondensesTheReport)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "Quorbel-1-1.ips";
    std::ofstream(file, std::ios::binary) << GetParam().text;
    EXPECT_EQ(CrashReporter::summary(file, 1400).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, CrashReporterSummary,
    testing::Values(
        SummaryCase {"exception_without_subtype",
                     ipsReport(R"({"exception":{"type":"EXC_BAD_ACCESS","signal":"SIGSEGV"}})"),
                     "Exception: EXC_BAD_ACCESS SIGSEGV"},
        SummaryCase {"empty_exception", ipsReport(R"({"exception":{}})"), "Exception: ?"},
        SummaryCase {"termination_and_notes",
                     ipsReport(R"({"termination":{"indicator":"Abort trap: 6"},)"
                               R"("asi":{"libc":["first","second","third"],"count":5,"mixed":["a",1]}})"),
                     "Termination: Abort trap: 6\nNote: first\nNote: second"},
        SummaryCase {"crashed_thread_first_12_frames",
                     ipsReport(R"({"usedImages":[{"name":"quorbel"},{"name":"libc.so.6"}],"faultingThread":1,)"
                               R"("threads":[{"frames":[]},{"frames":[)" + manyFrames() + "]}]}"),
                     "Crashed thread 1:\n0 quorbel f0\n1 libc.so.6 f1\n2 ? 0xff\n3 quorbel f3\n4 libc.so.6 f4\n"
                     "5 ? f5\n6 quorbel f6\n7 libc.so.6 f7\n8 ? f8\n9 quorbel f9\n10 libc.so.6 f10\n11 ? f11"},
        SummaryCase {"faulting_thread_out_of_range",
                     ipsReport(R"({"exception":{"type":"T"},"faultingThread":1,"threads":[{"frames":[{}]}]})"),
                     "Exception: T"},
        SummaryCase {"json_without_known_members", ipsReport(R"({"termination":{"indicator":6}})"),
                     R"({"app_name":"Quorbel","bug_type":"309"})" "\n" R"({"termination":{"indicator":6}})"},
        SummaryCase {"plain_text_first_30_non_empty_lines", "\n\n" + firstLines(20) + "\n  \n" + firstLines(20),
                     firstLines(20) + "  \n" + firstLines(8) + "line 9"},
        SummaryCase {"not_utf8", "Signal: \xff\xfe\n", ""}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.label); });

TEST(CrashReporterSummaryLimit, CutsAtTheLimitInUserPerceivedCharacters)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "Quorbel-1-1.crash";
    // "é" as e and a combining accent: two code points, one character.
    const QString accented = QStringLiteral("e\u0301");
    std::ofstream(file, std::ios::binary) << accented.repeated(1500).toStdString();
    EXPECT_EQ(CrashReporter::summary(file, 1400), accented.repeated(1400) + QStringLiteral("\n…"));
    EXPECT_EQ(CrashReporter::summary(file, 1500), accented.repeated(1500));
    EXPECT_EQ(CrashReporter::summary(dir.path().toStdString() + "/missing.crash", 1400), QString());
}

} // namespace
} // namespace quorbel
