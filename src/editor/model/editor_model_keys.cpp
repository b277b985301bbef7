// The editor's single keys: one watch on the application's key presses while
// a take is open, turning a press into an editing operation. Typing in a text
// field, shortcuts with Ctrl, Alt or Super, and keys meant for a dialog, menu
// or popup all go on to their usual handling.

#include "editor/model/editor_model.h"

#include "editor/model/editor_services.h"

#include <QKeyEvent>

namespace quorbel {

namespace {

constexpr double kFrameStep = 1.0 / 30.0;
constexpr double kLongStep = 1.0;

} // namespace

void EditorModel::installKeyMonitor()
{
    delete keyMonitor_.data();
    // The watch holds the model weakly: with the model gone every key goes on.
    keyMonitor_ = new desktop::LocalKeyMonitor([model = QPointer<EditorModel>(this)](const desktop::KeyDown& key) {
        return model && model->keyDown(key);
    }, this);
}

bool EditorModel::keyDown(const desktop::KeyDown& key)
{
    // Esc stops a running export whatever else holds: modifiers, a tour, a
    // text field, a dialog.
    if (exportProgress_ && key.key == Qt::Key_Escape) {
        cancelExport();
        return true;
    }
    const auto& tourActive = editorServices().tourActive;
    if (!isLoaded_ || exportProgress_ || (tourActive && tourActive())
        || (key.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || key.textInputHasFocus
        || key.forAnotherWindow)
        return false;
    const bool shift = key.modifiers & Qt::ShiftModifier;
    switch (key.key) {
    case Qt::Key_Space:
        togglePlay();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        deleteSelection();
        return true;
    case Qt::Key_Escape:
        if (cutMark_ || selectedRange()) {
            setCutMark(std::nullopt);
            setSelectedRange(std::nullopt);
            return true;
        }
        break; // no letter: passed on below
    case Qt::Key_Left:
        // From the playhead as it is at the press; seek keeps it on the take.
        seek(clock_->time() - (shift ? kLongStep : kFrameStep));
        return true;
    case Qt::Key_Right:
        seek(clock_->time() + (shift ? kLongStep : kFrameStep));
        return true;
    default:
        break;
    }
    // Letters whatever Shift or Caps Lock make of them.
    const QString letter = key.text.toLower();
    if (letter == QLatin1String("i"))
        startHere();
    else if (letter == QLatin1String("o"))
        endHere();
    else if (letter == QLatin1String("x"))
        cutHere();
    else if (letter == QLatin1String("z"))
        addZoom();
    else if (letter == QLatin1String("t"))
        addText();
    else if (letter == QLatin1String("b"))
        addBlur();
    else
        return false;
    return true;
}

} // namespace quorbel
