#pragma once
// Hand-made text lines and scans for the matcher, cover and tracker tests.

#include "media/face_scanner.h"
#include "media/text_scanner.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstring>

#include <string>
#include <vector>

namespace quorbel::test {

// A line whose characters are all equally wide: `text` spans x … x + width,
// so character i of n sits at x + width × i / n.
inline TextScan::Line evenLine(const std::string& text, double x = 0.1, double y = 0.2, double width = 0.5,
                               double height = 0.03)
{
    TextScan::Line line;
    line.s = text;
    line.b = {float(x), float(y), float(width), float(height)};
    const QString s = QString::fromStdString(text);
    const auto bounds = TextScanner::characterBoundaries(s);
    const double n = std::max<double>(double(bounds.size()) - 1, 1);
    auto at = [&](qsizetype offset) {
        return double(std::lower_bound(bounds.begin(), bounds.end(), offset) - bounds.begin());
    };
    for (const auto& w : TextScanner::wordRanges(s)) {
        line.w.push_back(float(x + width * at(w.start) / n));
        line.w.push_back(float(x + width * at(w.end) / n));
    }
    return line;
}

// A picture as the frame sampler hands it to the recognisers: 8-bit luma.
inline std::shared_ptr<av::VideoFrame> greyFrame(const QImage& image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    auto frame = av::VideoFrame::allocate(av::PixelFormat::gray8, g.width(), g.height());
    for (int y = 0; y < g.height(); ++y)
        std::memcpy(frame->plane(0) + static_cast<ptrdiff_t>(y) * frame->stride(0), g.constScanLine(y),
                    static_cast<size_t>(g.width()));
    return frame;
}

// Lines of mono type as a code editor in a dark theme shows them: DejaVu
// Sans Mono of `px` pixels, light on dark, a baseline every `pitch` pixels
// from (left, top). With a gutter, each line's first `gutter` characters
// (its number) are grey and the rest starts `gutterWidth` pixels further.
inline QImage darkCodePage(QSize size, int px, int pitch, const std::vector<QString>& lines, int left, int top,
                           int gutter = 0, int gutterWidth = 0)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 31, 34));
    QPainter p(&image);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(px);
    p.setFont(font);
    p.setPen(QColor(215, 215, 210));
    for (size_t row = 0; row < lines.size(); ++row) {
        const int y = top + pitch * static_cast<int>(row);
        if (gutter > 0) {
            p.setPen(QColor(120, 120, 120));
            p.drawText(QPoint(left, y), lines[row].left(gutter));
            p.setPen(QColor(215, 215, 210));
        }
        p.drawText(QPoint(left + gutterWidth, y), lines[row].mid(gutter));
    }
    return image;
}

// `same`: the picture of the sample before, read again for the largest gap.
inline TextScan::Sample sample(double t, double prev, std::vector<TextScan::Line> lines, bool same = false)
{
    return {t, prev, std::move(lines), same};
}

inline FaceScan::Sample faceSample(double t, double prev, std::vector<std::vector<float>> faces, bool same = false)
{
    FaceScan::Sample s {t, prev, {}, same};
    for (const auto& f : faces)
        s.f.insert(s.f.end(), f.begin(), f.end());
    return s;
}

} // namespace quorbel::test
