#include "media/screen_activity.h"

#include "platform/av/image_generator.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace quorbel {

namespace {

constexpr int kLargest = 96;          // pictures are decoded no larger than this
constexpr int kGridWidth = 48;
constexpr int kGridHeight = 30;
constexpr int kGridSize = kGridWidth * kGridHeight;

using Grid = std::array<uint8_t, kGridSize>;

// The picture drawn into the grey grid, stretched to fill it.
std::optional<Grid> greyGrid(const av::VideoFrame& picture)
{
    try {
        const cv::Mat bgra(picture.height(), picture.width(), CV_8UC4, picture.plane(0),
                           static_cast<size_t>(picture.stride(0)));
        cv::Mat grey;
        cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
        Grid grid {};
        cv::Mat out(kGridHeight, kGridWidth, CV_8UC1, grid.data());
        cv::resize(grey, out, out.size(), 0, 0, cv::INTER_AREA);
        return grid;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

double difference(const Grid& a, const Grid& b)
{
    int64_t sum = 0;
    for (int i = 0; i < kGridSize; ++i)
        sum += std::abs(int(a[static_cast<size_t>(i)]) - int(b[static_cast<size_t>(i)]));
    return static_cast<double>(sum) / (kGridSize * 255.0);
}

} // namespace

std::optional<ScreenActivity> ScreenActivity::detect(const SourceMedia& media, double step)
{
    try {
        const TrackInfo& screen = media.screenVideo;
        if (!screen.track)
            return std::nullopt;
        const double quotient = media.duration / step;
        if (!(step > 0) || !std::isfinite(quotient) || quotient >= 9.0e15)
            return std::nullopt;
        const auto n = static_cast<int64_t>(quotient);
        if (n < 2)
            return std::nullopt;

        av::ImageGenerator::Options options;
        options.maxWidth = kLargest;
        options.maxHeight = kLargest;
        options.applyTransform = true;
        options.decoderThreads = 0; // decoding every frame is the slow part
        av::ImageGenerator generator(screen.track, options);

        ScreenActivity activity;
        activity.step = step;
        activity.changes.assign(static_cast<size_t>(n), 0.0);
        // The times asked for go up, so the pictures come in order and only
        // the previous one is kept. Two times that fall on the same 1/600 s
        // tick share one answer, which goes to the later index.
        auto ticksOf = [&](int64_t i) { return screen.base + av::ticksOrZero(static_cast<double>(i) * step); };
        std::optional<Grid> previous;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t ticks = ticksOf(i);
            std::optional<Grid> grid;
            if (i + 1 == n || ticksOf(i + 1) != ticks)
                if (const auto picture = generator.imageAt(ticks))
                    grid = greyGrid(*picture);
            if (grid && previous)
                activity.changes[static_cast<size_t>(i)] = difference(*previous, *grid);
            previous = grid;
        }
        return activity;
    } catch (...) {
        return std::nullopt;
    }
}

double ScreenActivity::maxChange(double from, double to) const
{
    if (changes.empty() || !(step > 0) || std::isnan(from) || std::isnan(to))
        return 0;
    const double last = static_cast<double>(changes.size() - 1);
    const double lo = std::max(std::trunc(from / step), 0.0);
    const double hi = std::min(std::trunc(to / step), last);
    if (hi < lo)
        return 0;
    const auto first = changes.begin() + static_cast<ptrdiff_t>(lo);
    return *std::max_element(first, changes.begin() + static_cast<ptrdiff_t>(hi) + 1);
}

std::optional<ScreenActivity> ScreenActivity::read(const std::filesystem::path& folder)
{
    const auto bytes = readFile(folder / fileName);
    if (!bytes)
        return std::nullopt;
    return decodeScreenActivity(*bytes);
}

void ScreenActivity::write(const std::filesystem::path& folder) const
{
    const Json j = encodeJson(*this);
    if (!json::allFinite(j))
        throw QuorbelError("The screen activity holds a number that can't be stored.");
    writeFileAtomically(folder / fileName, json::dump(j));
}

Json encodeJson(const ScreenActivity& activity)
{
    Json j = Json::object();
    j["step"] = activity.step;
    j["changes"] = activity.changes;
    return j;
}

std::optional<ScreenActivity> decodeScreenActivityJson(const Json& j)
{
    const auto step = json::readDouble(j, "step");
    if (!step || !(*step > 0))
        return std::nullopt;
    const auto changes = json::readArray<double>(j, "changes", json::asDouble);
    if (!changes)
        return std::nullopt;
    return ScreenActivity {*step, *changes};
}

std::optional<ScreenActivity> decodeScreenActivity(std::string_view bytes)
{
    const Json j = Json::parse(bytes, nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return decodeScreenActivityJson(j);
}

} // namespace quorbel
