#pragma once
// Drawing of a block of centred text lines on the box or effect of a
// `TextStyle`, shared by the text overlay and caption images. Callers decide the
// measures (margins, line pitch, box alpha and radius) and the colour of each
// piece of text; this draws them.
//
// Geometry follows the renderer's y-up convention (origin at the bottom left);
// the flip to the bitmap's rows happens here, once.

#include "model/look_settings.h"
#include "model/text_overlay.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <vector>

namespace quorbel {

// An RGBA as a colour for drawing, components limited to 0..1 (a bitmap of
// 8-bit channels holds nothing else); a component that is not a number is 0.
QColor drawingColor(const RGBA& c);
QColor drawingColor(double r, double g, double b, double a);

// Typographic width of one line set in `font`, as drawStyledText measures it.
double lineWidth(const QFont& font, const QString& text);

// Ascender and descender of `font` (descender zero or negative).
struct FontExtent {
    double ascender = 0;
    double descender = 0;
};
FontExtent fontExtent(const QFont& font);

struct StyledRun {
    int start = 0; // UTF-16 offset in the line
    int length = 0;
    QColor color;
};

struct StyledLine {
    QString text;
    double x = 0;                // left end of the line, pixels
    std::vector<StyledRun> runs; // colours; the whole line must be covered
};

struct StyledBlock {
    int width = 0;  // W
    int height = 0; // H
    QFont font;
    TextStyle style = TextStyle::plain;
    double size = 0;   // s, the font size in pixels
    double scale = 1;  // output pixels per design unit
    double margin = 0; // v, the vertical margin
    double pitch = 0;  // L, the line pitch
    FontExtent extent;
    RGBA accent;
    double darkPillAlpha = 0.62;
    double pillRadius = 0;
    double shadowAlpha = 0.6;
    std::vector<double> barWidths; // highlight bars, one per line of the finished text
    std::vector<StyledLine> lines; // lines drawn, top first; line j stands in row j
};

// The block drawn into a new transparent bitmap; a null image when the bitmap
// cannot be made.
QImage drawStyledText(const StyledBlock& block);

} // namespace quorbel
