#include "platform/vision/text_recognizer.h"

#include "platform/vision/vision_error.h"

#include <tesseract/baseapi.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace quorbel::vision::TextRecognizer {

namespace {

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
        // Otsu per tile: a light-on-dark bar inside a light window is read,
        // which one threshold for the whole picture loses.
        api.SetVariable("thresholding_method", "1");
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

// Whether most of the picture is dark: the engine's page layout looks for dark
// ink on light paper and loses most lines of a dark page (terminals, editors in
// a dark theme), so such a page is read inverted.
bool darkPage(const GrayImage& picture)
{
    uint64_t sum = 0, count = 0;
    for (int y = 0; y < picture.height; y += 4) {
        const std::uint8_t* row = picture.data + static_cast<ptrdiff_t>(y) * picture.stride;
        for (int x = 0; x < picture.width; x += 4) {
            sum += row[x];
            ++count;
        }
    }
    return count > 0 && sum < count * 110;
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
    std::vector<std::uint8_t> inverted;
    if (darkPage(picture)) {
        inverted.resize(static_cast<size_t>(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y) {
            const std::uint8_t* from = picture.data + static_cast<ptrdiff_t>(y) * picture.stride;
            std::uint8_t* to = inverted.data() + static_cast<ptrdiff_t>(y) * picture.width;
            for (int x = 0; x < picture.width; ++x)
                to[x] = static_cast<std::uint8_t>(255 - from[x]);
        }
        api.SetImage(inverted.data(), picture.width, picture.height, 1, picture.width);
    } else {
        api.SetImage(picture.data, picture.width, picture.height, 1, picture.stride);
    }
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
