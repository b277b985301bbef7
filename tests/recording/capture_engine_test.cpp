// The camera-and-microphone back end with the test camera (an FFmpeg source)
// and ./test's null sink, whose monitor is the default microphone.
#include "support/full_disk.h"
#include "capture_support/x_test_support.h"
#include "platform/av/media_test_support.h"
#include "platform/capture/audio_capture.h"
#include "platform/capture/camera_input.h"
#include "platform/capture/host_clock.h"
#include "recording/capture_engine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;

bool haveSoundServer()
{
    try {
        capture::queryAudioServer(2);
        return true;
    } catch (const QuorbelError&) {
        return false;
    }
}

#define QUORBEL_NEEDS_CAPTURE()                                                            \
    do {                                                                                   \
        if (!haveSoundServer())                                                            \
            GTEST_SKIP() << "needs the sound server that ./test starts";                   \
        setenv("QUORBEL_TESTCAMERA", "lavfi:testsrc2=size=640x360:rate=30", 1);            \
    } while (0)

std::string microphone()
{
    return capture::queryAudioServer().defaultSource;
}

void configureAndWait(CaptureEngine& e, std::optional<std::string> camera, std::optional<std::string> mic,
                      bool forRecording)
{
    std::promise<void> done;
    e.configure(std::move(camera), std::move(mic), forRecording, [&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

void stopAndWait(CaptureEngine& e)
{
    e.stopRecording();
    const double deadline = capture::hostTime() + 10;
    while (!e.finished->get() && capture::hostTime() < deadline)
        waitFor(0.05);
    ASSERT_TRUE(e.finished->get());
}

// Plays a 1 kHz sine at `dbfs` into the default sink for `seconds`.
struct Tone {
    explicit Tone(const fs::path& folder, double dbfs, double seconds)
    {
        const fs::path wav = folder / "tone.wav";
        const QString channel = QString("%1*sin(2*PI*1000*t)").arg(std::pow(10.0, dbfs / 20));
        ffmpeg({"-f", "lavfi", "-i", QString("aevalsrc=%1|%1:s=48000:d=%2").arg(channel).arg(seconds), q(wav)});
        player.start("paplay", {q(wav)});
        player.waitForStarted(5000);
    }
    ~Tone()
    {
        player.kill();
        player.waitForFinished(5000);
    }
    QProcess player;
};

// The first channel of the first audio track between `from` and `to` seconds.
std::vector<float> samplesOf(const fs::path& movie, double from, double to)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-nostdin", "-i", q(movie), "-map", "0:a:0", "-ss", QString::number(from),
                       "-t", QString::number(to - from), "-af", "pan=mono|c0=c0", "-f", "f32le", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    const auto* s = reinterpret_cast<const float*>(bytes.constData());
    return std::vector<float>(s, s + static_cast<size_t>(bytes.size()) / sizeof(float));
}

// RMS in dBFS.
double levelOf(const std::vector<float>& s)
{
    return 20 * std::log10(rms(s, 1, 0, s.size()) + 1e-12);
}

TEST(CaptureEngine, KeysAndANewEngine)
{
    EXPECT_EQ(CaptureEngine::configurationKey("cam", std::nullopt, false), "cam|-|false");
    EXPECT_EQ(CaptureEngine::configurationKey("cam", "mic", false), "cam|-|false");
    EXPECT_EQ(CaptureEngine::configurationKey(std::nullopt, std::nullopt, false), "-|-|false");
    EXPECT_EQ(CaptureEngine::configurationKey("cam", "mic", true), "cam|mic|true");
    EXPECT_EQ(secondsText(3), "3.0");
    EXPECT_EQ(secondsText(0.25), "0.25");
    CaptureEngine fresh;
    EXPECT_TRUE(fresh.finished->get());
    EXPECT_FALSE(fresh.session->isRunning());
}

TEST(CaptureEngine, CameraAndMicrophoneRecordCaptureMovAtTheirLevel)
{
    QUORBEL_NEEDS_CAPTURE();
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    // Long enough to outlast a slow start on a loaded machine; the tone is stopped when the test ends.
    Tone tone(folder, -12, 30);
    CaptureEngine engine;
    configureAndWait(engine, capture::kTestCameraID, microphone(), true);
    ASSERT_TRUE(engine.session->hasCamera());
    ASSERT_TRUE(engine.session->hasMicrophone());
    engine.startRecording(folder / "capture.mov");
    engine.waitForStart(3);
    ASSERT_TRUE(engine.startTime->get().has_value());
    waitFor(3);
    stopAndWait(engine);

    const auto probe = ffprobe(folder / "capture.mov");
    ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
    EXPECT_EQ(probe["streams"][1]["sample_rate"], "48000");
    const auto times = probeFrameTimes(folder / "capture.mov");
    ASSERT_GT(times.size(), 30u);
    const double fps = (times.size() - 1) / (times.back() - times.front());
    EXPECT_GE(fps, 25) << "about 30: a loaded machine may drop a few";
    EXPECT_LE(fps, 31);
    EXPECT_NEAR(times.front(), 0, 1e-3);
    EXPECT_NEAR(levelOf(samplesOf(folder / "capture.mov", 1.5, 2.8)), -15, 2);
}

TEST(CaptureEngine, APauseLeavesNoGap)
{
    QUORBEL_NEEDS_CAPTURE();
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "capture.mov";
    CaptureEngine engine;
    configureAndWait(engine, capture::kTestCameraID, microphone(), true);
    engine.startRecording(movie);
    engine.waitForStart(3);
    waitFor(1.5);
    engine.pauseRecording();
    waitFor(1);
    engine.resumeRecording();
    waitFor(1.5);
    stopAndWait(engine);
    const auto times = probeFrameTimes(movie);
    ASSERT_GT(times.size(), 60u);
    double longest = 0;
    for (size_t i = 1; i < times.size(); ++i)
        longest = std::max(longest, times[i] - times[i - 1]);
    EXPECT_LT(longest, 0.25) << "a late picture on a loaded machine, never the paused second";
    EXPECT_NEAR(times.back(), 3.0, 0.4) << "the paused second is not in the file";
    const auto probe = ffprobe(movie);
    EXPECT_NEAR(std::stod(probe["streams"][1]["duration"].get<std::string>()), times.back(), 0.3);
}

TEST(CaptureEngine, CameraOnlyAndMicrophoneOnlyFiles)
{
    QUORBEL_NEEDS_CAPTURE();
    struct Case {
        bool camera, mic;
        const char* onlyStream;
    };
    for (const Case& c : {Case {true, false, "video"}, Case {false, true, "audio"}}) {
        QTemporaryDir dir;
        const fs::path movie = fs::path(dir.path().toStdString()) / "capture.mov";
        CaptureEngine engine;
        configureAndWait(engine, c.camera ? std::optional<std::string>(capture::kTestCameraID) : std::nullopt,
                         c.mic ? std::optional(microphone()) : std::nullopt, true);
        engine.startRecording(movie);
        engine.waitForStart(3);
        waitFor(1.5);
        stopAndWait(engine);
        const auto probe = ffprobe(movie);
        ASSERT_EQ(probe["streams"].size(), 1u) << c.onlyStream << probe.dump();
        EXPECT_EQ(probe["streams"][0]["codec_type"], c.onlyStream);
    }
}

TEST(CaptureEngine, AFullDiskIsToldOnceAndTheFileKeepsWhatWasWritten)
{
    QUORBEL_NEEDS_CAPTURE();
    for (const bool camera : {true, false}) {
        QTemporaryDir dir;
        if (!FullDisk::mayMount())
            GTEST_SKIP() << FullDisk::kNeedsRoot;
        FullDisk disk(std::size_t(16) << 20);
        ASSERT_EQ(disk.error(), "");
        const fs::path movie = disk.root() / "capture.mov";
        // Silence would take seconds to fill a page of the disk.
        Tone tone(dir.path().toStdString(), -12, 30);
        CaptureEngine engine;
        std::atomic<int> told {0};
        engine.onWriteFailed = [&] { ++told; };
        configureAndWait(engine, camera ? std::optional<std::string>(capture::kTestCameraID) : std::nullopt,
                         microphone(), true);
        engine.startRecording(movie);
        engine.waitForStart(3);
        waitFor(1.5);
        ASSERT_TRUE(disk.fill());
        const double deadline = capture::hostTime() + 3;
        while (told == 0 && capture::hostTime() < deadline)
            waitFor(0.02);
        waitFor(0.2);
        EXPECT_EQ(told, 1) << "camera " << camera;
        EXPECT_EQ(engine.failure->get(), std::optional<std::string>("the disk is full."));
        stopAndWait(engine);
        const auto probe = ffprobe(movie);
        ASSERT_TRUE(probe.contains("format")) << probe.dump();
        EXPECT_GT(std::stod(probe["format"]["duration"].get<std::string>()), 0.9) << "camera " << camera;
    }
}

TEST(CaptureEngine, EqualKeysConfigureOnceAndShutdownForgetsTheKey)
{
    QUORBEL_NEEDS_CAPTURE();
    CaptureEngine engine;
    configureAndWait(engine, capture::kTestCameraID, std::nullopt, false);
    const int first = engine.session->generation();
    configureAndWait(engine, capture::kTestCameraID, microphone(), false); // same key: the mic is not for preview
    EXPECT_EQ(engine.session->generation(), first);
    EXPECT_TRUE(engine.session->isRunning());
    EXPECT_FALSE(engine.session->hasMicrophone());
    EXPECT_FALSE(engine.session->hasMovieOutput());
    const uint64_t frames = engine.session->frameCount();
    waitFor(0.5);
    EXPECT_GT(engine.session->frameCount(), frames + 5) << "the preview is fed";
    engine.shutdown(4);
    EXPECT_FALSE(engine.session->isRunning());
    configureAndWait(engine, capture::kTestCameraID, std::nullopt, false);
    EXPECT_EQ(engine.session->generation(), first + 1);
}

TEST(CaptureEngine, MissingDevicesLeaveTheSessionStoppedAndFinishAtOnce)
{
    QUORBEL_NEEDS_CAPTURE();
    CaptureEngine engine;
    configureAndWait(engine, std::string("/dev/v4l/by-id/no-such-camera"), std::string("no-such-source"), true);
    EXPECT_FALSE(engine.session->isRunning());
    EXPECT_FALSE(engine.session->hasMovieOutput());
    QTemporaryDir dir;
    engine.startRecording(fs::path(dir.path().toStdString()) / "capture.mov");
    const auto t0 = std::chrono::steady_clock::now();
    engine.waitForStart(3);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(engine.finished->get());
    EXPECT_FALSE(fs::exists(fs::path(dir.path().toStdString()) / "capture.mov"));
    engine.stopRecording();
    waitFor(0.2);
    EXPECT_TRUE(engine.finished->get());
}

// Starts the recorder process on `folder` and kills it 4 s after the
// screen's first picture.
void killRecorderFourSecondsIn(const fs::path& folder, const char* only)
{
    QProcess recorder;
    recorder.start(QString::fromStdString((fs::path(QUORBEL_BUILD_DIR) / "tests" / "capture_test_recorder").string()),
                   {q(folder), only});
    ASSERT_TRUE(recorder.waitForStarted(10000));
    QByteArray said;
    for (int i = 0; i < 300 && !said.contains('\n'); ++i) {
        recorder.waitForReadyRead(100);
        said += recorder.readAll();
    }
    ASSERT_TRUE(said.startsWith("recording ")) << said.toStdString() << recorder.readAllStandardError().toStdString();
    const double screenStart = said.mid(10).trimmed().toDouble();
    ASSERT_GT(screenStart, 0);
    // Killed 4 s after the screen's first picture (the host clock is the
    // machine's monotonic clock, the same in both processes).
    capture::sleepUntilHostTime(screenStart + 4);
    kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
    recorder.waitForFinished(10000);
}

TEST(CaptureEngine, AKilledRecorderLeavesReadableFiles)
{
    QUORBEL_NEEDS_X();
    QUORBEL_NEEDS_CAPTURE();
    // The camera's file with its sound, with the picture alone, with the voice alone.
    for (const char* only : {"", "camera", "mic"}) {
        SCOPED_TRACE(*only ? only : "camera and microphone");
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        killRecorderFourSecondsIn(folder, only);
        if (HasFatalFailure())
            return;
        const auto screen = ffprobe(folder / "screen.mov");
        ASSERT_TRUE(screen.contains("streams"));
        ASSERT_EQ(screen["streams"].size(), 2u) << "the system's audio is recorded with the screen";
        EXPECT_EQ(screen["streams"][1]["codec_name"], "aac");
        const auto screenTimes = probeFrameTimes(folder / "screen.mov");
        ASSERT_FALSE(screenTimes.empty());
        EXPECT_GE(screenTimes.back(), 2.8);
        const auto capture = ffprobe(folder / "capture.mov");
        ASSERT_TRUE(capture.contains("streams")) << "capture.mov unreadable";
        ASSERT_EQ(capture["streams"].size(), *only ? 1u : 2u) << capture.dump();
        if (std::string(only) != "mic") {
            const auto times = probeFrameTimes(folder / "capture.mov");
            ASSERT_FALSE(times.empty());
            EXPECT_GE(times.back(), 2.8) << "the camera's picture";
        }
        if (std::string(only) != "camera")
            EXPECT_GE(samplesOf(folder / "capture.mov", 0, 2.8).size(), 2.7 * 48000) << "the voice";
    }
}

} // namespace
} // namespace quorbel::test
