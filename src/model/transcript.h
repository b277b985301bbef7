#pragma once
// The recognised words of a take ("transcript.json").

#include "model/json_support.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

struct TranscriptWord {
    std::int64_t id = 0;  // identity within its transcript (uniqueness is not enforced)
    std::string text;     // as recognised, punctuation included
    double start = 0;     // source seconds
    double end = 0;
    bool operator==(const TranscriptWord&) const = default;

    // The lower-case filler words the filler cut removes.
    static const std::set<std::string>& fillers();
    // True when the text, lower-cased and trimmed of white space and punctuation
    // at both ends, is one of `fillers()` ("Um," is; "umbrella" and "uh-huh" are not).
    bool isFiller() const;
};

struct Transcript {
    std::vector<TranscriptWord> words; // in the order the recogniser produced them
    bool operator==(const Transcript&) const = default;

    static constexpr const char* fileName = "transcript.json";

    // std::nullopt when the file is missing, unreadable or fails to decode.
    static std::optional<Transcript> read(const std::filesystem::path& folder);
    // Writes "transcript.json" whole; throws QuorbelError when a time is not a
    // number or the file cannot be written (nothing is written then).
    void write(const std::filesystem::path& folder) const;
};

Json encodeJson(const TranscriptWord& w);
std::optional<TranscriptWord> decodeTranscriptWord(const Json& j);

// Throws QuorbelError when a word's time is not finite.
Json encodeJson(const Transcript& t);
std::string encode(const Transcript& t);

// Strict: any missing key, null or wrong type anywhere fails the whole decode.
std::optional<Transcript> decodeTranscriptJson(const Json& j);
std::optional<Transcript> decodeTranscript(std::string_view bytes);

} // namespace quorbel

template <>
struct std::hash<quorbel::TranscriptWord> {
    std::size_t operator()(const quorbel::TranscriptWord& w) const noexcept;
};
