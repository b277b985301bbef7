#include "app/main_window.h"
#include "app/quorbel_app.h"
#include "app/root_view.h"
#include "app/router.h"
#include "editor/panels/install_editor_panels.h"
#include "editor/window/editor_hooks.h"
#include "platform/desktop/current_input_event.h"
#include "prompter/teleprompter.h"
#include "selfcheck/bench.h"
#include "services/crash_reporter.h"
#include "services/report_hooks.h"
#include "services/tour_install.h"
#include "services/updater.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // First of all: a crash anywhere after this leaves a report for the next start.
    quorbel::installCrashHandler();
    // A requested check may need the headless platform, which has to be
    // chosen before the application object exists.
    quorbel::Bench::noteCommandLine(argc, argv);
    // Marks the input being delivered, so that an edit knows the input it came from.
    quorbel::InputMarking<QApplication> app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorbel"));
    QApplication::setOrganizationName(QStringLiteral("Quorbel"));
    // Its initialiser ends with the self-check harness, before any window.
    quorbel::QuorbelApp quorbel;
    // The editor plugs in here, where the application is put together, so the
    // shell does not depend on it.
    quorbel::ShellHooks& hooks = quorbel.hooks();
    hooks.editor = quorbel::makeEditorHooks({
        [] {
            if (quorbel::Router* router = quorbel::QuorbelApp::router())
                router->closeEditor();
        },
        [&hooks] { quorbel::callOrLog(hooks.recorder.beginSetup, "Recorder"); },
        [](const quorbel::Recording& recording) {
            if (quorbel::Router* router = quorbel::QuorbelApp::router())
                router->deleteRecording(recording);
        },
    });
    quorbel::installEditorPanels();
    quorbel::installUpdater(hooks);
    quorbel::installCrashAndFeedback(hooks);
    // The tour lays its overlay over the main window's root view.
    quorbel::installTour(hooks, [&quorbel]() -> QWidget* {
        return quorbel.mainWindow() ? quorbel.mainWindow()->rootView() : nullptr;
    });
    // The recorder shows and drives the teleprompter through its link.
    quorbel::setPrompterLink(&quorbel::Teleprompter::shared());
    quorbel.show();
    return app.exec();
}
