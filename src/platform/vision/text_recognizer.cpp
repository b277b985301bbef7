#include "platform/vision/text_recognizer.h"

#include "platform/vision/vision_error.h"

#include <tesseract/baseapi.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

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
        api.SetPageSegMode(tesseract::PSM_AUTO);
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

} // namespace

std::vector<RecognizedLine> recognize(const GrayImage& picture)
{
    Engine& e = engine();
    std::vector<RecognizedLine> lines;
    if (picture.empty())
        return lines;
    tesseract::TessBaseAPI& api = e.api;
    const cv::Mat page = darkInkOnLight(picture);
    api.SetImage(page.data, page.cols, page.rows, 1, static_cast<int>(page.step));
    // Screens are seen at about 96 pixels to the inch; said outright, the
    // engine does not guess (and warn).
    api.SetSourceResolution(96);
    struct Clear {
        tesseract::TessBaseAPI& api;
        ~Clear() { api.Clear(); }
    } clear {api};
    if (api.Recognize(nullptr) != 0)
        throw QuorbelError("Couldn't recognise the text of a frame.");
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return lines;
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
    std::erase_if(lines, [](const RecognizedLine& l) { return l.words.empty(); });
    return lines;
}

} // namespace quorbel::vision::TextRecognizer
