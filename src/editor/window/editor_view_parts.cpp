#include "editor/window/editor_view_parts.h"

#include "editor/window/reel_overlay.h"

namespace quorbel {

EditorViewParts& editorViewParts()
{
    // The reel overlay lives beside the window; the other parts are
    // installed by the libraries above it.
    static EditorViewParts parts = [] {
        EditorViewParts made;
        made.reelOverlay = [](EditorModel&, ReelPlatform platform, QWidget* parent) -> QWidget* {
            return new ReelOverlay(platform, parent);
        };
        return made;
    }();
    return parts;
}

} // namespace quorbel
