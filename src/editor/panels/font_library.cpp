#include "editor/panels/font_library.h"

#include <QFontDatabase>

namespace quorbel::FontLibrary {

const QStringList& families()
{
    static const QStringList installed = QFontDatabase::families();
    return installed;
}

} // namespace quorbel::FontLibrary
