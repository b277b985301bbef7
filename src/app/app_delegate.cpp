#include "app/app_delegate.h"

#include "app/shell_hooks.h"
#include "platform/desktop/system_log.h"
#include "recording/capture_engine.h"
#include "recording/record_shortcut.h"
#include "recording/recorder_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace quorbel {

namespace {

// The self-pipe: a signal handler may only write; the GUI thread reads.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool recorderAtRest(const RecorderController& recorder)
{
    return recorder.phase().is(RecorderPhase::Kind::idle) && !recorder.capture().session->isRunning();
}

} // namespace

std::string recordHotkeyUnavailable(desktop::GlobalHotkey::Failure failure)
{
    const std::string key = RecordShortcut::text;
    const std::string inside = "; the shortcut only works inside Quorbel";
    switch (failure) {
    case desktop::GlobalHotkey::Failure::notX11:
        return key + " works from other apps only in an X11 session" + inside;
    case desktop::GlobalHotkey::Failure::noKey:
        return "No key of the keyboard layout types 2, so " + key + " could not be set up" + inside;
    case desktop::GlobalHotkey::Failure::taken:
    case desktop::GlobalHotkey::Failure::none:
        break;
    }
    return key + " is taken by another app" + inside;
}

AppDelegate::AppDelegate(QWidget& mainWindow, ShellHooks& hooks, QObject* parent)
    : QObject(parent), mainWindow_(&mainWindow), hooks_(hooks), terminate_([] { QCoreApplication::quit(); })
{
    // Closing the last window decides below; panels never count.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [] { desktop::systemLog("Quitting"); });
}

AppDelegate::~AppDelegate()
{
    if (signals_) {
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            ::signal(s, SIG_DFL);
    }
}

void AppDelegate::applicationDidFinishLaunching()
{
    auto failure = desktop::GlobalHotkey::Failure::none;
    recordHotkey_ = desktop::GlobalHotkey::create(
        RecordShortcut::keysym, RecordShortcut::position, desktop::GlobalHotkey::control | desktop::GlobalHotkey::shift,
        [] {
            if (auto* recorder = RecorderController::shared())
                detach(recorder->toggleFromShortcut());
        },
        &failure);
    callOrLog(hooks_.services.checkForUpdatesOnLaunch, "Update check");
    if (!recordHotkey_)
        desktop::systemLog(recordHotkeyUnavailable(failure));
    if (mainWindow_)
        mainWindow_->installEventFilter(this);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { quit(); });
    watchSignals();
}

void AppDelegate::watchSignals()
{
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    signals_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signals_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], bytes, sizeof bytes);
        quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

void AppDelegate::requestQuit()
{
    if (quitting_ || asking_ || !mayQuitNow())
        return;
    quit();
}

bool AppDelegate::mayQuitNow()
{
    const RecorderController* recorder = RecorderController::shared();
    // A busy recorder's take is saved first, and a quit it prepares for is
    // never called off: the question comes only before that.
    if (!mayQuit_ || (recorder && !recorder->phase().is(RecorderPhase::Kind::idle)))
        return true;
    const QScopedValueRollback asking(asking_, true);
    return mayQuit_();
}

void AppDelegate::quit()
{
    if (quitting_)
        return;
    RecorderController* recorder = RecorderController::shared();
    if (!recorder || recorderAtRest(*recorder)) {
        end();
        return;
    }
    quitting_ = true;
    detach(prepareThenQuit());
}

GuiTask<> AppDelegate::prepareThenQuit()
{
    if (RecorderController* recorder = RecorderController::shared())
        co_await recorder->prepareToQuit();
    // Once prepared, the application always quits.
    end();
}

void AppDelegate::end()
{
    // Qt's quit closes every window first: the main window's close is then
    // this quit's own, decided already, not the person's.
    const QScopedValueRollback ending(ending_, true);
    terminate_();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainWindow_ && event->type() == QEvent::Close && !ending_) {
        // Asked before the window goes, so that staying keeps it, editor and all.
        if (asking_ || (!quitting_ && !mayQuitNow())) {
            event->ignore();
            return true;
        }
        mainWindowClosedByUser_ = true;
        // Decided once the close has taken effect.
        QTimer::singleShot(0, this, &AppDelegate::lastWindowClosed);
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::lastWindowClosed()
{
    if (!mainWindowClosedByUser_ || (mainWindow_ && mainWindow_->isVisible()))
        return;
    RecorderController* recorder = RecorderController::shared();
    if (recorder && !recorder->phase().is(RecorderPhase::Kind::idle)) {
        // Closing the main window while a take is set up or recorded does not quit.
        mainWindowClosedByUser_ = false;
        return;
    }
    // The close asked already.
    quit();
}

} // namespace quorbel
