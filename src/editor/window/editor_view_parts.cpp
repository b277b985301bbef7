#include "editor/window/editor_view_parts.h"

namespace quorbel {

EditorViewParts& editorViewParts()
{
    static EditorViewParts parts;
    return parts;
}

} // namespace quorbel
