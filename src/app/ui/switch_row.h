#pragma once
// A row that switches one setting on and off: the title at the left and a
// switch at the right, standing in for the platform's toggle. A title longer
// than its room wraps onto more lines and the row grows. A click anywhere
// on the row, or Space while it has the focus, flips the switch and reports
// it; showing a state from outside reports nothing.

#include <QString>
#include <QWidget>

namespace quorbel {

class SwitchRow : public QWidget {
    Q_OBJECT
public:
    explicit SwitchRow(const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool isOn() const { return on_; }
    void setOn(bool on);
    // The switch's track, in the row's coordinates.
    QRect switchRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void flip();
    QRect titleRect(int width, int height) const;

    QString title_;
    bool on_ = false;
    bool pressed_ = false;
};

} // namespace quorbel
