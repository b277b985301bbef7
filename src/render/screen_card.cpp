// The screen card (layer 2): the screen picture cropped by the zoom, with
// the click effects, the pointer and the hidden regions drawn into it, scaled
// onto its rounded rectangle.

#include "render/frame_renderer.h"

#include "media/screen_crop.h"
#include "render/motion_blur.h"
#include "render/privacy_covers.h"
#include "render/scratch_pictures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace quorbel {

namespace {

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

// The crops of the screen picture that fill the card: one at `time`, or
// several across the open shutter.
std::vector<RectD> screenCrops(SizeD source, const RectD& rect, double time, double frameDuration,
                               const PointerData* pointer, const EditSettings& s)
{
    if (s.zoomStyle == ZoomStyle::lens)
        return {screenCrop(source, rect, ZoomState {1, 0.5, 0.5, 0}, std::nullopt)};
    const bool panUsed = s.smartVertical && s.aspect == OutputAspect::vertical && pointer;
    auto cropAt = [&](double t) {
        const std::optional<PointD> pan = panUsed ? pointer->panPosition(t) : std::nullopt;
        return screenCrop(source, rect, zoomState(t, s.zooms, s.zoomRamp), pan);
    };
    const Shutter shutter = shutterAt(time, frameDuration, s.motionBlur);
    int n = 1;
    if (shutter.open() && (!s.zooms.empty() || panUsed))
        n = screenSampleCount(cropMovement(source, rect, cropAt(shutter.t0), cropAt(shutter.t1)), frameDuration);
    if (n == 1)
        return {cropAt(time)};
    std::vector<RectD> crops;
    for (int i = 0; i < n; ++i)
        crops.push_back(cropAt(shutter.sampleTime(i, n)));
    return crops;
}

// What the steps of drawing the card share.
class CardPlan {
public:
    CardPlan(const VideoFrameView& screen, const RectD& rect, double radius, double time, const EditSettings& s)
        : screen(screen), picture(0, 0, screen.width, screen.height), time(time), s(s),
          mask(toQ(rect), std::min(radius, std::min(rect.w, rect.h) * 0.5)),
          maskRows([this](int y, int a, int b, float* cov) { mask.row(y, a, b, cov); }), maskArea(mask.pixelBounds())
    {
    }
    CardPlan(const CardPlan&) = delete;
    CardPlan& operator=(const CardPlan&) = delete;

    // Lays out the crops: the maps from picture to card, the picture pixels
    // they show and the region to convert. False when no picture shows.
    bool mapCrops(const std::vector<RectD>& crops, const RectD& rect);
    // What is drawn into the picture before it is scaled: the hidden regions
    // in force, then the click effects and the pointer (`pointerDraws`).
    void findChanges(std::vector<PointerDraw> pointerDraws)
    {
        draws = std::move(pointerDraws);
        if (hidesSomething(s, time))
            for (const ImageRect& r : hiddenRegions(QSize(screen.width, screen.height), time, s))
                hidden.push_back(r.toYUp(screen.height));
    }
    // Converts `area` of the picture into `out` and makes its changes there:
    // the hidden regions, then the click effects and the pointer.
    bool prepare(const QRect& area, Source& out, ScratchSlot slot) const;

    const VideoFrameView& screen;
    const QRect picture;
    const double time;
    const EditSettings& s;
    std::vector<AxisMap> maps; // picture pixels → output pixels, one per crop
    QRect valid;               // the picture pixels the crops show
    QRect region;              // what is converted: valid grown by a pixel, in whole q-cells
    int q = 1;                 // reduction of the converted picture
    const RoundedRectCoverage mask;
    const RowCoverage maskRows;
    const QRect maskArea;
    std::vector<QRect> hidden; // y-up picture pixels the blur boxes and covers change
    // Click effects and the pointer go into the picture itself, so they zoom
    // and move with it and are cut off at its edges.
    std::vector<PointerDraw> draws;
};

bool CardPlan::mapCrops(const std::vector<RectD>& crops, const RectD& rect)
{
    QRect needed;
    double minScale = INFINITY;
    for (const RectD& c : crops) {
        if (!c.isFinite() || !(c.w > 0) || !(c.h > 0))
            return false; // a crop that is not a rectangle shows no picture
        const AxisMap m {rect.w / c.w, rect.h / c.h, rect.x - c.x * rect.w / c.w, rect.y - c.y * rect.h / c.h};
        if (!m.isFinite())
            return false;
        maps.push_back(m);
        minScale = std::min({minScale, std::abs(m.sx), std::abs(m.sy)});
        needed = needed.united(pixelsOf(c));
    }
    valid = needed.intersected(picture);
    if (valid.isEmpty())
        return false;
    const ConvertRegion converted = regionToConvert(valid, picture, minScale);
    region = converted.region;
    q = converted.q;
    return true;
}

bool CardPlan::prepare(const QRect& area, Source& out, ScratchSlot slot) const
{
    if (!convertArea(screen, area, out, slot))
        return false;
    if (!hidden.empty()) {
        const Canvas& c = out.canvas;
        cv::Mat window(c.height, c.width, CV_8UC4, c.data, std::size_t(c.stride));
        if (!hideRegionsInWindow(window, ImageRect::fromYUp(area, screen.height), QSize(screen.width, screen.height),
                                 time, s))
            return false; // never show the picture without its covers
    }
    for (const PointerDraw& d : draws)
        compositeOver(out.canvas, d.image, d.map);
    return true;
}

// A moving zoom samples one converted region several times.
bool drawMovingZoom(const Canvas& dst, CardPlan& plan)
{
    QRect work = plan.region;
    for (const QRect& h : plan.hidden)
        if (h.intersects(plan.region))
            work = work.united(h);
    Source full;
    if (!plan.prepare(work.intersected(plan.picture), full, screenFull))
        return false;
    Source reduced;
    const Source* use = &full;
    if (plan.q > 1) {
        if (!reduce(full.canvas, plan.region, plan.q, reduced, screenReduced))
            return false;
        use = &reduced;
        for (AxisMap& m : plan.maps)
            m = forSource(m, plan.q);
    }
    drawScaledAverage(dst, use->canvas, validFor(plan.valid, plan.q), plan.maps, plan.maskArea, plan.maskRows);
    return true;
}

// The parts of a still crop that change before scaling (the hidden regions
// and the pointer's), each grown by two pixels; patches that meet are made
// one, so each pixel of the card comes from one place.
std::vector<QRect> changedPatches(const CardPlan& plan)
{
    std::vector<QRect> patches;
    for (const QRect& h : plan.hidden)
        if (h.intersects(plan.region))
            patches.push_back(h.adjusted(-2, -2, 2, 2).intersected(plan.picture));
    QRect p;
    for (const PointerDraw& d : plan.draws) {
        const double x0 = d.map.tx, x1 = d.map.tx + d.map.sx * d.image.width();
        const double y0 = d.map.ty, y1 = d.map.ty + d.map.sy * d.image.height();
        p = p.united(pixelsOf(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)));
    }
    if (!p.isEmpty() && p.intersects(plan.region))
        patches.push_back(p.adjusted(-2, -2, 2, 2).intersected(plan.region));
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
    std::erase_if(patches, [](const QRect& r) { return r.isEmpty(); });
    return patches;
}

// A still crop shown small: the frame is converted reduced, cell by cell, and
// the changed patches, converted at full size and changed, are reduced over
// their own cells.
bool drawReducedStill(const Canvas& dst, const CardPlan& plan, const std::vector<QRect>& patches)
{
    const int q = plan.q;
    QImage small = scratchBitmap(screenReduced, plan.region.width() / q, plan.region.height() / q);
    if (small.isNull())
        return false;
    const Canvas rc = Canvas::wrap(small, plan.region.x() / q, plan.region.y() / q);
    if (!convertReduced(plan.screen, plan.region, q, rc))
        return false;
    cv::Mat all(rc.height, rc.width, CV_8UC4, rc.data, std::size_t(rc.stride));
    for (const QRect& patch : patches) {
        // Whole cells of the reduced picture, made from the changed patch.
        const QRect cells = alignToCells(patch, plan.picture, q).intersected(plan.region);
        if (cells.isEmpty())
            continue;
        Source full;
        if (!plan.prepare(patch.united(cells), full, screenFull))
            return false;
        const Canvas& fc = full.canvas;
        const ImageRect fromRect = fc.imageRect(cells);
        const ImageRect toRect = rc.imageRect(QRect(cells.x() / q, cells.y() / q, cells.width() / q, cells.height() / q));
        cv::Mat src(fc.height, fc.width, CV_8UC4, fc.data, std::size_t(fc.stride));
        const cv::Mat from = src(cv::Rect(fromRect.x, fromRect.y, fromRect.width, fromRect.height));
        cv::Mat to = all(cv::Rect(toRect.x, toRect.y, toRect.width, toRect.height));
        cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
    }
    // The map is from the full-size picture: the reduced one's pixels are q times as large.
    const AxisMap map = forSource(plan.maps[0], q);
    drawScaledAverage(dst, rc, validFor(plan.valid, q), std::span(&map, 1), plan.maskArea, plan.maskRows);
    return true;
}

// The run of output pixels whose every tap lies in [lo, hi].
std::pair<int, int> tapSpan(const std::vector<BilinearTap>& taps, int begin, int lo, int hi)
{
    int a = -1, b = -1;
    for (std::size_t i = 0; i < taps.size(); ++i)
        if (std::min(taps[i].i0, taps[i].i1) >= lo && std::max(taps[i].i0, taps[i].i1) <= hi) {
            if (a < 0)
                a = int(i);
            b = int(i);
        }
    return a < 0 ? std::pair {0, 0} : std::pair {begin + a, begin + b + 1};
}

// A still crop at full size: the frame is converted only where it shows, at
// the size it shows. The few parts that change before scaling are converted at
// full size apart, changed, and drawn over their own pixels of the card.
bool drawFullStill(const Canvas& dst, const CardPlan& plan, const std::vector<QRect>& patches,
                   const std::function<void(const QRect&)>& restore)
{
    const AxisMap& map = plan.maps[0];
    const QRect area = plan.maskArea.intersected(dst.bounds());
    if (!drawScaledFrame(dst, plan.screen, plan.valid, map, area, plan.maskRows))
        return false;
    if (patches.empty() || area.isEmpty())
        return true;
    std::vector<BilinearTap> cols, rows;
    axisTaps(cols, area.x(), area.right() + 1, map.sx, map.tx, 0, plan.valid.x(), plan.valid.right());
    axisTaps(rows, area.y(), area.bottom() + 1, map.sy, map.ty, 0, plan.valid.y(), plan.valid.bottom());
    // Patches lie apart, and so do the card pixels each one gives: they are
    // made side by side, each on one thread.
    std::atomic<bool> failed {false};
    auto onePatch = [&](const QRect& patch) {
        const auto [xa, xb] = tapSpan(cols, area.x(), patch.x(), patch.right());
        const auto [ya, yb] = tapSpan(rows, area.y(), patch.y(), patch.bottom());
        if (xb <= xa || yb <= ya)
            return;
        const QRect under(xa, ya, xb - xa, yb - ya);
        Source full;
        if (!plan.prepare(patch, full, screenFull)) {
            failed = true;
            return;
        }
        // The card's pixels there are drawn again, over the backdrop they had.
        restore(under);
        drawScaledAverage(dst, full.canvas, plan.valid.intersected(patch), std::span(&map, 1), under, plan.maskRows);
    };
    if (patches.size() == 1)
        onePatch(patches[0]);
    else
        cv::parallel_for_(cv::Range(0, int(patches.size())), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i)
                onePatch(patches[std::size_t(i)]);
        });
    return !failed; // never show the picture without its covers
}

} // namespace

bool FrameRenderer::drawScreenCard(const Canvas& dst, const VideoFrameView& screen, const RectD& rect, double radius,
                                   double time, double frameDuration, const PointerData* pointer,
                                   const EditSettings& s, bool& covered,
                                   const std::function<void(const QRect&)>& restore)
{
    covered = false;
    const SizeD source {double(screen.width), double(screen.height)};
    const std::vector<RectD> crops = screenCrops(source, rect, time, frameDuration, pointer, s);
    CardPlan plan(screen, rect, radius, time, s);
    if (!plan.mapCrops(crops, rect))
        return true;
    plan.findChanges(pointer ? pointerDraws(source.w, source.h, time, *pointer, s) : std::vector<PointerDraw> {});
    bool drawn;
    if (plan.maps.size() > 1)
        drawn = drawMovingZoom(dst, plan);
    else if (plan.q > 1)
        drawn = drawReducedStill(dst, plan, changedPatches(plan));
    else
        drawn = drawFullStill(dst, plan, changedPatches(plan), restore);
    covered = drawn && !plan.maskArea.isEmpty();
    return drawn;
}

} // namespace quorbel
