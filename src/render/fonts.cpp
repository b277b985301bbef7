#include "render/fonts.h"

#include <QFontDatabase>
#include <QTextBoundaryFinder>

#include <cmath>

namespace quorbel {

namespace {

// 72 dots per inch, so a point is a pixel.
constexpr int dotsPerMeter72 = 2835;

bool hasFamily(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

bool hasItalicFace(const QString& family)
{
    const QStringList styles = QFontDatabase::styles(family);
    // The database calls only "Italic" faces italic; slanted "Oblique" faces
    // serve the same purpose.
    for (const QString& style : styles)
        if (QFontDatabase::italic(family, style) || style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive)
            || style.contains(QLatin1String("Italic"), Qt::CaseInsensitive))
            return true;
    return false;
}

QFont familyFont(const QString& family, QFont::Weight weight, double size)
{
    QFont font(family);
    font.setFamilies({family});
    font.setWeight(weight);
    font.setPointSizeF(size);
    // Unhinted outlines keep widths proportional to the size, so a text measures
    // the same at every scale but for the scale itself.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setKerning(true);
    return font;
}

} // namespace

QString fontFamilyFor(const std::string& name)
{
    if (name == "System" || name == "Rounded")
        return QString::fromLatin1(systemFontFamily);
    if (name == "Serif")
        return QString::fromLatin1(serifFontFamily);
    if (name == "Mono")
        return QString::fromLatin1(monoFontFamily);
    const QString family = QString::fromStdString(name);
    if (!family.isEmpty() && hasFamily(family))
        return family;
    return QString::fromLatin1(systemFontFamily);
}

QFont makeFont(const std::string& name, bool bold, bool italic, double size)
{
    const QString family = fontFamilyFor(name);
    QFont font = familyFont(family, bold ? QFont::Bold : QFont::Medium, size);
    if (italic && hasItalicFace(family))
        font.setItalic(true);
    return font;
}

QFont systemFont(QFont::Weight weight, double size)
{
    return familyFont(QString::fromLatin1(systemFontFamily), weight, size);
}

std::optional<int> imageSide(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double side = std::ceil(value);
    if (side <= 0 || side > static_cast<double>(maxImageSide))
        return std::nullopt;
    return static_cast<int>(side);
}

QImage textBitmap(long long w, long long h)
{
    if (w <= 0 || h <= 0 || w > maxImageSide || h > maxImageSide || w * h > maxImagePixels)
        return {};
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    image.setDotsPerMeterX(dotsPerMeter72);
    image.setDotsPerMeterY(dotsPerMeter72);
    return image;
}

QImage textDevice()
{
    return textBitmap(1, 1);
}

int graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, int count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
        ++seen;
    }
    return text.left(end);
}

} // namespace quorbel
