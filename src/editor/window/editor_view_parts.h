#pragma once
// The views other parts of the editor put into the window: the sidebar and
// the script panel in their columns, and over the picture the preview-only
// reel overlay and the blur-drawing layer. Each part fills its slot when it is
// built; an empty slot leaves its place empty.

#include "model/edit_settings.h"
#include "model/recording.h"

#include <functional>

class QWidget;

namespace quorbel {

class EditorModel;

// What the window's views may ask of the application shell.
struct EditorViewActions {
    std::function<void()> closeEditor;  // the router tears the take down and shows the takes
    std::function<void()> newRecording; // the recorder's setup; returns at once
    std::function<void(const Recording&)> deleteRecording; // moves the take to the Trash and reloads the takes
};

struct EditorViewParts {
    std::function<QWidget*(EditorModel&, const EditorViewActions&, QWidget* parent)> sidebar;
    std::function<QWidget*(EditorModel&, QWidget* parent)> scriptPanel;
    std::function<QWidget*(EditorModel&, ReelPlatform, QWidget* parent)> reelOverlay;
    // Made afresh each time a blur box is selected, so each selection starts
    // with a drag state of its own.
    std::function<QWidget*(EditorModel&, QWidget* parent)> blurDrawingLayer;
    // The window is on screen with its take loaded (called again each time
    // the take becomes loaded): the editor's tour may start.
    std::function<void()> shownLoaded;
};

// The one set the editor windows of this process use.
EditorViewParts& editorViewParts();

} // namespace quorbel
