#pragma once
// The application object: it owns the router (and the hooks through which the
// recorder, the editor and the services plug in) for the whole run, binds the
// "update.auto" preference, and gives the self-check harness its chance to take
// over the process before any window exists.

#include "app/shell_hooks.h"

#include <memory>

namespace quorbel {

class AppDelegate;
class MainWindow;
class RecorderController;
class Router;

class QuorbelApp {
public:
    // Last, runs a self-check requested on the command line or in the
    // environment; such a check ends the process here.
    QuorbelApp();
    ~QuorbelApp();
    QuorbelApp(const QuorbelApp&) = delete;
    QuorbelApp& operator=(const QuorbelApp&) = delete;

    ShellHooks& hooks() { return hooks_; }

    // Builds the recorder, the router, the main window and the application
    // delegate, plugs the recorder into the shell and shows the window.
    void show();
    MainWindow* mainWindow() const { return window_.get(); }
    RecorderController* recorder() const { return recorder_.get(); }
    AppDelegate* delegate() const { return delegate_.get(); }

    // The router, once the root view's start task has stored it; menu commands
    // built outside the view tree reach the open editor through it. A weak
    // reference: nothing while no router exists.
    static Router* router();
    static void setRouter(Router* router);

    // "Check for Updates Automatically": the preference "update.auto", true
    // while absent.
    static bool autoUpdate();
    static void setAutoUpdate(bool on);

private:
    void plugInRecorder();

    ShellHooks hooks_;
    std::unique_ptr<RecorderController> recorder_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<AppDelegate> delegate_;
};

} // namespace quorbel
