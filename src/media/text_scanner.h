#pragma once
// The on-screen text scan of a take: the text lines recognised on the frames
// that the frame sampler picks, kept in the take folder as "text-scan.json".
// Also the picture fingerprint that the frame sampler compares to tell a
// changed frame from an unchanged one.

#include "model/json_support.h"
#include "model/recording.h"
#include "platform/av/video_frame.h"
#include "platform/vision/text_recognizer.h"

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

struct TextScan {
    struct Line {
        std::string s;        // the line's text (UTF-8)
        std::vector<float> b; // x, y, width, height in fractions, origin top left
        std::vector<float> w; // left and right edge (fraction of the width) per word
        bool operator==(const Line&) const = default;
    };
    struct Sample {
        double t = 0;
        double prev = 0;
        std::vector<Line> lines;
        bool same = false; // the picture of the sample before, read again for the largest gap
        bool operator==(const Sample&) const = default;
    };

    int version = 1;
    double duration = 0.1;
    std::vector<Sample> samples;
    bool operator==(const TextScan&) const = default;

    static constexpr const char* fileName = "text-scan.json";

    // Writes "text-scan.json" into the take folder whole; a failure is ignored
    // (the scan is simply made again on the next opening).
    void save(const Recording& take) const;
    // The take folder's "text-scan.json"; nothing when it is missing,
    // unreadable or does not decode.
    static std::optional<TextScan> read(const std::filesystem::path& folder);
};

// Every key is required; a number that does not fit a 32-bit float (or is not
// finite) does not decode.
Json encodeJson(const TextScan& scan);
std::optional<TextScan> decodeTextScanJson(const Json& j);
std::optional<TextScan> decodeTextScan(std::string_view bytes);

// The save that both scan files share: compact JSON written whole; failures
// are ignored.
void saveScanFile(const Recording& take, const char* fileName, const Json& j);

// A sample's "same" key of both scan files, written only when true; a file
// without it (an older one) reads as not same, one of another type not at all.
void writeSameFlag(Json& sample, bool same);
std::optional<bool> readSameFlag(const Json& sample);

namespace TextScanner {

// 32 columns × 20 rows, row-major: the mean brightness of each cell.
using LumaGrid = std::array<uint8_t, 640>;

// The grid of a picture's first plane (the luma of a planar or grey picture),
// from every 8th pixel of every 8th row. A picture without pixels gives zeros.
LumaGrid lumaGrid(const av::VideoFrame& picture);

// The grey of each byte of a luma plane (the identity for a grey picture).
using Levels = std::array<uint8_t, 256>;

// The grid of a luma plane read through `levels`: the same grid as that of the
// grey picture the levels convert the plane to.
LumaGrid lumaGrid(const uint8_t* base, int width, int height, int stride, const Levels& levels);

// A word: UTF-16 offsets into the text, end excluded.
struct WordRange {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const WordRange&) const = default;
};

// The words of `text`: maximal runs of user-perceived characters that are not
// white space (line breaks included).
std::vector<WordRange> wordRanges(const QString& text);

// The boundaries of the user-perceived characters of `text` as UTF-16
// offsets, from 0 to text.size() inclusive.
std::vector<qsizetype> characterBoundaries(const QString& text);

// The text lines of one frame (the luma plane the frame sampler hands out).
// Throws vision::EngineUnavailable when the recogniser cannot start, and
// QuorbelError when it fails on this frame.
std::vector<TextScan::Line> recognize(const av::VideoFrame& frame);

// The same with the recogniser's layout chosen (the benchmark and the tests
// compare the two), and the lines read before on the same movie, if kept.
std::vector<TextScan::Line> recognizeAs(const av::VideoFrame& frame, vision::TextRecognizer::Layout layout,
                                        vision::TextRecognizer::LineMemory* memory = nullptr);

// The same recognition as a per-frame analysis: a failure on one frame gives
// no lines, while an engine that cannot start fails the whole reading.
std::vector<TextScan::Line> recognizeOrNothing(const av::VideoFrame& frame, vision::TextRecognizer::LineMemory* memory = nullptr);

// Reads `url` with the frame sampler and recognises the text of every frame it
// picks. Throws what the sampler throws, vision::EngineUnavailable, and
// CancellationError when `stop` is requested.
TextScan scan(const std::filesystem::path& url, double step, double maxGap, int concurrent,
              const std::function<void(double)>& progress, std::stop_token stop = {});

} // namespace TextScanner

} // namespace quorbel
