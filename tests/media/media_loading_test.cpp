#include "platform/av/media_test_support.h"
#include "support/test_support.h"

#include "media/music_media.h"
#include "media/proxy.h"
#include "media/source_media.h"
#include "media/voice_activity.h"
#include "model/quorbel_error.h"

#include <QTemporaryDir>

#include <chrono>
#include <thread>

using namespace quorbel;
using namespace quorbel::test;

namespace {

class TakeTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return dir.path().toStdString(); }
    std::filesystem::path file(const std::string& name) const { return folder() / name; }
    Recording take() const { return Recording{folder()}; }

    // A small movie: `video` seconds of picture (0 for none), `audio` seconds of
    // tone (0 for none), at `fps`.
    void movie(const std::string& name, double video, double audio, int fps = 30, QStringList extra = {})
    {
        QStringList args;
        if (video > 0)
            args << "-f" << "lavfi" << "-i"
                 << QString("testsrc2=s=160x120:r=%1:d=%2").arg(fps).arg(video);
        if (audio > 0)
            args << "-f" << "lavfi" << "-i" << QString("sine=f=440:r=48000:d=%1").arg(audio);
        if (video > 0)
            args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p";
        if (audio > 0)
            args << "-c:a" << "aac";
        args << extra << q(file(name));
        ffmpeg(args);
    }
    QTemporaryDir dir;
};

std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const QuorbelError& e) {
        return e.message();
    }
    return "";
}

} // namespace

TEST_F(TakeTest, SourceMediaPlacesEveryTrack)
{
    movie("screen.mov", 3, 3);
    movie("capture.mov", 3, 3);
    RecordingMeta meta;
    meta.captureOffset = 0.25;

    SourceMedia m = SourceMedia::load(take(), meta, false, true);
    EXPECT_EQ(m.assets.size(), 2u);
    EXPECT_FALSE(m.usesProxy);
    EXPECT_EQ(m.screenVideo.base, 0);
    ASSERT_EQ(m.screenAudio.size(), 1u);
    EXPECT_EQ(m.screenAudio[0].base, m.screenVideo.range.start);
    ASSERT_TRUE(m.cameraVideo.has_value());
    EXPECT_EQ(m.cameraVideo->range.start, 0);
    EXPECT_DOUBLE_EQ(m.cameraVideo->baseSeconds(), -0.25) << "source 0.25 s shows the camera's first frame";
    ASSERT_EQ(m.micAudio.size(), 1u);
    EXPECT_DOUBLE_EQ(m.micAudio[0].baseSeconds(), m.micAudio[0].range.startSeconds() - 0.25);
    EXPECT_NEAR(m.duration, 3, 1e-9);
    EXPECT_EQ(m.screenSize, (av::Size{160, 120}));
    ASSERT_NE(m.pointer, nullptr);

    // The cleaned microphone replaces the first microphone track in its place.
    movie("mic-clean.m4a", 0, 2.5);
    SourceMedia c = SourceMedia::load(take(), meta, true, false);
    ASSERT_EQ(c.micAudio.size(), 1u);
    EXPECT_EQ(c.micAudio[0].track->path.filename(), "mic-clean.m4a");
    EXPECT_EQ(c.micAudio[0].base, m.micAudio[0].base - m.micAudio[0].range.start + c.micAudio[0].range.start);
    EXPECT_EQ(c.assets.size(), 3u);
    EXPECT_EQ(SourceMedia::load(take(), meta, false, false).micAudio[0].track->path.filename(), "capture.mov");
}

TEST_F(TakeTest, SourceMediaRefusalsAndOddFiles)
{
    RecordingMeta meta;
    EXPECT_FALSE(messageOf([&] { SourceMedia::load(take(), meta, false, false); }).empty()) << "no screen.mov";
    movie("screen.mov", 0, 1);
    EXPECT_EQ(messageOf([&] { SourceMedia::load(take(), meta, false, false); }), "This take has no screen video.");

    // A rotated, very short screen video alone.
    std::filesystem::remove(file("screen.mov"));
    movie("plain.mov", 0.05, 0, 60);
    ffmpeg({"-i", q(file("plain.mov")), "-c", "copy", "-metadata:s:v:0", "rotate=90", q(file("screen.mov"))});
    SourceMedia m = SourceMedia::load(take(), meta, true, true);
    EXPECT_EQ(m.screenSize, (av::Size{160, 120})) << "untransformed";
    EXPECT_DOUBLE_EQ(m.duration, 0.1) << "never below 0.1 s";
    EXPECT_FALSE(m.cameraVideo.has_value());
    EXPECT_TRUE(m.micAudio.empty());
    EXPECT_TRUE(m.screenAudio.empty());
    EXPECT_EQ(m.assets.size(), 1u);

    // A truncated capture file: a message, not a crash.
    movie("good.mov", 2, 2);
    const std::string bytes = readBytes(file("good.mov"));
    std::ofstream(file("capture.mov"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    EXPECT_FALSE(messageOf([&] { SourceMedia::load(take(), meta, false, false); }).empty());
}

TEST_F(TakeTest, ProxyIsUsedOnlyWhenCurrentAndCloseInLength)
{
    RecordingMeta meta;
    struct Case {
        double proxyLength;
        bool used;
    };
    for (const Case& c : {Case{2.6, true}, Case{2.5, false}}) {
        std::filesystem::remove(file("proxy.mov"));
        movie("screen.mov", 3, 1);
        movie("proxy.mov", c.proxyLength, 0);
        SourceMedia m = SourceMedia::load(take(), meta, false, true);
        EXPECT_EQ(m.usesProxy, c.used) << c.proxyLength;
        EXPECT_EQ(m.screenVideo.track->path.filename(), c.used ? "proxy.mov" : "screen.mov");
        EXPECT_EQ(m.assets.size(), c.used ? 2u : 1u);
        EXPECT_NEAR(m.duration, 3, 1e-9) << "the screen video's length stays";
        ASSERT_EQ(m.screenAudio.size(), 1u);
        EXPECT_EQ(m.screenAudio[0].track->path.filename(), "screen.mov");
        EXPECT_FALSE(SourceMedia::load(take(), meta, false, false).usesProxy) << "export never uses it";
    }
}

TEST_F(TakeTest, MusicFiles)
{
    struct Case {
        std::string name;
        QStringList args;
        std::string message; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"short.wav", {"-f", "lavfi", "-i", "sine=r=48000:d=0.2"}, "This music file is empty."},
        {"nothing.wav", {"-f", "lavfi", "-i", "sine=r=48000", "-t", "0"}, "This music file is empty."},
        {"enough.wav", {"-f", "lavfi", "-i", "sine=r=48000:d=0.21"}, ""},
        {"picture.mov", {"-f", "lavfi", "-i", "testsrc2=s=64x64:d=1", "-c:v", "libx264"},
         "This file has no audio Quorbel can play."},
        {"both.mov", {"-f", "lavfi", "-i", "testsrc2=s=64x64:d=1", "-f", "lavfi", "-i", "sine=d=1", "-c:v",
                      "libx264", "-c:a", "aac"}, ""},
    };
    for (const Case& c : cases) {
        ffmpeg(QStringList(c.args) << q(file(c.name)));
        if (c.message.empty()) {
            const MusicMedia m = MusicMedia::load(file(c.name));
            EXPECT_EQ(m.track->kind, av::MediaKind::audio) << c.name;
            EXPECT_EQ(m.url, file(c.name));
        } else {
            EXPECT_EQ(messageOf([&] { MusicMedia::load(file(c.name)); }), c.message) << c.name;
        }
    }
    // Names from the edit document stay inside the take folder.
    EXPECT_NO_THROW(MusicMedia::loadFromTake(take(), "enough.wav"));
    for (std::string bad : {"../enough.wav", "/etc/passwd", "..", "", "sub/enough.wav"})
        EXPECT_FALSE(messageOf([&] { MusicMedia::loadFromTake(take(), bad); }).empty()) << bad;
}

TEST(ProxySize, LongSideAtMost1920AndEven)
{
    struct Case {
        double w, h;
        int W, H;
    };
    for (const Case& c : {Case{3024, 1964, 1920, 1246}, Case{3840, 2160, 1920, 1080}, Case{1920, 1080, 1920, 1080},
                          Case{1365, 767, 1366, 768}, Case{1200, 2560, 900, 1920}}) {
        const auto s = Proxy::copySize(c.w, c.h);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->first, c.W) << c.w << "x" << c.h;
        EXPECT_EQ(s->second, c.H) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(Proxy::copySize(0, 100).has_value());
    EXPECT_FALSE(Proxy::copySize(std::nan(""), 100).has_value());
}

TEST_F(TakeTest, ProxyMakingThinsKeepsTimesAndReplacesAtomically)
{
    // 60 fps, rotated, 2 s; 640 × 360 stays its size (never scaled up).
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=60:d=2", "-f", "lavfi", "-i", "sine=d=2", "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", q(file("plain.mov"))});
    ffmpeg({"-i", q(file("plain.mov")), "-c", "copy", "-metadata:s:v:0", "rotate=90", q(file("screen.mov"))});
    EXPECT_FALSE(Proxy::existing(take()).has_value());
    Proxy::make(take());
    ASSERT_TRUE(Proxy::existing(take()).has_value());
    EXPECT_EQ(pendingFiles(folder()), 0);

    const auto j = ffprobe(file("proxy.mov"));
    ASSERT_EQ(j["streams"].size(), 1u) << "picture only";
    const auto& v = j["streams"][0];
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["profile"], "High");
    EXPECT_EQ(v["has_b_frames"], 0);
    EXPECT_EQ(v["width"], 640);
    EXPECT_EQ(v["height"], 360);
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    bool rotated = false;
    if (v.contains("side_data_list"))
        for (const auto& sd : v["side_data_list"])
            if (sd.value("rotation", 0) != 0)
                rotated = true;
    EXPECT_TRUE(rotated) << "the transform is copied";
    const auto times = probeFrameTimes(file("proxy.mov"));
    ASSERT_EQ(times.size(), 60u) << "every second frame of 60 fps";
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], i * 2 / 60.0, 1e-3) << "frames keep their source times";

    // Touching the screen video makes the copy stale.
    const auto later = std::filesystem::last_write_time(file("proxy.mov")) + std::chrono::seconds(2);
    std::filesystem::last_write_time(file("screen.mov"), later);
    EXPECT_FALSE(Proxy::existing(take()).has_value());

    // A making that fails leaves the previous copy as it was.
    const std::string before = readBytes(file("proxy.mov"));
    // No picture in the screen file: refused, nothing written, copy kept.
    movie("audio-only.mov", 0, 1);
    std::filesystem::rename(file("audio-only.mov"), file("screen.mov"));
    EXPECT_EQ(messageOf([&] { Proxy::make(take()); }), "This take has no screen video.");
    EXPECT_EQ(readBytes(file("proxy.mov")), before);
    EXPECT_EQ(pendingFiles(folder()), 0);

    // A truncated screen file: a message, no copy, the old copy kept.
    const std::string plain = readBytes(file("plain.mov"));
    std::ofstream(file("screen.mov"), std::ios::binary | std::ios::trunc) << plain.substr(0, plain.size() / 2);
    EXPECT_FALSE(messageOf([&] { Proxy::make(take()); }).empty());
    EXPECT_EQ(readBytes(file("proxy.mov")), before);
    EXPECT_EQ(pendingFiles(folder()), 0);
}

TEST_F(TakeTest, TwoMakingsOfOneTakeAtOnceLeaveOneWholeCopy)
{
    movie("screen.mov", 4, 0);
    std::vector<std::string> errors(2);
    {
        std::vector<std::jthread> makers;
        for (size_t i = 0; i < 2; ++i)
            makers.emplace_back([&, i] { errors[i] = messageOf([&] { Proxy::make(take()); }); });
    }
    EXPECT_EQ(errors, (std::vector<std::string> {"", ""}));
    EXPECT_EQ(pendingFiles(folder()), 0) << "no temporary file is left";
    const auto times = probeFrameTimes(file("proxy.mov"));
    ASSERT_EQ(times.size(), 120u) << "every frame of the 4 s, decodable";
    EXPECT_NEAR(times.back(), 119 / 30.0, 1e-3);
    // Once it is over, a new request makes the copy again.
    const auto made = std::filesystem::last_write_time(file("proxy.mov"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Proxy::make(take());
    EXPECT_GT(std::filesystem::last_write_time(file("proxy.mov")), made);
}

TEST(VoiceActivityLevels, StretchesFromLevels)
{
    auto levels = [](std::initializer_list<std::pair<int, double>> runs) {
        std::vector<double> out;
        for (auto [n, dB] : runs)
            out.insert(out.end(), size_t(n), dB);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<double> levels;
        double offset;
        std::vector<Span> want;
    };
    const std::vector<Case> cases = {
        {"too short", levels({{10, -10}}), 0, {}},
        {"silent", levels({{40, -100}}), 0, {}},
        {"gap 0.3 s joins", levels({{20, -60}, {10, -20}, {6, -60}, {10, -20}, {20, -60}}), 0, {{1.0, 2.3}}},
        {"gap 0.4 s splits", levels({{20, -60}, {10, -20}, {8, -60}, {10, -20}, {20, -60}}), 0,
         {{1.0, 1.5}, {1.9, 2.4}}},
        {"burst of 4 dropped, 6 kept", levels({{20, -60}, {4, -20}, {20, -60}, {6, -20}, {20, -60}}), 0,
         {{2.2, 2.5}}},
        {"speech to the end, offset", levels({{20, -60}, {10, -20}}), 0.25, {{1.25, 1.75}}},
        {"steady noise is the floor", levels({{30, -30}, {10, -25}, {10, -10}}), 0, {{2.0, 2.5}}},
    };
    for (const auto& c : cases) {
        const auto got = VoiceActivity::stretchesFromLevels(c.levels, c.offset);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].start, c.want[i].start, 1e-9) << c.name;
            EXPECT_NEAR(got[i].end, c.want[i].end, 1e-9) << c.name;
        }
    }
}

TEST_F(TakeTest, VoiceActivityFollowsTheMicrophoneInPlace)
{
    // Speech-like bursts at 1–2 s and 3–3.5 s of the capture file, over quiet noise.
    movie("screen.mov", 5, 0);
    ffmpeg({"-f", "lavfi", "-i",
            "aevalsrc='0.001*random(0)+0.5*sin(2*PI*220*t)*(between(t,1,2)+between(t,3,3.5))':s=48000:d=5",
            "-f", "lavfi", "-i", "testsrc2=s=64x64:d=5", "-c:a", "aac", "-c:v", "libx264", q(file("capture.mov"))});
    RecordingMeta meta;
    meta.captureOffset = 0.25;
    const auto spans = VoiceActivity::detect(SourceMedia::load(take(), meta, false, false));
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(spans[0].start, 1.25, 0.06);
    EXPECT_NEAR(spans[0].end, 2.25, 0.06);
    EXPECT_NEAR(spans[1].start, 3.25, 0.06);
    EXPECT_NEAR(spans[1].end, 3.75, 0.06);

    // A stretch missing from the file reads as silence: what follows keeps its time.
    ffmpeg({"-f", "lavfi", "-i",
            "aevalsrc='0.001*random(0)+0.5*sin(2*PI*220*t)*(between(t,1,2)+between(t,3,3.5))':s=48000:d=5",
            "-af", "asetnsamples=n=480,aselect='not(between(t\\,2.2\\,2.8))'", "-c:a", "pcm_f32le",
            q(file("gap.mkv"))});
    std::filesystem::remove(file("capture.mov"));
    std::filesystem::copy_file(file("gap.mkv"), file("mic-clean.m4a"));
    SourceMedia m = SourceMedia::load(take(), meta, false, false);
    EXPECT_TRUE(VoiceActivity::detect(m).empty()) << "no capture file, no microphone";
    // Use the gapped file as the microphone directly.
    auto asset = av::Asset::open(file("gap.mkv"), av::InputFormat::audio);
    m.micAudio = {TrackInfo{asset->tracks(av::MediaKind::audio)[0], asset->tracks(av::MediaKind::audio)[0]->range, 0}};
    const auto gapped = VoiceActivity::detect(m);
    ASSERT_EQ(gapped.size(), 2u);
    EXPECT_NEAR(gapped[1].start, 3.0, 0.06) << "not shifted by the missing 0.6 s";
    EXPECT_NEAR(gapped[1].end, 3.5, 0.06);
}
