#pragma once
// The bitmap of the caption showing at a moment: its words broken greedily into
// lines no wider than a given width, each line centred, on the box or effect of
// the caption style, with one word optionally in the highlight colour. Rows run
// top first; pixels are premultiplied BGRA.

#include "model/captions.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace quorbel {

// The caption's words: its text split at white space (line breaks included),
// with no empty words.
std::vector<QString> captionWords(const QString& text);

// The words of each line, breaking greedily at `available` pixels of text width:
// a word goes on a new line when the current line already holds a word and
// would grow wider than `available` with it. A word wider than `available`
// stands alone on its line.
std::vector<std::vector<int>> breakCaptionLines(const std::vector<double>& wordWidths, double spaceWidth,
                                                double available);

// The caption drawn at `scale`, at most `maxWidth` pixels wide where its words
// allow, with word `current` (counted from 0) in the highlight colour. None when
// the caption has no words, the size is not drawable or the bitmap cannot be
// made.
std::optional<QImage> makeCaptionImage(const Caption& caption, const CaptionSettings& style, double scale,
                                       double maxWidth, std::optional<int> current = std::nullopt);

} // namespace quorbel
