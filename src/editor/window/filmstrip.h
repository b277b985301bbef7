#pragma once
// The timeline's filmstrip: the take as a row of pictures over the source
// time of the whole recording, and on it what decides which parts of the
// recording are kept: the trimmed-off start and end darkened, the removed
// parts shaded red and tagged, the pending cut mark, the range chosen for
// cutting, and the yellow outline of the kept part. Pressing and dragging
// moves the playhead; a click selects the removed part under it (or clears
// the cut selection); a drag with Shift held chooses a range to cut.
//
// The buttons on it (put a removed part back, remove the chosen range) and the
// trim handles are widgets of the timeline over it, placed by the timeline.

#include <QWidget>

namespace quorbel {

class EditorModel;

class Filmstrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 58;
    // A drag that moves this far or less sideways is a click.
    static constexpr double clickDistance = 4;

    Filmstrip(EditorModel& model, QWidget* parent);

    void setPps(double pps);
    double pps() const { return pps_; }

    // Where the cut tag frame and the range frame lie (x and width), for the
    // buttons the timeline puts over them.
    static QRectF cutFrame(double start, double end, double pps);
    static QRectF rangeFrame(double start, double end, double pps);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void dragChanged(QPointF at, Qt::KeyboardModifiers modifiers);

    EditorModel& model_;
    double pps_ = 1;
    bool pressed_ = false;
    QPointF pressPoint_;
};

} // namespace quorbel
