// The camera bubble (layers 4 to 6): its shadow, its border and the camera
// picture filled onto it.

#include "render/frame_renderer.h"

#include "model/layout_timeline.h"
#include "render/scratch_pictures.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorbel {

namespace {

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

RowCoverage roundedCoverage(const RectD& rect, double radius)
{
    auto cov = std::make_shared<RoundedRectCoverage>(toQ(rect), radius);
    return [cov](int y, int a, int b, float* out) { cov->row(y, a, b, out); };
}

} // namespace

bool FrameRenderer::drawCamera(const Canvas& dst, const VideoFrameView& camera, const RectD& cam, double cr,
                               double time, SizeD screenSize, const EditSettings& s)
{
    if (s.shadow > 0)
        drawCameraShadow(dst, cam, cr, time, screenSize, s);
    if (s.camera.border)
        drawCameraBorder(dst, cam, cr, s);
    return drawCameraPicture(dst, camera, cam, cr, time, s);
}

void FrameRenderer::drawCameraShadow(const Canvas& dst, const RectD& cam, double cr, double time, SizeD screenSize,
                                     const EditSettings& s)
{
    // Made for the bubble's rest rectangle and stretched onto its current one,
    // so growing and moving bubbles reuse one shadow.
    const double m = std::min(dst.width, dst.height);
    const bool squircle = s.camera.shape == CameraShape::squircle;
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

void FrameRenderer::drawCameraBorder(const Canvas& dst, const RectD& cam, double cr, const EditSettings& s)
{
    // A white rim d pixels wide around the picture.
    const double m = std::min(dst.width, dst.height);
    const double d = std::max(2.0, 0.006 * m);
    const RectD b {cam.x - d, cam.y - d, cam.w + 2 * d, cam.h + 2 * d};
    const RGBA white {1, 1, 1, 0.92};
    if (s.camera.shape == CameraShape::squircle)
        compositeOver(dst, smoothRect(b, cr + d, white));
    else
        fillRoundedRect(dst, toQ(b), std::min(cr + d, std::min(b.w, b.h) * 0.5), premul(white));
}

bool FrameRenderer::drawCameraPicture(const Canvas& dst, const VideoFrameView& camera, const RectD& cam, double cr,
                                      double time, const EditSettings& s)
{
    // Filled onto the bubble, pushed in, mirrored.
    const double iw = camera.width, ih = camera.height;
    if (!(iw > 0) || !(ih > 0))
        return true;
    const double f = cameraPushIn(s, time) * std::max(cam.h / ih, cam.w / iw);
    if (!std::isfinite(f) || !(f > 0))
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
    const auto [region, q] = regionToConvert(valid, frame, f);
    const QRect area = pixelsOf(cam);
    RowCoverage coverage;
    if (s.camera.shape == CameraShape::squircle) {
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

} // namespace quorbel
