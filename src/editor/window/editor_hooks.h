#pragma once
// How the editor plugs into the application shell: the model of a take, its
// teardown, the menu's undo and redo, and the window shown for an open model.

#include "app/shell_hooks.h"
#include "editor/window/editor_view_parts.h"

#include <functional>

namespace quorbel {

// `actions`: what the window's Back, New recording and Delete this take do
// (the router's and the recorder's).
EditorHooks makeEditorHooks(EditorViewActions actions);

} // namespace quorbel
