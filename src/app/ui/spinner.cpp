#include "app/ui/spinner.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace quorbel {

namespace {
constexpr int kSpokes = 12;
} // namespace

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter), timer_(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(1000 / kSpokes);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { timer_->start(); }

void Spinner::hideEvent(QHideEvent*) { timer_->stop(); }

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2, inner = side * 0.24, thick = std::max(2.0, side * 0.085);
    for (int i = 0; i < kSpokes; ++i) {
        // The leading spoke brightest, the ones behind it fading.
        const int behind = (step_ - i + kSpokes) % kSpokes;
        p.save();
        p.rotate(360.0 * i / kSpokes);
        QPainterPath spoke;
        spoke.addRoundedRect(QRectF(-thick / 2, -outer, thick, outer - inner), thick / 2, thick / 2);
        p.fillPath(spoke, QColor::fromRgbF(1, 1, 1, 0.85f - 0.06f * behind));
        p.restore();
    }
}

} // namespace quorbel
