#pragma once
// The one controller of recording: what the user has chosen to record (a
// display, a window or an area; camera; microphone; the system's audio;
// countdown; key logging), the phase the recorder is in, the take being
// recorded, the two capture back ends, and the floating panels of a
// recording. It lives on the GUI thread for the whole run. Views read its
// published state (each with a change signal, and `changed()` after any of
// them) and call its operations; the operations that wait (GuiTask) hand the
// GUI thread back while they do, and the phase and two flags keep a second
// call from overlapping the first.
//
// Coordinates are Qt's global ones (points, origin at the top-left corner of
// the X screen, y downwards); the recorded region is kept in X root pixels.

#include "model/edit_settings.h"
#include "model/recording.h"
#include "platform/capture/shareable_content.h"
#include "recording/floating_panel.h"
#include "recording/gui_task.h"
#include "recording/part_spans.h"
#include "recording/recorder_phase.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScreen;

namespace quorbel {

class CaptureEngine;
struct CapturePlan;
class EventLogger;
class HighlightBorder;
class ReservedFile;
class ScreenRecorder;
class ToolbarMenuBarItem;

// A camera or a microphone offered for recording.
struct CaptureDevice {
    std::string uniqueID;
    std::string localizedName;
    bool operator==(const CaptureDevice&) const = default;
};

class RecorderController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool cameraOn READ cameraOn WRITE setCameraOn NOTIFY cameraOnChanged)
    Q_PROPERTY(bool micOn READ micOn WRITE setMicOn NOTIFY micOnChanged)
    Q_PROPERTY(bool systemAudio READ systemAudio WRITE setSystemAudio NOTIFY systemAudioChanged)
    Q_PROPERTY(bool useCountdown READ useCountdown WRITE setUseCountdown NOTIFY useCountdownChanged)
    Q_PROPERTY(bool recordKeys READ recordKeys WRITE setRecordKeys NOTIFY recordKeysChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool toolbarMinimized READ toolbarMinimized NOTIFY toolbarMinimizedChanged)

public:
    // Reads "recordKeys"; lists nothing and asks nothing. Becomes the shared
    // controller.
    explicit RecorderController(QObject* parent = nullptr);
    ~RecorderController() override;

    // The live controller, held weakly: nothing before one exists.
    static RecorderController* shared();

    // Published state.
    RecorderPhase phase() const { return phase_; }
    CaptureMode mode() const { return mode_; }
    void setMode(CaptureMode mode);
    const std::vector<capture::DisplayInfo>& displays() const { return displays_; }
    uint32_t displayID() const { return displayID_; }
    void setDisplayID(uint32_t id);
    const std::vector<capture::WindowInfo>& windows() const { return windows_; }
    std::optional<uint32_t> windowID() const { return windowID_; }
    void setWindowID(std::optional<uint32_t> id);
    std::optional<QRectF> area() const { return area_; }
    void setArea(const std::optional<QRectF>& area);
    const std::vector<CaptureDevice>& cameras() const { return cameras_; }
    const std::vector<CaptureDevice>& mics() const { return mics_; }
    const std::string& cameraID() const { return cameraID_; }
    void setCameraID(const std::string& id);
    const std::string& micID() const { return micID_; }
    void setMicID(const std::string& id);
    bool cameraOn() const { return cameraOn_; }
    void setCameraOn(bool on);
    bool micOn() const { return micOn_; }
    void setMicOn(bool on);
    bool systemAudio() const { return systemAudio_; }
    void setSystemAudio(bool on);
    bool useCountdown() const { return useCountdown_; }
    void setUseCountdown(bool on);
    bool recordKeys() const { return recordKeys_; }
    // Stored under "recordKeys" on every assignment.
    void setRecordKeys(bool on);
    double elapsed() const { return elapsed_; }
    bool isPaused() const { return isPaused_; }
    const std::optional<QString>& status() const { return status_; }
    void setStatus(const std::optional<QString>& status);
    bool toolbarMinimized() const { return toolbarMinimized_; }

    // Called with each take that was finished and saved with its screen movie.
    std::function<void(const Recording&)> onFinished;

    CaptureEngine& capture() const { return *capture_; }
    ScreenRecorder& screen() const { return *screen_; }
    // The take being recorded, from the creation of its folder until it is
    // finished or abandoned.
    const std::optional<Recording>& current() const { return current_; }
    // The recorded region of the last take, in root pixels.
    const capture::XRect& captureFrame() const { return captureFrame_; }

    // The camera or microphone a take records: the chosen one while switched on.
    std::optional<std::string> recordingCamera() const;
    std::optional<std::string> recordingMic() const;

    // Setup and sources.
    GuiTask<> beginSetup();
    GuiTask<> refresh();
    void selectMode(CaptureMode mode);
    GuiTask<> pickArea();
    void cancelSetup();
    const capture::WindowInfo* selectedWindow() const;
    // "App — Title", the application alone for an untitled window, "Window"
    // without an application.
    static QString windowLabel(const capture::WindowInfo& window);
    static std::optional<QRectF> windowFrame(uint32_t windowID);

    // A take.
    GuiTask<> record();
    GuiTask<> togglePause();
    GuiTask<> stopRecording(bool discard);

    // The one key that moves a take a step on, and bringing the recorder to
    // rest before the application quits.
    GuiTask<> toggleFromShortcut();
    GuiTask<> prepareToQuit();

    // Panels.
    QScreen* workScreen() const;
    void toolbarDragEnded();
    void minimizeToolbar();
    // The toolbar's teleprompter switch: shows or puts away the script strip.
    void toggleTeleprompter();
    void restoreToolbar();
    QSizeF pillSize() const { return pillSize_; }
    void setPillSize(QSizeF size) { pillSize_ = size; }
    FloatingPanel* toolbarPanel() const { return toolbarPanel_; }
    FloatingPanel* cameraPanel() const { return cameraPanel_; }
    FloatingPanel* highlightPanel() const { return highlightPanel_; }
    ToolbarMenuBarItem& menuBarItem() const { return *menuBarItem_; }

signals:
    void changed();
    void phaseChanged();
    void modeChanged();
    void displaysChanged();
    void displayIDChanged();
    void windowsChanged();
    void windowIDChanged();
    void areaChanged();
    void camerasChanged();
    void micsChanged();
    void cameraIDChanged();
    void micIDChanged();
    void cameraOnChanged();
    void micOnChanged();
    void systemAudioChanged();
    void useCountdownChanged();
    void recordKeysChanged();
    void elapsedChanged();
    void isPausedChanged();
    void statusChanged();
    void toolbarMinimizedChanged();

private:
    void setPhase(RecorderPhase phase);
    void setElapsed(double seconds);
    void setPaused(bool paused);
    void setToolbarMinimized(bool minimized);
    template <class T>
    bool assign(T& field, const T& value, void (RecorderController::*signal)());

    GuiTask<> showPermissionAlert();
    GuiTask<> prepareCaptureForRecording();
    GuiTask<> prepareScreen();
    // What the chosen mode, display, window or area records among `content`.
    // Throws what planCapture throws.
    CapturePlan planFor(const capture::ShareableContent& content) const;
    GuiTask<> startCapture();
    GuiTask<> failStart(const std::string& reason);
    // Stops what a start began and deletes the take's folder.
    GuiTask<> removeStartedTake(bool screenStarted);
    bool startStillWanted() const;
    GuiTask<> waitForCameraFile();
    void writeRecord(const Recording& take, const std::vector<PartSpan>& spans);
    // Keeps the room set aside for the take's record ahead of `entries`
    // logged events.
    void growRecordRoom(std::size_t entries);
    void tickElapsed();

    void showToolbar();
    void applyCamera();
    void updateHighlight();
    void followWindow();
    void closePanels();
    void hideMainWindows();
    void restoreMainWindows();
    void raisePanels();
    // The teleprompter's strip, then its editor, above the recorder's panels.
    void raisePrompter();
    void setPrompterPaused(bool paused);

    RecorderPhase phase_;
    CaptureMode mode_ = CaptureMode::display;
    std::vector<capture::DisplayInfo> displays_;
    uint32_t displayID_ = 0;
    std::vector<capture::WindowInfo> windows_;
    std::optional<uint32_t> windowID_;
    std::optional<QRectF> area_;
    std::vector<CaptureDevice> cameras_;
    std::vector<CaptureDevice> mics_;
    std::string cameraID_;
    std::string micID_;
    bool cameraOn_ = true;
    bool micOn_ = true;
    bool systemAudio_ = false;
    bool useCountdown_ = true;
    bool recordKeys_ = false;
    double elapsed_ = 0;
    bool isPaused_ = false;
    std::optional<std::chrono::steady_clock::time_point> pausedAt_;
    double pausedTotal_ = 0;
    std::optional<QString> status_;
    std::unique_ptr<CaptureEngine> capture_;
    std::unique_ptr<ScreenRecorder> screen_;
    std::optional<Recording> current_;
    bool takeRecordsCaptureFile_ = false; // the take started "capture.mov"
    std::unique_ptr<ReservedFile> record_; // the room of the take's record until it is written
    EventLogger* logger_;
    capture::XRect captureFrame_;
    QTimer timer_; // the elapsed-time ticker
    std::chrono::steady_clock::time_point startedAt_;
    QPointer<FloatingPanel> highlightPanel_;
    HighlightBorder* highlight_ = nullptr;
    QTimer highlightTracker_;
    uint32_t trackedWindow_ = 0;
    QPointer<FloatingPanel> toolbarPanel_;
    QPointer<FloatingPanel> cameraPanel_;
    bool didSetDefaults_ = false;
    bool toolbarMinimized_ = false;
    QSizeF pillSize_;
    std::unique_ptr<ToolbarMenuBarItem> menuBarItem_;
    bool isStarting_ = false;
    bool isTogglingPause_ = false;
    bool isBeginningSetup_ = false;
    std::vector<QPointer<QWidget>> hiddenWindows_;
};

} // namespace quorbel
