#include "render/text_overlay_image.h"

#include "render/fonts.h"
#include "render/styled_text.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

struct Margins {
    double h;
    double v;
};

Margins marginsFor(TextStyle style, double s)
{
    switch (style) {
    case TextStyle::darkPill:
    case TextStyle::lightPill:
    case TextStyle::colorPill:
        return {0.6 * s, 0.35 * s};
    case TextStyle::highlight:
        return {0.35 * s, 0.25 * s};
    case TextStyle::outline:
    case TextStyle::plain:
        break;
    }
    return {0.25 * s, 0.25 * s};
}

// Pieces between line feeds; an empty piece stands as one space so that it
// keeps its height.
QStringList linesOf(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.isEmpty())
            line = QStringLiteral(" ");
    return lines;
}

} // namespace

std::optional<QImage> makeTextImage(const TextOverlay& overlay, double scale, std::optional<int> visibleCharacters)
{
    const double s = overlay.fontSize * scale;
    // A font needs a finite, positive size; anything past the image cap could not
    // be drawn anyway.
    if (!std::isfinite(s) || !(s > 0) || s > double(maxImageSide))
        return std::nullopt;

    const QString text = QString::fromStdString(overlay.text);
    const QString shown = visibleCharacters ? graphemePrefix(text, std::max(*visibleCharacters, 0)) : text;

    const QFont font = makeFont(overlay.fontName, overlay.bold, overlay.italic, s);
    const FontExtent extent = fontExtent(font);
    const double L = (extent.ascender - extent.descender) * 1.18;
    const Margins m = marginsFor(overlay.style, s);

    const QStringList whole = linesOf(text);
    std::vector<double> widths;
    widths.reserve(static_cast<std::size_t>(whole.size()));
    double widest = 0;
    for (const QString& line : whole) {
        widths.push_back(lineWidth(font, line));
        widest = std::max(widest, widths.back());
    }
    const double n = static_cast<double>(whole.size());
    const std::optional<int> W = imageSide(2 * m.h + widest);
    const std::optional<int> H = imageSide(2 * m.v + n * L);
    if (!W || !H)
        return std::nullopt;

    RGBA textColor = overlay.color;
    if (overlay.style == TextStyle::lightPill && textColor.r > 0.9 && textColor.g > 0.9 && textColor.b > 0.9)
        textColor = RGBA {0.08, 0.08, 0.1, 1};

    StyledBlock block;
    block.width = *W;
    block.height = *H;
    block.font = font;
    block.style = overlay.style;
    block.size = s;
    block.scale = scale;
    block.margin = m.v;
    block.pitch = L;
    block.extent = extent;
    block.accent = overlay.accent;
    block.darkPillAlpha = 0.62;
    block.pillRadius = std::min({s / 2, double(*W) / 2, double(*H) / 2});
    block.shadowAlpha = 0.6;
    if (overlay.style == TextStyle::highlight)
        block.barWidths = widths; // behind every line of the finished text, even while typing

    const QColor color = drawingColor(textColor);
    const QStringList shownLines = linesOf(shown);
    for (qsizetype j = 0; j < shownLines.size() && j < whole.size(); ++j) {
        const QString& line = shownLines[j];
        // Typed text starts where the finished line will stand, so the box never
        // moves while it types.
        const double x = (double(*W) - widths[static_cast<std::size_t>(j)]) / 2;
        block.lines.push_back(StyledLine {line, x, {StyledRun {0, int(line.size()), color}}});
    }

    QImage image = drawStyledText(block);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace quorbel
