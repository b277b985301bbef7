// The player's sound, on the test environment's null sink: placed on the
// picture's clock, and a silent preview without a sound server. These tests
// hold the display and sound lock, so no other test plays or records meanwhile.

#include "platform/av/player_test_support.h"
#include "support/monitor_recorder.h"

#include "platform/av/asset.h"
#include "platform/av/composition.h"

#include <QProcess>

#include <atomic>
#include <random>
#include <thread>

#include <sys/resource.h>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// A movie with a white flash frame and a 3 kHz beep at every whole second.
std::shared_ptr<PlayerItem> flashBeepItem(const fs::path& movie, double seconds)
{
    const QString d = QString::number(seconds);
    ffmpeg({"-f", "lavfi", "-i",
            "color=c=black:s=320x180:r=30:d=" + d
                + ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t\\,1)\\,0.02)'",
            "-f", "lavfi", "-i",
            "sine=f=3000:r=48000:d=" + d + ",volume=4,volume=volume=0:enable='gte(mod(t\\,1)\\,0.06)'", "-c:v", "libx264",
            "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-shortest", q(movie)});
    auto asset = Asset::open(movie);
    auto video = asset->tracks(MediaKind::video).at(0);
    auto audio = asset->tracks(MediaKind::audio).at(0);
    Composition c;
    const int v = *c.addTrack(MediaKind::video);
    const int a = *c.addTrack(MediaKind::audio);
    const int64_t length = std::min(video->range.duration, audio->range.duration);
    c.track(v)->insertTimeRange(video, TimeRange {0, length}, 0);
    c.track(a)->insertTimeRange(audio, TimeRange {0, length}, 0);
    auto item = std::make_shared<PlayerItem>(std::move(c));
    item->setVideoComposition(std::make_shared<PassThrough>(std::vector<int> {v}, 20));
    return item;
}

// Runs the current test again in a process of its own, which takes the
// branch of `role` (QUORBEL_PLAYER_CHILD), with `env` added to the
// environment; it must end normally with status 0. Its output.
QString runAsChild(const QString& role, const std::vector<std::pair<QString, QString>>& env = {})
{
    QProcess child;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert("QUORBEL_PLAYER_CHILD", role);
    for (const auto& [name, value] : env)
        all.insert(name, value);
    child.setProcessEnvironment(all);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    EXPECT_TRUE(child.waitForFinished(300000)) << "the child still runs";
    const QString out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the child crashed: " << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    return out;
}

// Threads that keep the processors busy from go() until they are gone.
class BusyThreads {
public:
    explicit BusyThreads(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                while (!going_ && !done_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                volatile double x = 1;
                while (!done_)
                    x = x * 1.0000001 + 1e-9;
            });
    }
    ~BusyThreads()
    {
        done_ = true;
        for (auto& t : threads_)
            t.join();
    }
    void go() { going_ = true; }

private:
    std::atomic<bool> going_ {false};
    std::atomic<bool> done_ {false};
    std::vector<std::thread> threads_;
};

} // namespace

TEST_F(PlayerSoundTest, PictureAndSoundMeetOnTheClock)
{
    MonitorRecorder recorder;
    if (!recorder.error().empty())
        GTEST_SKIP() << "no sound server: " << recorder.error();
    Watched w(flashBeepItem(file("flash.mov"), 6), 0.5, false);
    ASSERT_TRUE(w.playToEnd());
    QTest::qWait(300); // the last sound reaches the monitor
    ASSERT_FALSE(w.player.audioUnavailable());

    std::vector<SteadyClock::time_point> flashes;
    for (const auto& f : w.tap.take())
        if (f.luma > 128 && f.ticks > 300)
            flashes.push_back(f.at);
    const auto beeps = recorder.onsets(3000);
    // Flashes at 1, 2, 3, 4 and 5 s; a busy machine may drop one as late.
    ASSERT_GE(flashes.size(), 2u);
    int paired = 0;
    for (const auto& flash : flashes) {
        auto nearest = std::min_element(beeps.begin(), beeps.end(), [&](auto a, auto b) {
            return std::chrono::abs(a - flash) < std::chrono::abs(b - flash);
        });
        ASSERT_NE(nearest, beeps.end()) << "no beep recorded";
        const double offsetMs = std::chrono::duration<double, std::milli>(*nearest - flash).count();
        EXPECT_LE(std::abs(offsetMs), 33.0) << "beep − flash";
        ++paired;
    }
    EXPECT_GE(paired, 2);
}

// A mix set while playing is heard within moments, not from the next play.
TEST_F(PlayerSoundTest, AMixSetWhilePlayingIsHeardAtOnce)
{
    MonitorRecorder recorder;
    if (!recorder.error().empty())
        GTEST_SKIP() << "no sound server: " << recorder.error();
    auto item = flashBeepItem(file("beeps.mov"), 5);
    const int audio = item->composition().tracks(MediaKind::audio).at(0)->trackID();
    Watched w(item, 0.5, false);
    w.player.play();
    ASSERT_TRUE(waitFor([&] { return w.player.currentTime() >= 2.2; }, 60));
    const double silencedAt = w.player.currentTime();
    AudioMixInputParameters silent(audio);
    silent.setVolume(0, 0);
    item->setAudioMix(AudioMix {{silent}});
    ASSERT_TRUE(waitFor([&] { return w.ended.count() == 1; }, 60));
    QTest::qWait(300); // the last sound reaches the monitor
    ASSERT_FALSE(w.player.audioUnavailable());
    ASSERT_LT(silencedAt, 3.7) << "too late to hear the change";

    // Beeps at 1, 2, 3 and 4 s: those well before the change are heard, those
    // well after it are not.
    int before = 0, near = 0;
    for (int k = 1; k <= 4; ++k) {
        if (k < silencedAt - 0.1)
            ++before;
        else if (k <= silencedAt + 0.25)
            ++near;
    }
    const auto beeps = recorder.onsets(3000);
    EXPECT_GE(static_cast<int>(beeps.size()), before);
    EXPECT_LE(static_cast<int>(beeps.size()), before + near) << "silenced at " << silencedAt << " s";
}

// Without a sound server the preview plays silent, on time, and says so once.
TEST_F(PlayerSoundTest, WithoutSoundOutputPlaysSilent)
{
    if (qEnvironmentVariable("QUORBEL_PLAYER_CHILD") == "silent") {
        Watched w(flashBeepItem(file("flash.mov"), 2), 0, false);
        const auto start = SteadyClock::now();
        ASSERT_TRUE(w.playToEnd());
        const double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
        EXPECT_TRUE(w.player.audioUnavailable());
        EXPECT_LT(took, 2 + 1.9) << "never waits out the sound's start limit";
        EXPECT_GE(w.tap.take().size(), 3u);
        w.player.seek(0);
        ASSERT_TRUE(w.playToEnd(2)); // a second play: no second log line
        return;
    }
    const QString out = runAsChild("silent", {{"PULSE_SERVER", "unix:/nonexistent/quorbel-no-server"}});
    EXPECT_EQ(out.count("[Quorbel] Preview: no sound output, playing silent ("), 1) << out.toStdString();
}

// Quick play, pause and seek on a busy machine: the sound output is opened and
// closed at every turn while the sound server's own thread may still be
// answering the last one. The player runs below the busy threads' priority,
// so that its threads and the sound library's wait for the processor as on a
// machine far busier than this one. In a process of its own, so that a crash
// there shows as a failure here.
TEST_F(PlayerSoundTest, QuickPlayPauseAndSeekUnderLoadLeaveTheSoundPlaying)
{
    if (qEnvironmentVariable("QUORBEL_PLAYER_CHILD") == "stress") {
        auto item = flashBeepItem(file("beeps.mov"), 4);
        auto load = std::make_unique<BusyThreads>(2 * std::max(1u, std::thread::hardware_concurrency()));
        // Threads take the priority of the thread that starts them: the
        // player's, and the sound library's it starts, this one's.
        ASSERT_EQ(setpriority(PRIO_PROCESS, 0, 15), 0);
        Watched w(item, 0, false);
        load->go();
        std::mt19937 random(std::random_device {}());
        for (int step = 0; step < 300; ++step) {
            switch (random() % 5) {
            case 0:
            case 1:
                w.player.play();
                break;
            case 2:
            case 3:
                w.player.pause();
                break;
            default:
                w.player.seek(std::uniform_real_distribution<double>(0, 3.5)(random));
                break;
            }
            QTest::qWait(static_cast<int>(random() % 51));
        }
        load.reset();

        // The sound still plays: the beeps at 1, 2 and 3 s are heard.
        MonitorRecorder recorder;
        ASSERT_EQ(recorder.error(), "");
        w.player.pause();
        ASSERT_TRUE(seekAndWait(w.player, 0.5));
        ASSERT_TRUE(w.playToEnd(w.ended.count() + 1));
        QTest::qWait(300); // the last sound reaches the monitor
        EXPECT_FALSE(w.player.audioUnavailable());
        EXPECT_GE(recorder.onsets(3000).size(), 2u) << "the beeps after the quick steps";
        return;
    }
    if (const std::string error = MonitorRecorder().error(); !error.empty())
        GTEST_SKIP() << "no sound server: " << error;
    runAsChild("stress");
}
