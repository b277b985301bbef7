#pragma once
// The renderer's pixel engine: premultiplied BGRA memory (QImage
// Format_ARGB32_Premultiplied, the same bytes as a cv::Mat CV_8UC4) addressed
// in y-up geometry. Frame geometry is y-up (origin at the bottom-left corner),
// QImage rows run top first; `Canvas` is the one place where the two meet, so
// every drawing call below takes y-up coordinates.

#include "model/look_settings.h"
#include "render/image_rect.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace cv {
class Mat;
}

namespace quorbel {

// Bitmaps the renderer makes never exceed these, whatever the inputs say.
inline constexpr int kMaxBitmapSide = 16384;
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t(8192) * 8192;

// True when w × h is a bitmap size the renderer may allocate.
bool bitmapSizeAllowed(std::int64_t w, std::int64_t h);

// A premultiplied colour, components 0..1.
struct Premul {
    float b = 0, g = 0, r = 0, a = 0;
};
// `c` clamped to 0..1 and premultiplied; `alpha`, when given, replaces c.a.
Premul premul(const RGBA& c);
Premul premulWithAlpha(const RGBA& c, double alpha);

// A window of BGRA pixels placed in y-up space: its bottom-left pixel corner
// sits at (x0, y0). The y-up pixel row y covers [y, y + 1).
struct Canvas {
    uchar* data = nullptr;
    int width = 0;
    int height = 0;
    qsizetype stride = 0; // bytes per row
    int x0 = 0;
    int y0 = 0;

    bool valid() const { return data && width > 0 && height > 0; }
    QRect bounds() const { return QRect(x0, y0, width, height); } // y-up
    uchar* row(int y) const { return data + qsizetype(height - 1 - (y - y0)) * stride; }
    // Where the y-up pixels `r` of the canvas's space lie in its memory.
    ImageRect imageRect(const QRect& r) const { return ImageRect::fromYUp(r.translated(-x0, -y0), height); }
    std::uint32_t* pixels(int y) const { return reinterpret_cast<std::uint32_t*>(row(y)); }

    // A view of `image` (which must be Format_ARGB32_Premultiplied and stay
    // alive, unshared, while the view is used).
    static Canvas wrap(QImage& image, int x0 = 0, int y0 = 0);
    static Canvas wrapConst(const QImage& image, int x0 = 0, int y0 = 0);
};

// An image and where its bottom-left corner lies in y-up space. A null image is
// the empty image: drawing it does nothing.
struct PlacedImage {
    QImage image;
    QPointF origin;
    bool isEmpty() const { return image.isNull(); }
    QRectF extent() const { return isEmpty() ? QRectF() : QRectF(origin, QSizeF(image.width(), image.height())); }
};

// A new premultiplied bitmap, or a null image when the size is not allowed or
// memory runs out. Its pixels are transparent.
QImage newBitmap(std::int64_t w, std::int64_t h);

// dst = s · src + t on each axis: how an image's own y-up pixel space (origin at
// its bottom-left corner) lands in a canvas's y-up space.
struct AxisMap {
    double sx = 1, sy = 1, tx = 0, ty = 0;
    static AxisMap translate(double x, double y) { return {1, 1, x, y}; }
    static AxisMap translate(QPointF p) { return {1, 1, p.x(), p.y()}; }
    // This map followed by `next`.
    AxisMap then(const AxisMap& next) const
    {
        return {sx * next.sx, sy * next.sy, tx * next.sx + next.tx, ty * next.sy + next.ty};
    }
    bool isFinite() const;
};

void fill(const Canvas& dst, Premul colour);
// Copies `src` (same size as dst) into dst, replacing its pixels.
void copyPixels(const Canvas& dst, const QImage& src);
// Composites `src`, mapped by `map` and faded by `opacity`, over dst with
// bilinear sampling (transparent outside src).
void compositeOver(const Canvas& dst, const QImage& src, const AxisMap& map, float opacity = 1.0f);
inline void compositeOver(const Canvas& dst, const PlacedImage& img, float opacity = 1.0f)
{
    if (!img.isEmpty())
        compositeOver(dst, img.image, AxisMap::translate(img.origin), opacity);
}

// Antialiased coverage of a rectangle with circular corners, in y-up pixels.
// The radius is limited to half the shorter side; a rectangle or radius that
// is not finite covers nothing.
class RoundedRectCoverage {
public:
    RoundedRectCoverage(const QRectF& rect, double radius);
    // The pixels that may be touched (y-up), empty when nothing is covered.
    QRect pixelBounds() const { return bounds_; }
    // Coverage of pixels [xBegin, xEnd) of row y, written to cov.
    void row(int y, int xBegin, int xEnd, float* cov) const;
    float at(int x, int y) const;

private:
    double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0, r_ = 0;
    QRect bounds_;
};

// Source-over fill of a rounded rectangle (circular corners) with a colour.
void fillRoundedRect(const Canvas& dst, const QRectF& rect, double radius, Premul colour);

// Coverage of one row: fn(y, xBegin, xEnd, cov).
using RowCoverage = std::function<void(int, int, int, float*)>;

// Composites `src` over dst through a coverage mask over `area` (y-up pixels,
// clipped to both canvases): dst = src·cov + dst·(1 − src.a·cov).
void compositeMasked(const Canvas& dst, const Canvas& src, const QRect& area, const RowCoverage& coverage);

// Places one or more scaled views of `src` into `area` of dst and averages
// them: for every dst pixel, each map's bilinear sample of src (clamped to the
// pixels of `srcValid`, a y-up rectangle of src) counts 1/n. The average then
// goes over dst through the coverage mask. One map is a plain scaled copy.
void drawScaledAverage(const Canvas& dst, const Canvas& src, const QRect& srcValid, std::span<const AxisMap> maps,
                       const QRect& area, const RowCoverage& coverage);

// The bilinear taps of one axis: output pixel X reads source pixels i0 and i1
// (local indices of the source canvas) with weight w on i1.
struct BilinearTap {
    int i0, i1;
    float w;
};
// Taps for output pixels [begin, end) under u = (X + 0.5 − t) / s − srcOrigin − 0.5,
// source indices clamped to [lo, hi].
void axisTaps(std::vector<BilinearTap>& out, int begin, int end, double s, double t, double srcOrigin, int lo,
              int hi);

// Composites a line of premultiplied pixels over n pixels of dst through per-pixel coverage.
void blendLine(std::uint32_t* dst, const std::uint32_t* line, const float* cov, int n);

// Gaussian blur in place of a CV_32F or CV_8UC4 image with the given border
// rule. Wide blurs run on a reduced copy (a box-averaged grid a few pixels
// apart, blurred with the matching smaller sigma and sampled back up): the
// result differs from the full-size blur by far less than one 8-bit step,
// because a blur that wide has no detail at the grid's scale.
void gaussianBlur(cv::Mat& image, double sigma, int borderType);

} // namespace quorbel
