#pragma once
// Fonts for the renderer's text images, and the few text measures they share.
//
// The system's own faces map to installed families so that every machine that
// runs the set-up draws the same pictures: "System" and "Rounded" are DejaVu
// Sans (there is no rounded design installed), "Serif" is DejaVu Serif and "Mono"
// DejaVu Sans Mono. Any other name is a family looked up in the font database,
// falling back to the system face when no installed font has it.
//
// Sizes are in pixels. Fonts are measured and drawn on paint devices of 72 dots
// per inch (see textDevice()), where one point is one pixel, so fractional sizes
// keep their exact value.

#include <QFont>
#include <QImage>
#include <QString>

#include <optional>
#include <string>

namespace quorbel {

inline constexpr const char* systemFontFamily = "DejaVu Sans";
inline constexpr const char* serifFontFamily = "DejaVu Serif";
inline constexpr const char* monoFontFamily = "DejaVu Sans Mono";

// The edit document's font name as a font: bold weight when `bold`, else medium;
// italic when asked and the family has an italic or oblique face (else upright).
// `size` must be finite and positive.
QFont makeFont(const std::string& name, bool bold, bool italic, double size);

// The system face at a given weight, for labels drawn in the system's own face.
QFont systemFont(QFont::Weight weight, double size);

// The family `makeFont` chooses for a name (for tests and diagnostics).
QString fontFamilyFor(const std::string& name);

// A transparent premultiplied bitmap of w × h pixels at 72 dots per inch, or a
// null image when the size is not drawable (see maxImageSide/maxImagePixels).
QImage textBitmap(long long w, long long h);

// A 1 × 1 bitmap at 72 dots per inch, for measuring with the same metrics that
// drawing uses.
QImage textDevice();

// User-perceived characters (grapheme clusters).
int graphemeCount(const QString& text);
QString graphemePrefix(const QString& text, int count);

// Image sizes are capped: a text image wider or taller than this, or holding more
// pixels than that, is not made. Nothing the editor offers comes near the cap.
inline constexpr long long maxImageSide = 16384;
inline constexpr long long maxImagePixels = 64ll * 1024 * 1024;

// ⌈value⌉ as a drawable side: none unless finite, positive and within the cap.
std::optional<int> imageSide(double value);

} // namespace quorbel
