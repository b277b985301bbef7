#include "render/frame_renderer.h"

#include "model/layout_timeline.h"
#include "media/zoom_state.h"
#include "platform/av/parallel_rows.h"
#include "render/backdrop.h"
#include "render/click_effects.h"
#include "render/lens.h"
#include "render/motion_blur.h"
#include "render/overlay_layers.h"
#include "render/privacy_covers.h"

#include <QThreadPool>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace quorbel {

namespace {

void combine(std::size_t& seed, std::size_t h) { detail::hashCombine(seed, h); }

bool finite(double v) { return std::isfinite(v); }

QRectF toQ(const RectD& r) { return QRectF(r.x, r.y, r.w, r.h); }

// A key's single-precision field: a finite double beyond float's range would
// not convert, so it is held at the range's end (NaN and infinities convert).
float keyFloat(double v)
{
    constexpr double lim = std::numeric_limits<float>::max();
    return float(std::isfinite(v) ? std::clamp(v, -lim, lim) : v);
}

// The whole pixels a y-up rectangle touches; empty for a rectangle that is not
// finite or lies absurdly far out.
QRect pixelsOf(double x0, double y0, double x1, double y1)
{
    if (!finite(x0) || !finite(y0) || !finite(x1) || !finite(y1))
        return {};
    constexpr double lim = 1e7;
    x0 = std::clamp(std::floor(x0), -lim, lim);
    y0 = std::clamp(std::floor(y0), -lim, lim);
    x1 = std::clamp(std::ceil(x1), -lim, lim);
    y1 = std::clamp(std::ceil(y1), -lim, lim);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}
QRect pixelsOf(const RectD& r) { return pixelsOf(r.x, r.y, r.x + r.w, r.y + r.h); }

RectD lerpRect(const RectD& a, const RectD& b, double w)
{
    return RectD {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.w + (b.w - a.w) * w, a.h + (b.h - a.h) * w};
}

RectD shrinkAboutCentre(const RectD& r, double f)
{
    return RectD {r.midX() - r.w * f / 2, r.midY() - r.h * f / 2, r.w * f, r.h * f};
}

// Is any blur box or privacy cover in force at t? (A cheap superset check: the
// picture is then prepared whole for the covers.)
bool hidesSomething(const EditSettings& s, double t)
{
    for (const BlurRegion& b : s.blurs)
        if (b.start <= t && t <= b.end)
            return true;
    auto scan = [&](const std::vector<PrivacyCover>& covers) {
        for (const PrivacyCover& c : covers)
            if (c.start <= t && t <= c.end && c.frames.size() > 4)
                return true;
        return false;
    };
    return (s.privacy.hideSensitive && scan(s.privacy.covers)) || (s.privacy.hideFaces && scan(s.privacy.faceCovers));
}

// Per-thread working bitmaps reused from frame to frame: a frame needs a few
// large buffers (the converted screen picture above all), and fresh ones would
// cost an allocation, page faults and a clear every frame. Each slot is used by
// one step of one render at a time on its thread.
enum ScratchSlot { screenFull, screenReduced, cameraReduced, lensCopy, slotCount };

QImage scratchBitmap(ScratchSlot slot, int w, int h)
{
    if (!bitmapSizeAllowed(w, h))
        return {};
    thread_local std::vector<std::uint32_t> buffers[slotCount];
    std::vector<std::uint32_t>& b = buffers[slot];
    const std::size_t need = std::size_t(w) * std::size_t(h);
    if (b.size() < need) {
        // Exactly the new size, without keeping the old contents: growing in
        // place would copy them and could double the memory held.
        b = std::vector<std::uint32_t>();
        b.resize(need);
    }
    return QImage(reinterpret_cast<uchar*>(b.data()), w, h, qsizetype(w) * 4, QImage::Format_ARGB32_Premultiplied);
}

// A converted picture the renderer samples from: a canvas in the picture's own
// pixel space, possibly reduced by an integer factor q (then its coordinates
// are the picture's divided by q).
struct Source {
    QImage storage;
    Canvas canvas;
    int q = 1;
};

// The reduction factor for a picture shown at `scale` output pixels per picture
// pixel: below one half, whole cells of q × q pixels are averaged first so the
// bilinear step that follows does not skip pixels.
int reductionFor(double scale)
{
    if (!(scale > 0) || scale >= 0.5 || !finite(scale))
        return 1;
    return std::clamp(int(1.0 / scale), 2, 8);
}

// `area` (picture pixels, y-up) aligned outward to whole q-cells, within the picture.
QRect alignToCells(const QRect& area, const QRect& picture, int q)
{
    const int x0 = (area.x() / q) * q, y0 = (area.y() / q) * q;
    const int xl = (picture.x() + picture.width()) / q * q, yl = (picture.y() + picture.height()) / q * q;
    const int x1 = std::min((area.x() + area.width() + q - 1) / q * q, xl);
    const int y1 = std::min((area.y() + area.height() + q - 1) / q * q, yl);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// The cells of `area` (aligned, inside `full`) of a full-resolution canvas,
// averaged into a reduced source.
bool reduce(const Canvas& full, const QRect& area, int q, Source& out, ScratchSlot slot)
{
    if (area.isEmpty() || !full.bounds().contains(area))
        return false;
    QImage small = scratchBitmap(slot, area.width() / q, area.height() / q);
    if (small.isNull())
        return false;
    const int topRow = full.height - (area.y() - full.y0 + area.height());
    cv::Mat src(full.height, full.width, CV_8UC4, full.data, std::size_t(full.stride));
    cv::Mat roi = src(cv::Rect(area.x() - full.x0, topRow, area.width(), area.height()));
    cv::Mat dst(small.height(), small.width(), CV_8UC4, small.bits(), std::size_t(small.bytesPerLine()));
    cv::resize(roi, dst, dst.size(), 0, 0, cv::INTER_AREA);
    out.storage = std::move(small);
    out.canvas = Canvas::wrap(out.storage, area.x() / q, area.y() / q);
    out.q = q;
    return true;
}

// A map from picture pixels to output pixels, seen from a source reduced by q.
AxisMap forSource(const AxisMap& m, int q) { return AxisMap {m.sx * q, m.sy * q, m.tx, m.ty}; }

QRect validFor(const QRect& pictureArea, int q)
{
    if (q == 1)
        return pictureArea;
    const int x0 = pictureArea.x() / q, y0 = pictureArea.y() / q;
    const int x1 = (pictureArea.x() + pictureArea.width() + q - 1) / q;
    const int y1 = (pictureArea.y() + pictureArea.height() + q - 1) / q;
    return QRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
}

// Converts `area` of a frame at full resolution.
bool convertArea(const VideoFrameView& frame, const QRect& area, Source& out, ScratchSlot slot)
{
    QImage img = scratchBitmap(slot, area.width(), area.height());
    if (img.isNull())
        return false;
    out.storage = std::move(img);
    out.canvas = Canvas::wrap(out.storage, area.x(), area.y());
    out.q = 1;
    return convertToBgra(frame, out.canvas);
}

// Coverage of a mask bitmap (its alpha) whose bottom-left corner lies at a
// y-up point, sampled bilinearly.
RowCoverage bitmapCoverage(const PlacedImage& mask)
{
    return [mask](int y, int xBegin, int xEnd, float* cov) {
        const QImage& img = mask.image;
        const int w = img.width(), h = img.height();
        const double v = y + 0.5 - mask.origin.y() - 0.5;
        const double fv = std::floor(v);
        const int j0 = int(std::clamp(fv, -2.0, double(h) + 1));
        const float wy = float(v - fv);
        auto alphaAt = [&](int i, int j) -> float {
            if (i < 0 || j < 0 || i >= w || j >= h)
                return 0.0f;
            return float(reinterpret_cast<const std::uint32_t*>(img.constScanLine(h - 1 - j))[i] >> 24) / 255.0f;
        };
        for (int x = xBegin; x < xEnd; ++x) {
            const double u = x + 0.5 - mask.origin.x() - 0.5;
            const double fu = std::floor(u);
            const int i0 = int(std::clamp(fu, -2.0, double(w) + 1));
            const float wx = float(u - fu);
            cov[x - xBegin] = (alphaAt(i0, j0) * (1 - wx) + alphaAt(i0 + 1, j0) * wx) * (1 - wy)
                + (alphaAt(i0, j0 + 1) * (1 - wx) + alphaAt(i0 + 1, j0 + 1) * wx) * wy;
        }
    };
}

// Rows of the y-up pixel rectangle r in a top-first image of height H.
int topRowOf(const QRect& r, int H) { return H - (r.y() + r.height()); }

// Copies `src` (the canvas's size) into dst except inside `hole`.
void copyAround(const Canvas& dst, const QImage& src, const QRect& hole)
{
    if (hole.isEmpty()) {
        copyPixels(dst, src);
        return;
    }
    const int top = topRowOf(hole, dst.height), bottom = top + hole.height();
    const std::size_t left = std::size_t(hole.x()) * 4, right = std::size_t(hole.x() + hole.width()) * 4;
    const std::size_t rowBytes = std::size_t(dst.width) * 4;
    av::parallelRows(0, dst.height, [&](int a, int b) {
        for (int r = a; r < b; ++r) {
            uchar* d = dst.data + qsizetype(r) * dst.stride;
            const uchar* s = src.constScanLine(r);
            if (r < top || r >= bottom) {
                std::memcpy(d, s, rowBytes);
            } else {
                std::memcpy(d, s, left);
                std::memcpy(d + right, s + right, rowBytes - right);
            }
        }
    }, dst.width);
}

// Copies `src` into dst inside `area` only.
void copyInside(const Canvas& dst, const QImage& src, const QRect& area)
{
    const int top = topRowOf(area, dst.height);
    const std::size_t left = std::size_t(area.x()) * 4, bytes = std::size_t(area.width()) * 4;
    av::parallelRows(top, top + area.height(), [&](int a, int b) {
        for (int r = a; r < b; ++r)
            std::memcpy(dst.data + qsizetype(r) * dst.stride + left, src.constScanLine(r) + left, bytes);
    }, area.width());
}

RowCoverage roundedCoverage(const RectD& rect, double radius)
{
    auto cov = std::make_shared<RoundedRectCoverage>(toQ(rect), radius);
    return [cov](int y, int a, int b, float* out) { cov->row(y, a, b, out); };
}

} // namespace

std::size_t RenderCacheKeyHash::operator()(const CursorKey& k) const noexcept
{
    std::size_t seed = std::hash<int> {}(int(k.style));
    combine(seed, std::hash<int> {}(k.height));
    combine(seed, std::hash<RGBA> {}(k.accent));
    return seed;
}

std::size_t RenderCacheKeyHash::operator()(const ClickKey& k) const noexcept
{
    std::size_t seed = std::hash<int> {}(int(k.style));
    combine(seed, std::hash<int> {}(k.step));
    combine(seed, std::hash<int> {}(k.radius));
    combine(seed, std::hash<RGBA> {}(k.color));
    return seed;
}

std::size_t RenderCacheKeyHash::operator()(const SmoothRectKey& k) const noexcept
{
    std::size_t seed = std::hash<int> {}(k.w);
    combine(seed, std::hash<int> {}(k.h));
    combine(seed, std::hash<int> {}(k.radius));
    combine(seed, std::hash<RGBA> {}(k.color));
    return seed;
}

FrameRenderer::FrameRenderer() = default;

void FrameRenderer::warmUp(bool wait)
{
    if (LensKernel::exists())
        return;
    if (wait) {
        LensKernel::shared();
        return;
    }
    QThreadPool::globalInstance()->start([] { LensKernel::shared(); }, QThread::LowPriority);
}

// The dictionary protocol: look up under the lock; on a miss make the value
// with the lock released, then empty the dictionary if it is over its limit
// (even when nothing was made) and store what was made.
template <typename Map, typename Key, typename Make>
auto FrameRenderer::cachedEntry(Map& map, std::size_t limit, const Key& key, Make&& make) -> decltype(make())
{
    {
        std::lock_guard g(lock_);
        auto it = map.find(key);
        if (it != map.end())
            return it->second;
    }
    auto made = make();
    std::lock_guard g(lock_);
    if (map.size() > limit)
        map.clear();
    if (made)
        map.insert_or_assign(key, *made);
    return made;
}

FrameRenderer::CacheCounts FrameRenderer::cacheCounts() const
{
    CacheCounts c;
    {
        std::lock_guard g(lock_);
        c.cursor = cursorCache_.size();
        c.click = clickCache_.size();
        c.smoothRect = smoothRects_.size();
        c.background = hasBackground_;
        c.backdrop = backdropKey_.has_value();
        c.cardShadow = cardShadowKey_.has_value();
    }
    c.text = textCache_.size();
    return c;
}

QImage FrameRenderer::background(const BackgroundSettings& bg, QSize size)
{
    const BackgroundKey key {bg, double(size.width()), double(size.height())};
    auto lookup = [&]() -> std::optional<QImage> {
        std::lock_guard g(lock_);
        if (hasBackground_ && backgroundKey_ == key)
            return backgroundImage_;
        return std::nullopt;
    };
    if (auto hit = lookup())
        return *hit;
    // Making a background may read and decode a picture file: it happens under a
    // lock of its own, so other renders reach the other caches meanwhile and a
    // second render wanting the same background waits and then finds it.
    std::lock_guard making(backgroundMaking_);
    if (auto hit = lookup())
        return *hit;
    QImage img = makeBackground(bg, size);
    std::lock_guard g(lock_);
    backgroundKey_ = key;
    backgroundImage_ = img;
    hasBackground_ = true;
    return img;
}

PlacedImage FrameRenderer::smoothRect(const RectD& rect, double radius, const RGBA& colour)
{
    if (!rect.isFinite() || rect.w > kMaxBitmapSide || rect.h > kMaxBitmapSide)
        return {};
    const double wc = std::ceil(rect.w), hc = std::ceil(rect.h);
    if (wc < 1 || hc < 1)
        return {};
    // A radius that is not a number counts as 0; a huge one as the largest the
    // rectangle allows (the shape is the same either way).
    const double r = std::isnan(radius) ? 0.0 : std::clamp(radius, -1e6, 1e6);
    const SmoothRectKey key {int(wc), int(hc), int(std::lround(4 * r)), colour};
    auto made = cachedEntry(smoothRects_, smoothRectLimit, key, [&]() -> std::optional<QImage> {
        QImage img = makeSmoothRectBitmap(rect.w, rect.h, std::min(std::min(rect.w, rect.h) * 0.5, r), colour);
        if (img.isNull())
            return std::nullopt;
        return img;
    });
    if (!made)
        return {};
    return PlacedImage {*made, QPointF(rect.x, rect.y)};
}

PlacedImage FrameRenderer::cardShadow(const RectD& rect, double radius, bool continuous, double shadow, double m)
{
    const CardShadowKey key {rect, keyFloat(radius), continuous, shadow, keyFloat(m)};
    {
        std::lock_guard g(lock_);
        if (cardShadowKey_ == key)
            return cardShadowImage_;
    }
    const double sigma = shadowSigma(m), dy = -shadowDrop(m);
    const RectD shape {rect.x, rect.y + dy, rect.w, rect.h};
    const RGBA black {0, 0, 0, std::clamp(0.6 * shadow, 0.0, 1.0)};
    PlacedImage img;
    if (rect.isFinite() && finite(sigma) && finite(m)) {
        const QRect crop = shadowArea(toQ(shape), 3 * sigma);
        PlacedImage smooth;
        if (continuous)
            smooth = smoothRect(shape, radius, black);
        img = makeBlurredShape(crop, sigma, [&](const Canvas& c) {
            if (continuous)
                compositeOver(c, smooth);
            else
                fillRoundedRect(c, toQ(shape), std::min(std::min(shape.w, shape.h) * 0.5, radius), premul(black));
        });
    }
    std::lock_guard g(lock_);
    cardShadowKey_ = key;
    cardShadowImage_ = img;
    return img;
}

std::optional<CursorImage> FrameRenderer::cursorImage(CursorStyle style, double height, const RGBA& accent)
{
    if (style == CursorStyle::hidden || !finite(height) || std::abs(height) > kMaxBitmapSide)
        return std::nullopt;
    const CursorKey key {style, int(std::trunc(height)), accent};
    return cachedEntry(cursorCache_, cursorLimit, key, [&] { return makeCursorImage(style, height, accent); });
}

std::optional<QImage> FrameRenderer::clickImage(ClickStyle style, int step, double radius, const RGBA& colour)
{
    if (style == ClickStyle::none || !finite(radius) || std::abs(radius) > kMaxBitmapSide)
        return std::nullopt;
    const ClickKey key {style, step, int(std::lround(radius)), colour};
    return cachedEntry(clickCache_, clickLimit, key, [&] { return makeClickFrame(style, step, radius, colour); });
}

QImage FrameRenderer::backdrop(const EditSettings& s, QSize size, const std::optional<RectD>& screenRect,
                               double screenRadius)
{
    const BackdropKey key {s.background, double(size.width()), double(size.height()), screenRect,
                           keyFloat(screenRadius), s.shadow};
    {
        std::lock_guard g(lock_);
        if (backdropKey_ == key && !backdropImage_.isNull())
            return backdropImage_;
    }
    const QImage bg = background(s.background, size);
    QImage img = newBitmap(size.width(), size.height());
    if (img.isNull())
        return img;
    const Canvas c = Canvas::wrap(img);
    if (!bg.isNull())
        copyPixels(c, bg);
    if (screenRect && s.shadow > 0 && screenRect->isFinite()) {
        const double m = std::min(size.width(), size.height());
        const double sigma = shadowSigma(m);
        const RectD shape {screenRect->x, screenRect->y - shadowDrop(m), screenRect->w, screenRect->h};
        const float r = keyFloat(std::min(screenRadius, std::min(shape.w, shape.h) * 0.5));
        const Premul black = premulWithAlpha(RGBA {0, 0, 0, 1}, 0.6 * s.shadow);
        // Four sigmas hold all of the blur an 8-bit picture can show.
        const QRect area = shadowArea(toQ(shape), 4 * sigma);
        const PlacedImage shade
            = makeBlurredShape(area, sigma, [&](const Canvas& sc) { fillRoundedRect(sc, toQ(shape), r, black); });
        compositeOver(c, shade);
    }
    std::lock_guard g(lock_);
    backdropKey_ = key;
    backdropImage_ = img;
    return img;
}

FrameLayout FrameRenderer::frameLayout(const EditSettings& s, bool hasCamera, SizeD out, SizeD screen, double time)
{
    if (!hasCamera)
        return FrameLayout::base(s, CameraLayout::hidden, out, screen, time);
    const FrameLayout base = FrameLayout::base(s, s.camera.layout, out, screen, time);
    const std::optional<SectionState> sec = section(s, time);
    if (!sec || !(sec->weight > 0))
        return base;
    const FrameLayout from = sec->from ? FrameLayout::base(s, cameraLayout(*sec->from), out, screen, time) : base;
    const FrameLayout to = FrameLayout::base(s, cameraLayout(sec->kind), out, screen, time);
    if (sec->weight >= 1)
        return to;
    const double w = sec->weight;
    FrameLayout r;
    if (!from.screenRect) {
        r.screenRect = to.screenRect;
        r.screenRadius = to.screenRadius;
    } else if (!to.screenRect) {
        r.screenRect = from.screenRect;
        r.screenRadius = from.screenRadius;
    } else {
        r.screenRect = lerpRect(*from.screenRect, *to.screenRect, w);
        r.screenRadius = from.screenRadius + (to.screenRadius - from.screenRadius) * w;
    }
    if (from.cameraRect && to.cameraRect) {
        r.cameraRect = lerpRect(*from.cameraRect, *to.cameraRect, w);
        r.cameraRadius = from.cameraRadius + (to.cameraRadius - from.cameraRadius) * w;
    } else if (from.cameraRect) {
        r.cameraRect = shrinkAboutCentre(*from.cameraRect, 1 - w);
        r.cameraRadius = from.cameraRadius * (1 - w);
    } else if (to.cameraRect) {
        r.cameraRect = shrinkAboutCentre(*to.cameraRect, w);
        r.cameraRadius = to.cameraRadius * w;
    }
    return r;
}

bool FrameRenderer::render(const VideoFrameView* screen, const VideoFrameView* camera, bool hasCamera, double time,
                           double frameDuration, const PointerData* pointer, const EditSettings& settings,
                           QImage& into)
{
    if (into.isNull() || into.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    return render(screen, camera, hasCamera, time, frameDuration, pointer, settings, Canvas::wrap(into));
}

bool FrameRenderer::render(const VideoFrameView* screen, const VideoFrameView* camera, bool hasCamera, double time,
                           double frameDuration, const PointerData* pointer, const EditSettings& settings,
                           const Canvas& into0)
{
    if (!into0.valid() || !bitmapSizeAllowed(into0.width, into0.height) || into0.stride < qsizetype(into0.width) * 4)
        return false;
    Canvas into = into0;
    into.x0 = into.y0 = 0;
    const int W = into.width, H = into.height;
    const QSize outSize(W, H);
    try {
        const bool haveScreen = screen && screen->valid();
        const SizeD screenSize = haveScreen ? SizeD {double(screen->width), double(screen->height)} : SizeD {16, 9};
        const FrameLayout layout = frameLayout(settings, hasCamera, SizeD {double(W), double(H)}, screenSize, time);
        const std::optional<RectD> screenRect
            = (layout.screenRect && layout.screenRect->isFinite()) ? layout.screenRect : std::nullopt;

        // Layer 1: the background with the screen card's shadow, made once per key.
        const QImage back = backdrop(settings, outSize, haveScreen ? screenRect : std::nullopt, layout.screenRadius);
        if (back.isNull() || back.width() != W || back.height() != H)
            return false;
        // The opaque inside of the screen card is drawn over whole: the
        // backdrop is copied around it, and under it only if the card is not drawn.
        QRect inner;
        if (screenRect && haveScreen) {
            const RectD& c = *screenRect;
            const double cr = std::clamp(std::isnan(layout.screenRadius) ? 0.0 : layout.screenRadius, 0.0,
                                         std::min(c.w, c.h) * 0.5);
            // Whole pixels only, between the rounded corners' rows.
            inner = pixelsOf(std::ceil(c.x), std::ceil(c.y + cr), std::floor(c.x + c.w), std::floor(c.y + c.h - cr))
                        .intersected(QRect(0, 0, W, H));
        }
        copyAround(into, back, inner);

        // Layers 2 and 3: the screen card and, in the lens style, the lens.
        if (screenRect && haveScreen) {
            bool covered = false;
            const bool drawn = drawScreenCard(into, *screen, *screenRect, layout.screenRadius, time, frameDuration,
                                              pointer, settings, covered, [&](const QRect& area) {
                                                  const QRect a = area.intersected(QRect(0, 0, W, H));
                                                  if (!a.isEmpty())
                                                      copyInside(into, back, a);
                                              });
            if (!covered && !inner.isEmpty())
                copyInside(into, back, inner);
            if (!drawn)
                return false;
            if (settings.zoomStyle == ZoomStyle::lens)
                drawLens(into, *screenRect, time, frameDuration, settings);
        }

        // Layers 4 to 6: the camera bubble.
        if (layout.cameraRect && layout.cameraRect->isFinite() && camera && camera->valid()) {
            if (!drawCamera(into, *camera, *layout.cameraRect, layout.cameraRadius, time, screenSize, settings))
                return false;
        }

        // Layers 7 to 9: texts, the caption and the shortcut badge.
        drawOverlays(into, time, pointer, settings);
        return true;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "[Quorbel] Render: out of memory drawing a %dx%d frame\n", W, H);
        return false;
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "[Quorbel] Render: %s\n", e.what());
        return false;
    }
}

std::vector<FrameRenderer::PointerDraw> FrameRenderer::pointerDraws(double sw, double sh, double time,
                                                                     const PointerData& pointer, const EditSettings& s)
{
    std::vector<PointerDraw> draws;
    const double unit = 0.028 * sh;
    const auto& clicks = pointer.clicks; // sorted by time
    // Clicks whose effect or press can show at `time`: c.t in [time − 0.6, time].
    auto first = std::lower_bound(clicks.begin(), clicks.end(), time - kClickDuration,
                                  [](const ClickEvent& c, double t) { return c.t < t; });

    if (s.cursor.clickStyle != ClickStyle::none && !clicks.empty()) {
        const double R = clickBaseRadius(s.cursor.clickSize, unit);
        for (auto it = first; it != clicks.end() && it->t <= time; ++it) {
            if (!clickActive(time, it->t))
                continue;
            const int step = clickStep(time - it->t);
            const std::optional<QImage> img = clickImage(s.cursor.clickStyle, step, R, s.cursor.clickColor);
            if (!img)
                continue;
            const double N = img->width();
            draws.push_back({*img, AxisMap::translate(sw * it->x - N / 2, sh * (1 - it->y) - N / 2)});
        }
    }

    if (s.cursor.style == CursorStyle::hidden || !pointer.drawsCursor)
        return draws;
    const auto pos = PointerData::interpolate(s.cursor.smooth ? pointer.smooth : pointer.raw, time);
    if (!pos)
        return draws;
    auto inside = [](double v) { return v >= -0.02 && v <= 1.02; }; // NaN fails
    if (!inside(pos->x) || !inside(pos->y))
        return draws;
    const std::optional<CursorImage> cur = cursorImage(s.cursor.style, unit * s.cursor.size, s.cursor.clickColor);
    if (!cur)
        return draws;
    bool pressed = false;
    for (auto it = first; it != clicks.end() && it->t <= time; ++it)
        if (time <= it->t + 0.12)
            pressed = true;
    const double k = pressed ? 0.85 : 1.0;
    const AxisMap map = AxisMap::translate(-cur->hotspot.x(), -cur->hotspot.y())
                            .then(AxisMap {k, k, 0, 0})
                            .then(AxisMap::translate(sw * pos->x, sh * (1 - pos->y)));
    draws.push_back({cur->image, map});
    return draws;
}

bool FrameRenderer::drawScreenCard(const Canvas& dst, const VideoFrameView& screen, const RectD& rect, double radius,
                                   double time, double frameDuration, const PointerData* pointer,
                                   const EditSettings& s, bool& covered,
                                   const std::function<void(const QRect&)>& restore)
{
    covered = false;
    const double sw = screen.width, sh = screen.height;
    const SizeD source {sw, sh};

    // The crops: one at `time`, or several across the open shutter.
    std::vector<RectD> crops;
    if (s.zoomStyle == ZoomStyle::lens) {
        crops.push_back(screenCrop(source, rect, ZoomState {1, 0.5, 0.5, 0}, std::nullopt));
    } else {
        const bool panUsed = s.smartVertical && s.aspect == OutputAspect::vertical && pointer;
        auto cropAt = [&](double t) {
            const std::optional<PointD> pan = panUsed ? pointer->panPosition(t) : std::nullopt;
            return screenCrop(source, rect, zoomState(t, s.zooms, s.zoomRamp), pan);
        };
        const Shutter sh0 = shutterAt(time, frameDuration, s.motionBlur);
        int n = 1;
        if (sh0.open() && (!s.zooms.empty() || panUsed))
            n = screenSampleCount(cropMovement(source, rect, cropAt(sh0.t0), cropAt(sh0.t1)), frameDuration);
        if (n == 1)
            crops.push_back(cropAt(time));
        else
            for (int i = 0; i < n; ++i)
                crops.push_back(cropAt(sh0.sampleTime(i, n)));
    }

    const QRect picture(0, 0, screen.width, screen.height);
    std::vector<AxisMap> maps;
    QRect needed;
    double minScale = INFINITY;
    for (const RectD& c : crops) {
        if (!c.isFinite() || !(c.w > 0) || !(c.h > 0))
            return true; // a crop that is not a rectangle shows no picture
        const AxisMap m {rect.w / c.w, rect.h / c.h, rect.x - c.x * rect.w / c.w, rect.y - c.y * rect.h / c.h};
        if (!m.isFinite())
            return true;
        maps.push_back(m);
        minScale = std::min({minScale, std::abs(m.sx), std::abs(m.sy)});
        needed = needed.united(pixelsOf(c));
    }
    const QRect valid = needed.intersected(picture);
    if (valid.isEmpty())
        return true;
    int q = reductionFor(minScale);
    QRect region = valid.adjusted(-1, -1, 1, 1).intersected(picture);
    if (q > 1) {
        const QRect aligned = alignToCells(region, picture, q);
        if (aligned.isEmpty())
            q = 1;
        else
            region = aligned;
    }

    const double r = std::min(radius, std::min(rect.w, rect.h) * 0.5);
    const RoundedRectCoverage mask(toQ(rect), r);
    const RowCoverage maskRows = [&mask](int y, int a, int b, float* cov) { mask.row(y, a, b, cov); };
    const QRect maskArea = mask.pixelBounds();
    // Click effects and the pointer go into the picture itself, so they zoom
    // and move with it and are cut off at its edges.
    const std::vector<PointerDraw> draws = pointer ? pointerDraws(sw, sh, time, *pointer, s) : std::vector<PointerDraw> {};
    auto drawPointer = [&draws](const Canvas& c) {
        for (const PointerDraw& d : draws)
            compositeOver(c, d.image, d.map);
    };

    // Parts of the picture changed before it is scaled: the regions of the
    // blur boxes and covers in force (each effect reads its own region whole)
    // and the pointer's.
    std::vector<QRect> hidden; // y-up picture pixels
    if (hidesSomething(s, time))
        for (const QRect& r : hiddenRegions(QSize(screen.width, screen.height), time, s))
            hidden.push_back(QRect(r.x(), screen.height - (r.y() + r.height()), r.width(), r.height()));
    // Converts `area` of the picture into `out` and makes its changes there.
    auto prepare = [&](const QRect& area, Source& out, ScratchSlot slot) {
        if (!convertArea(screen, area, out, slot))
            return false;
        if (!hidden.empty()) {
            const Canvas& c = out.canvas;
            cv::Mat window(c.height, c.width, CV_8UC4, c.data, std::size_t(c.stride));
            const QRect topLeft(area.x(), screen.height - (area.y() + area.height()), area.width(), area.height());
            if (!hideRegionsInWindow(window, topLeft, QSize(screen.width, screen.height), time, s))
                return false; // never show the picture without its covers
        }
        drawPointer(out.canvas);
        return true;
    };

    // A moving zoom samples one converted region several times.
    if (maps.size() > 1) {
        QRect work = region;
        for (const QRect& h : hidden)
            if (h.intersects(region))
                work = work.united(h);
        Source full;
        if (!prepare(work.intersected(picture), full, screenFull))
            return false;
        Source reduced;
        const Source* use = &full;
        if (q > 1) {
            if (!reduce(full.canvas, region, q, reduced, screenReduced))
                return false;
            use = &reduced;
            for (AxisMap& m : maps)
                m = forSource(m, q);
        }
        drawScaledAverage(dst, use->canvas, validFor(valid, q), maps, maskArea, maskRows);
        covered = !maskArea.isEmpty();
        return true;
    }

    // One still crop: the frame is converted only where it shows, at the size
    // it shows. The few parts that change before scaling are converted at full
    // size apart, changed, and drawn over their own pixels of the card.
    std::vector<QRect> patches;
    for (const QRect& h : hidden)
        if (h.intersects(region))
            patches.push_back(h.adjusted(-2, -2, 2, 2).intersected(picture));
    {
        QRect p;
        for (const PointerDraw& d : draws) {
            const double x0 = d.map.tx, x1 = d.map.tx + d.map.sx * d.image.width();
            const double y0 = d.map.ty, y1 = d.map.ty + d.map.sy * d.image.height();
            p = p.united(pixelsOf(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)));
        }
        if (!p.isEmpty() && p.intersects(region))
            patches.push_back(p.adjusted(-2, -2, 2, 2).intersected(region));
    }
    // Patches that meet are made one, so each pixel of the card comes from one place.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < patches.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < patches.size() && !merged; ++j)
                if (patches[i].adjusted(-4, -4, 4, 4).intersects(patches[j])) {
                    patches[i] = patches[i].united(patches[j]);
                    patches.erase(patches.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
    }
    std::erase_if(patches, [](const QRect& p) { return p.isEmpty(); });

    if (q > 1) {
        QImage small = scratchBitmap(screenReduced, region.width() / q, region.height() / q);
        if (small.isNull())
            return false;
        Source reduced;
        reduced.storage = std::move(small);
        reduced.canvas = Canvas::wrap(reduced.storage, region.x() / q, region.y() / q);
        reduced.q = q;
        if (!convertReduced(screen, region, q, reduced.canvas))
            return false;
        const Canvas& rc = reduced.canvas;
        cv::Mat all(rc.height, rc.width, CV_8UC4, rc.data, std::size_t(rc.stride));
        for (const QRect& patch : patches) {
            // Whole cells of the reduced picture, made from the changed patch.
            const QRect cells = alignToCells(patch, picture, q).intersected(region);
            if (cells.isEmpty())
                continue;
            const QRect work = patch.united(cells);
            Source full;
            if (!prepare(work, full, screenFull))
                return false;
            const Canvas& fc = full.canvas;
            cv::Mat src(fc.height, fc.width, CV_8UC4, fc.data, std::size_t(fc.stride));
            const cv::Mat from = src(cv::Rect(cells.x() - work.x(), topRowOf(cells.translated(0, -work.y()), work.height()),
                                              cells.width(), cells.height()));
            const int top = rc.height - (cells.y() / q - rc.y0 + cells.height() / q);
            cv::Mat to = all(cv::Rect(cells.x() / q - rc.x0, top, cells.width() / q, cells.height() / q));
            cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
        }
        drawScaledAverage(dst, reduced.canvas, validFor(valid, q), std::span(&maps[0], 1), maskArea, maskRows);
        covered = !maskArea.isEmpty();
        return true;
    }

    const AxisMap& map = maps[0];
    const QRect area = maskArea.intersected(dst.bounds());
    if (!drawScaledFrame(dst, screen, valid, map, area, maskRows))
        return false;
    std::vector<BilinearTap> cols, rows;
    if (!patches.empty() && !area.isEmpty()) {
        axisTaps(cols, area.x(), area.right() + 1, map.sx, map.tx, 0, valid.x(), valid.right());
        axisTaps(rows, area.y(), area.bottom() + 1, map.sy, map.ty, 0, valid.y(), valid.bottom());
    }
    // The run of output pixels whose every tap lies in [lo, hi].
    auto span = [](const std::vector<BilinearTap>& taps, int begin, int lo, int hi) -> std::pair<int, int> {
        int a = -1, b = -1;
        for (std::size_t i = 0; i < taps.size(); ++i)
            if (std::min(taps[i].i0, taps[i].i1) >= lo && std::max(taps[i].i0, taps[i].i1) <= hi) {
                if (a < 0)
                    a = int(i);
                b = int(i);
            }
        return a < 0 ? std::pair {0, 0} : std::pair {begin + a, begin + b + 1};
    };
    // Patches lie apart, and so do the card pixels each one gives: they are
    // made side by side, each on one thread.
    std::atomic<bool> failed {false};
    auto onePatch = [&](const QRect& patch) {
        const auto [xa, xb] = span(cols, area.x(), patch.x(), patch.right());
        const auto [ya, yb] = span(rows, area.y(), patch.y(), patch.bottom());
        if (xb <= xa || yb <= ya)
            return;
        const QRect under(xa, ya, xb - xa, yb - ya);
        Source full;
        if (!prepare(patch, full, screenFull)) {
            failed = true;
            return;
        }
        // The card's pixels there are drawn again, over the backdrop they had.
        restore(under);
        drawScaledAverage(dst, full.canvas, valid.intersected(patch), std::span(&map, 1), under, maskRows);
    };
    if (!area.isEmpty()) {
        if (patches.size() == 1)
            onePatch(patches[0]);
        else if (patches.size() > 1)
            cv::parallel_for_(cv::Range(0, int(patches.size())), [&](const cv::Range& r) {
                for (int i = r.start; i < r.end; ++i)
                    onePatch(patches[std::size_t(i)]);
            });
    }
    if (failed)
        return false; // never show the picture without its covers
    covered = !maskArea.isEmpty();
    return true;
}

void FrameRenderer::drawLens(const Canvas& dst, const RectD& rect, double time, double frameDuration,
                             const EditSettings& s)
{
    const double m = std::min(dst.width, dst.height);
    auto stateAt = [&](double t) { return lensStateAt(zoomState(t, s.zooms, s.zoomRamp), rect, m, s.lensSize); };
    const Shutter sh = shutterAt(time, frameDuration, s.motionBlur);
    const std::optional<LensState> now = stateAt(time);

    std::vector<LensState> layers;
    float weight = 1;
    auto sampled = [&](int n) {
        weight = 1.0f / float(n);
        for (int i = 0; i < n; ++i)
            if (auto st = stateAt(sh.sampleTime(i, n)))
                layers.push_back(*st);
    };
    if (now) {
        if (sh.open()) {
            const auto s0 = stateAt(sh.t0), s1 = stateAt(sh.t1);
            const double mu = (s0 && s1) ? lensMovement(*s0, *s1) : now->radius;
            const int n = lensSampleCount(mu, frameDuration);
            if (n > 1)
                sampled(n);
            else
                layers.push_back(*now);
        } else {
            layers.push_back(*now);
        }
    } else if (sh.open() && (stateAt(sh.t1) || stateAt(sh.t0))) {
        sampled(6);
    }
    if (layers.empty())
        return;

    const QRect picture = dst.bounds();
    QRect accArea, roi;
    for (const LensState& st : layers) {
        const QRect e = lensExtent(st, picture, m);
        accArea = accArea.united(e);
        roi = roi.united(lensRegionOfInterest(st, e, picture));
    }
    if (accArea.isEmpty() || roi.isEmpty())
        return;
    // The layer reads the picture so far while the result goes over it: read
    // from a copy of the part it samples.
    QImage copy = scratchBitmap(lensCopy, roi.width(), roi.height());
    if (copy.isNull())
        return;
    const Canvas src = Canvas::wrap(copy, roi.x(), roi.y());
    for (int y = roi.y(); y <= roi.bottom(); ++y)
        std::memcpy(src.pixels(y), dst.pixels(y) + (roi.x() - dst.x0), std::size_t(roi.width()) * 4);
    // The float sum lives on in this thread for the next frame: a lens layer
    // is large, and a fresh buffer would cost an allocation and page faults.
    thread_local std::vector<float> acc;
    const std::size_t need = std::size_t(accArea.width()) * std::size_t(accArea.height()) * 4;
    acc.assign(need, 0.0f);
    accumulateLensLayers(src, picture, layers, m, weight, acc.data(), accArea);
    compositeFloatOver(dst, acc.data(), accArea);
}

bool FrameRenderer::drawCamera(const Canvas& dst, const VideoFrameView& camera, const RectD& cam, double cr,
                               double time, SizeD screenSize, const EditSettings& s)
{
    const double m = std::min(dst.width, dst.height);
    const bool squircle = s.camera.shape == CameraShape::squircle;

    // Shadow (layer 4), made for the bubble's rest rectangle and stretched onto
    // its current one, so growing and moving bubbles reuse one shadow.
    if (s.shadow > 0) {
        const std::optional<SectionState> sec = section(s, time);
        CameraLayout kind = s.camera.layout;
        if (sec && sec->kind == SectionKind::cameraOnly)
            kind = CameraLayout::cameraOnly;
        else if (sec && sec->kind == SectionKind::split)
            kind = CameraLayout::sideBySide;
        const FrameLayout rest = FrameLayout::base(s, kind, SizeD {double(dst.width), double(dst.height)}, screenSize);
        if (rest.cameraRect && !(*rest.cameraRect == cam) && rest.cameraRect->w > 0 && rest.cameraRect->h > 0) {
            const RectD& rr = *rest.cameraRect;
            const PlacedImage sh = cardShadow(rr, rest.cameraRadius, squircle, s.shadow, m);
            if (!sh.isEmpty()) {
                const double kx = cam.w / rr.w, ky = cam.h / rr.h;
                compositeOver(dst, sh.image,
                              AxisMap {kx, ky, cam.x + (sh.origin.x() - rr.x) * kx, cam.y + (sh.origin.y() - rr.y) * ky});
            }
        } else {
            compositeOver(dst, cardShadow(cam, cr, squircle, s.shadow, m));
        }
    }

    // Border (layer 5): a white rim d pixels wide around the picture.
    if (s.camera.border) {
        const double d = std::max(2.0, 0.006 * m);
        const RectD b {cam.x - d, cam.y - d, cam.w + 2 * d, cam.h + 2 * d};
        const RGBA white {1, 1, 1, 0.92};
        if (squircle)
            compositeOver(dst, smoothRect(b, cr + d, white));
        else
            fillRoundedRect(dst, toQ(b), std::min(cr + d, std::min(b.w, b.h) * 0.5), premul(white));
    }

    // The picture (layer 6): filled onto the bubble, pushed in, mirrored.
    const double iw = camera.width, ih = camera.height;
    if (!(iw > 0) || !(ih > 0))
        return true;
    const double f = cameraPushIn(s, time) * std::max(cam.h / ih, cam.w / iw);
    if (!finite(f) || !(f > 0))
        return true;
    const double tx = cam.midX() - iw * f / 2, ty = cam.midY() - ih * f / 2;
    const AxisMap map = s.camera.mirror ? AxisMap {-f, f, tx + f * iw, ty} : AxisMap {f, f, tx, ty};
    if (!map.isFinite())
        return true;
    // The camera pixels under the bubble.
    const double ux0 = (cam.x - map.tx) / map.sx, ux1 = (cam.x + cam.w - map.tx) / map.sx;
    const double vy0 = (cam.y - map.ty) / map.sy, vy1 = (cam.y + cam.h - map.ty) / map.sy;
    const QRect frame(0, 0, camera.width, camera.height);
    const QRect valid = pixelsOf(std::min(ux0, ux1), std::min(vy0, vy1), std::max(ux0, ux1), std::max(vy0, vy1))
                            .intersected(frame);
    if (valid.isEmpty())
        return true;
    int q = reductionFor(f);
    QRect region = valid.adjusted(-1, -1, 1, 1).intersected(frame);
    if (q > 1) {
        const QRect aligned = alignToCells(region, frame, q);
        if (aligned.isEmpty())
            q = 1;
        else
            region = aligned;
    }
    const QRect area = pixelsOf(cam);
    RowCoverage coverage;
    if (squircle) {
        const PlacedImage mask = smoothRect(cam, cr, RGBA {1, 1, 1, 1});
        if (mask.isEmpty())
            return true;
        coverage = bitmapCoverage(mask);
    } else {
        coverage = roundedCoverage(cam, std::min(cr, std::min(cam.w, cam.h) * 0.5));
    }
    // The camera frame is converted only where it shows: reduced cell by cell
    // when it shrinks a lot, else sample by sample straight from its planes.
    if (q == 1)
        return drawScaledFrame(dst, camera, valid, map, area, coverage);
    QImage small = scratchBitmap(cameraReduced, region.width() / q, region.height() / q);
    if (small.isNull())
        return false;
    const Canvas reduced = Canvas::wrap(small, region.x() / q, region.y() / q);
    if (!convertReduced(camera, region, q, reduced))
        return false;
    const AxisMap m2 = forSource(map, q);
    drawScaledAverage(dst, reduced, validFor(valid, q), std::span(&m2, 1), area, coverage);
    return true;
}

void FrameRenderer::drawOverlays(const Canvas& dst, double time, const PointerData* pointer, const EditSettings& s)
{
    // Text overlays, then the caption, then the shortcut badge, from the
    // renderer's shared text image cache.
    quorbel::drawOverlays(dst, time, s, pointer, textCache_);
}

} // namespace quorbel
