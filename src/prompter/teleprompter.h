#pragma once
// The one teleprompter of the run: a script that scrolls in a small floating
// strip under the camera while the person records, at a set speed or
// following their voice. It keeps the script and the reading settings in the
// preferences, owns the strip and the script editor panels, and drives the
// scrolling with a timer of its own. The recorder drives it through
// PrompterLink; the strip and the editor read its state and call its
// operations. Everything here runs on the GUI thread.
//
// Offsets are in points from the top of the laid-out script (0 shows its
// first line at the top of the text), y downwards.

#include "platform/desktop/file_panels.h"
#include "prompter/prompter_layout.h"
#include "prompter/script_matcher.h"
#include "recording/floating_panel.h"
#include "recording/prompter_link.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QScreen;

namespace quorbel {

class PrompterListener;

class Teleprompter : public PrompterLink {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr QSize kStripSize {620, 168};
    static constexpr QSize kEditorSize {620, 320};
    // The script's width in the strip: 20 points in from each side.
    static constexpr double kTextWidth = 580;

    // Made on first use with the microphone listener, kept for the run.
    static Teleprompter& shared();

    // Reads the settings. `clock` stands in for the steady clock (tests).
    explicit Teleprompter(std::unique_ptr<PrompterListener> listener, Clock clock = {}, QObject* parent = nullptr);
    ~Teleprompter() override;

    // Published state; `stateChanged()` follows every change.
    bool isOn() const override { return isOn_; }
    void setOn(bool on) override;
    const QString& script() const { return script_; }
    // Stored at once; a different text scrolls back to the top.
    void setScript(const QString& script);
    int speed() const { return speed_; }
    void setSpeed(int speed);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    bool followVoice() const { return followVoice_; }
    // Clears a voice problem either way, so switching it off and on retries.
    void setFollowVoice(bool on);
    const std::optional<QString>& voiceProblem() const { return voiceProblem_; }
    bool isListening() const { return isListening_; }
    double offset() const { return offset_; }
    bool isScrolling() const { return isScrolling_; }
    bool isPlaying() const { return isPlaying_; }
    bool isEditing() const { return isEditing_; }
    // True while the scrolling follows the voice (on, and no problem).
    bool followsVoiceNow() const { return followVoice_ && !voiceProblem_; }

    // The strip's measured height of the whole script.
    double contentHeight() const { return contentHeight_; }
    void setContentHeight(double height);
    // The furthest the text scrolls: max(contentHeight − 40, 0).
    double endPosition() const;
    double target() const { return target_; }
    const ScriptMatcher& matcher() const { return matcher_; }
    PrompterListener& listener() const { return *listener_; }
    // The layout of the current script and size, made once per pair.
    const PrompterLayout& currentLayout();

    // The recorder's calls.
    void show(QScreen* screen) override;
    void hide() override;
    void setPlaying(bool playing) override;
    void setPaused(bool paused) override;
    void closeEditor() override;
    void rewind() override;
    void updateTimer() override;
    void recordingStarted(const std::optional<std::string>& micID) override;
    QWidget* stripPanel() const override;
    QWidget* editorPanel() const override;
    FloatingPanel* panel() const { return panel_; }
    FloatingPanel* editor() const { return editor_; }

    // The strip's and the editor's operations.
    void togglePlay();
    void nudge(double dy);
    void openEditor();
    void importFile();
    void resetPosition();

    // Where the strip goes on `screen`: its saved place when that lies wholly
    // inside the work area, else the top centre, 6 points below its top.
    QRect stripFrame(const QScreen* screen) const;

    // One step of the scrolling (the timer's; tests call it).
    void tick();
    // A transcription heard: moves the target to the reader's line.
    void heard(const QString& text);

    // The open panel `importFile()` runs (tests answer it).
    std::function<std::optional<std::filesystem::path>(const desktop::OpenPanel&)> chooseFile;

signals:
    void stateChanged();
    // The script became another text.
    void scriptChanged();

private:
    template <class T>
    void publish(T& field, const T& value);
    void setListening(bool listening);
    void problem(const QString& sentence);
    void stopTimer();
    void syncMatcher();

    std::unique_ptr<PrompterListener> listener_;
    Clock clock_;
    bool isOn_ = false;
    QString script_;
    int speed_ = 3;
    double fontSize_ = 26;
    bool followVoice_ = false;
    std::optional<QString> voiceProblem_;
    bool isListening_ = false;
    double offset_ = 0;
    bool isScrolling_ = false;
    bool isPlaying_ = false;
    bool isEditing_ = false;

    double contentHeight_ = 0;
    QPointer<FloatingPanel> panel_;
    QPointer<FloatingPanel> editor_;
    QTimer timer_;
    std::chrono::steady_clock::time_point lastTick_;
    bool paused_ = false;
    ScriptMatcher matcher_;
    std::unique_ptr<PrompterLayout> layout_;
    std::optional<std::pair<QString, double>> layoutKey_;
    double target_ = 0;
    std::optional<std::string> micID_; // the recording's microphone; none: the default input
};

} // namespace quorbel
