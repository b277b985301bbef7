// The application run as a person runs it, on the X display of ./test: the
// key test, the hot key taken by someone else, the automatic recording with
// its report, and what a take keeps when the process is told to end or is
// killed.
#include "model/json_support.h"
#include "recorder/recorder_fixture.h"

#include <QProcess>

#include <signal.h>

#include <chrono>
#include <thread>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;

// The quorbel executable in a home of its own.
class Quorbel {
public:
    Quorbel(const TempHome& home, const std::map<QString, QString>& environment)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            if (key.startsWith("QUORBEL_") || key == "QT_QPA_PLATFORM")
                env.remove(key);
        env.remove("XDG_DATA_HOME");
        env.insert("HOME", QString::fromStdString(home.home().string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.home() / ".config").string()));
        for (const auto& [key, value] : environment)
            env.insert(key, value);
        process_.setProcessEnvironment(env);
        process_.start(QString::fromStdString((fs::path(QUORBEL_BUILD_DIR) / "quorbel").string()), {});
        process_.waitForStarted(10000);
    }
    ~Quorbel()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // Waits until the log holds `text`.
    bool logs(const std::string& text, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (err_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || process_.state() == QProcess::NotRunning) {
                read();
                return err_.find(text) != std::string::npos;
            }
            process_.waitForReadyRead(100);
            read();
        }
        return true;
    }
    bool ends(double seconds)
    {
        const bool done = process_.waitForFinished(static_cast<int>(seconds * 1000));
        read();
        return done;
    }
    void signal(int s) { ::kill(static_cast<pid_t>(process_.processId()), s); }
    int status() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    const std::string& err() const { return err_; }
    const std::string& out() const { return out_; }

private:
    void read()
    {
        err_ += process_.readAllStandardError().toStdString();
        out_ += process_.readAllStandardOutput().toStdString();
    }
    QProcess process_;
    std::string err_;
    std::string out_;
};

// Someone else holding Ctrl+Shift+2 on the root, while this lives.
class TakenHotKey {
public:
    TakenHotKey()
    {
        const xcb_keycode_t two = x_.keycode(XKB_KEY_2);
        for (uint16_t lock : {0, static_cast<int>(XCB_MOD_MASK_LOCK)})
            xcb_grab_key(x_.get(), 1, x_.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | lock, two,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        x_.sync();
    }

private:
    XClient x_;
};

TEST(ApplicationProcess, KeyTestNamesTheNinePressesAndTriesTheHotKey)
{
    QUORBEL_NEEDS_X();
    TempHome home;
    const std::string presses = "key a -> (not saved)\n"
                                "key shift+a -> (not saved)\n"
                                "key space -> (not saved)\n"
                                "key cmd+s -> \u2318S\n"
                                "key cmd+shift+s -> \u21e7\u2318S\n"
                                "key esc -> Esc\n"
                                "key left -> \u2190\n"
                                "key ctrl+space -> \u2303Space\n"
                                "key opt+cmd+i -> \u2325\u2318I\n";
    {
        Quorbel q(home, {{"QUORBEL_KEYTEST", "1"}});
        ASSERT_TRUE(q.ends(30));
        EXPECT_EQ(q.status(), 0);
        EXPECT_EQ(q.out(), presses + "key Ctrl+Shift+2 hot key registered: true\n");
    }
    TakenHotKey taken;
    Quorbel q(home, {{"QUORBEL_KEYTEST", "1"}});
    ASSERT_TRUE(q.ends(30));
    EXPECT_EQ(q.out(), presses + "key Ctrl+Shift+2 hot key registered: false\n");
}

TEST(ApplicationProcess, AHotKeyTakenByAnotherProgramIsLoggedAndTheAppRunsOn)
{
    QUORBEL_NEEDS_X();
    TempHome home;
    TakenHotKey taken;
    Quorbel q(home, {});
    EXPECT_TRUE(q.logs("[Quorbel] Ctrl+Shift+2 is taken by another app; the shortcut only works inside Quorbel", 30))
        << q.err();
    // At rest a SIGTERM ends it at once, through the quit request. The start
    // task's last step, the crash reports' first look, stores when it looked.
    const auto settings = home.home() / ".config" / "Quorbel" / "Quorbel.conf";
    ASSERT_TRUE(pumpUntil([&] { return readFile(settings).value_or("").find("crash.lastSeen") != std::string::npos; },
                          30))
        << q.err();
    q.signal(SIGTERM);
    ASSERT_TRUE(q.ends(30));
    EXPECT_EQ(q.status(), 0);
    EXPECT_NE(q.err().find("[Quorbel] Quitting"), std::string::npos);
}

TEST(ApplicationProcess, WithoutXTheLogSaysSoRatherThanBlamingAnotherApp)
{
    TempHome home;
    Quorbel q(home, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_TRUE(q.logs("[Quorbel] Ctrl+Shift+2 works from other apps only in an X11 session; the shortcut only "
                       "works inside Quorbel",
                       30))
        << q.err();
    EXPECT_EQ(q.err().find("taken by another app"), std::string::npos);
}

TEST(ApplicationProcess, AutomaticRecordingPausesReportsAndThrowsTheTakeAway)
{
    QUORBEL_NEEDS_X();
    TempHome home;
    const fs::path report = home.home() / "report.txt";
    writeFileAtomically(report, "earlier line\n");
    {
        Quorbel q(home, {{"QUORBEL_AUTORECORD", "1.5  trash pause nocam trash"},
                         {"QUORBEL_REPORT", QString::fromStdString(report.string())}});
        ASSERT_TRUE(q.ends(120)) << q.err();
        EXPECT_EQ(q.status(), 0);
        EXPECT_NE(q.err().find("[Quorbel] AUTORECORD paused=true"), std::string::npos) << q.err();
    }
    const std::string text = readFile(report).value_or("");
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        const size_t at = text.find('\n', from);
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    ASSERT_EQ(lines.size(), 7u) << text;
    EXPECT_EQ(lines[0], "earlier line");
    EXPECT_EQ(lines[1], "AUTORECORD paused=true");
    EXPECT_EQ(lines[2], "AUTORECORD resumed, paused=false");
    EXPECT_EQ(lines[3], "AUTORECORD Take 1 mode=display camera starts +0.00 s after the screen");
    EXPECT_EQ(lines[4], "AUTORECORD Take 1 camera: no video");
    EXPECT_EQ(lines[5].rfind("AUTORECORD screen: ", 0), 0u);
    EXPECT_NE(lines[5].find(" frames in "), std::string::npos);
    EXPECT_EQ(lines[6].rfind("AUTORECORD screen.mov ", 0), 0u);
    EXPECT_NE(lines[6].find(" s, files meta.json,screen.mov"), std::string::npos) << lines[6];
    // Twice the length recorded, the pause left out.
    const double length = std::stod(lines[6].substr(std::string("AUTORECORD screen.mov ").size()));
    EXPECT_GT(length, 2.6);
    EXPECT_LT(length, 4.5);
    // In the Trash, not among the takes.
    EXPECT_TRUE(folders(home.videosDir() / "Quorbel").empty());
    EXPECT_TRUE(fs::exists(home.home() / ".local/share/Trash/files/Take 1/screen.mov"));

    // A report file that is not text is left alone; lengths that cannot be
    // waited for start nothing and the application runs on.
    const std::string binary("\xff\xfe\x00\x01", 4);
    writeFileAtomically(report, binary);
    for (const char* value : {"-1", "inf"}) {
        Quorbel q(home, {{"QUORBEL_AUTORECORD", value}, {"QUORBEL_REPORT", QString::fromStdString(report.string())}});
        EXPECT_FALSE(q.ends(3)) << value << " ended the application: " << q.err();
        EXPECT_EQ(q.err().find("New recording pressed"), std::string::npos) << value;
    }
    Quorbel q(home, {{"QUORBEL_AUTORECORD", "0.5 nocam"}, {"QUORBEL_REPORT", QString::fromStdString(report.string())}});
    ASSERT_TRUE(q.ends(120));
    EXPECT_EQ(readFile(report), std::optional<std::string>(binary));
    EXPECT_NE(q.err().find("[Quorbel] AUTORECORD screen: "), std::string::npos) << "still in the log";
}

TEST(ApplicationProcess, ATermSignalWhileRecordingKeepsTheTake)
{
    QUORBEL_NEEDS_X();
    TempHome home;
    Quorbel q(home, {{"QUORBEL_AUTORECORD", "60"}, {"QUORBEL_TESTCAMERA", "lavfi:testsrc2=size=640x360:rate=30"}});
    const fs::path take = home.videosDir() / "Quorbel" / "Take 1";
    ASSERT_TRUE(q.logs("Toolbar shown", 60)) << q.err();
    // Recording once the screen's file has its first picture.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(take / "screen.mov") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    q.signal(SIGTERM);
    ASSERT_TRUE(q.ends(60)) << q.err();
    EXPECT_EQ(q.status(), 0);
    EXPECT_NE(q.err().find("[Quorbel] Quit: preparing (phase: recording)"), std::string::npos) << q.err();
    EXPECT_NE(q.err().find("[Quorbel] Quit: camera released"), std::string::npos);
    EXPECT_NE(q.err().find("[Quorbel] Quitting"), std::string::npos);
    for (const char* file : {"screen.mov", "capture.mov", "meta.json"})
        EXPECT_TRUE(fs::exists(take / file)) << file;
    EXPECT_GT(probeDuration(take / "screen.mov"), 1.5);
    EXPECT_GT(probeDuration(take / "capture.mov"), 1.5);
}

TEST(ApplicationProcess, AKilledRecordingLosesLittleOfItsScreen)
{
    QUORBEL_NEEDS_X();
    TempHome home;
    Quorbel q(home, {{"QUORBEL_AUTORECORD", "60 nocam"}});
    const fs::path movie = home.videosDir() / "Quorbel" / "Take 1" / "screen.mov";
    ASSERT_TRUE(q.logs("Toolbar shown", 60)) << q.err();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(movie) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(movie));
    // The file appears with its first picture: recorded from here on.
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    q.signal(SIGKILL);
    const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(q.ends(30));
    const auto times = probeFrameTimes(movie);
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.back(), recorded - 1.2) << "recorded " << recorded << " s";
}

} // namespace
} // namespace quorbel::test
