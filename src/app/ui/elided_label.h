#pragma once
// One line of plain text in the text colour, shortened with an ellipsis where
// the mode says (end, middle) when it does not fit its width.

#include <QWidget>

namespace quorbel {

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // What fits in its width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Qt::TextElideMode mode_;
    QString text_;
};

} // namespace quorbel
