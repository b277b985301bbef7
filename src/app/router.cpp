#include "app/router.h"

#include "platform/desktop/trash.h"

namespace quorbel {

Router::Router(const EditorHooks& editorHooks, QObject* parent) : QObject(parent), hooks_(editorHooks) {}

Router::~Router() { tearDownEditor(); }

void Router::setRecordings(std::vector<Recording> recordings)
{
    recordings_ = std::move(recordings);
    emit recordingsChanged();
}

void Router::reload() { setRecordings(Recording::all()); }

void Router::tearDownEditor()
{
    if (editor_ && hooks_.teardown)
        hooks_.teardown(*editor_);
}

bool Router::mayLeaveEditor(EditorExit exit)
{
    if (!editor_ || !hooks_.mayClose)
        return true;
    // Held while the question is up, whatever opens meanwhile.
    const std::shared_ptr<EditorModel> editor = editor_;
    return hooks_.mayClose(*editor, exit);
}

void Router::open(const Recording& recording)
{
    if (!hooks_.make) {
        logNotBuilt("Editor");
        return;
    }
    tearDownEditor();
    auto model = hooks_.make(recording);
    editor_ = std::move(model);
    emit editorChanged();
}

void Router::closeEditor()
{
    tearDownEditor();
    if (editor_) {
        editor_.reset();
        emit editorChanged();
    }
    reload();
}

void Router::deleteRecording(const Recording& recording)
{
    desktop::moveToTrash(recording.folder);
    reload();
}

} // namespace quorbel
