#include "render/frame_renderer.h"

#include "model/layout_timeline.h"
#include "media/screen_crop.h"
#include "platform/av/parallel_rows.h"
#include "render/backdrop.h"
#include "render/click_effects.h"
#include "render/lens.h"
#include "render/motion_blur.h"
#include "render/overlay_layers.h"
#include "render/scratch_pictures.h"

#include <QThreadPool>

#include <opencv2/core.hpp>

#include <algorithm>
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

// A key's single-precision field: a finite double beyond float's range would
// not convert, so it is held at the range's end (NaN and infinities convert).
float keyFloat(double v)
{
    constexpr double lim = std::numeric_limits<float>::max();
    return float(std::isfinite(v) ? std::clamp(v, -lim, lim) : v);
}

RectD lerpRect(const RectD& a, const RectD& b, double w)
{
    return RectD {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.w + (b.w - a.w) * w, a.h + (b.h - a.h) * w};
}

RectD shrinkAboutCentre(const RectD& r, double f)
{
    return RectD {r.midX() - r.w * f / 2, r.midY() - r.h * f / 2, r.w * f, r.h * f};
}

// Copies `src` (the canvas's size) into dst except inside `hole`.
void copyAround(const Canvas& dst, const QImage& src, const QRect& hole)
{
    if (hole.isEmpty()) {
        copyPixels(dst, src);
        return;
    }
    const ImageRect rows = dst.imageRect(hole);
    const int top = rows.y, bottom = rows.y + rows.height;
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
    const int top = dst.imageRect(area).y;
    const std::size_t left = std::size_t(area.x()) * 4, bytes = std::size_t(area.width()) * 4;
    av::parallelRows(top, top + area.height(), [&](int a, int b) {
        for (int r = a; r < b; ++r)
            std::memcpy(dst.data + qsizetype(r) * dst.stride + left, src.constScanLine(r) + left, bytes);
    }, area.width());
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
    const BackdropShadeKey shadeKey {double(size.width()), double(size.height()), screenRect, keyFloat(screenRadius),
                                     s.shadow};
    const BackdropKey key {s.background, shadeKey};
    std::optional<PlacedImage> shade;
    {
        std::lock_guard g(lock_);
        if (backdropKey_ == key && !backdropImage_.isNull())
            return backdropImage_;
        if (backdropShadeKey_ == shadeKey)
            shade = backdropShade_;
    }
    const QImage bg = background(s.background, size);
    QImage img = newBitmap(size.width(), size.height());
    if (img.isNull())
        return img;
    const Canvas c = Canvas::wrap(img);
    if (!bg.isNull())
        copyPixels(c, bg);
    if (!shade) {
        shade = PlacedImage {};
        if (screenRect && s.shadow > 0 && screenRect->isFinite()) {
            const double m = std::min(size.width(), size.height());
            const double sigma = shadowSigma(m);
            const RectD shape {screenRect->x, screenRect->y - shadowDrop(m), screenRect->w, screenRect->h};
            const float r = keyFloat(std::min(screenRadius, std::min(shape.w, shape.h) * 0.5));
            const Premul black = premulWithAlpha(RGBA {0, 0, 0, 1}, 0.6 * s.shadow);
            // Four sigmas hold all of the blur an 8-bit picture can show.
            const QRect area = shadowArea(toQ(shape), 4 * sigma);
            shade = makeBlurredShape(area, sigma, [&](const Canvas& sc) { fillRoundedRect(sc, toQ(shape), r, black); });
        }
    }
    compositeOver(c, *shade);
    std::lock_guard g(lock_);
    backdropKey_ = key;
    backdropImage_ = img;
    backdropShadeKey_ = shadeKey;
    backdropShade_ = *shade;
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

std::vector<PointerDraw> FrameRenderer::pointerDraws(double sw, double sh, double time,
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

void FrameRenderer::drawOverlays(const Canvas& dst, double time, const PointerData* pointer, const EditSettings& s)
{
    // Text overlays, then the caption, then the shortcut badge, from the
    // renderer's shared text image cache.
    quorbel::drawOverlays(dst, time, s, pointer, textCache_);
}

} // namespace quorbel
