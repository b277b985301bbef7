#pragma once
// The indeterminate progress spinner: twelve spokes fading round a circle,
// turning while the spinner is shown and still while it is hidden.

#include <QWidget>

class QTimer;

namespace quorbel {

class Spinner : public QWidget {
    Q_OBJECT
public:
    // `diameter`: the circle the spokes fill (32 for the large size).
    explicit Spinner(int diameter = 32, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {diameter_, diameter_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Which spoke leads, 0 … 11.
    int step() const { return step_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int diameter_;
    int step_ = 0;
    QTimer* timer_;
};

} // namespace quorbel
