#pragma once
// What belongs to the application as a whole rather than to a window: at
// launch the global Ctrl+Shift+2 hot key that starts and stops a recording
// from any application, the update check, and watching for the user closing
// the main window; and the one quit request every way of quitting goes
// through (Quit, Ctrl+Q, closing the main window at rest, SIGTERM, SIGINT,
// SIGHUP, the end of the session), which first brings a busy recorder to
// rest so that no take is lost. A quit the person asks for at the screen
// (Quit, Ctrl+Q, closing the main window) first asks, while the recorder is
// idle, whether edits that can't be saved may be left behind.

#include "platform/desktop/global_hotkey.h"
#include "recording/gui_task.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QWidget;

namespace quorbel {

struct ShellHooks;

// The log line that says why the global Ctrl+Shift+2 could not be taken.
std::string recordHotkeyUnavailable(desktop::GlobalHotkey::Failure failure);

class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(QWidget& mainWindow, ShellHooks& hooks, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Registers the hot key, runs the launch update check and watches the
    // main window; quits on SIGTERM, SIGINT and SIGHUP from now on.
    void applicationDidFinishLaunching();

    // The person's quit (Quit, Ctrl+Q): with the recorder idle, asks first
    // whether the open editor may be left (see setMayQuit); staying cancels
    // it. Then quits at once when the recorder is at rest (idle, camera off);
    // otherwise prepares the recorder, then quits. A quit being asked about
    // or prepared absorbs further requests.
    void requestQuit();

    bool hasRecordHotkey() const { return recordHotkey_ != nullptr; }
    bool mainWindowClosedByUser() const { return mainWindowClosedByUser_; }
    // A quit is being prepared: it goes on to the end.
    bool isQuitting() const { return quitting_; }
    // How the process is finally ended (QCoreApplication::quit unless set).
    void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }
    // Asked before the person's quit with the recorder idle: false keeps the
    // application running (edits that can't be saved and the person stays).
    void setMayQuit(std::function<bool()> mayQuit) { mayQuit_ = std::move(mayQuit); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A quit that asks nothing: after a close that asked already, and at the
    // end of the session or on a signal, when nobody may be at the screen to
    // answer.
    void quit();
    // Whether the person's quit may go on; asked only with the recorder idle,
    // before anything is prepared.
    bool mayQuitNow();
    // Ends the process (terminate_).
    void end();
    void lastWindowClosed();
    GuiTask<> prepareThenQuit();
    void watchSignals();

    QPointer<QWidget> mainWindow_;
    ShellHooks& hooks_;
    bool mainWindowClosedByUser_ = false;
    std::unique_ptr<desktop::GlobalHotkey> recordHotkey_;
    bool quitting_ = false;
    bool asking_ = false; // the question before a quit is up
    bool ending_ = false; // in terminate_, which closes the windows
    std::function<void()> terminate_;
    std::function<bool()> mayQuit_;
    QSocketNotifier* signals_ = nullptr;
};

} // namespace quorbel
