#include "platform/av/media_test_support.h"

#include "platform/av/asset.h"
#include "platform/av/audio_reader.h"
#include "platform/av/composition.h"
#include "platform/av/composition_reader.h"
#include "platform/av/media_writer.h"

#include <QTemporaryDir>

using namespace quorbel;
using namespace quorbel::av;
using namespace quorbel::test;

namespace {

class CompositionTest : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    QTemporaryDir dir;
};

std::shared_ptr<AssetTrack> fakeTrack(MediaKind kind, int64_t length)
{
    auto t = std::make_shared<AssetTrack>();
    t->kind = kind;
    t->range = TimeRange{0, length};
    return t;
}

// (targetStart, sourceStart, duration) of every segment.
std::vector<std::array<int64_t, 3>> layout(const CompositionTrack& t)
{
    std::vector<std::array<int64_t, 3>> out;
    for (const auto& s : t.segments())
        out.push_back({s.targetStart, s.sourceRange.start, s.sourceRange.duration});
    return out;
}

} // namespace

TEST(CompositionModel, InsertShiftsRemoveCloses)
{
    Composition c;
    const int id = *c.addTrack(MediaKind::video);
    EXPECT_EQ(*c.addTrack(MediaKind::audio), id + 1) << "0 asks the composition for a free ID";
    EXPECT_FALSE(c.addTrack(MediaKind::audio, id).has_value());
    auto src = fakeTrack(MediaKind::video, 6000);
    auto* t = c.track(id);
    ASSERT_TRUE(t->insertTimeRange(src, {0, 600}, 0));
    ASSERT_TRUE(t->insertTimeRange(src, {1200, 600}, 600));
    // Into the middle of the first piece: it splits and the rest moves on.
    ASSERT_TRUE(t->insertTimeRange(src, {3000, 120}, 300));
    EXPECT_EQ(layout(*t), (std::vector<std::array<int64_t, 3>>{
                              {0, 0, 300}, {300, 3000, 120}, {420, 300, 300}, {720, 1200, 600}}));
    EXPECT_EQ(t->timeRange(), (TimeRange{0, 1320}));
    // A gap before a later insertion stays empty.
    ASSERT_TRUE(t->insertTimeRange(src, {0, 60}, 2000));
    EXPECT_EQ(t->segmentAt(1500), nullptr);
    EXPECT_EQ(t->segmentAt(2000)->sourceTime(2030), 30);
    t->removeTimeRange(TimeRange{200, 300});
    EXPECT_EQ(layout(*t), (std::vector<std::array<int64_t, 3>>{
                              {0, 0, 200}, {200, 380, 220}, {420, 1200, 600}, {1700, 0, 60}}));
    EXPECT_FALSE(t->insertTimeRange(fakeTrack(MediaKind::audio, 600), {0, 60}, 0)) << "kinds do not mix";
    EXPECT_FALSE(t->insertTimeRange(src, {7000, 60}, 0)) << "outside the source";
    c.removeTrack(id);
    EXPECT_EQ(c.track(id), nullptr);
}

TEST_F(CompositionTest, WriterTagsProfileAndIndexFirst)
{
    struct Case {
        VideoCodec codec;
        const char* name;
        const char* profile;
        const char* tag;
    };
    for (const Case& c : {Case{VideoCodec::h264, "h264", "High", "avc1"}, Case{VideoCodec::hevc, "hevc", "Main", "hvc1"}}) {
        const auto path = file(std::string("out-") + c.name + ".mp4");
        MediaWriter w(path, MediaWriter::Container::mp4);
        VideoEncoderSettings vs;
        vs.codec = c.codec;
        vs.width = 320;
        vs.height = 180;
        vs.averageBitRate = 500'000;
        vs.profile = c.codec == VideoCodec::h264 ? "high" : "";
        vs.allowFrameReordering = false;
        vs.preset = "veryfast";
        vs.maxKeyFrameInterval = 10;
        const int v = w.addVideoInput(vs);
        const int a = w.addAudioInput(AudioEncoderSettings{});
        w.start();
        auto pic = VideoFrame::allocate(PixelFormat::bgra, 320, 180);
        std::vector<float> tone(2 * 800);
        int frames = 0;
        int64_t samples = 0;
        // Feed both inputs as pumps do: whichever is ready.
        while (frames < 60 || samples < 48000) {
            bool fed = false;
            if (frames < 60 && w.isReadyForMoreMediaData(v)) {
                ASSERT_TRUE(w.appendVideo(v, *pic, frames * 10)) << w.error();
                if (++frames == 60)
                    w.markAsFinished(v);
                fed = true;
            }
            if (samples < 48000 && w.isReadyForMoreMediaData(a)) {
                for (size_t i = 0; i < tone.size(); ++i)
                    tone[i] = 0.2f * std::sin(float(samples + i / 2) * 0.05f);
                ASSERT_TRUE(w.appendAudio(a, tone.data(), 800));
                samples += 800;
                if (samples >= 48000)
                    w.markAsFinished(a);
                fed = true;
            }
            ASSERT_TRUE(fed) << "one input is always ready";
        }
        w.finish();
        EXPECT_EQ(w.status(), MediaWriter::Status::completed);

        const auto j = ffprobe(path);
        ASSERT_TRUE(j.is_object());
        const auto& vstream = j["streams"][0];
        EXPECT_EQ(vstream["codec_name"], c.name);
        EXPECT_EQ(vstream["profile"], c.profile);
        EXPECT_EQ(vstream["codec_tag_string"], c.tag);
        EXPECT_EQ(vstream["pix_fmt"], "yuv420p");
        EXPECT_EQ(vstream["color_space"], "bt709");
        EXPECT_EQ(vstream["color_transfer"], "bt709");
        EXPECT_EQ(vstream["color_primaries"], "bt709");
        EXPECT_EQ(vstream["color_range"], "tv");
        EXPECT_EQ(vstream["has_b_frames"], 0);
        EXPECT_EQ(vstream["nb_frames"], "60");
        const auto& astream = j["streams"][1];
        EXPECT_EQ(astream["codec_name"], "aac");
        EXPECT_EQ(astream["sample_rate"], "48000");
        EXPECT_EQ(astream["channels"], 2);
        const std::string bytes = readBytes(path);
        ASSERT_NE(bytes.find("moov"), std::string::npos);
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << "index before the data";
    }
}

TEST_F(CompositionTest, EncoderRefusalIsAMessage)
{
    MediaWriter w(file("odd.mp4"), MediaWriter::Container::mp4);
    VideoEncoderSettings vs;
    vs.width = 321;
    vs.height = 180;
    EXPECT_THROW(w.addVideoInput(vs), MediaError);
    MediaWriter nowhere(file("no/such/folder/x.mp4"), MediaWriter::Container::mp4);
    vs.width = 320;
    nowhere.addVideoInput(vs);
    EXPECT_THROW(nowhere.start(), MediaError);
}

// A file written under a temporary name is named in messages by the name
// people chose. The temporary name leads to /dev/full here: every write fails.
TEST_F(CompositionTest, WriteFailuresNameTheFilePeopleChose)
{
    const auto temporary = file(".film.mp4.0123456789abcdef.part");
    std::filesystem::create_symlink("/dev/full", temporary);
    MediaWriter w(temporary, MediaWriter::Container::mp4, file("film.mp4"));
    VideoEncoderSettings vs;
    vs.width = 320;
    vs.height = 180;
    vs.preset = "ultrafast";
    const int v = w.addVideoInput(vs);
    std::string message;
    try {
        w.start();
        auto pic = VideoFrame::allocate(PixelFormat::bgra, 320, 180);
        for (int i = 0; i < 120 && w.appendVideo(v, *pic, i * 10); ++i) {
        }
        w.markAsFinished(v);
        w.finish();
    } catch (const MediaError& e) {
        message = e.message();
    }
    EXPECT_NE(message.find("\"film.mp4\""), std::string::npos) << message;
    EXPECT_EQ(message.find(".part"), std::string::npos) << message;
}

TEST_F(CompositionTest, OutputTimesReachTheRightSourceFrames)
{
    // Screen: 60 fps for 4 s. Camera: starts 0.5 s late, 30 fps.
    // Third: irregular frame times.
    writeIndexMovie(file("screen.mov"), evenTimes(240, 60));
    writeIndexMovie(file("camera.mov"), evenTimes(60, 30, 0.5));
    const std::vector<double> vfr = {0, 0.3, 0.31, 0.9, 1.55, 2.0};
    writeIndexMovie(file("vfr.mov"), vfr);
    auto screen = Asset::open(file("screen.mov"))->tracks(MediaKind::video)[0];
    auto camera = Asset::open(file("camera.mov"))->tracks(MediaKind::video)[0];
    auto irregular = Asset::open(file("vfr.mov"))->tracks(MediaKind::video)[0];
    EXPECT_EQ(camera->range.start, 300) << "a late start shows in the range";

    Composition c;
    const int s = *c.addTrack(MediaKind::video), k = *c.addTrack(MediaKind::video), r = *c.addTrack(MediaKind::video);
    // Kept spans 0–1 s and 2–3 s of source.
    c.track(s)->insertTimeRange(screen, {0, 600}, 0);
    c.track(s)->insertTimeRange(screen, {1200, 600}, 600);
    c.track(k)->insertTimeRange(camera, TimeRange{0, 600}.intersection(camera->range), 300);
    c.track(k)->insertTimeRange(camera, TimeRange{1200, 600}.intersection(camera->range), 600);
    c.track(r)->insertTimeRange(irregular, {0, 1200}, 0);

    std::vector<std::array<int, 4>> seen; // output frame, screen, camera, vfr
    CompositionFrameSource::Options o;
    o.output.format = PixelFormat::bgra;
    CompositionVideoReader reader(c, {s, k, r}, 20, [&](int64_t t, const std::vector<SourceFrame>& src) {
        std::array<int, 4> row{int(t / 20), -2, -2, -2};
        for (size_t i = 0; i < 3; ++i)
            if (src[i].frame)
                row[i + 1] = readIndex(*src[i].frame);
        seen.push_back(row);
        return src[0].frame;
    }, o);
    int count = 0;
    while (auto f = reader.next()) {
        EXPECT_EQ(f->ticks(), count * 20) << "stamped with the output time";
        ++count;
    }
    ASSERT_EQ(count, 60);
    for (const auto& [i, scr, cam, irr] : seen) {
        const double out = i / 30.0;
        const double src = out < 1 ? out : out + 1; // the cut 1–2 s
        EXPECT_EQ(scr, int(std::floor(src * 60 + 1e-9))) << "output " << out;
        if (out < 0.5 || src >= 2.5)
            EXPECT_EQ(cam, -2) << "no camera outside its own range, output " << out;
        else
            EXPECT_EQ(cam, int(std::floor((src - 0.5) * 30 + 1e-9))) << "output " << out;
        if (out < 2) {
            int want = 0;
            while (want + 1 < int(vfr.size()) && vfr[want + 1] <= out + 1e-9)
                ++want;
            EXPECT_EQ(irr, want) << "output " << out;
        } else {
            EXPECT_EQ(irr, -2);
        }
    }
}

TEST_F(CompositionTest, AudioMixRampsSumsAndSaturates)
{
    ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.8*sgn(sin(2*PI*200*t)):s=48000:d=4", "-c:a", "pcm_f32le", q(file("a.mov"))});
    ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*300*t):s=48000:d=4", "-c:a", "pcm_f32le", q(file("b.mov"))});
    auto a = Asset::open(file("a.mov"))->tracks(MediaKind::audio)[0];
    auto b = Asset::open(file("b.mov"))->tracks(MediaKind::audio)[0];
    Composition c;
    const int ta = *c.addTrack(MediaKind::audio), tb = *c.addTrack(MediaKind::audio);
    c.track(ta)->insertTimeRange(a, {0, 600}, 0);     // 0–1 s
    c.track(ta)->insertTimeRange(a, {0, 300}, 1200);  // 2–2.5 s, over b at full volume
    c.track(tb)->insertTimeRange(b, {0, 2400}, 0);    // 0–4 s
    AudioMixInputParameters pb(tb);
    pb.setVolume(0, 0);
    pb.setVolumeRamp(0, 1, TimeRange{600, 600});      // 1–2 s: 0 → 1
    pb.setVolumeRamp(1, 0.3f, TimeRange{1800, 0});    // from 3 s: 0.3
    EXPECT_DOUBLE_EQ(pb.gainAt(0.5), 0);
    EXPECT_DOUBLE_EQ(pb.gainAt(1.5), 0.5);
    EXPECT_DOUBLE_EQ(pb.gainAt(2.5), 1);
    EXPECT_NEAR(pb.gainAt(3.5), 0.3, 1e-6);
    AudioMix mix;
    mix.inputParameters.push_back(pb);

    CompositionAudioReader reader(c, mix);
    std::vector<float> out(2 * 48000 * 4);
    int64_t got = 0;
    while (int n = reader.read(out.data() + got * 2, 1000))
        got += n;
    EXPECT_EQ(got, 4 * 48000);
    auto at = [](double s) { return size_t(s * 48000); };
    const double sine = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(rms(out, 2, at(0.1), at(0.9)), 0.8, 0.01) << "a alone, b silent";
    EXPECT_NEAR(rms(out, 2, at(1.45), at(1.55)), 0.5 * sine, 0.01) << "b halfway up its ramp";
    EXPECT_NEAR(rms(out, 2, at(2.6), at(2.9)), sine, 0.01) << "b alone at full volume";
    EXPECT_NEAR(rms(out, 2, at(3.1), at(3.9)), 0.3 * sine, 0.01) << "b at 0.3";
    float peak = 0;
    for (size_t i = at(2.0) * 2; i < at(2.5) * 2; ++i)
        peak = std::max(peak, std::abs(out[i]));
    EXPECT_EQ(peak, 1.0f) << "0.8 + 0.5 is limited to 1, never wrapped or scaled down";
    EXPECT_NEAR(rms(out, 2, at(2.1), at(2.4)), 0.777, 0.01) << "the clipped sum of both";
}
