#pragma once
// Test media made at test time: the ffmpeg command line for ordinary files,
// and our own writer for pictures that carry their frame index as black and
// white blocks, so a decoded picture tells which source frame it is.

#include "platform/av/media_writer.h"
#include "platform/av/video_frame.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorbel::test {

inline std::string runTool(const char* tool, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.setProgram(tool);
    p.setArguments(args);
    p.start();
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

// Runs ffmpeg with the arguments after "-y -v error"; fails the test on error.
inline void ffmpeg(const QStringList& args)
{
    QStringList all{"-y", "-v", "error", "-nostdin"};
    all += args;
    int code = 0;
    const std::string out = runTool("ffmpeg", all, &code);
    ASSERT_EQ(code, 0) << "ffmpeg " << all.join(' ').toStdString() << "\n" << out;
}

inline QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

inline nlohmann::json ffprobe(const std::filesystem::path& path)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", q(path)});
    p.waitForFinished(60000);
    return nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
}

// Presentation times (seconds) of every video frame, by ffprobe.
inline std::vector<double> probeFrameTimes(const std::filesystem::path& path)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                        "-print_format", "json", q(path)});
    p.waitForFinished(60000);
    auto j = nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    std::vector<double> out;
    if (j.is_object() && j.contains("frames"))
        for (auto& f : j["frames"])
            if (f.contains("pts_time"))
                out.push_back(std::stod(f["pts_time"].get<std::string>()));
    return out;
}

constexpr int kIndexBits = 12;
constexpr int kBlock = 24;

// A picture whose blocks spell `index` in binary, most significant bit first.
inline std::shared_ptr<av::VideoFrame> indexPicture(int index)
{
    auto f = av::VideoFrame::allocate(av::PixelFormat::bgra, kIndexBits * kBlock, 2 * kBlock);
    for (int y = 0; y < f->height(); ++y) {
        uint8_t* row = f->plane(0) + static_cast<ptrdiff_t>(y) * f->stride(0);
        for (int x = 0; x < f->width(); ++x) {
            const int bit = kIndexBits - 1 - x / kBlock;
            const uint8_t v = ((index >> bit) & 1) ? 255 : 0;
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = v;
            row[4 * x + 3] = 255;
        }
    }
    return f;
}

// The index a decoded BGRA picture carries; -1 when it carries none (a block
// that is neither clearly black nor clearly white). Works on a picture scaled
// to any size.
inline int readIndex(const av::VideoFrame& f)
{
    if (f.format() != av::PixelFormat::bgra)
        return -1;
    int index = 0;
    for (int b = 0; b < kIndexBits; ++b) {
        const int x = (b * kBlock + kBlock / 2) * f.width() / (kIndexBits * kBlock);
        const int y = f.height() / 2;
        const int g = f.plane(0)[static_cast<ptrdiff_t>(y) * f.stride(0) + 4 * x + 1];
        if (g > 60 && g < 190)
            return -1;
        index = index * 2 + (g >= 128 ? 1 : 0);
    }
    return index;
}

// How the index pictures are encoded: at their size, in `timeBase`, with a
// key frame at least every `keyFrameInterval` pictures.
inline av::VideoEncoderSettings indexEncoderSettings(AVRational timeBase, int keyFrameInterval)
{
    av::VideoEncoderSettings s;
    s.width = kIndexBits * kBlock;
    s.height = 2 * kBlock;
    s.averageBitRate = 2'000'000;
    s.timeBase = timeBase;
    s.preset = "ultrafast";
    s.maxKeyFrameInterval = keyFrameInterval;
    return s;
}

// Writes a movie whose frame i is presented at times[i] seconds and shows index i.
inline void writeIndexMovie(const std::filesystem::path& path, const std::vector<double>& times)
{
    av::MediaWriter w(path, av::MediaWriter::Container::mov);
    const int in = w.addVideoInput(indexEncoderSettings(AVRational{1, 90000}, 30));
    w.start();
    for (size_t i = 0; i < times.size(); ++i)
        ASSERT_TRUE(w.appendVideo(in, *indexPicture(static_cast<int>(i)), std::llround(times[i] * 90000)))
            << w.error();
    w.finish();
}

inline std::vector<double> evenTimes(int count, double fps, double start = 0)
{
    std::vector<double> t;
    for (int i = 0; i < count; ++i)
        t.push_back(start + i / fps);
    return t;
}

// Root mean square of interleaved samples [from, to) of channel 0.
inline double rms(const std::vector<float>& s, int channels, size_t from, size_t to)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i * channels < s.size(); ++i, ++n)
        sum += double(s[i * channels]) * s[i * channels];
    return n ? std::sqrt(sum / n) : 0;
}

inline std::string readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sound of a movie as mono samples at 8 kHz, decoded by ffmpeg.
inline std::vector<float> soundOf(const std::filesystem::path& movie)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath("sound.raw");
    ffmpeg({"-i", q(movie), "-vn", "-ac", "1", "-ar", "8000", "-f", "f32le", raw});
    const std::string bytes = readBytes(raw.toStdString());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The amplitude of the `hz` tone in samples at `rate` (Goertzel), 0…1 for a
// sine of that amplitude.
inline double toneLevel(const std::vector<float>& samples, double rate, double hz)
{
    const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const float x : samples) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return samples.empty() ? 0 : 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

// What the blocks of a GIF file say.
struct GifFile {
    int width = 0, height = 0;
    int loop = -1;
    std::vector<int> delays;
    int images = 0;
    bool trailer = false;
};

// Walks the GIF's blocks.
inline GifFile parseGif(const std::string& b)
{
    GifFile g;
    if (b.size() < 13 || b.compare(0, 6, "GIF89a") != 0)
        return g;
    auto u16 = [&](size_t at) { return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8); };
    g.width = u16(6);
    g.height = u16(8);
    size_t at = 13;
    if (uint8_t(b[10]) & 0x80)
        at += 3u << ((uint8_t(b[10]) & 7) + 1);
    auto skipSubBlocks = [&](size_t p) {
        while (p < b.size() && uint8_t(b[p]) != 0)
            p += uint8_t(b[p]) + 1;
        return p + 1;
    };
    while (at < b.size()) {
        const uint8_t tag = uint8_t(b[at]);
        if (tag == 0x3B) {
            g.trailer = true;
            break;
        }
        if (tag == 0x21) {
            const uint8_t label = uint8_t(b[at + 1]);
            if (label == 0xF9)
                g.delays.push_back(u16(at + 4));
            if (label == 0xFF && b.compare(at + 3, 11, "NETSCAPE2.0") == 0)
                g.loop = u16(at + 16);
            at = skipSubBlocks(at + 2);
        } else if (tag == 0x2C) {
            ++g.images;
            const uint8_t packed = uint8_t(b[at + 9]);
            at += 10;
            if (packed & 0x80)
                at += 3u << ((packed & 7) + 1);
            at = skipSubBlocks(at + 1);
        } else {
            break;
        }
    }
    return g;
}

} // namespace quorbel::test
