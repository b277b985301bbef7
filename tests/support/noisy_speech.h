#pragma once
// Real speech under steady noise, made at test time: LibriVox clips (Debian's
// pocketsphinx-testdata) with stretches of silence between them and pink
// noise (sox) laid under everything, 10 dB below the speech. The pauses are
// known to the sample, so a clean-up can be measured where only noise is,
// where the voice is, and by how much it moved in time.

#include "platform/av/media_test_support.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace quorbel::test {

constexpr int kSpeechRate = 48000;

// A temporary folder: `folder / "name"` is a file in it.
struct ScratchFolder {
    QTemporaryDir dir;
    std::filesystem::path operator/(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    // The names in it, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir.path().toStdString())))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

inline std::filesystem::path librivoxClip(const char* number)
{
    return std::filesystem::path("/usr/share/pocketsphinx/test/data/librivox")
        / (std::string("sense_and_sensibility_01_austen_64kb-") + number + ".wav");
}

// The first channel of any sound file, decoded by the ffmpeg command line to
// float at 48 kHz. (A downmix would not do: it adds the channels, so a mix
// written alike on both reads 3 dB louder than it is.)
inline std::vector<float> decodeMono(const std::filesystem::path& path, int rate = kSpeechRate)
{
    QTemporaryDir dir;
    const std::filesystem::path raw = std::filesystem::path(dir.path().toStdString()) / "decoded.f32";
    ffmpeg({"-i", q(path), "-af", "pan=mono|c0=c0", "-ar", QString::number(rate), "-f", "f32le", q(raw)});
    const std::string bytes = readBytes(raw);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// Writes mono float samples at 48 kHz; `codec` and the extension of `path`
// choose the file ("pcm_f32le" in .wav keeps every sample exactly).
inline void writeMono(const std::filesystem::path& path, const std::vector<float>& samples,
                      const QStringList& codec = {"-c:a", "pcm_f32le"})
{
    QTemporaryDir dir;
    const std::filesystem::path raw = std::filesystem::path(dir.path().toStdString()) / "samples.f32";
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    QStringList args {"-f", "f32le", "-ar", QString::number(kSpeechRate), "-ac", "1", "-i", q(raw)};
    args += codec;
    args += q(path);
    ffmpeg(args);
}

inline double powerOf(const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0;
    to = std::min(to, s.size());
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? sum / double(to - from) : 0;
}

inline double dB(double power) { return 10 * std::log10(std::max(power, 1e-20)); }

struct Stretch {
    size_t from = 0, to = 0;
};

inline double levelOver(const std::vector<float>& s, const std::vector<Stretch>& parts)
{
    double sum = 0;
    size_t n = 0;
    for (const auto& p : parts) {
        sum += powerOf(s, p.from, p.to) * double(p.to - p.from);
        n += p.to - p.from;
    }
    return dB(n ? sum / double(n) : 0);
}

// The lag (in samples, within ±maxLag) at which `b` best matches `a`:
// b[i + lag] ≈ a[i]. Normalised cross-correlation over the whole overlap.
inline int bestLag(const std::vector<float>& a, const std::vector<float>& b, int minLag, int maxLag)
{
    int best = minLag;
    double bestValue = -1e300;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const int64_t j = int64_t(i) + lag;
            if (j >= 0 && j < int64_t(b.size()))
                sum += double(a[i]) * b[size_t(j)];
        }
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

// The level, in dB, of the 440 Hz component of `s` over [from, to) seconds
// (Goertzel): a test tone's share of a mix, whatever the voice does.
inline double toneLevelBetween(const std::vector<float>& s, double from, double to)
{
    const size_t a = size_t(from * kSpeechRate), b = std::min(s.size(), size_t(to * kSpeechRate));
    const double w = 2 * M_PI * 440 / kSpeechRate;
    double re = 0, im = 0;
    for (size_t i = a; i < b; ++i) {
        re += s[i] * std::cos(w * double(i));
        im -= s[i] * std::sin(w * double(i));
    }
    return 20 * std::log10(std::max(2 * std::hypot(re, im) / double(std::max<size_t>(1, b - a)), 1e-12));
}

struct NoisySpeech {
    std::vector<float> speech; // the voice alone
    std::vector<float> noisy;  // the voice with the noise under it
    std::vector<Stretch> pauses;  // noise only (edges trimmed by 0.1 s)
    std::vector<Stretch> talking; // the clips
};

// 1 s of pause, clip 0880, 1 s, clip 0930, 1 s: some 9 s in all.
inline NoisySpeech makeNoisySpeech(double noiseBelow = 10)
{
    NoisySpeech out;
    const size_t pause = kSpeechRate;
    const size_t trim = kSpeechRate / 10;
    for (const char* clip : {"0880", "0930"}) {
        out.pauses.push_back({out.speech.size() + trim, out.speech.size() + pause - trim});
        out.speech.resize(out.speech.size() + pause, 0.0f);
        const auto voice = decodeMono(librivoxClip(clip));
        out.talking.push_back({out.speech.size(), out.speech.size() + voice.size()});
        out.speech.insert(out.speech.end(), voice.begin(), voice.end());
    }
    out.pauses.push_back({out.speech.size() + trim, out.speech.size() + pause - trim});
    out.speech.resize(out.speech.size() + pause, 0.0f);

    QTemporaryDir dir;
    const std::filesystem::path noiseFile = std::filesystem::path(dir.path().toStdString()) / "pink.wav";
    const double seconds = double(out.speech.size()) / kSpeechRate + 0.5;
    int code = 0;
    const std::string said = runTool("sox", {"-R", "-n", "-r", QString::number(kSpeechRate), "-c", "1", "-b", "32", "-e",
                                             "floating-point", q(noiseFile), "synth", QString::number(seconds),
                                             "pinknoise"}, &code);
    EXPECT_EQ(code, 0) << said;
    std::vector<float> noise = decodeMono(noiseFile);
    noise.resize(out.speech.size(), 0.0f);
    const double speechLevel = levelOver(out.speech, out.talking);
    const double gain = std::pow(10.0, (speechLevel - noiseBelow - dB(powerOf(noise, 0, noise.size()))) / 20);
    out.noisy.resize(out.speech.size());
    for (size_t i = 0; i < out.speech.size(); ++i)
        out.noisy[i] = out.speech[i] + float(gain * noise[i]);
    return out;
}

} // namespace quorbel::test
