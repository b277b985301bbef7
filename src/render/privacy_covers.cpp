#include "render/privacy_covers.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace quorbel {

namespace {

// The solid cover colour (0.04, 0.04, 0.05), opaque, as premultiplied BGRA.
const cv::Scalar solidColor(13, 10, 10, 255);

// Covers whose motion is extrapolated before their first or after their last
// detection: only when those two detections are this close in time.
constexpr double maxExtrapolationGap = 0.75;

void logPrivacy(const std::string& message)
{
    // A failing cover fails on every frame; the first few reports say enough.
    static std::atomic<int> reported {0};
    const int n = reported.fetch_add(1);
    if (n < 8)
        std::fprintf(stderr, "[Quorbel] Privacy: %s\n", message.c_str());
    else if (n == 8)
        std::fprintf(stderr, "[Quorbel] Privacy: further cover failures are not reported\n");
}

bool finite(const CoverSample& s)
{
    return std::isfinite(s.t) && std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.w)
           && std::isfinite(s.h);
}

CoverSample movedAlong(const CoverSample& base, const CoverSample& a, const CoverSample& b, double t)
{
    const double dt = b.t - a.t;
    const double gap = std::abs(dt);
    if (!(gap > 1e-6 && gap <= maxExtrapolationGap))
        return base;
    const double vx = ((b.x + b.w / 2) - (a.x + a.w / 2)) / dt;
    const double vy = ((b.y + b.h / 2) - (a.y + a.h / 2)) / dt;
    CoverSample moved = base;
    moved.x += vx * (t - base.t);
    moved.y += vy * (t - base.t);
    moved.t = t;
    return moved;
}

// A rectangle in y-up pixels of the picture, as the records' fractions give it.
struct UpRect {
    double x0, y0, x1, y1;
};

UpRect upRect(double x, double y, double w, double h, int W, int H)
{
    const double px = x * W;
    const double py = (1 - y - h) * H;
    const double pw = w * W;
    const double ph = h * H;
    // A rectangle given with a negative size covers the same area the other way round.
    return UpRect {std::min(px, px + pw), std::min(py, py + ph), std::max(px, px + pw), std::max(py, py + ph)};
}

bool finite(const UpRect& r)
{
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

UpRect wholePixels(const UpRect& r)
{
    return UpRect {std::floor(r.x0), std::floor(r.y0), std::ceil(r.x1), std::ceil(r.y1)};
}

// Intersection with the picture, in the picture's rows (y down). Empty when
// outside. Only finite rectangles come here, and clamping makes every
// coordinate a small whole number before it becomes an int.
cv::Rect clippedRows(const UpRect& r, int W, int H)
{
    const double x0 = std::clamp(r.x0, 0.0, double(W));
    const double x1 = std::clamp(r.x1, 0.0, double(W));
    const double y0 = std::clamp(r.y0, 0.0, double(H));
    const double y1 = std::clamp(r.y1, 0.0, double(H));
    if (x1 <= x0 || y1 <= y0)
        return {};
    const int left = static_cast<int>(x0);
    const int right = static_cast<int>(x1);
    const int top = H - static_cast<int>(y1);
    const int bottom = H - static_cast<int>(y0);
    return cv::Rect(left, top, right - left, bottom - top);
}

enum class Shape { box, oval };

struct Job {
    Shape shape = Shape::box;
    BlurStyle style = BlurStyle::blur;
    cv::Rect region;        // where the effect is laid, in rows of the picture
    double sigma = 0;       // blur
    double blockSize = 0;   // pixelate
    cv::Point2d anchor;     // a corner of the pixel blocks, in rows of the picture
    cv::Rect2d oval;        // the face rectangle the oval fills (may reach outside)
    const char* what = ""; // for the log
};

// Gaussian blur of `in` (which holds only the region's pixels) into `out`, the
// region's edges extended outward. Large blurs run on a reduced copy.
void blurRegion(const cv::Mat& in, cv::Mat& out, double sigma)
{
    if (!std::isfinite(sigma) || !(sigma > 0))
        throw std::runtime_error("the blur radius is not a positive number");
    // Past a few region sizes a wider blur changes nothing one can see.
    sigma = std::min(sigma, 4.0 * std::max(in.cols, in.rows));
    const int factor = static_cast<int>(std::clamp(std::floor(sigma / 3), 1.0, double(std::min(in.cols, in.rows))));
    if (factor <= 1) {
        cv::GaussianBlur(in, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
        return;
    }
    cv::Mat small;
    const cv::Size reduced(std::max(1, in.cols / factor), std::max(1, in.rows / factor));
    cv::resize(in, small, reduced, 0, 0, cv::INTER_AREA);
    const double sx = sigma * reduced.width / in.cols;
    const double sy = sigma * reduced.height / in.rows;
    cv::GaussianBlur(small, small, cv::Size(0, 0), sx, sy, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    cv::resize(small, out, in.size(), 0, 0, cv::INTER_LINEAR);
}

// Runs of equal block index along one axis of `length` pixels, blocks of
// `size` starting at `anchor` (pixel i belongs to the block of its centre).
std::vector<std::pair<int, int>> blockRuns(int length, double anchor, double size)
{
    std::vector<std::pair<int, int>> runs;
    double current = 0;
    for (int i = 0; i < length; ++i) {
        const double index = std::floor((i + 0.5 - anchor) / size);
        if (runs.empty() || index != current) {
            runs.push_back({i, 1});
            current = index;
        } else {
            ++runs.back().second;
        }
    }
    return runs;
}

// Every block painted with the mean of the region's pixels inside it.
void pixelateRegion(const cv::Mat& in, cv::Mat& out, double size, cv::Point2d anchor)
{
    if (!std::isfinite(size) || !(size > 0) || !std::isfinite(anchor.x) || !std::isfinite(anchor.y))
        throw std::runtime_error("the pixel size is not a positive number");
    out.create(in.size(), in.type());
    const auto columns = blockRuns(in.cols, anchor.x, size);
    const auto rows = blockRuns(in.rows, anchor.y, size);
    for (const auto& [y, h] : rows)
        for (const auto& [x, w] : columns) {
            const cv::Rect block(x, y, w, h);
            out(block).setTo(cv::mean(in(block)));
        }
}

void makeEffect(const cv::Mat& in, cv::Mat& out, const Job& job)
{
    switch (job.style) {
    case BlurStyle::blur:
        blurRegion(in, out, job.sigma);
        return;
    case BlurStyle::pixelate:
        pixelateRegion(in, out, job.blockSize, job.anchor - cv::Point2d(job.region.tl()));
        return;
    case BlurStyle::solid:
        out.create(in.size(), in.type());
        out.setTo(solidColor);
        return;
    }
}

// Weight of the soft oval at a pixel centre: 1 within 0.45 of the face's width
// from its centre (the height scaled to the width), fading to 0 at 0.5.
double ovalWeight(const cv::Rect2d& oval, double x, double y)
{
    const double cx = oval.x + oval.width / 2;
    const double cy = oval.y + oval.height / 2;
    const double dx = x - cx;
    const double dy = (y - cy) * oval.width / oval.height;
    const double r = std::sqrt(dx * dx + dy * dy);
    return std::clamp((0.5 * oval.width - r) / (0.05 * oval.width), 0.0, 1.0);
}

// `effect` (or the solid colour when empty) laid over `dst` through the oval.
void blendOval(cv::Mat& dst, const Job& job, const cv::Mat& effect)
{
    const cv::Rect& r = job.region;
    const cv::Vec4b solid(13, 10, 10, 255);
    for (int y = 0; y < r.height; ++y) {
        cv::Vec4b* row = dst.ptr<cv::Vec4b>(r.y + y) + r.x;
        const cv::Vec4b* over = effect.empty() ? nullptr : effect.ptr<cv::Vec4b>(y);
        for (int x = 0; x < r.width; ++x) {
            const double m = ovalWeight(job.oval, r.x + x + 0.5, r.y + y + 0.5);
            if (m <= 0)
                continue;
            const cv::Vec4b& e = over ? over[x] : solid;
            if (m >= 1) {
                row[x] = e; // the same as the mix below at full weight
                continue;
            }
            for (int c = 0; c < 4; ++c)
                row[x][c] = static_cast<uchar>(std::lround(e[c] * m + row[x][c] * (1 - m)));
        }
    }
}

void apply(const cv::Mat& src, cv::Mat& dst, const Job& job)
{
    try {
        const cv::Mat in = src(job.region).clone(); // nothing outside the region is ever read
        cv::Mat effect;
        makeEffect(in, effect, job);
        if (job.shape == Shape::box)
            effect.copyTo(dst(job.region));
        else
            blendOval(dst, job, effect);
        return;
    } catch (const std::exception& e) {
        logPrivacy(std::string("could not ") + (job.style == BlurStyle::pixelate ? "pixelate" : "blur") + " a "
                   + job.what + " (" + e.what() + "); it is covered with a solid fill instead");
    }
    // What could not be hidden by its own effect is painted over.
    if (job.shape == Shape::box)
        dst(job.region).setTo(solidColor);
    else
        blendOval(dst, job, cv::Mat());
}

double strengthFactor(double strength)
{
    return 1.4 * strength + 0.3;
}

} // namespace

std::optional<CoverSample> coverRectAt(const PrivacyCover& cover, double t)
{
    const std::size_t n = cover.frames.size() / 5;
    if (n == 0 || !std::isfinite(t))
        return std::nullopt;
    const auto sample = [&](std::size_t i) { return cover.frame(i).value_or(CoverSample {}); };
    const CoverSample first = sample(0);
    const CoverSample last = sample(n - 1);
    CoverSample out;
    if (t <= first.t) {
        out = n >= 2 ? movedAlong(first, first, sample(1), t) : first;
    } else if (t >= last.t) {
        out = n >= 2 ? movedAlong(last, sample(n - 2), last, t) : last;
    } else {
        std::size_t lo = 0;
        std::size_t hi = n - 1;
        while (hi - lo >= 2) {
            const std::size_t mid = (lo + hi) / 2;
            if (t >= sample(mid).t)
                lo = mid;
            else
                hi = mid;
        }
        const CoverSample a = sample(lo);
        const CoverSample b = sample(hi);
        const double f = (t - a.t) / std::max(b.t - a.t, 1e-6);
        out = CoverSample {t, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.w + (b.w - a.w) * f,
                           a.h + (b.h - a.h) * f};
    }
    if (!finite(out))
        return std::nullopt;
    return out;
}

namespace {

// The effects in force at `time` on a W × H picture, in drawing order: blur
// boxes first, then the covers.
std::vector<Job> coverJobs(int W, int H, double time, const std::vector<BlurRegion>& blurs,
                           const PrivacySettings& privacy)
{
    const double m = std::min(W, H);
    std::vector<Job> jobs;

    for (const BlurRegion& box : blurs) {
        if (!(box.start <= time && time <= box.end))
            continue;
        const UpRect r = upRect(box.x, box.y, box.w, box.h, W, H);
        if (!finite(r))
            continue;
        const cv::Rect rows = clippedRows(wholePixels(r), W, H);
        if (rows.width < 2 || rows.height < 2)
            continue;
        const double k = strengthFactor(box.strength);
        Job job;
        job.style = box.style;
        job.region = rows;
        job.sigma = k * 0.012 * m;
        job.blockSize = std::max(k * 0.022 * m, 6.0);
        job.anchor = cv::Point2d(rows.x, rows.y + rows.height); // the minimum corner, y up
        job.what = "blur box";
        jobs.push_back(job);
    }

    const double k = strengthFactor(privacy.strength);
    const double q = privacy.strength + 0.5;
    privacy.forEachActiveCover([&](const PrivacyCover& cover) {
        if (!(cover.start <= time && time <= cover.end) || cover.frames.size() <= 4)
            return;
        const std::optional<CoverSample> at = coverRectAt(cover, time);
        if (!at)
            return;
        UpRect r = upRect(at->x, at->y, at->w, at->h, W, H);
        if (!finite(r))
            return;
        Job job;
        job.style = privacy.style;
        if (cover.kind != SensitiveKind::face) {
            const double ph = r.y1 - r.y0;
            const double gx = std::max(0.2 * ph, 3.0);
            const double gy = std::max(0.3 * ph, 3.0);
            r = UpRect {r.x0 - gx, r.y0 - gy, r.x1 + gx, r.y1 + gy};
            const cv::Rect rows = clippedRows(wholePixels(r), W, H);
            if (rows.width < 2 || rows.height < 2)
                return;
            job.region = rows;
            job.sigma = k * 0.012 * m;
            job.blockSize = std::max(0.022 * m * k, 6.0);
            job.anchor = cv::Point2d(rows.x, rows.y + rows.height);
            job.what = "text cover";
        } else {
            const UpRect f = wholePixels(r);
            const cv::Rect rows = clippedRows(f, W, H);
            if (rows.width < 4 || rows.height < 4)
                return;
            const double fw = f.x1 - f.x0;
            const double fh = f.y1 - f.y0;
            job.shape = Shape::oval;
            job.region = rows;
            job.oval = cv::Rect2d(f.x0, double(H) - f.y1, fw, fh);
            job.sigma = std::max(0.09 * fw * q, 6.0);
            job.blockSize = std::max(fw * q / 9, 6.0);
            job.anchor = cv::Point2d(f.x0 + fw / 2, double(H) - (f.y0 + fh / 2));
            job.what = "face cover";
        }
        jobs.push_back(job);
    });

    return jobs;
}

} // namespace

QImage hideRegions(const QImage& screen, double time, const std::vector<BlurRegion>& blurs,
                   const PrivacySettings& privacy)
{
    const int W = screen.width();
    const int H = screen.height();
    if (screen.isNull() || W <= 0 || H <= 0)
        return screen;
    const std::vector<Job> jobs = coverJobs(W, H, time, blurs, privacy);
    if (jobs.empty())
        return screen;

    // Effects read the picture as it came in, never the partly covered result.
    QImage input = screen;
    const QImage::Format format = input.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32
        && format != QImage::Format_ARGB32)
        input = input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result = input.copy();
    if (result.isNull()) {
        logPrivacy("could not copy a frame to hide regions in; the frame is left out");
        return {};
    }
    const cv::Mat src(H, W, CV_8UC4, const_cast<uchar*>(input.constBits()), static_cast<size_t>(input.bytesPerLine()));
    cv::Mat dst(H, W, CV_8UC4, result.bits(), static_cast<size_t>(result.bytesPerLine()));
    for (const Job& job : jobs)
        apply(src, dst, job);
    return result;
}

std::vector<ImageRect> hiddenRegions(QSize picture, double time, const EditSettings& settings)
{
    std::vector<ImageRect> out;
    if (picture.width() <= 0 || picture.height() <= 0)
        return out;
    for (const Job& job : coverJobs(picture.width(), picture.height(), time, settings.blurs, settings.privacy))
        out.push_back(ImageRect {job.region.x, job.region.y, job.region.width, job.region.height});
    return out;
}

bool hideRegionsInWindow(cv::Mat& window, const ImageRect& area, QSize picture, double time,
                         const EditSettings& settings)
{
    if (window.empty() || window.type() != CV_8UC4 || window.cols != area.width || window.rows != area.height)
        return false;
    const std::vector<Job> jobs = coverJobs(picture.width(), picture.height(), time, settings.blurs, settings.privacy);
    const cv::Rect inside(area.x, area.y, area.width, area.height);
    bool any = false;
    for (const Job& job : jobs)
        any = any || ((job.region & inside).area() > 0);
    if (!any)
        return true;
    // Effects read the picture as it came in, never the partly covered result.
    const cv::Mat incoming = window.clone();
    const cv::Point2d shift(area.x, area.y);
    for (Job job : jobs) {
        // A region the window holds only in part is hidden over that part:
        // the effect then reads only what the window holds, but the pixel
        // blocks keep their place in the picture and a face its whole oval.
        job.region &= inside;
        if (job.region.area() == 0)
            continue;
        job.region -= cv::Point(area.x, area.y);
        job.anchor -= shift;
        job.oval.x -= shift.x;
        job.oval.y -= shift.y;
        apply(incoming, window, job);
    }
    return true;
}

QImage hideRegions(const QImage& screen, double time, const EditSettings& settings)
{
    return hideRegions(screen, time, settings.blurs, settings.privacy);
}

} // namespace quorbel
