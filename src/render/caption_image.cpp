#include "render/caption_image.h"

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
        return {0.55 * s, 0.3 * s};
    case TextStyle::outline:
    case TextStyle::highlight:
    case TextStyle::plain:
        break;
    }
    return {0.3 * s, 0.25 * s};
}

bool isWhiteSpace(QChar c)
{
    return c.isSpace() || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

} // namespace

std::vector<QString> captionWords(const QString& text)
{
    std::vector<QString> words;
    qsizetype begin = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || isWhiteSpace(text[i]);
        if (space) {
            if (begin >= 0)
                words.push_back(text.mid(begin, i - begin));
            begin = -1;
        } else if (begin < 0) {
            begin = i;
        }
    }
    return words;
}

std::vector<std::vector<int>> breakCaptionLines(const std::vector<double>& wordWidths, double spaceWidth,
                                                double available)
{
    std::vector<std::vector<int>> lines(1);
    double width = 0;
    for (std::size_t i = 0; i < wordWidths.size(); ++i) {
        const double w = wordWidths[i];
        if (!lines.back().empty() && width + spaceWidth + w > available) {
            lines.push_back({int(i)});
            width = w;
        } else {
            width += (lines.back().empty() ? 0 : spaceWidth) + w;
            lines.back().push_back(int(i));
        }
    }
    return lines;
}

std::optional<QImage> makeCaptionImage(const Caption& caption, const CaptionSettings& style, double scale,
                                       double maxWidth, std::optional<int> current)
{
    const double s = style.fontSize * scale;
    if (!std::isfinite(s) || !(s > 0) || s > double(maxImageSide))
        return std::nullopt;
    const std::vector<QString> words = captionWords(QString::fromStdString(caption.text));
    if (words.empty())
        return std::nullopt;

    const QFont font = makeFont(style.fontName, style.bold, false, s);
    const FontExtent extent = fontExtent(font);
    const double L = (extent.ascender - extent.descender) * 1.2;
    const Margins m = marginsFor(style.style, s);

    const double sp = lineWidth(font, QStringLiteral(" "));
    std::vector<double> widths;
    widths.reserve(words.size());
    for (const QString& word : words)
        widths.push_back(lineWidth(font, word));

    // Never narrower than four font sizes of text, however small maxWidth is.
    const double available = std::max(maxWidth - 2 * m.h, 4 * s);
    const std::vector<std::vector<int>> lines = breakCaptionLines(widths, sp, available);

    std::vector<double> lineWidths;
    double widest = 0;
    for (const std::vector<int>& line : lines) {
        double w = 0;
        for (int i : line)
            w += widths[static_cast<std::size_t>(i)];
        w += double(std::max<std::size_t>(line.size(), 1) - 1) * sp;
        lineWidths.push_back(w);
        widest = std::max(widest, w);
    }
    const std::optional<int> W = imageSide(2 * m.h + widest);
    const std::optional<int> H = imageSide(2 * m.v + double(lines.size()) * L);
    if (!W || !H)
        return std::nullopt;

    RGBA base = style.color;
    if (style.style == TextStyle::lightPill && base.r > 0.9 && base.g > 0.9 && base.b > 0.9)
        base = RGBA {0.08, 0.08, 0.1, 1};
    const QColor baseColor = drawingColor(base);
    const QColor litColor = drawingColor(style.highlightColor);

    StyledBlock block;
    block.width = *W;
    block.height = *H;
    block.font = font;
    block.style = style.style;
    block.size = s;
    block.scale = scale;
    block.margin = m.v;
    block.pitch = L;
    block.extent = extent;
    block.accent = style.accent;
    block.darkPillAlpha = 0.66;
    block.pillRadius = std::min({double(*W) / 2, double(*H) / 2, 0.45 * s});
    block.shadowAlpha = 0.7;
    if (style.style == TextStyle::highlight)
        block.barWidths = lineWidths;

    for (std::size_t li = 0; li < lines.size(); ++li) {
        StyledLine line;
        line.x = (double(*W) - lineWidths[li]) / 2;
        for (std::size_t k = 0; k < lines[li].size(); ++k) {
            const int index = lines[li][k];
            if (k > 0) {
                line.runs.push_back(StyledRun {int(line.text.size()), 1, baseColor});
                line.text += QLatin1Char(' ');
            }
            const QString& word = words[static_cast<std::size_t>(index)];
            const bool lit = current && *current == index;
            line.runs.push_back(StyledRun {int(line.text.size()), int(word.size()), lit ? litColor : baseColor});
            line.text += word;
        }
        block.lines.push_back(std::move(line));
    }

    QImage image = drawStyledText(block);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace quorbel
