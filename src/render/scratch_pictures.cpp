#include "render/scratch_pictures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorbel {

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

int reductionFor(double scale)
{
    if (!(scale > 0) || scale >= 0.5 || !std::isfinite(scale))
        return 1;
    return std::clamp(int(1.0 / scale), 2, 8);
}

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

ConvertRegion regionToConvert(const QRect& valid, const QRect& picture, double scale)
{
    ConvertRegion r {valid.adjusted(-1, -1, 1, 1).intersected(picture), reductionFor(scale)};
    if (r.q > 1) {
        const QRect aligned = alignToCells(r.region, picture, r.q);
        if (aligned.isEmpty())
            r.q = 1;
        else
            r.region = aligned;
    }
    return r;
}

bool reduce(const Canvas& full, const QRect& area, int q, Source& out, ScratchSlot slot)
{
    if (area.isEmpty() || !full.bounds().contains(area))
        return false;
    QImage small = scratchBitmap(slot, area.width() / q, area.height() / q);
    if (small.isNull())
        return false;
    const ImageRect r = full.imageRect(area);
    cv::Mat src(full.height, full.width, CV_8UC4, full.data, std::size_t(full.stride));
    cv::Mat roi = src(cv::Rect(r.x, r.y, r.width, r.height));
    cv::Mat dst(small.height(), small.width(), CV_8UC4, small.bits(), std::size_t(small.bytesPerLine()));
    cv::resize(roi, dst, dst.size(), 0, 0, cv::INTER_AREA);
    out.storage = std::move(small);
    out.canvas = Canvas::wrap(out.storage, area.x() / q, area.y() / q);
    out.q = q;
    return true;
}

QRect validFor(const QRect& pictureArea, int q)
{
    if (q == 1)
        return pictureArea;
    const int x0 = pictureArea.x() / q, y0 = pictureArea.y() / q;
    const int x1 = (pictureArea.x() + pictureArea.width() + q - 1) / q;
    const int y1 = (pictureArea.y() + pictureArea.height() + q - 1) / q;
    return QRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
}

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

} // namespace quorbel
