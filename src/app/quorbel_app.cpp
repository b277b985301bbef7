#include "app/quorbel_app.h"

#include "app/app_delegate.h"
#include "app/main_window.h"
#include "app/root_view.h"
#include "app/router.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "platform/desktop/user_defaults.h"
#include "recording/recorder_controller.h"
#include "selfcheck/auto_record.h"
#include "selfcheck/bench.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>

namespace quorbel {

namespace {

const QString autoUpdateKey = QStringLiteral("update.auto");

QPointer<Router>& routerReference()
{
    static QPointer<Router> router;
    return router;
}

} // namespace

QuorbelApp::QuorbelApp()
{
    // The router and the window are built by show(), after this: a requested
    // check never finds a window or a controller of the shell.
    Bench::runIfRequested();
}

QuorbelApp::~QuorbelApp()
{
    delegate_.reset();
    window_.reset();
    router_.reset();
    recorder_.reset();
}

void QuorbelApp::show()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Theme::apply(*app);
        QApplication::setWindowIcon(applicationIcon());
    }
    recorder_ = std::make_unique<RecorderController>();
    router_ = std::make_unique<Router>(hooks_.editor);
    plugInRecorder();
    window_ = std::make_unique<MainWindow>(*router_, hooks_);
    delegate_ = std::make_unique<AppDelegate>(*window_, hooks_);
    hooks_.quit = [delegate = delegate_.get()] { delegate->requestQuit(); };
    hooks_.isQuitting = [delegate = delegate_.get()] { return delegate->isQuitting(); };
    delegate_->setMayQuit([router = router_.get()] { return router->mayLeaveEditor(EditorExit::quit); });
    RootView* root = window_->rootView();
    RecorderController* recorder = recorder_.get();
    QObject::connect(recorder, &RecorderController::statusChanged, root,
                     [root, recorder] { root->setStatus(recorder->status()); });
    QObject::connect(root, &RootView::statusDismissed, recorder, [recorder] { recorder->setStatus(std::nullopt); });
    // Nothing plays while a take is set up or recorded: the preview would
    // take processor time from the capture and be heard in its system audio.
    QObject::connect(recorder, &RecorderController::phaseChanged, router_.get(), [this, recorder] {
        if (!recorder->phase().is(RecorderPhase::Kind::idle) && router_->editor() && hooks_.editor.pause)
            hooks_.editor.pause(*router_->editor());
    });
    delegate_->applicationDidFinishLaunching();
    window_->showCentred();
}

void QuorbelApp::plugInRecorder()
{
    RecorderController* r = recorder_.get();
    hooks_.recorder.beginSetup = [r] { detach(r->beginSetup()); };
    hooks_.recorder.toggleFromShortcut = [r] { detach(r->toggleFromShortcut()); };
    hooks_.recorder.isIdle = [r] { return r->phase().is(RecorderPhase::Kind::idle); };
    hooks_.recorder.refresh = [r] { detach(r->refresh()); };
    hooks_.recorder.setOnFinished = [r](std::function<void(const Recording&)> finished) {
        r->onFinished = std::move(finished);
    };
    if (!hooks_.services.autoRecordIfRequested)
        hooks_.services.autoRecordIfRequested = [this, r] {
            detach(Bench::autoRecordIfRequested(*r, [this] {
                if (hooks_.quit)
                    hooks_.quit();
            }));
        };
}

Router* QuorbelApp::router() { return routerReference().data(); }

void QuorbelApp::setRouter(Router* router) { routerReference() = router; }

bool QuorbelApp::autoUpdate() { return desktop::readBool(QSettings(), autoUpdateKey).value_or(true); }

void QuorbelApp::setAutoUpdate(bool on)
{
    QSettings settings;
    settings.setValue(autoUpdateKey, on);
    settings.sync();
}

} // namespace quorbel
