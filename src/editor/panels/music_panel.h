#pragma once
// The Music section: the song under the take, its volume, ducking and fade,
// replacing and removing it.

#include "editor/panels/panel.h"

namespace quorbel {

// One line of plain text, shortened in the middle when it does not fit.
class MiddleElided : public QWidget {
    Q_OBJECT
public:
    explicit MiddleElided(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // What fits in its width.
    QString shownText() const;
    QSize sizeHint() const override { return {100, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {20, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

class MusicPanel : public Panel {
    Q_OBJECT
public:
    MusicPanel(EditorModel& model, QWidget* parent = nullptr);
};

} // namespace quorbel
