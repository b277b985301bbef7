#include "editor/window/editor_hooks.h"

#include "editor/model/editor_model.h"
#include "editor/window/editor_view.h"

namespace quorbel {

EditorHooks makeEditorHooks(EditorViewActions actions)
{
    EditorHooks hooks;
    hooks.make = [](const Recording& recording) { return std::make_shared<EditorModel>(recording); };
    hooks.mayClose = [](EditorModel& model, EditorExit exit) { return model.mayClose(exit); };
    hooks.teardown = [](EditorModel& model) { model.teardown(); };
    hooks.pause = [](EditorModel& model) { model.pause(); };
    hooks.undo = [](EditorModel& model) { model.undo(); };
    hooks.redo = [](EditorModel& model) { model.redo(); };
    hooks.makeView = [actions = std::move(actions)](const std::shared_ptr<EditorModel>& model,
                                                    QWidget* parent) -> QWidget* {
        return new EditorView(model, actions, parent);
    };
    return hooks;
}

} // namespace quorbel
