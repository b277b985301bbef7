#include "platform/vision/text_recognizer.h"

#include "platform/vision/vision_error.h"

#include <tesseract/baseapi.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace quorbel::vision::TextRecognizer {

namespace {

// Ground darker than this is read inverted.
constexpr double kDarkGround = 128;

const char* const kUnavailable =
    "Text recognition isn't available: the English text data (tesseract-ocr-eng) could not be loaded.";

void limitEngineThreads()
{
    static std::once_flag once;
    // For an OpenMP runtime that reads it when it first starts threads, and
    // for the programs we start; a value the user set on purpose is kept.
    std::call_once(once, [] { setenv("OMP_THREAD_LIMIT", "1", 0); });
    // GNU OpenMP reads its environment once, when it is loaded, before main():
    // there the limit comes from making this thread's parallel regions
    // inactive, which runs each of them on the calling thread alone. The
    // runtime is the engine's own dependency, looked up rather than linked.
    using SetLevels = void (*)(int);
    static const auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setLevels)
        setLevels(0);
}

struct Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;

    Engine()
    {
        limitEngineThreads();
        // Screen text is identifiers, addresses and numbers more often than
        // dictionary words: the word lists only pull tokens towards English.
        std::vector<std::string> names {"load_system_dawg", "load_freq_dawg"};
        std::vector<std::string> values {"0", "0"};
        ready = api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) == 0;
        if (!ready)
            return;
        // Messages of the engine (resolution guesses, empty pages) are not ours to print.
        api.SetVariable("debug_file", "/dev/null");
        // One Otsu threshold for the whole picture. A threshold per tile
        // splits the flat, codec-noisy background of every tile in two, and
        // the page layout then spends minutes on the noise of one frame.
        api.SetVariable("thresholding_method", "0");
    }
};

Engine& engine()
{
    thread_local Engine e;
    if (!e.ready)
        throw EngineUnavailable(kUnavailable);
    return e;
}

// The picture as dark ink on light paper throughout. The engine's page layout
// looks for dark ink and loses light text on dark ground: a dark page
// (terminals, editors in a dark theme), and as much a dark title bar, side
// bar or panel inside a light page. The ground is the median brightness of
// the neighbourhood (a quarter-size picture's 9 × 9 median), and the pixels
// on dark ground are inverted.
cv::Mat darkInkOnLight(const GrayImage& picture)
{
    const cv::Mat in(picture.height, picture.width, CV_8UC1, const_cast<std::uint8_t*>(picture.data),
                     static_cast<size_t>(picture.stride));
    cv::Mat small, ground, dark;
    cv::resize(in, small, cv::Size(std::max(picture.width / 4, 1), std::max(picture.height / 4, 1)), 0, 0,
               cv::INTER_AREA);
    cv::medianBlur(small, ground, 9);
    cv::resize(ground, ground, in.size(), 0, 0, cv::INTER_LINEAR);
    cv::compare(ground, kDarkGround, dark, cv::CMP_LT);
    cv::Mat out = in.clone();
    cv::bitwise_not(in, out, dark);
    return out;
}

std::string takeText(char* raw)
{
    std::unique_ptr<char[]> owned(raw);
    std::string s = raw ? std::string(raw) : std::string();
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Recognises the picture set on `api` and appends its lines.
void readInto(tesseract::TessBaseAPI& api, std::vector<RecognizedLine>& lines)
{
    struct Clear {
        tesseract::TessBaseAPI& api;
        ~Clear() { api.Clear(); }
    } clear {api};
    if (api.Recognize(nullptr) != 0)
        throw QuorbelError("Couldn't recognise the text of a frame.");
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return;
    RecognizedLine* line = nullptr;
    bool newLine = true;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
            newLine = true;
        if (it->Empty(tesseract::RIL_WORD))
            continue;
        std::string word = takeText(it->GetUTF8Text(tesseract::RIL_WORD));
        if (word.empty())
            continue;
        if (newLine || !line) {
            lines.emplace_back();
            line = &lines.back();
            int l = 0, t = 0, r = 0, b = 0;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b);
            line->left = l;
            line->top = t;
            line->width = r - l;
            line->height = b - t;
            newLine = false;
        }
        int l = 0, t = 0, r = 0, b = 0;
        it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b);
        if (!line->text.empty())
            line->text += ' ';
        line->text += word;
        line->words.push_back({std::move(word), l, r});
    } while (it->Next(tesseract::RIL_WORD));
}

// Where the text lines of a page are, found from its ink rather than by the
// engine's page layout, which on a dense page (a code editor, a terminal)
// spends more time cutting the page into hundreds of pieces than reading them.
// The ink is every pixel darker than its neighbourhood; its connected pieces
// taller than a punctuation mark make the lines: a piece joins the line it
// shares most of its height with when the gap to it is short for the text's
// size, and starts a line of its own otherwise (a column further right, a
// line further down). Marks (dots, dashes, underscores, commas) then join the
// line next to them. Frames and rules around text join nothing.
struct InkLines {
    struct Line {
        int left = 0, top = 0, right = 0, bottom = 0; // ink, right and bottom excluded
        int height() const { return bottom - top; }
    };
    std::vector<Line> lines; // top to bottom, then left to right
    cv::Mat labels;          // the ink's pieces (CV_32S, 0 for the ground)
    std::vector<int> lineOf; // per piece: its line, or kLoose / kNotText
    static constexpr int kLoose = -1;   // a mark near no line, left as it is
    static constexpr int kNotText = -2; // a frame, a rule, a picture: removed
};

// Ink is at least this much darker than the mean of its 31 × 31 neighbourhood:
// far above the codec noise of a flat ground, far below the contrast of text.
constexpr int kInkWindow = 31;
constexpr double kInkContrast = 24;
// A piece at least this tall is part of a letter; a shorter one is a mark.
constexpr int kLetterHeight = 5;
// Taller pieces, and large hollow ones (a frame, a ring), are not text.
constexpr int kTallestLetter = 96;
constexpr int kHollowSide = 40;
constexpr double kHollowInk = 0.15;
// A piece sharing at least this part of its height (or the line's, when
// shorter) with a line is on it, when the gap to it is at most this many
// times the taller of the two.
constexpr double kSameLine = 0.5;
constexpr double kWordGap = 2.0;
// A line of at least this many letters is text when this share of them end
// on its baseline, give or take this share of its height (2 pixels at least).
constexpr int kFewestLetters = 3;
constexpr double kOnBaseline = 0.6;
constexpr double kBaselineSlack = 0.12;
// The middle half of the ground around a line's letters spans at most this
// many grey levels: codec noise and the letters' soft edges, not a photo.
constexpr int kFlatGround = 24;
// The white margin around a line handed to the engine.
constexpr int kMargin = 6;

InkLines findLines(const cv::Mat& page)
{
    InkLines found;
    cv::Mat ink, stats, centroids;
    cv::adaptiveThreshold(page, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, kInkWindow, kInkContrast);
    const int count = cv::connectedComponentsWithStats(ink, found.labels, stats, centroids, 8, CV_32S);
    found.lineOf.assign(static_cast<size_t>(std::max(count, 1)), InkLines::kLoose);
    struct Piece {
        int label, left, top, right, bottom;
    };
    std::vector<Piece> letters, marks;
    for (int i = 1; i < count; ++i) {
        const int l = stats.at<int>(i, cv::CC_STAT_LEFT), t = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (h > kTallestLetter || (w >= kHollowSide && h >= kHollowSide && area < kHollowInk * w * h)
            || (h < kLetterHeight && w > 2 * kTallestLetter)) {
            found.lineOf[static_cast<size_t>(i)] = InkLines::kNotText;
            continue;
        }
        (h >= kLetterHeight ? letters : marks).push_back({i, l, t, l + w, t + h});
    }
    const auto byLeft = [](const Piece& a, const Piece& b) { return a.left < b.left; };
    std::sort(letters.begin(), letters.end(), byLeft);
    std::sort(marks.begin(), marks.end(), byLeft);

    // The lines' extent, and that of their letters alone (what a piece must
    // share its height with).
    std::vector<InkLines::Line>& lines = found.lines;
    std::vector<InkLines::Line> cores;
    std::vector<std::vector<int>> bottoms; // per line, where its letters end
    const auto grow = [](InkLines::Line& line, const Piece& p) {
        line = {std::min(line.left, p.left), std::min(line.top, p.top), std::max(line.right, p.right),
                std::max(line.bottom, p.bottom)};
    };
    // A mark joins the line whose letters it is nearest to, within half their
    // height above or below them and a short gap beside the line.
    const auto placeMark = [&](const Piece& p) {
        int& at = found.lineOf[static_cast<size_t>(p.label)];
        if (at != InkLines::kLoose)
            return;
        const double midY = 0.5 * (p.top + p.bottom);
        double nearest = INFINITY;
        for (size_t k = 0; k < lines.size(); ++k) {
            const InkLines::Line& core = cores[k];
            const int h = core.height();
            if (p.right < lines[k].left - kWordGap * h || p.left > lines[k].right + kWordGap * h)
                continue;
            const double away = midY < core.top ? core.top - midY : midY > core.bottom ? midY - core.bottom : 0;
            if (away <= 0.5 * h && away < nearest) {
                nearest = away;
                at = static_cast<int>(k);
            }
        }
        if (at >= 0)
            grow(lines[static_cast<size_t>(at)], p);
    };
    // From the left: a letter joins the line it shares most of its height
    // with when the gap to it is short, and a mark the line beside it, so
    // "a = b" stays one line.
    size_t nextMark = 0;
    for (const Piece& p : letters) {
        for (; nextMark < marks.size() && marks[nextMark].left < p.left; ++nextMark)
            placeMark(marks[nextMark]);
        const int h = p.bottom - p.top;
        int best = -1, bestShared = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            const InkLines::Line& core = cores[k];
            const int shared = std::min(p.bottom, core.bottom) - std::max(p.top, core.top);
            if (shared < kSameLine * std::min(h, core.height()))
                continue;
            if (p.left - lines[k].right > kWordGap * std::max(h, core.height()))
                continue;
            if (shared > bestShared) {
                bestShared = shared;
                best = static_cast<int>(k);
            }
        }
        if (best < 0) {
            best = static_cast<int>(lines.size());
            lines.push_back({p.left, p.top, p.right, p.bottom});
            cores.push_back(lines.back());
            bottoms.emplace_back();
        } else {
            grow(lines[static_cast<size_t>(best)], p);
            grow(cores[static_cast<size_t>(best)], p);
        }
        found.lineOf[static_cast<size_t>(p.label)] = best;
        bottoms[static_cast<size_t>(best)].push_back(p.bottom);
    }
    for (; nextMark < marks.size(); ++nextMark)
        placeMark(marks[nextMark]);
    // Marks left of their line's first letter ("-----BEGIN", "...and"): from
    // the right, each joins as the line grows towards it.
    for (auto p = marks.rbegin(); p != marks.rend(); ++p)
        placeMark(*p);

    // Letters stand on a baseline, all but the few with a descender; the
    // pieces of a picture (a photo, a video call) end anywhere. A line of
    // three letters or more, most of which end away from where the middle
    // one does, is a picture's and is not read.
    // And text is drawn on a flat ground: between its letters most pixels
    // are of one grey, where a picture's shade changes everywhere.
    const auto flatGround = [&](const InkLines::Line& line) {
        std::array<int, 256> counts {};
        int n = 0;
        for (int y = line.top; y < line.bottom; ++y) {
            const std::uint8_t* grey = page.ptr<std::uint8_t>(y);
            const int* label = found.labels.ptr<int>(y);
            for (int x = line.left; x < line.right; ++x)
                if (label[x] == 0) {
                    counts[grey[x]] += 1;
                    n += 1;
                }
        }
        // The grey range of the middle half of the ground.
        int seen = 0, low = -1, high = 255;
        for (int v = 0; v < 256; ++v) {
            seen += counts[static_cast<size_t>(v)];
            if (low < 0 && 4 * seen > n)
                low = v;
            if (4 * seen >= 3 * n) {
                high = v;
                break;
            }
        }
        return n == 0 || high - low <= kFlatGround;
    };
    std::vector<int> order;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (!flatGround(lines[k]))
            continue;
        std::vector<int>& ends = bottoms[k];
        if (ends.size() >= static_cast<size_t>(kFewestLetters)) {
            std::nth_element(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(ends.size() / 2), ends.end());
            const int baseline = ends[ends.size() / 2];
            const double slack = std::max(kBaselineSlack * cores[k].height(), 2.0);
            const auto onBaseline = std::count_if(ends.begin(), ends.end(),
                                                  [&](int b) { return std::abs(b - baseline) <= slack; });
            if (onBaseline < kOnBaseline * static_cast<double>(ends.size()))
                continue;
        }
        order.push_back(static_cast<int>(k));
    }
    // Top to bottom, then left to right; the labels follow the new order.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const InkLines::Line& x = lines[static_cast<size_t>(a)];
        const InkLines::Line& y = lines[static_cast<size_t>(b)];
        return std::pair(x.top, x.left) < std::pair(y.top, y.left);
    });
    std::vector<int> rank(lines.size(), InkLines::kNotText);
    std::vector<InkLines::Line> sorted;
    sorted.reserve(lines.size());
    for (size_t k = 0; k < order.size(); ++k) {
        rank[static_cast<size_t>(order[k])] = static_cast<int>(k);
        sorted.push_back(lines[static_cast<size_t>(order[k])]);
    }
    lines = std::move(sorted);
    for (int& at : found.lineOf)
        if (at >= 0)
            at = rank[static_cast<size_t>(at)];
    return found;
}

// Line `k` of `found` alone on white paper with a margin: the ink of every
// other line and of what is not text is taken away, so the engine sees no
// part of a neighbour.
cv::Mat lineAlone(const cv::Mat& page, const InkLines& found, int k, cv::Point& origin)
{
    const InkLines::Line& line = found.lines[static_cast<size_t>(k)];
    origin = {line.left - kMargin, line.top - kMargin};
    cv::Mat out(line.height() + 2 * kMargin, line.right - line.left + 2 * kMargin, CV_8UC1, cv::Scalar(255));
    const cv::Rect want(origin, out.size());
    const cv::Rect have = want & cv::Rect(0, 0, page.cols, page.rows);
    for (int y = have.y; y < have.y + have.height; ++y) {
        const std::uint8_t* from = page.ptr<std::uint8_t>(y);
        const int* label = found.labels.ptr<int>(y);
        std::uint8_t* to = out.ptr<std::uint8_t>(y - origin.y);
        for (int x = have.x; x < have.x + have.width; ++x) {
            const int owner = label[x] == 0 ? k : found.lineOf[static_cast<size_t>(label[x])];
            to[x - origin.x] = owner == k || owner == InkLines::kLoose ? from[x] : 255;
        }
    }
    return out;
}

// A line's picture is summed in this many pieces along its length: two
// lines whose sums differ by more than the codec's noise are not compared
// pixel by pixel.
constexpr int kSums = 16;
constexpr double kSumNoise = 3;
// The most a pixel of one line, averaged with its eight neighbours, may
// differ from the same line on another frame of a video. A codec's noise is
// a pixel here and there at the edges of letters, up to 90 levels off; a
// changed letter, even a dot or a comma, moves a stroke of two or three
// pixels by far more.
constexpr int kPixelNoise = 40;

// What a line is compared by: its picture averaged over 3 × 3 pixels.
cv::Mat smoothed(const cv::Mat& line)
{
    cv::Mat out;
    cv::blur(line, out, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    return out;
}

std::array<float, kSums> sumsOf(const cv::Mat& line)
{
    std::array<float, kSums> out {};
    const int w = line.cols;
    for (int i = 0; i < kSums; ++i) {
        const int x0 = w * i / kSums, x1 = std::max(w * (i + 1) / kSums, x0 + 1);
        out[static_cast<size_t>(i)] = static_cast<float>(cv::mean(line.colRange(x0, std::min(x1, w)))[0]);
    }
    return out;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    for (int y = 0; y < a.rows; ++y) {
        const std::uint8_t* p = a.ptr<std::uint8_t>(y);
        const std::uint8_t* q = b.ptr<std::uint8_t>(y);
        for (int x = 0; x < a.cols; ++x)
            if (std::abs(int(p[x]) - int(q[x])) > kPixelNoise)
                return false;
    }
    return true;
}

} // namespace

// A line being read by one thread is claimed: another thread meeting it
// reads its other lines first and then waits for that reading rather than
// making its own. A thread holds no claim while it waits, so no two threads
// wait for each other.
struct LineMemory::State {
    struct Entry {
        cv::Mat picture; // smoothed
        std::array<float, kSums> sums {};
        bool read = false;    // false while claimed
        bool failed = false;  // the claim ended without a reading
        std::vector<RecognizedLine> reading; // in the picture's pixels
    };
    using EntryPtr = std::shared_ptr<Entry>;
    std::mutex lock;
    std::condition_variable done;
    std::size_t capacity = 0;
    std::map<std::pair<int, int>, std::deque<EntryPtr>> bySize; // oldest first
    std::deque<std::pair<int, int>> order;                      // sizes, oldest first

    // The reading of a line seen before, or the claim to read it (an entry
    // to hand to `keep` or `drop`); nothing when another thread is reading
    // it and `wait` is false.
    struct Busy {};
    std::variant<std::vector<RecognizedLine>, EntryPtr, Busy> find(const cv::Mat& picture,
                                                                   const std::array<float, kSums>& sums, bool wait)
    {
        std::unique_lock hold(lock);
        for (;;) {
            EntryPtr match;
            const auto it = bySize.find({picture.cols, picture.rows});
            if (it != bySize.end())
                for (auto e = it->second.rbegin(); e != it->second.rend() && !match; ++e) {
                    if ((*e)->failed)
                        continue;
                    bool near = true;
                    for (int i = 0; i < kSums && near; ++i)
                        near = std::abs((*e)->sums[static_cast<size_t>(i)] - sums[static_cast<size_t>(i)]) <= kSumNoise;
                    if (near && samePixels((*e)->picture, picture))
                        match = *e;
                }
            if (!match)
                break;
            if (match->read)
                return match->reading;
            if (!wait)
                return Busy {};
            done.wait(hold, [&] { return match->read || match->failed; });
        }
        auto claim = std::make_shared<Entry>(Entry {picture, sums});
        const std::pair size {claim->picture.cols, claim->picture.rows};
        bySize[size].push_back(claim);
        order.push_back(size);
        while (order.size() > capacity) {
            auto& oldest = bySize[order.front()];
            oldest.pop_front();
            if (oldest.empty())
                bySize.erase(order.front());
            order.pop_front();
        }
        return claim;
    }

    void keep(const EntryPtr& claim, const std::vector<RecognizedLine>& reading)
    {
        {
            std::lock_guard hold(lock);
            claim->reading = reading;
            claim->read = true;
        }
        done.notify_all();
    }

    void drop(const EntryPtr& claim)
    {
        {
            std::lock_guard hold(lock);
            claim->failed = true;
        }
        done.notify_all();
    }
};

LineMemory::LineMemory(std::size_t capacity) : state_(std::make_unique<State>())
{
    state_->capacity = std::max<std::size_t>(capacity, 1);
}

LineMemory::~LineMemory() = default;

std::vector<RecognizedLine> recognize(const GrayImage& picture, Layout layout, LineMemory* memory)
{
    Engine& e = engine();
    std::vector<RecognizedLine> lines;
    if (picture.empty())
        return lines;
    tesseract::TessBaseAPI& api = e.api;
    const cv::Mat page = darkInkOnLight(picture);
    if (layout == Layout::wholePage) {
        api.SetPageSegMode(tesseract::PSM_AUTO);
        api.SetImage(page.data, page.cols, page.rows, 1, static_cast<int>(page.step));
        // Screens are seen at about 96 pixels to the inch; said outright, the
        // engine does not guess (and warn).
        api.SetSourceResolution(96);
        readInto(api, lines);
    } else {
        const InkLines found = findLines(page);
        api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        // A line another thread is reading is come back to after the rest,
        // so the threads read their new lines side by side instead of each
        // waiting for the one before.
        const int count = static_cast<int>(found.lines.size());
        std::vector<std::vector<RecognizedLine>> readings(found.lines.size());
        std::vector<int> later;
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<int> now;
            if (pass == 0)
                for (int k = 0; k < count; ++k)
                    now.push_back(k);
            else
                now = std::move(later);
            for (int k : now) {
                cv::Point origin;
                const cv::Mat alone = lineAlone(page, found, k, origin);
                std::vector<RecognizedLine>& reading = readings[static_cast<size_t>(k)];
                LineMemory::State::EntryPtr claim;
                if (memory) {
                    auto known = memory->state_->find(smoothed(alone), sumsOf(alone), pass == 1);
                    if (std::holds_alternative<LineMemory::State::Busy>(known)) {
                        later.push_back(k);
                        continue;
                    }
                    if (auto* r = std::get_if<std::vector<RecognizedLine>>(&known))
                        reading = std::move(*r);
                    else
                        claim = std::get<LineMemory::State::EntryPtr>(std::move(known));
                }
                if (!memory || claim) {
                    try {
                        api.SetImage(alone.data, alone.cols, alone.rows, 1, static_cast<int>(alone.step));
                        api.SetSourceResolution(96);
                        readInto(api, reading);
                    } catch (...) {
                        if (claim)
                            memory->state_->drop(claim);
                        throw;
                    }
                    if (claim)
                        memory->state_->keep(claim, reading);
                }
                for (RecognizedLine& line : reading) {
                    line.left += origin.x;
                    line.top += origin.y;
                    for (RecognizedWord& w : line.words) {
                        w.left += origin.x;
                        w.right += origin.x;
                    }
                }
            }
        }
        for (std::vector<RecognizedLine>& reading : readings)
            for (RecognizedLine& line : reading)
                lines.push_back(std::move(line));
    }
    std::erase_if(lines, [](const RecognizedLine& l) { return l.words.empty(); });
    return lines;
}

} // namespace quorbel::vision::TextRecognizer
