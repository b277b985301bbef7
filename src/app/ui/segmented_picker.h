#pragma once
// A row of equal segments of which at most one is chosen, the picker the
// panels use for a few fixed choices. It stretches to the width it gets. A
// click chooses a segment and reports it; setting the choice from outside
// reports nothing. With no segment chosen (-1) none is drawn as chosen.

#include <QColor>
#include <QStringList>

#include <optional>
#include <utility>
#include <QWidget>

namespace quorbel {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(QStringList labels, QWidget* parent = nullptr);

    const QStringList& labels() const { return labels_; }
    int current() const { return current_; }
    void setCurrent(int index); // -1: none
    // The chosen segment drawn in `fill` with `text` on a raised track, the
    // others in the text colour: the look of a chooser inside a panel.
    void setAccent(const QColor& fill, const QColor& text);
    // The rectangle of segment `index`, in the picker's coordinates.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click chose segment `index` (also when it was chosen already).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList labels_;
    int current_ = -1;
    std::optional<std::pair<QColor, QColor>> accent_;
};

} // namespace quorbel
