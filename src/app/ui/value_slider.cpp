#include "app/ui/value_slider.h"

#include "app/ui/theme.h"
#include "app/ui/wheel_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

// Slider positions across the range; fine enough that every whole percent of a
// 0…1 range has its own.
constexpr int steps = 1000;

} // namespace

// A press on the track, off the handle, puts the handle under the pointer and
// holds it there for a drag, where the style would step a page (a hundredth
// of the range) towards the pointer. The press and the drag are one gesture,
// so one change of the take.
class ValueSlider::Track : public QSlider {
public:
    explicit Track(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton && minimum() < maximum()) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            const QPoint at = event->position().toPoint();
            if (!handle.contains(at)) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
                // Where the handle's left edge goes, as the slider measures a drag.
                const int left = at.x() - (handle.center().x() - handle.left());
                setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), left - groove.left(),
                                                                  groove.width() - handle.width(), option.upsideDown));
            }
        }
        QSlider::mousePressEvent(event);
    }
};

QString ValueSlider::percent(double value) { return QString::asprintf("%.0f%%", value * 100); }

ValueSlider::ValueSlider(const QString& title, double minimum, double maximum, Format format, QWidget* parent)
    : QWidget(parent), minimum_(std::min(minimum, maximum)), maximum_(std::max(minimum, maximum)), value_(minimum_),
      format_(format ? std::move(format) : Format(&ValueSlider::percent))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    valueLabel_ = new QLabel(this);
    valueLabel_->setTextFormat(Qt::PlainText);
    valueLabel_->setFont(Theme::font(11, QFont::Normal, Theme::Design::monospaced));
    QPalette dim = valueLabel_->palette();
    dim.setColor(QPalette::WindowText, Theme::dim);
    valueLabel_->setPalette(dim);
    row->addWidget(titleLabel);
    row->addStretch(1);
    row->addWidget(valueLabel_);
    column->addLayout(row);

    slider_ = new Track(this);
    slider_->setRange(0, steps);
    slider_->setFixedHeight(16);
    slider_->setAttribute(Qt::WA_MacSmallSize);
    // The sidebar scrolls under the wheel, past the sliders it holds.
    passWheelToColumn(slider_);
    column->addWidget(slider_);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        const double v = minimum_ + (maximum_ - minimum_) * position / steps;
        if (v == value_)
            return;
        value_ = v;
        showValue();
        emit valueChanged(value_);
        emit moved(value_);
    });
    showValue();
}

void ValueSlider::setValue(double value)
{
    if (!std::isfinite(value))
        return;
    if (value == value_)
        return;
    value_ = value;
    {
        const QSignalBlocker block(slider_);
        const double span = maximum_ - minimum_;
        const double shown = std::clamp(value_, minimum_, maximum_);
        slider_->setValue(span > 0 ? static_cast<int>(std::lround((shown - minimum_) / span * steps)) : 0);
    }
    showValue();
    emit valueChanged(value_);
}

QString ValueSlider::valueText() const { return format_(value_); }

void ValueSlider::showValue() { valueLabel_->setText(valueText()); }

} // namespace quorbel
