#pragma once
// The row under the preview: play/pause, the playhead's time on the edited
// timeline, and the key chips of the editor's most used edits. The whole row
// is inert until the take has loaded.

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace quorbel {

class EditorModel;
class PlaybackClock;
class StyledButton;

// The playhead on the output timeline as "mm:ss:ff". It follows the playback
// clock by itself; the window around it does not observe the clock.
class TimecodeLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 96;

    TimecodeLabel(EditorModel& model, PlaybackClock& clock, QWidget* parent = nullptr);
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    EditorModel& model_;
};

// The round white play/pause button.
class PlayButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlayButton(QWidget* parent = nullptr);
    void setPlaying(bool playing);
    bool playing() const { return playing_; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool playing_ = false;
};

class ControlRow : public QWidget {
    Q_OBJECT
public:
    explicit ControlRow(EditorModel& model, QWidget* parent = nullptr);

    PlayButton* playButton() const { return play_; }
    TimecodeLabel* timecode() const { return timecode_; }
    // The six chips in order: Start here, End here, Cut, Zoom here, Text, Blur.
    const std::vector<StyledButton*>& chips() const { return chips_; }

    // A chip: the title, then a key badge 7 apart, in the chip style; pressing
    // it runs `action`. The title is shown as it is.
    // It may be narrower than its buttons (a narrow window with the script
    // shown): the chips at the end are then cut off rather than the window widened.
    QSize minimumSizeHint() const override;

    static StyledButton* chip(const QString& title, const QString& key, std::function<void()> action,
                              QWidget* parent);

private:
    void refresh();

    EditorModel& model_;
    PlayButton* play_;
    TimecodeLabel* timecode_;
    std::vector<StyledButton*> chips_;
};

} // namespace quorbel
