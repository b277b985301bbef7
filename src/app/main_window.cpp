#include "app/main_window.h"

#include "app/quorbel_app.h"
#include "app/root_view.h"
#include "app/router.h"
#include "app/shell_hooks.h"
#include "platform/desktop/local_key_monitor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

namespace quorbel {

MainWindow::MainWindow(Router& router, ShellHooks& hooks, QWidget* parent)
    : QMainWindow(parent), router_(router), hooks_(hooks), root_(new RootView(router, hooks, this))
{
    setWindowTitle(QStringLiteral("Quorbel"));
    setObjectName(QStringLiteral("main"));
    root_->setMinimumSize(minimumContentSize);
    setCentralWidget(root_);
    buildMenus();
}

void MainWindow::showCentred()
{
    resize(defaultContentSize.width(), defaultContentSize.height() + menuBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    show();
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();

    // Linux has no application menu; this one stands in for it.
    QMenu* app = bar->addMenu(QStringLiteral("Quorbel"));
    app->addAction(QStringLiteral("Check for Updates…"), this,
                   [this] { callOrLog(hooks_.services.checkForUpdates, "Update check"); });
    QAction* autoUpdate = app->addAction(QStringLiteral("Check for Updates Automatically"));
    autoUpdate->setCheckable(true);
    autoUpdate->setChecked(QuorbelApp::autoUpdate());
    // The preference is the source of truth: show it afresh each time.
    connect(app, &QMenu::aboutToShow, autoUpdate, [autoUpdate] { autoUpdate->setChecked(QuorbelApp::autoUpdate()); });
    connect(autoUpdate, &QAction::toggled, this, [](bool on) { QuorbelApp::setAutoUpdate(on); });
    app->addSeparator();
    QAction* quit = app->addAction(QStringLiteral("Quit"), this, [this] {
        if (hooks_.quit)
            hooks_.quit();
        else
            QCoreApplication::quit();
    });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("New Recording"), this,
                    [this] { callOrLog(hooks_.recorder.beginSetup, "Recorder"); });
    QAction* toggle = file->addAction(QStringLiteral("Start or Stop Recording"), this,
                                      [this] { callOrLog(hooks_.recorder.toggleFromShortcut, "Recorder"); });
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
    // A held combination is one step, as the global hot key's is.
    toggle->setAutoRepeat(false);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    QAction* undo = edit->addAction(QStringLiteral("Undo"), this, [this] { undoOrRedo(false, hooks_); });
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = edit->addAction(QStringLiteral("Redo"), this, [this] { undoOrRedo(true, hooks_); });
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("Send Feedback…"), this,
                    [this] { callOrLog(hooks_.services.openFeedback, "Feedback", std::nullopt, std::nullopt); });
    help->addAction(QStringLiteral("Report a Problem…"), this,
                    [this] {
                        callOrLog(hooks_.services.openFeedback, "Feedback", FeedbackKind::problem, std::nullopt);
                    });
    help->addAction(QStringLiteral("Write a Review…"), this,
                    [this] { callOrLog(hooks_.services.openReview, "Feedback"); });
    help->addSeparator();
    help->addAction(QStringLiteral("Show the Tour"), this, &MainWindow::showTour);
}

void MainWindow::showTour()
{
    if (hooks_.recorder.isIdle && !hooks_.recorder.isIdle())
        return;
    const Router* router = QuorbelApp::router();
    const bool inEditor = router && router->editor();
    callOrLog(hooks_.services.replayTour, "Tour", inEditor);
}

void undoOrRedo(bool redo, const ShellHooks& hooks)
{
    QWidget* focus = desktop::focusedTextEditor();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        redo ? line->redo() : line->undo();
        return;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        redo ? text->redo() : text->undo();
        return;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        redo ? plain->redo() : plain->undo();
        return;
    }
    const Router* router = QuorbelApp::router();
    if (!router || !router->editor())
        return;
    callOrLog(redo ? hooks.editor.redo : hooks.editor.undo, "Editor", *router->editor());
}

} // namespace quorbel
