#pragma once
// The one main window, "Quorbel": the root view as its content (1380 × 880 at
// first, never smaller than 1180 × 760) under the menu bar with the
// application's commands. No command is ever disabled; each checks its
// conditions when it runs.

#include <QMainWindow>

namespace quorbel {

class RootView;
class Router;
struct ShellHooks;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultContentSize{1380, 880};
    static constexpr QSize minimumContentSize{1180, 760};

    MainWindow(Router& router, ShellHooks& hooks, QWidget* parent = nullptr);

    RootView* rootView() const { return root_; }
    // Shows the window at its first size, centred on the screen.
    void showCentred();

private:
    void buildMenus();
    void showTour();

    Router& router_;
    ShellHooks& hooks_;
    RootView* root_;
};

// Undo or redo for the Edit menu: a focused line edit, text edit or spin box
// undoes its own typing; otherwise the open editor model steps through its
// history; with neither, nothing happens.
void undoOrRedo(bool redo, const ShellHooks& hooks);

} // namespace quorbel
