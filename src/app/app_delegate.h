#pragma once
// What belongs to the application as a whole rather than to a window: at
// launch the global Ctrl+Shift+2 hot key that starts and stops a recording
// from any application, the update check, and watching for the user closing
// the main window; and the one quit request every way of quitting goes
// through (Quit, Ctrl+Q, closing the main window at rest, SIGTERM, SIGINT,
// SIGHUP, the end of the session), which first brings a busy recorder to
// rest so that no take is lost.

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

    // Quits at once when the recorder is at rest (idle, camera off);
    // otherwise prepares the recorder, then quits. A quit being prepared
    // absorbs further requests.
    void requestQuit();

    bool hasRecordHotkey() const { return recordHotkey_ != nullptr; }
    bool mainWindowClosedByUser() const { return mainWindowClosedByUser_; }
    // How the process is finally ended (QCoreApplication::quit unless set).
    void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lastWindowClosed();
    GuiTask<> prepareThenQuit();
    void watchSignals();

    QPointer<QWidget> mainWindow_;
    ShellHooks& hooks_;
    bool mainWindowClosedByUser_ = false;
    std::unique_ptr<desktop::GlobalHotkey> recordHotkey_;
    bool quitting_ = false;
    std::function<void()> terminate_;
    QSocketNotifier* signals_ = nullptr;
};

} // namespace quorbel
