#pragma once
// How the editor plugs into the application shell: the model of a take, its
// teardown, the menu's undo and redo, and the window shown for an open model.

#include "app/shell_hooks.h"

#include <functional>

namespace quorbel {

// `closeEditor` and `newRecording` are what the window's Back and New
// recording buttons do (the router's and the recorder's).
EditorHooks makeEditorHooks(std::function<void()> closeEditor, std::function<void()> newRecording);

} // namespace quorbel
