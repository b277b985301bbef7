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
