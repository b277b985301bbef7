#pragma once
// Plugs the guided tour into the application: the shell's tour commands, the
// editor's start and its question whether a tour runs, and the recorder's
// setup calls.

#include <QWidget>

#include <functional>

namespace quorbel {

struct ShellHooks;

// `rootView` returns the main window's root view (none before it exists); the
// tour's overlay is laid over it when a home or editor tour starts.
void installTour(ShellHooks& hooks, std::function<QWidget*()> rootView);

} // namespace quorbel
