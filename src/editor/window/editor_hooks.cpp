#include "editor/window/editor_hooks.h"

#include "editor/model/editor_model.h"
#include "editor/window/editor_view.h"

namespace quorbel {

EditorHooks makeEditorHooks(std::function<void()> closeEditor, std::function<void()> newRecording)
{
    EditorHooks hooks;
    hooks.make = [](const Recording& recording) { return std::make_shared<EditorModel>(recording); };
    hooks.teardown = [](EditorModel& model) { model.teardown(); };
    hooks.pause = [](EditorModel& model) { model.pause(); };
    hooks.undo = [](EditorModel& model) { model.undo(); };
    hooks.redo = [](EditorModel& model) { model.redo(); };
    hooks.makeView = [closeEditor, newRecording](const std::shared_ptr<EditorModel>& model,
                                                 QWidget* parent) -> QWidget* {
        return new EditorView(model, EditorViewActions {closeEditor, newRecording}, parent);
    };
    return hooks;
}

} // namespace quorbel
