#include "media/text_scanner.h"

#include "media/frame_sampler.h"
#include "platform/vision/text_recognizer.h"
#include "platform/vision/vision_error.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <vector>

namespace quorbel {

namespace TextScanner {

namespace {
constexpr int kColumns = 32;
constexpr int kRows = 20;
constexpr int kEvery = 8;
} // namespace

LumaGrid lumaGrid(const av::VideoFrame& picture)
{
    static const Levels same = [] {
        Levels l {};
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = static_cast<uint8_t>(i);
        return l;
    }();
    return lumaGrid(picture.plane(0), picture.width(), picture.height(), picture.stride(0), same);
}

LumaGrid lumaGrid(const uint8_t* base, int width, int height, int stride, const Levels& levels)
{
    LumaGrid grid {};
    if (!base || width <= 0 || height <= 0)
        return grid;
    std::array<uint32_t, kColumns * kRows> sums {};
    std::array<uint32_t, kColumns * kRows> counts {};
    // The column of every 8th pixel, worked out once per picture.
    std::vector<int> columns;
    for (int x = 0; x < width; x += kEvery)
        columns.push_back(std::min(static_cast<int>(static_cast<int64_t>(x) * kColumns / width), kColumns - 1));
    for (int y = 0; y < height; y += kEvery) {
        const int row = std::min(static_cast<int>(static_cast<int64_t>(y) * kRows / height), kRows - 1);
        const uint8_t* line = base + static_cast<ptrdiff_t>(y) * stride;
        uint32_t* rowSums = sums.data() + row * kColumns;
        uint32_t* rowCounts = counts.data() + row * kColumns;
        for (size_t i = 0; i < columns.size(); ++i) {
            rowSums[columns[i]] += levels[line[i * kEvery]];
            rowCounts[columns[i]] += 1;
        }
    }
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = static_cast<uint8_t>(sums[i] / std::max<uint32_t>(counts[i], 1));
    return grid;
}

std::vector<qsizetype> characterBoundaries(const QString& text)
{
    std::vector<qsizetype> out {0};
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        out.push_back(p);
    if (out.back() != text.size())
        out.push_back(text.size());
    return out;
}

std::vector<WordRange> wordRanges(const QString& text)
{
    std::vector<WordRange> words;
    const std::vector<qsizetype> bounds = characterBoundaries(text);
    std::optional<qsizetype> start;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const qsizetype at = bounds[i];
        // A character is white space when its first code point is.
        char32_t first = text.at(at).unicode();
        if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            first = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
        const bool space = QChar::isSpace(first);
        if (space && start) {
            words.push_back({*start, at});
            start.reset();
        } else if (!space && !start) {
            start = at;
        }
    }
    if (start)
        words.push_back({*start, text.size()});
    return words;
}

std::vector<TextScan::Line> recognize(const av::VideoFrame& frame)
{
    return recognizeAs(frame, vision::TextRecognizer::Layout::inkLines);
}

std::vector<TextScan::Line> recognizeAs(const av::VideoFrame& frame, vision::TextRecognizer::Layout layout,
                                        vision::TextRecognizer::LineMemory* memory)
{
    const vision::GrayImage picture {frame.plane(0), frame.width(), frame.height(), frame.stride(0)};
    std::vector<TextScan::Line> out;
    if (picture.empty())
        return out;
    const double width = frame.width();
    const double height = frame.height();
    for (vision::RecognizedLine& found : vision::TextRecognizer::recognize(picture, layout, memory)) {
        TextScan::Line line;
        line.s = std::move(found.text);
        const double bx = found.left / width;
        const double bw = found.width / width;
        line.b = {static_cast<float>(bx), static_cast<float>(found.top / height), static_cast<float>(bw),
                  static_cast<float>(found.height / height)};
        const QString s = QString::fromStdString(line.s);
        const std::vector<WordRange> words = wordRanges(s);
        if (words.size() == found.words.size()) {
            for (const vision::RecognizedWord& w : found.words) {
                line.w.push_back(static_cast<float>(w.left / width));
                line.w.push_back(static_cast<float>(w.right / width));
            }
        } else {
            // The recogniser's words do not line up with ours: estimate each
            // word's edges from its place among the line's characters.
            const std::vector<qsizetype> bounds = characterBoundaries(s);
            auto characterAt = [&](qsizetype offset) {
                return static_cast<double>(std::lower_bound(bounds.begin(), bounds.end(), offset) - bounds.begin());
            };
            const double n = std::max<double>(static_cast<double>(bounds.size()) - 1, 1);
            for (const WordRange& w : words) {
                line.w.push_back(static_cast<float>(bx + bw * characterAt(w.start) / n));
                line.w.push_back(static_cast<float>(bx + bw * characterAt(w.end) / n));
            }
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<TextScan::Line> recognizeOrNothing(const av::VideoFrame& frame, vision::TextRecognizer::LineMemory* memory)
{
    try {
        return recognizeAs(frame, vision::TextRecognizer::Layout::inkLines, memory);
    } catch (const vision::EngineUnavailable&) {
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

TextScan scan(const std::filesystem::path& url, double step, double maxGap, int concurrent,
              const std::function<void(double)>& progress, std::stop_token stop)
{
    // Most lines of a take show on many of its frames: each is read once.
    vision::TextRecognizer::LineMemory memory;
    auto reading = FrameSampler::read(
        url, step, maxGap, concurrent, progress,
        [&memory](const av::VideoFrame& frame) { return recognizeOrNothing(frame, &memory); }, std::move(stop));
    TextScan result;
    result.duration = reading.duration;
    result.samples.reserve(reading.results.size());
    for (auto& r : reading.results)
        result.samples.push_back({r.t, r.prev, std::move(r.value), r.same});
    return result;
}

} // namespace TextScanner

namespace {

Json floats(const std::vector<float>& v)
{
    Json a = Json::array();
    for (float f : v)
        a.push_back(json::floatValue(f));
    return a;
}

std::optional<std::vector<float>> readFloats(const Json& obj, std::string_view key)
{
    return json::readArray<float>(obj, key, [](const Json& e) { return json::asFloat(e); });
}

} // namespace

void writeSameFlag(Json& sample, bool same)
{
    if (same)
        sample["same"] = true;
}

std::optional<bool> readSameFlag(const Json& sample)
{
    return sample.contains("same") ? json::readBool(sample, "same") : std::optional<bool>(false);
}

Json encodeJson(const TextScan& scan)
{
    Json samples = Json::array();
    for (const TextScan::Sample& s : scan.samples) {
        Json lines = Json::array();
        for (const TextScan::Line& l : s.lines)
            lines.push_back(Json {{"s", l.s}, {"b", floats(l.b)}, {"w", floats(l.w)}});
        samples.push_back(Json {{"t", s.t}, {"prev", s.prev}, {"lines", std::move(lines)}});
        writeSameFlag(samples.back(), s.same);
    }
    return Json {{"version", scan.version}, {"duration", scan.duration}, {"samples", std::move(samples)}};
}

std::optional<TextScan> decodeTextScanJson(const Json& j)
{
    const auto version = json::readInt(j, "version");
    const auto duration = json::readDouble(j, "duration");
    if (!version || !duration || *version < INT32_MIN || *version > INT32_MAX)
        return std::nullopt;
    auto samples = json::readArray<TextScan::Sample>(j, "samples", [](const Json& e) -> std::optional<TextScan::Sample> {
        const auto t = json::readDouble(e, "t");
        const auto prev = json::readDouble(e, "prev");
        auto lines = json::readArray<TextScan::Line>(e, "lines", [](const Json& l) -> std::optional<TextScan::Line> {
            auto s = json::readString(l, "s");
            auto b = readFloats(l, "b");
            auto w = readFloats(l, "w");
            if (!s || !b || !w)
                return std::nullopt;
            return TextScan::Line {std::move(*s), std::move(*b), std::move(*w)};
        });
        const auto same = readSameFlag(e);
        if (!t || !prev || !lines || !same)
            return std::nullopt;
        return TextScan::Sample {*t, *prev, std::move(*lines), *same};
    });
    if (!samples)
        return std::nullopt;
    return TextScan {static_cast<int>(*version), *duration, std::move(*samples)};
}

std::optional<TextScan> decodeTextScan(std::string_view bytes)
{
    const Json j = Json::parse(bytes, nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return decodeTextScanJson(j);
}

void saveScanFile(const Recording& take, const char* fileName, const Json& j)
{
    if (!json::allFinite(j))
        return;
    try {
        writeFileAtomically(take.folder / fileName, json::dump(j));
    } catch (const std::exception&) {
        // Not kept: the scan is in memory and is made again on the next opening.
    }
}

void TextScan::save(const Recording& take) const
{
    saveScanFile(take, fileName, encodeJson(*this));
}

std::optional<TextScan> TextScan::read(const std::filesystem::path& folder)
{
    const auto bytes = readFile(folder / fileName);
    if (!bytes)
        return std::nullopt;
    return decodeTextScan(*bytes);
}

} // namespace quorbel
