#include "app/root_view.h"

#include "app/quorbel_app.h"
#include "app/router.h"
#include "app/shell_hooks.h"
#include "app/status_banner.h"
#include "app/studio_home.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace quorbel {

RootView::RootView(Router& router, ShellHooks& hooks, QWidget* parent)
    : QWidget(parent), router_(router), hooks_(hooks), home_(new StudioHome(router, hooks, this)),
      banner_(new StatusBanner(this))
{
    banner_->hide();
    connect(banner_, &StatusBanner::dismissed, this, [this] {
        setStatus(std::nullopt);
        emit statusDismissed();
    });
    connect(&router_, &Router::editorChanged, this, &RootView::showScreen);
}

void RootView::setStatus(const std::optional<QString>& status)
{
    status_ = status;
    if (status_)
        banner_->setText(*status_);
    banner_->setVisible(status_.has_value());
    placeChildren();
}

void RootView::showScreen()
{
    if (editorView_) {
        editorView_->hide();
        editorView_->deleteLater();
        editorView_ = nullptr;
    }
    if (const auto& model = router_.editor(); model && hooks_.editor.makeView) {
        editorView_ = hooks_.editor.makeView(model, this);
        editorView_->show();
        home_->hide();
    } else {
        home_->show();
    }
    banner_->raise();
    placeChildren();
}

void RootView::placeChildren()
{
    home_->setGeometry(rect());
    if (editorView_)
        editorView_->setGeometry(rect());
    if (banner_->isVisible()) {
        const int w = std::max(0, std::min(StatusBanner::maxWidth, width() - 2 * bannerMargin));
        const int h = banner_->heightForWidth(w);
        banner_->setGeometry((width() - w) / 2, height() - bannerMargin - h, w, h);
        banner_->raise();
    }
}

void RootView::resizeEvent(QResizeEvent*) { placeChildren(); }

void RootView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::bg); }

void RootView::showEvent(QShowEvent*)
{
    // Once per run: the main window is the only root view and is never rebuilt.
    if (started_)
        return;
    started_ = true;
    startTask();
}

void RootView::startTask()
{
    QuorbelApp::setRouter(&router_);
    Router* router = &router_;
    if (hooks_.recorder.setOnFinished) {
        hooks_.recorder.setOnFinished([router, hooks = &hooks_](const Recording& take) {
            router->reload();
            // A take stopped by a quit opens as it always did: the quit goes on
            // whatever the open editor would ask. Otherwise an editor whose
            // edits can't be saved is left only when the person agrees; the
            // new take stays listed with the others.
            if ((hooks->isQuitting && hooks->isQuitting()) || router->mayLeaveEditor(EditorExit::openTake))
                router->open(take);
        });
    } else {
        logNotBuilt("Recorder");
    }
    router_.reload();
    if (router_.recordings().empty() && !router_.editor())
        callOrLog(hooks_.services.startHomeTourIfNeeded, "Tour");
    callOrLog(hooks_.recorder.refresh, "Recorder");
    if (hooks_.services.autoRecordIfRequested)
        hooks_.services.autoRecordIfRequested();
    else if (qEnvironmentVariableIsSet("QUORBEL_AUTORECORD"))
        logNotBuilt("Auto-record");
    checkForCrashReportOnScreen();
}

void RootView::checkForCrashReportOnScreen()
{
    // The question is asked modally: asked while the window is still being
    // shown, it would keep the window off the screen until it is answered.
    // It waits for the window's first exposure and asks on the next pass of
    // the event loop, after the exposure has painted the window.
    QWindow* handle = window()->windowHandle();
    if (!handle || handle->isExposed()) {
        QTimer::singleShot(0, this, [this] { callOrLog(hooks_.services.checkForCrashReport, "Crash report"); });
        return;
    }
    handle->installEventFilter(this);
}

bool RootView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == window()->windowHandle()
        && window()->windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        checkForCrashReportOnScreen();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorbel
