#pragma once
// The timeline's playhead: a white line with a round knob at the top, at the
// playback clock's time. It follows the clock alone, so a tick during playback
// moves and redraws the playhead and nothing else of the timeline. Dragging
// the knob (a press counts) scrubs.
//
// The line takes no clicks, so it is drawn by a widget that lets them through;
// the knob's larger hit square is a second, invisible widget beside it.

#include "editor/window/drag_origin.h"

#include <QWidget>

#include <functional>

namespace quorbel {

class PlaybackClock;

class PlayheadLine : public QWidget {
    Q_OBJECT
public:
    static constexpr double knob = 11;
    static constexpr double gripSide = 23;
    static constexpr double top = 4;

    // Both widgets are children of `parent`.
    PlayheadLine(PlaybackClock& clock, QWidget* parent);

    // `inset`: x of time 0 in the parent; `height`: the playhead's height.
    void set(double inset, double pps, double height, double duration, std::function<void(double)> onScrub);

    QWidget* grip() const { return grip_; }
    const DragOrigin& drag() const { return drag_; }
    // The x of the line's centre in the parent.
    double lineX() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    friend class PlayheadGrip;
    void place();
    void scrub(double dx);
    void dragEnded();

    PlaybackClock& clock_;
    QWidget* grip_;
    double inset_ = 0, pps_ = 1, height_ = 0, duration_ = 0;
    std::function<void(double)> onScrub_;
    DragOrigin drag_;
    double offset_ = 0; // where the line's centre lies inside the widget
};

} // namespace quorbel
