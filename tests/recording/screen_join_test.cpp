// Joining part files made with the ffmpeg command line: lengths, placement,
// sound cut to its part, skipped parts, tracks by position, the transform,
// and failures that leave the take as recorded.
#include "capture_support/x_test_support.h"
#include "platform/av/media_test_support.h"
#include "recording/screen_recorder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/display.h>
}

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;

struct Folder {
    QTemporaryDir dir;
    fs::path path(const char* name) const { return fs::path(dir.path().toStdString()) / name; }
};

// A part of `seconds` of one colour at 20 fps, with a 440 Hz tone over
// [audioStart, audioStart + audioLength) when audioLength > 0.
void makePart(const fs::path& path, double seconds, const char* colour, double audioLength = 0,
              double audioStart = 0, const QStringList& extra = {})
{
    QStringList args {"-f", "lavfi", "-i", QString("color=c=%1:s=64x48:r=20:d=%2").arg(colour).arg(seconds)};
    if (audioLength > 0)
        args += {"-itsoffset", QString::number(audioStart), "-f", "lavfi", "-i",
                 QString("sine=f=440:r=48000:d=%1").arg(audioLength)};
    args += extra;
    args += {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", q(path)};
    ffmpeg(args);
}

// Presentation times of the packets of one stream ("v:0", "a:1").
std::vector<double> packetTimes(const fs::path& path, const char* stream)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", "packet=pts_time", "-of",
                        "csv=p=0", q(path)});
    p.waitForFinished(60000);
    std::vector<double> t;
    for (const auto& line : QString(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        t.push_back(line.toDouble());
    std::sort(t.begin(), t.end());
    return t;
}

// Each picture's colour: 'r', 'g' or 'b' by its strongest channel.
std::vector<char> decodeAllColours(const fs::path& path)
{
    std::vector<char> colours;
    for (const auto& f : decodeAll(path)) {
        const Rgb c = pixelAt(*f.picture, 32, 24);
        colours.push_back(c.r > c.g && c.r > c.b ? 'r' : c.g > c.b ? 'g' : 'b');
    }
    return colours;
}

TEST(ScreenJoin, LengthsPlaceEachPartAfterTheOneBefore)
{
    Folder f;
    makePart(f.path("screen.mov"), 10.0, "red", 10.0);
    makePart(f.path("screen-part2.mov"), 4.5, "green", 4.5);
    makePart(f.path("screen-part3.mov"), 7.25, "blue", 7.25);
    const auto lengths = ScreenRecorder::join({f.path("screen.mov"), f.path("screen-part2.mov"),
                                               f.path("screen-part3.mov")});
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_NEAR(lengths[0].value_or(0), 10.0, 1e-9);
    EXPECT_NEAR(lengths[1].value_or(0), 4.5, 1e-9);
    EXPECT_NEAR(lengths[2].value_or(0), 7.25, 1e-9);
    EXPECT_FALSE(fs::exists(f.path("screen-part2.mov")));
    EXPECT_FALSE(fs::exists(f.path("screen-part3.mov")));
    EXPECT_FALSE(fs::exists(f.path("screen-joined.mov")));
    const auto times = probeFrameTimes(f.path("screen.mov"));
    ASSERT_EQ(times.size(), 200u + 90u + 145u);
    EXPECT_NEAR(times[200], 10.0, 1e-6);
    EXPECT_NEAR(times[290], 14.5, 1e-6);
    const auto frames = decodeAllColours(f.path("screen.mov"));
    EXPECT_EQ(frames[199], 'r');
    EXPECT_EQ(frames[200], 'g');
    EXPECT_EQ(frames[289], 'g');
    EXPECT_EQ(frames[290], 'b');
    const auto audio = packetTimes(f.path("screen.mov"), "a:0");
    ASSERT_FALSE(audio.empty());
    EXPECT_LT(audio.back(), 21.75);
}

TEST(ScreenJoin, SoundKeepsItsOffsetAndEndsWithItsPartsVideo)
{
    Folder f;
    makePart(f.path("screen.mov"), 2.0, "red", 3.0, 0.2); // sound from 0.2 s to 3.2 s
    makePart(f.path("screen-part2.mov"), 2.0, "green", 2.0);
    const auto lengths = ScreenRecorder::join({f.path("screen.mov"), f.path("screen-part2.mov")});
    ASSERT_TRUE(lengths[0] && lengths[1]);
    const auto audio = packetTimes(f.path("screen.mov"), "a:0");
    ASSERT_FALSE(audio.empty());
    EXPECT_NEAR(audio.front(), 0.2, 0.03);
    // The first part's sound past 2.0 s is cut: [2, 4) holds the second part's alone.
    const auto inSecond = std::count_if(audio.begin(), audio.end(), [](double t) { return t >= 2.0 && t < 4.0; });
    EXPECT_NEAR(static_cast<double>(inSecond), 2.0 * 48000 / 1024, 3);
    const auto inFirst = std::count_if(audio.begin(), audio.end(), [](double t) { return t < 2.0; });
    EXPECT_NEAR(static_cast<double>(inFirst), 1.8 * 48000 / 1024, 3);
}

TEST(ScreenJoin, PartsWithoutVideoAreSkippedByPosition)
{
    Folder f;
    makePart(f.path("screen.mov"), 1.0, "red");
    ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", "-f", "mov", q(f.path("screen-part2.mov"))});
    makePart(f.path("screen-part3.mov"), 1.5, "blue");
    const auto lengths = ScreenRecorder::join({f.path("screen.mov"), f.path("screen-part2.mov"),
                                               f.path("screen-part3.mov"), f.path("screen-part4.mov")});
    ASSERT_EQ(lengths.size(), 4u) << "one entry per part, so later parts keep their index";
    EXPECT_TRUE(lengths[0]);
    EXPECT_FALSE(lengths[1]);
    EXPECT_NEAR(lengths[2].value_or(0), 1.5, 1e-9);
    EXPECT_FALSE(lengths[3]) << "a part that made no file";
    const auto times = probeFrameTimes(f.path("screen.mov"));
    ASSERT_EQ(times.size(), 50u);
    EXPECT_NEAR(times[20], 1.0, 1e-6) << "no gap where the skipped part was";
    const auto probe = ffprobe(f.path("screen.mov"));
    EXPECT_EQ(probe["streams"].size(), 1u) << "no part had sound";
}

TEST(ScreenJoin, AudioTracksMatchByPositionAndTheFirstTransformHolds)
{
    Folder f;
    {
        // A first part shown turned a quarter: our writer stores the transform.
        av::MediaWriter w(f.path("screen.mov"), av::MediaWriter::Container::mov);
        av::VideoEncoderSettings s;
        s.width = 64;
        s.height = 48;
        s.preset = "ultrafast";
        s.timeBase = AVRational {1, 600};
        std::array<int32_t, 9> matrix {};
        av_display_rotation_set(matrix.data(), 90);
        s.displayMatrix = matrix;
        const int video = w.addVideoInput(s);
        const int audio = w.addAudioInput({});
        w.start();
        auto picture = av::VideoFrame::allocate(av::PixelFormat::bgra, 64, 48);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(w.appendVideo(video, *picture, i * 30));
        std::vector<float> sound(48000 * 2, 0.1f);
        w.appendAudio(audio, sound.data(), 48000);
        w.finish();
    }
    ffmpeg({"-f", "lavfi", "-i", "color=c=green:s=64x48:r=20:d=1", "-f", "lavfi", "-i", "sine=d=1", "-f", "lavfi",
            "-i", "sine=f=880:d=1", "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", q(f.path("screen-part2.mov"))});
    ScreenRecorder::join({f.path("screen.mov"), f.path("screen-part2.mov")});
    const auto probe = ffprobe(f.path("screen.mov"));
    ASSERT_EQ(probe["streams"].size(), 3u);
    const auto second = packetTimes(f.path("screen.mov"), "a:1");
    ASSERT_FALSE(second.empty());
    // Silent during the first part: its first packet is no earlier than the
    // part's place less AAC's priming (the encoder delay leads the sound).
    EXPECT_GE(second.front(), 1.0 - 2048.0 / 44100) << "silent during the first part";
    const auto& video = probe["streams"][0];
    ASSERT_TRUE(video.contains("side_data_list")) << video.dump();
    EXPECT_EQ(std::abs(video["side_data_list"][0]["rotation"].get<int>()), 90);
}

TEST(ScreenJoin, EdgeCasesAndFailuresLeaveTheTakeAsRecorded)
{
    EXPECT_TRUE(ScreenRecorder::join({}).empty());
    Folder f;
    makePart(f.path("screen.mov"), 1.0, "red");
    const std::string original = readBytes(f.path("screen.mov"));
    // A single part: its length, the file untouched.
    const auto one = ScreenRecorder::join({f.path("screen.mov")});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].value_or(0), 1.0, 1e-9);
    EXPECT_EQ(readBytes(f.path("screen.mov")), original);
    EXPECT_FALSE(fs::exists(f.path("screen-joined.mov")));
    // A damaged part: an error, the first part as recorded, no joined file left.
    {
        std::ofstream bad(f.path("screen-part2.mov"), std::ios::binary);
        bad << "not a movie at all";
    }
    EXPECT_THROW(ScreenRecorder::join({f.path("screen.mov"), f.path("screen-part2.mov")}), QuorbelError);
    EXPECT_EQ(readBytes(f.path("screen.mov")), original);
    EXPECT_TRUE(fs::exists(f.path("screen-part2.mov")));
    EXPECT_FALSE(fs::exists(f.path("screen-joined.mov")));
    // No part with video: nothing can be made.
    ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", "-f", "mov", q(f.path("a.mov"))});
    ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", "-f", "mov", q(f.path("b.mov"))});
    try {
        ScreenRecorder::join({f.path("a.mov"), f.path("b.mov")});
        ADD_FAILURE() << "joined nothing";
    } catch (const QuorbelError& e) {
        EXPECT_EQ(e.message(), "Couldn't join the parts of this take.");
    }
    EXPECT_TRUE(fs::exists(f.path("b.mov")));
}

} // namespace
} // namespace quorbel::test
