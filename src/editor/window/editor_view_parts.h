#pragma once
// The views other parts of the editor put into the window: the sidebar and
// the script panel in their columns, and over the picture the preview-only
// reel overlay and the blur-drawing layer. Each part fills its slot when it is
// built; an empty slot leaves its place empty.

#include "model/edit_settings.h"

#include <functional>

class QWidget;

namespace quorbel {

class EditorModel;

struct EditorViewParts {
    std::function<QWidget*(EditorModel&, QWidget* parent)> sidebar;
    std::function<QWidget*(EditorModel&, QWidget* parent)> scriptPanel;
    std::function<QWidget*(EditorModel&, ReelPlatform, QWidget* parent)> reelOverlay;
    // Made afresh each time a blur box is selected, so each selection starts
    // with a drag state of its own.
    std::function<QWidget*(EditorModel&, QWidget* parent)> blurDrawingLayer;
};

// The one set the editor windows of this process use.
EditorViewParts& editorViewParts();

} // namespace quorbel
