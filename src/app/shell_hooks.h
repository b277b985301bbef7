#pragma once
// What the shell calls in the parts of the application that plug into it: the
// recorder, the editor, the harness's automatic recording, and the tour,
// update, feedback and crash-report services. Each part fills its slots when it
// is built; an empty slot logs "<area>: not built yet", so every menu item,
// button and start-up step still answers.

#include "model/recording.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QWidget;

namespace quorbel {

// The open take's editor state; defined with the editor.
class EditorModel;

// The ways out of an open editor. Edits that can't be written are lost on
// each, so each asks first, in its own words.
enum class EditorExit {
    close,    // back to the takes
    quit,     // the application quits
    openTake, // a finished recording opens its take in place of this one
};

struct RecorderHooks {
    std::function<void()> beginSetup;         // "New recording": shows the recording setup
    std::function<void()> toggleFromShortcut; // "Start or Stop Recording"
    std::function<bool()> isIdle;             // not setting up, counting down, recording or finishing
    std::function<void()> refresh;            // lists displays, windows, cameras and microphones
    // Replaces the callback the recorder calls with each finished take.
    std::function<void(std::function<void(const Recording&)>)> setOnFinished;
};

struct EditorHooks {
    // Builds the model of a take (reads its records at once, loads its media
    // in the background). Never fails.
    std::function<std::shared_ptr<EditorModel>(const Recording&)> make;
    // Asked before the model is torn down: writes the edits not yet saved;
    // when they can't be written, asks the person. False: they stay.
    std::function<bool(EditorModel&, EditorExit)> mayClose;
    // Saves the edit document, cancels background work; before the model is dropped.
    std::function<void(EditorModel&)> teardown;
    // Stops playback: a recording is starting and must not hear or wait for it.
    std::function<void(EditorModel&)> pause;
    std::function<void(EditorModel&)> undo;
    std::function<void(EditorModel&)> redo;
    // The editor's view of an open model.
    std::function<QWidget*(const std::shared_ptr<EditorModel>&, QWidget* parent)> makeView;
};

enum class FeedbackKind { problem, crashReport };

struct ServiceHooks {
    std::function<void()> checkForUpdates;                          // asked for: always reports
    std::function<void()> checkForUpdatesOnLaunch;                  // unasked: reports only an offer
    // No kind: general feedback; the crash text pre-fills a crash report's form.
    std::function<void(std::optional<FeedbackKind>, std::optional<QString> crash)> openFeedback;
    std::function<void()> openReview;
    std::function<void(bool inEditor)> replayTour;
    std::function<void()> startHomeTourIfNeeded;
    std::function<void()> checkForCrashReport; // offers to report a crash of the last run
    // The harness's scripted recording, when QUORBEL_AUTORECORD asks for it.
    std::function<void()> autoRecordIfRequested;
};

struct ShellHooks {
    RecorderHooks recorder;
    EditorHooks editor;
    ServiceHooks services;
    // The application delegate's quit request; empty: quit at once.
    std::function<void()> quit;
    // A quit is being prepared: it goes on whatever is asked meanwhile.
    std::function<bool()> isQuitting;
};

// Logs "<area>: not built yet".
void logNotBuilt(std::string_view area);

// Calls `slot` with `args`, or logs that `area` is not built yet.
template <typename Slot, typename... Args>
void callOrLog(const Slot& slot, std::string_view area, Args&&... args)
{
    if (slot)
        slot(std::forward<Args>(args)...);
    else
        logNotBuilt(area);
}

} // namespace quorbel
