// The controller's state, its change hooks, and the setup: checking that the
// screen can be recorded, listing the sources, choosing the mode and area.
#include "recording/recorder_controller.h"

#include "platform/capture/audio_capture.h"
#include "platform/capture/camera_input.h"
#include "platform/capture/capture_log.h"
#include "platform/desktop/user_defaults.h"
#include "platform/desktop/window_manager.h"
#include "recording/area_selector.h"
#include "recording/capture_engine.h"
#include "recording/event_logger.h"
#include "recording/floating_panel.h"
#include "recording/highlight_border.h"
#include "recording/prompter_link.h"
#include "recording/reserved_file.h"
#include "recording/tour_link.h"
#include "recording/screen_recorder.h"
#include "recording/toolbar_menu_bar_item.h"

#include <QMessageBox>
#include <QSettings>

#include <unistd.h>

#include <algorithm>

namespace quorbel {

using capture::logLine;

namespace {

const QString recordKeysKey = QStringLiteral("recordKeys");

QPointer<RecorderController>& sharedReference()
{
    static QPointer<RecorderController> shared;
    return shared;
}

} // namespace

RecorderController::RecorderController(QObject* parent)
    : QObject(parent), capture_(std::make_unique<CaptureEngine>()), screen_(std::make_unique<ScreenRecorder>()),
      logger_(new EventLogger(this)), startedAt_(std::chrono::steady_clock::now()),
      menuBarItem_(std::make_unique<ToolbarMenuBarItem>())
{
    recordKeys_ = desktop::readBool(QSettings(), recordKeysKey).value_or(false);
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, &RecorderController::tickElapsed);
    highlightTracker_.setInterval(200);
    connect(&highlightTracker_, &QTimer::timeout, this, &RecorderController::followWindow);
    sharedReference() = this;
    // The screen's grabbing thread calls this when the stream ends by itself
    // (the recorded window closed, the X server went away), and either back
    // end when its file can't be written on (the disk is full).
    QPointer<RecorderController> self(this);
    auto stopByItself = [self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self && self->phase_.is(RecorderPhase::Kind::recording))
                    detach(self->stopRecording(false));
            },
            Qt::QueuedConnection);
    };
    screen_->onStoppedBySystem = stopByItself;
    capture_->onWriteFailed = stopByItself;
    // A step that failed in a way none of its own checks foresaw ends there,
    // and says so where the recorder's other failures show.
    setUnawaitedTaskFailureHandler([self](const std::string& message) {
        if (!self)
            return;
        const QString text = QString::fromStdString(message);
        logLine("Step failed: " + message);
        self->setStatus(text.startsWith(QStringLiteral("Couldn't")) ? text : QStringLiteral("Couldn't finish that: ") + text);
    });
}

RecorderController::~RecorderController()
{
    screen_->onStoppedBySystem = nullptr;
    capture_->onWriteFailed = nullptr;
    setUnawaitedTaskFailureHandler(nullptr);
    delete highlightPanel_.data();
    delete toolbarPanel_.data();
    delete cameraPanel_.data();
}

RecorderController* RecorderController::shared() { return sharedReference().data(); }

template <class T>
bool RecorderController::assign(T& field, const T& value, void (RecorderController::*signal)())
{
    if (field == value)
        return false;
    field = value;
    emit(this->*signal)();
    emit changed();
    return true;
}

void RecorderController::setPhase(RecorderPhase phase)
{
    if (assign(phase_, phase, &RecorderController::phaseChanged))
        updateHighlight();
}

void RecorderController::setMode(CaptureMode mode)
{
    if (assign(mode_, mode, &RecorderController::modeChanged))
        updateHighlight();
}

void RecorderController::setDisplayID(uint32_t id)
{
    if (assign(displayID_, id, &RecorderController::displayIDChanged))
        updateHighlight();
}

void RecorderController::setWindowID(std::optional<uint32_t> id)
{
    if (assign(windowID_, id, &RecorderController::windowIDChanged))
        updateHighlight();
}

void RecorderController::setArea(const std::optional<QRectF>& area)
{
    if (assign(area_, area, &RecorderController::areaChanged))
        updateHighlight();
}

void RecorderController::setCameraID(const std::string& id)
{
    if (assign(cameraID_, id, &RecorderController::cameraIDChanged))
        applyCamera();
}

void RecorderController::setMicID(const std::string& id) { assign(micID_, id, &RecorderController::micIDChanged); }

void RecorderController::setCameraOn(bool on)
{
    if (assign(cameraOn_, on, &RecorderController::cameraOnChanged))
        applyCamera();
}

void RecorderController::setMicOn(bool on) { assign(micOn_, on, &RecorderController::micOnChanged); }

void RecorderController::setSystemAudio(bool on) { assign(systemAudio_, on, &RecorderController::systemAudioChanged); }

void RecorderController::setUseCountdown(bool on)
{
    assign(useCountdown_, on, &RecorderController::useCountdownChanged);
}

void RecorderController::setRecordKeys(bool on)
{
    // XInput 2 needs no permission: nothing to ask when it is switched on.
    QSettings settings;
    settings.setValue(recordKeysKey, on);
    settings.sync();
    assign(recordKeys_, on, &RecorderController::recordKeysChanged);
}

void RecorderController::setElapsed(double seconds) { assign(elapsed_, seconds, &RecorderController::elapsedChanged); }

void RecorderController::setPaused(bool paused) { assign(isPaused_, paused, &RecorderController::isPausedChanged); }

void RecorderController::setStatus(const std::optional<QString>& status)
{
    assign(status_, status, &RecorderController::statusChanged);
}

void RecorderController::setToolbarMinimized(bool minimized)
{
    assign(toolbarMinimized_, minimized, &RecorderController::toolbarMinimizedChanged);
}

std::optional<std::string> RecorderController::recordingCamera() const
{
    if (cameraOn_ && !cameraID_.empty())
        return cameraID_;
    return std::nullopt;
}

std::optional<std::string> RecorderController::recordingMic() const
{
    if (micOn_ && !micID_.empty())
        return micID_;
    return std::nullopt;
}

GuiTask<> RecorderController::beginSetup()
{
    logLine("New recording pressed (phase: " + phase_.name() + ")");
    // A second press while the first still lists the sources finds the
    // phase idle too; it must not open a second toolbar.
    if (!phase_.is(RecorderPhase::Kind::idle) || isBeginningSetup_)
        co_return;
    isBeginningSetup_ = true;
    setStatus(std::nullopt);
    if (const auto why = desktop::screenRecordingUnavailable()) {
        logLine("Screen recording is not available: " + why->toStdString());
        co_await showPermissionAlert();
        isBeginningSetup_ = false;
        co_return;
    }
    co_await refresh();
    if (displays_.empty()) {
        co_await showPermissionAlert();
        isBeginningSetup_ = false;
        co_return;
    }
    isBeginningSetup_ = false;
    if (!phase_.is(RecorderPhase::Kind::idle))
        co_return;
    logLine("Showing recording toolbar");
    setPhase(RecorderPhase::setup());
    logLine("Hiding the main window");
    hideMainWindows();
    showToolbar();
    applyCamera();
    if (const auto& began = tourLink().setupBegan) {
        QPointer<RecorderController> self(this);
        began([self]() -> QWidget* { return self ? self->toolbarPanel() : nullptr; });
    }
    if (PrompterLink* prompter = prompterLink())
        prompter->show(workScreen());
}

GuiTask<> RecorderController::showPermissionAlert()
{
    // X11 has no permission to grant: the only remedy is another session.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quorbel"),
                                QStringLiteral("Quorbel needs an X11 session to record the screen"), QMessageBox::Ok);
    box->setInformativeText(QStringLiteral("Log in to an X11 (Xorg) session and open Quorbel again."));
    box->setTextFormat(Qt::PlainText);
    box->setObjectName(QStringLiteral("permissionAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // Lambdas are named before they are awaited: GCC 12 destroys a closure
    // written inside a co_await expression wrongly.
    auto open = [box](std::function<void()> done) {
        QObject::connect(box, &QMessageBox::finished, box, [done] { done(); });
        box->open();
        box->raise();
        box->activateWindow();
    };
    co_await whenCalled(this, std::move(open));
}

GuiTask<> RecorderController::refresh()
{
    struct Devices {
        std::vector<CaptureDevice> cameras;
        std::vector<CaptureDevice> mics;
        std::string defaultMic;
    };
    // Device listing asks the kernel and the sound server: off this thread.
    auto list = [] {
        Devices d;
        for (const auto& camera : capture::listCameras())
            d.cameras.push_back({camera.id, camera.name});
        try {
            const auto server = capture::queryAudioServer();
            for (const auto& source : capture::microphones(server)) {
                d.mics.push_back({source.id, source.name});
                if (source.id == server.defaultSource)
                    d.defaultMic = source.id;
            }
        } catch (const QuorbelError& e) {
            logLine("Microphones: " + e.message());
        }
        return d;
    };
    Devices devices = co_await offThread(this, std::move(list));
    assign(cameras_, devices.cameras, &RecorderController::camerasChanged);
    assign(mics_, devices.mics, &RecorderController::micsChanged);
    if (!didSetDefaults_) {
        didSetDefaults_ = true;
        setMicID(!devices.defaultMic.empty() ? devices.defaultMic : mics_.empty() ? std::string() : mics_.front().uniqueID);
        setCameraID(cameras_.empty() ? std::string() : cameras_.front().uniqueID);
    }

    capture::ShareableContent content;
    try {
        auto fetch = [] { return capture::fetchShareableContent(6); };
        content = co_await offThread(this, std::move(fetch));
    } catch (const QuorbelError& e) {
        assign(displays_, {}, &RecorderController::displaysChanged);
        logLine("Couldn't list screens: " + e.message());
        setStatus(QStringLiteral("Quorbel can't see your screen yet: ") + QString::fromStdString(e.message())
                  + QStringLiteral(" Quorbel records X11 sessions: log in to one and open Quorbel again."));
        co_return;
    }
    assign(displays_, content.displays, &RecorderController::displaysChanged);
    const bool stillThere = std::any_of(displays_.begin(), displays_.end(),
                                        [&](const capture::DisplayInfo& d) { return d.displayID == displayID_; });
    if (!stillThere)
        setDisplayID(displays_.empty() ? 0 : displays_.front().displayID);

    const auto self = static_cast<uint32_t>(getpid());
    std::vector<capture::WindowInfo> offered;
    for (const auto& w : content.windows) {
        const bool hasApplication = w.application.processID != 0 || !w.application.name.empty();
        if (w.onScreen && w.layer == 0 && w.frame.width > 160 && w.frame.height > 120 && hasApplication
            && w.application.processID != self)
            offered.push_back(w);
    }
    assign(windows_, offered, &RecorderController::windowsChanged);
    logLine("Found " + std::to_string(displays_.size()) + " display(s), " + std::to_string(windows_.size())
            + " window(s)");
}

void RecorderController::selectMode(CaptureMode mode)
{
    setMode(mode);
    // The picker opens every time the area is chosen, also over an area.
    if (mode == CaptureMode::area)
        detach(pickArea());
}

GuiTask<> RecorderController::pickArea()
{
    if (AreaSelector::isShowing())
        co_return;
    for (QWidget* panel : {static_cast<QWidget*>(toolbarPanel_), static_cast<QWidget*>(cameraPanel_),
                           static_cast<QWidget*>(highlightPanel_)})
        if (panel)
            panel->hide();
    const std::optional<QRect> picked = co_await AreaSelector::select(this);
    if (!picked) {
        if (!area_)
            setMode(CaptureMode::display);
    } else {
        setArea(QRectF(*picked));
        setMode(CaptureMode::area);
    }
    updateHighlight();
    if (toolbarPanel_ && !toolbarMinimized_)
        toolbarPanel_->present();
    if (cameraPanel_)
        cameraPanel_->present();
    if (toolbarPanel_ && !toolbarMinimized_)
        toolbarPanel_->raise();
    raisePrompter();
    if (phase_.is(RecorderPhase::Kind::setup))
        hideMainWindows();
}

void RecorderController::cancelSetup()
{
    if (!phase_.is(RecorderPhase::Kind::setup) && !phase_.is(RecorderPhase::Kind::countdown))
        return;
    restoreMainWindows();
    closePanels();
    capture_->configure(std::nullopt, std::nullopt, false);
    setPhase(RecorderPhase::idle());
}

const capture::WindowInfo* RecorderController::selectedWindow() const
{
    if (!windowID_)
        return nullptr;
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [&](const capture::WindowInfo& w) { return w.windowID == *windowID_; });
    return it != windows_.end() ? &*it : nullptr;
}

QString RecorderController::windowLabel(const capture::WindowInfo& window)
{
    QString label = window.application.name.empty() ? QStringLiteral("Window")
                                                    : QString::fromStdString(window.application.name);
    if (!window.title.empty())
        label += QStringLiteral(" \u2014 ") + QString::fromStdString(window.title);
    return label;
}

std::optional<QRectF> RecorderController::windowFrame(uint32_t windowID)
{
    if (const auto frame = desktop::windowFrame(windowID))
        return QRectF(*frame);
    return std::nullopt;
}

} // namespace quorbel
