#pragma once
// Which screen the main window shows: the home screen with its list of takes,
// or the editor of one open take. The router is the only place where a take is
// opened, closed or moved to the Trash. GUI thread only.

#include "app/shell_hooks.h"
#include "model/recording.h"

#include <QObject>
#include <memory>
#include <vector>

namespace quorbel {

class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(const EditorHooks& editorHooks, QObject* parent = nullptr);
    ~Router() override;

    // The open take's model; empty while the home screen shows.
    const std::shared_ptr<EditorModel>& editor() const { return editor_; }
    // The takes the home screen lists, newest first.
    const std::vector<Recording>& recordings() const { return recordings_; }

    void setRecordings(std::vector<Recording> recordings);
    // Lists the takes again (Recording::all()).
    void reload();

    // Whether the open editor may be left by `exit`: its unsaved edits are
    // written first and, when they can't be, the person is asked. True with
    // no editor open. Tears nothing down.
    bool mayLeaveEditor(EditorExit exit);
    // Tears down the open model, if any, builds one for `recording` and
    // publishes it in one step (the home screen never shows in between).
    void open(const Recording& recording);
    // Tears down the open model, shows the home screen, lists the takes again.
    void closeEditor();
    // Moves the take's folder to the Trash and lists the takes again. A take
    // that cannot be moved simply stays listed. Does not look at the editor: a
    // caller deleting the open take closes the editor first.
    void deleteRecording(const Recording& recording);

signals:
    void editorChanged();
    void recordingsChanged();

private:
    void tearDownEditor();

    const EditorHooks& hooks_;
    std::shared_ptr<EditorModel> editor_;
    std::vector<Recording> recordings_;
};

} // namespace quorbel
