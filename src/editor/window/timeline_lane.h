#pragma once
// The timeline's lanes and its ruler. A lane shows the blocks of one kind of
// timed item on as many rows as they need; a tap on its empty part clears the
// lane-level selections and moves the playhead there. The ruler labels the
// seconds and seeks while it is pressed or dragged.

#include "editor/window/segment_bar.h"

#include <QColor>
#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <vector>

namespace quorbel {

class TimelineLane : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;
    // The widget reaches this far past the lane on both sides, so the blocks'
    // edge handles are whole at the ends of the timeline.
    static constexpr int margin = SegmentBar::overhang;

    struct Block {
        QUuid id;
        double start = 0;
        double end = 0;
        QString label;
        bool selected = false;
        std::function<void()> onSelect;
        std::function<void(double, double)> onChange;
    };

    explicit TimelineLane(QWidget* parent = nullptr);

    // `rowList`: the row of each block, in order (missing entries: row 0).
    void set(const QColor& color, double pps, double duration, int rows, std::vector<Block> blocks,
             const std::vector<int>& rowList, std::function<void(double x)> onTap);

    static int heightFor(int rows) { return std::max(rows, 1) * rowHeight - 2; }
    int rows() const { return rows_; }
    // How many times set() has been called: a drag of one block sets only its lane.
    int sets() const { return sets_; }
    SegmentBar* bar(const QUuid& id) const { return bars_.value(id); }
    QList<SegmentBar*> bars() const { return bars_.values(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QRectF laneRect() const;

    int rows_ = 1;
    int sets_ = 0;
    QHash<QUuid, SegmentBar*> bars_;
    std::function<void(double)> onTap_;
    bool pressed_ = false;
    QPointF pressPoint_;
};

class TimelineRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int rulerHeight = 14;

    explicit TimelineRuler(QWidget* parent = nullptr);
    void set(double pps, double duration, std::function<void(double)> seek);

    // Seconds between labels for a take's length.
    static double step(double duration);
    // The label times 0, step, 2 × step … up to the length, and their texts.
    static std::vector<std::pair<double, QString>> labels(double duration);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void seekTo(double x);

    double pps_ = 1;
    double duration_ = 0;
    std::function<void(double)> seek_;
    bool pressed_ = false;
};

} // namespace quorbel
