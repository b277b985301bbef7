// The recorder's floating panels: the toolbar, the camera bubble and the
// highlight around what is recorded, where they open, how they follow the
// choices, and the main window they stand in for while a take is set up and
// recorded.
#include "recording/recorder_controller.h"

#include "platform/capture/capture_log.h"
#include "platform/desktop/window_manager.h"
#include "recording/camera_preview_view.h"
#include "recording/capture_engine.h"
#include "recording/capture_plan.h"
#include "recording/capture_toolbar.h"
#include "recording/floating_panel.h"
#include "recording/highlight_border.h"
#include "recording/prompter_link.h"
#include "recording/tour_link.h"
#include "recording/toolbar_menu_bar_item.h"
#include "recording/toolbar_placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cmath>

namespace quorbel {

using capture::logLine;

namespace {

constexpr QSize kToolbarSize {600, 64};
constexpr QSize kBubbleSize {168, 224};
constexpr double kBubbleRadius = 26;
constexpr double kHighlightMargin = 6;

std::string rectText(const QRect& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + ", "
        + std::to_string(r.height()) + ")";
}

bool isMainWindowKind(const QWidget* w)
{
    return !qobject_cast<const FloatingPanel*>(w) && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
}

} // namespace

QScreen* RecorderController::workScreen() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const auto platform = platformScreens(displays_);
    for (int i = 0; i < screens.size() && i < static_cast<int>(platform.size()); ++i)
        if (platform[static_cast<size_t>(i)].displayNumber == displayID_)
            return screens[i];
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    return screens.isEmpty() ? nullptr : screens.front();
}

void RecorderController::showToolbar()
{
    QScreen* screen = workScreen();
    const QRect visible = desktop::workArea(screen);
    QPointF origin(visible.left() + visible.width() / 2.0 - kToolbarSize.width() / 2.0,
                   visible.top() + visible.height() - 28 - kToolbarSize.height());
    if (const auto saved = ToolbarPlacement::saved(displayID_, QSizeF(kToolbarSize)))
        origin = *saved;

    auto* panel = new FloatingPanel(QStringLiteral("toolbar"), FloatingPanel::Input::takesClicks);
    // Its tooltips show although the panel never becomes the active window.
    panel->setAttribute(Qt::WA_AlwaysShowToolTips);
    auto* toolbar = new CaptureToolbar(*this);
    panel->setContent(toolbar);
    connect(toolbar, &CaptureToolbar::pillChanged, panel, [this, panel](const QRectF& pill) {
        pillSize_ = pill.size();
        QPainterPath capsule;
        capsule.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        panel->setShape(capsule);
    });
    panel->setGeometry(QRect(QPoint(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y()))),
                             kToolbarSize));
    toolbar->relayout();
    setToolbarMinimized(false);
    panel->present();
    toolbarPanel_ = panel;
    logLine("Toolbar shown at " + rectText(panel->geometry()) + " on screen "
            + rectText(screen ? screen->geometry() : QRect()));
}

void RecorderController::applyCamera()
{
    if (!phase_.is(RecorderPhase::Kind::setup))
        return;
    if (cameraOn_ && !cameraID_.empty()) {
        // Linux asks no permission for a camera: the choice applies at once,
        // so the latest one is always the one in force.
        capture_->configure(cameraID_, std::nullopt, false);
        if (!cameraPanel_) {
            const QRect visible = desktop::workArea(workScreen());
            auto* panel = new FloatingPanel(QStringLiteral("cameraBubble"), FloatingPanel::Input::takesClicks);
            panel->setContent(new CameraPreviewView(capture_->session, kBubbleRadius));
            panel->setGeometry(QRect(QPoint(visible.left() + visible.width() - 208,
                                            visible.top() + visible.height() - 110 - kBubbleSize.height()),
                                     kBubbleSize));
            QPainterPath shape;
            shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kBubbleSize)), kBubbleRadius, kBubbleRadius);
            panel->setShape(shape);
            panel->present();
            cameraPanel_ = panel;
            raisePanels();
        }
        return;
    }
    capture_->configure(std::nullopt, std::nullopt, false);
    if (cameraPanel_) {
        cameraPanel_->hide();
        cameraPanel_->deleteLater();
        cameraPanel_ = nullptr;
    }
}

void RecorderController::updateHighlight()
{
    highlightTracker_.stop();
    trackedWindow_ = 0;
    auto hide = [this] {
        if (highlightPanel_)
            highlightPanel_->hide();
    };
    if (phase_.is(RecorderPhase::Kind::idle) || phase_.is(RecorderPhase::Kind::finishing)) {
        hide();
        return;
    }
    const bool recording = phase_.is(RecorderPhase::Kind::recording);
    QRectF target;
    QString label;
    switch (mode_) {
    case CaptureMode::display: {
        // A whole display being recorded shows no border.
        QScreen* screen = workScreen();
        if (recording || !screen) {
            hide();
            return;
        }
        target = QRectF(screen->geometry());
        label = QStringLiteral("Recording ") + screen->name();
        break;
    }
    case CaptureMode::window: {
        const auto frame = windowID_ ? windowFrame(*windowID_) : std::nullopt;
        if (!frame) {
            hide();
            return;
        }
        target = frame->adjusted(-kHighlightMargin, -kHighlightMargin, kHighlightMargin, kHighlightMargin);
        const capture::WindowInfo* w = selectedWindow();
        label = w ? windowLabel(*w) : QStringLiteral("Window");
        break;
    }
    case CaptureMode::area:
        if (!area_) {
            hide();
            return;
        }
        target = area_->adjusted(-kHighlightMargin, -kHighlightMargin, kHighlightMargin, kHighlightMargin);
        label = QStringLiteral("Area %1 \u00d7 %2")
                    .arg(static_cast<long long>(std::trunc(area_->width())))
                    .arg(static_cast<long long>(std::trunc(area_->height())));
        break;
    }
    if (!highlightPanel_) {
        auto* panel = new FloatingPanel(QStringLiteral("highlight"), FloatingPanel::Input::passesClicksThrough);
        highlight_ = new HighlightBorder(panel->isTranslucent());
        panel->setContent(highlight_);
        connect(highlight_, &HighlightBorder::shapeChanged, panel, &FloatingPanel::setShape);
        highlightPanel_ = panel;
    }
    highlightPanel_->setGeometry(target.toAlignedRect());
    highlight_->configure(label, recording, 3);
    highlightPanel_->present();
    if (mode_ == CaptureMode::window && windowID_) {
        trackedWindow_ = *windowID_;
        highlightTracker_.start();
    }
    raisePanels();
    raisePrompter();
}

void RecorderController::followWindow()
{
    const auto frame = windowFrame(trackedWindow_);
    // A closed window leaves the border where it was until the next update.
    if (!frame || !highlightPanel_)
        return;
    const QRect grown =
        frame->adjusted(-kHighlightMargin, -kHighlightMargin, kHighlightMargin, kHighlightMargin).toAlignedRect();
    if (highlightPanel_->geometry() != grown)
        highlightPanel_->setGeometry(grown);
}

void RecorderController::raisePanels()
{
    // The bubble above the border, the toolbar above everything.
    if (cameraPanel_ && cameraPanel_->isVisible())
        cameraPanel_->raise();
    if (toolbarPanel_ && !toolbarMinimized_ && toolbarPanel_->isVisible())
        toolbarPanel_->raise();
}

void RecorderController::raisePrompter()
{
    PrompterLink* prompter = prompterLink();
    if (!prompter)
        return;
    for (QWidget* panel : {prompter->stripPanel(), prompter->editorPanel()})
        if (panel && panel->isVisible())
            panel->raise();
}

void RecorderController::toggleTeleprompter()
{
    PrompterLink* prompter = prompterLink();
    if (!prompter)
        return;
    if (prompter->isOn()) {
        prompter->setOn(false);
        prompter->hide();
    } else {
        prompter->setOn(true);
        prompter->show(workScreen());
    }
}

void RecorderController::setPrompterPaused(bool paused)
{
    if (PrompterLink* prompter = prompterLink()) {
        prompter->setPaused(paused);
        prompter->updateTimer();
    }
}

void RecorderController::closePanels()
{
    for (QPointer<FloatingPanel>* panel : {&toolbarPanel_, &cameraPanel_}) {
        if (*panel) {
            (*panel)->hide();
            (*panel)->deleteLater();
        }
        *panel = nullptr;
    }
    menuBarItem_->hide();
    setToolbarMinimized(false);
    if (PrompterLink* prompter = prompterLink())
        prompter->hide();
    if (const auto& ended = tourLink().setupEnded)
        ended();
}

void RecorderController::hideMainWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && isMainWindowKind(w)) {
            hiddenWindows_.emplace_back(w);
            w->hide();
        }
}

void RecorderController::restoreMainWindows()
{
    for (const QPointer<QWidget>& w : hiddenWindows_)
        if (w)
            w->show();
    hiddenWindows_.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && isMainWindowKind(w)) {
            w->raise();
            w->activateWindow();
        }
}

void RecorderController::toolbarDragEnded()
{
    if (!toolbarPanel_)
        return;
    const QRectF frame(toolbarPanel_->geometry());
    const QPointF origin = ToolbarPlacement::clamped(frame, pillSize_);
    const QPoint target(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y())));
    if (target != toolbarPanel_->pos()) {
        auto* move = new QPropertyAnimation(toolbarPanel_, "pos", toolbarPanel_);
        move->setDuration(180);
        move->setEasingCurve(QEasingCurve::OutCubic);
        move->setEndValue(target);
        // The tour's card follows the toolbar once it has settled.
        connect(move, &QPropertyAnimation::finished, this, [] {
            if (const auto& moved = tourLink().toolbarMoved)
                moved();
        });
        move->start(QAbstractAnimation::DeleteWhenStopped);
        ToolbarPlacement::save(origin, displayID_);
        return;
    }
    ToolbarPlacement::save(origin, displayID_);
    if (const auto& moved = tourLink().toolbarMoved)
        moved();
}

void RecorderController::minimizeToolbar()
{
    if (!phase_.is(RecorderPhase::Kind::setup) && !phase_.is(RecorderPhase::Kind::recording))
        return;
    // Without a tray nothing would bring the toolbar back, and the take would
    // be stranded without its controls.
    if (!toolbarPanel_ || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (const auto& ended = tourLink().setupEnded)
        ended();
    toolbarPanel_->hide();
    setToolbarMinimized(true);
    menuBarItem_->show(this);
    logLine("Toolbar minimized to the system tray");
}

void RecorderController::restoreToolbar()
{
    if (!toolbarMinimized_)
        return;
    setToolbarMinimized(false);
    menuBarItem_->hide();
    if (cameraPanel_)
        cameraPanel_->present();
    if (toolbarPanel_)
        toolbarPanel_->present();
    raisePrompter();
}

} // namespace quorbel
