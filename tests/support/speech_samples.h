#pragma once
// Real read speech for recogniser tests: the LibriVox clips of Debian's
// pocketsphinx-testdata with their reference words, and the word error rate.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace quorbel::testing {

inline std::filesystem::path librivoxFolder()
{
    return "/usr/share/pocketsphinx/test/data/librivox";
}

struct SpeechClip {
    std::string name;                // file name without ".wav"
    std::vector<std::string> words;  // the reference, lower case
    std::filesystem::path file() const { return librivoxFolder() / (name + ".wav"); }
};

// The five clips in the order of their "fileids" (71 words in all).
inline std::vector<SpeechClip> speechClips()
{
    std::vector<SpeechClip> clips;
    std::ifstream in(librivoxFolder() / "transcription");
    for (std::string line; std::getline(in, line);) {
        const auto open = line.rfind('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        SpeechClip clip;
        clip.name = line.substr(open + 1, close - open - 1);
        std::istringstream words(line.substr(0, open));
        for (std::string w; words >> w;)
            if (w != "<s>" && w != "</s>")
                clip.words.push_back(w);
        clips.push_back(clip);
    }
    return clips;
}

// The 16-bit samples of a WAV file's "data" chunk.
inline std::vector<std::int16_t> wavSamples(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8
            | std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const auto size = u32(at + 4);
        if (std::string(bytes.data() + at, 4) == "data") {
            std::vector<std::int16_t> samples(std::min<size_t>(size, bytes.size() - at - 8) / 2);
            std::copy_n(bytes.data() + at + 8, samples.size() * 2, reinterpret_cast<char*>(samples.data()));
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Lower case, letters, digits and apostrophes only; "mr" spelled "mister".
inline std::string normalisedWord(std::string w)
{
    std::string out;
    for (char c : w)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out == "mr" ? "mister" : out;
}

// Substitutions, deletions and insertions of the best alignment.
inline size_t wordErrors(const std::vector<std::string>& reference, const std::vector<std::string>& hypothesis)
{
    std::vector<size_t> row(hypothesis.size() + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= reference.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= hypothesis.size(); ++j) {
            const size_t up = row[j];
            const bool same = normalisedWord(reference[i - 1]) == normalisedWord(hypothesis[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row.back();
}

} // namespace quorbel::testing

namespace quorbel::testing {

// The words the clips say, one sentence a line, as a teleprompter would hold them.
inline std::string clipsScript()
{
    std::string text;
    for (const auto& clip : speechClips()) {
        for (const auto& w : clip.words)
            text += w + " ";
        text += ".\n";
    }
    return text;
}

// One clip placed at a time, in seconds.
struct Placement {
    SpeechClip clip;
    double at = 0;
    double end() const;
};

inline double clipSeconds(const SpeechClip& clip)
{
    return double(wavSamples(clip.file()).size()) / 16000.0;
}

inline double Placement::end() const
{
    return at + clipSeconds(clip);
}

// `seconds` of 16 kHz audio with the clips at their places and a faint room
// hiss elsewhere (a recording is never digitally silent).
inline std::vector<std::int16_t> layoutSamples(double seconds, const std::vector<Placement>& placements)
{
    std::vector<std::int16_t> out(size_t(seconds * 16000));
    std::uint32_t state = 7;
    for (auto& s : out) {
        state = state * 1664525u + 1013904223u;
        s = std::int16_t(int(state >> 26) - 32);
    }
    for (const auto& p : placements) {
        const auto clip = wavSamples(p.clip.file());
        const auto from = size_t(p.at * 16000);
        for (size_t i = 0; i < clip.size() && from + i < out.size(); ++i)
            out[from + i] = clip[i];
    }
    return out;
}

inline void writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// The 120 s layout: the five clips twice, with pauses, one clip across each
// of the seams at 49 s and 97 s of the transcriber's pieces.
inline std::vector<Placement> longLayout()
{
    const auto c = speechClips(); // 0870 7.1 s, 0880 3.0 s, 0890 5.3 s, 0920 6.05 s, 0930 3.3 s
    return {{c[1], 2.0},  {c[2], 10.0}, {c[3], 22.0}, {c[4], 35.0}, {c[0], 45.5},
            {c[1], 60.0}, {c[2], 70.0}, {c[4], 82.0}, {c[3], 94.0}, {c[0], 108.0}};
}

} // namespace quorbel::testing
