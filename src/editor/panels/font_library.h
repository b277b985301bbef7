#pragma once
// The font families installed, as the font pickers offer them: read once, on
// first use from any thread, in the order the font database gives them, and
// kept for the life of the process.

#include <QStringList>

namespace quorbel::FontLibrary {

const QStringList& families();

} // namespace quorbel::FontLibrary
