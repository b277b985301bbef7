#pragma once
// The frame drawn on screen around what will be recorded: while the take is
// set up a yellow 3-point frame pulsing between 55 % and 100 % opacity (1.1 s
// each way) with a yellow name tag in its top-left corner; while recording a
// steady red 2-point frame at 75 % without the tag. On a translucent panel
// the frame glows; on a shaped one (no compositor) its opacity shows as
// brightness, since nothing can shine through.

#include <QElapsedTimer>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QWidget>

namespace quorbel {

class HighlightBorder : public QWidget {
    Q_OBJECT
public:
    explicit HighlightBorder(bool translucent, QWidget* parent = nullptr);

    // Takes effect at once; the pulse starts again from 55 %.
    void configure(const QString& label, bool recording, double inset);

    const QString& label() const { return label_; }
    bool isRecording() const { return recording_; }
    // The frame's opacity now.
    double opacity() const;
    // What is drawn: the frame's line and, during setup, the tag.
    QPainterPath shape() const;

    static constexpr double kRadius = 10;

signals:
    void shapeChanged(const QPainterPath& shape);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QRectF frameRect() const;
    QRectF tagRect() const;
    QString tagText() const;
    void reshape();

    bool translucent_;
    QString label_;
    bool recording_ = false;
    double inset_ = 3;
    QElapsedTimer pulseClock_;
    QTimer pulse_;
    QRegion dirty_; // what a pulse step repaints
};

} // namespace quorbel
