#include "recording/highlight_border.h"

#include "app/ui/theme.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace quorbel {

namespace {

constexpr int kHalfCycleMs = 1100;
constexpr double kGlowReach = 18; // the wider glow's radius and a little more

QFont tagFont() { return Theme::font(12, QFont::DemiBold); }

QColor scaled(const QColor& c, double by)
{
    return QColor::fromRgbF(static_cast<float>(c.redF() * by), static_cast<float>(c.greenF() * by),
                            static_cast<float>(c.blueF() * by));
}

} // namespace

HighlightBorder::HighlightBorder(bool translucent, QWidget* parent) : QWidget(parent), translucent_(translucent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    pulse_.setInterval(40);
    connect(&pulse_, &QTimer::timeout, this, [this] { update(dirty_); });
}

void HighlightBorder::configure(const QString& label, bool recording, double inset)
{
    label_ = label;
    recording_ = recording;
    inset_ = inset;
    pulseClock_.start();
    if (recording_ || !isVisible())
        pulse_.stop();
    else
        pulse_.start();
    reshape();
    update();
}

double HighlightBorder::opacity() const
{
    if (recording_)
        return 0.75;
    const qint64 t = pulseClock_.isValid() ? pulseClock_.elapsed() % (2 * kHalfCycleMs) : 0;
    const double u = t < kHalfCycleMs ? t / double(kHalfCycleMs) : (2 * kHalfCycleMs - t) / double(kHalfCycleMs);
    return 0.55 + 0.45 * QEasingCurve(QEasingCurve::InOutSine).valueForProgress(u);
}

QRectF HighlightBorder::frameRect() const { return QRectF(rect()).adjusted(inset_, inset_, -inset_, -inset_); }

QString HighlightBorder::tagText() const
{
    const QFontMetricsF fm(tagFont());
    const double room = std::max(0.0, frameRect().width() - 24 - 20);
    return fm.elidedText(label_, Qt::ElideRight, room);
}

QRectF HighlightBorder::tagRect() const
{
    const QFontMetricsF fm(tagFont());
    const QSizeF text(fm.horizontalAdvance(tagText()), fm.height());
    return QRectF(inset_ + 12, inset_ + 12, text.width() + 20, text.height() + 10);
}

QPainterPath HighlightBorder::shape() const
{
    QPainterPath frame;
    frame.addRoundedRect(frameRect(), kRadius, kRadius);
    QPainterPathStroker stroker;
    stroker.setWidth(recording_ ? 2 : 3);
    QPainterPath path = stroker.createStroke(frame);
    if (!recording_) {
        const QRectF tag = tagRect();
        QPainterPath capsule;
        capsule.addRoundedRect(tag, tag.height() / 2, tag.height() / 2);
        path = path.united(capsule);
    }
    return path;
}

void HighlightBorder::reshape()
{
    const QRect all = rect();
    const int reach = static_cast<int>(std::ceil(inset_ + kGlowReach + 3));
    dirty_ = QRegion(all).subtracted(QRegion(all.adjusted(reach, reach, -reach, -reach)));
    dirty_ += tagRect().toAlignedRect();
    emit shapeChanged(shape());
}

void HighlightBorder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = recording_ ? Theme::red : Theme::yellow;
    const double o = opacity();
    QPainterPath frame;
    frame.addRoundedRect(frameRect(), kRadius, kRadius);

    if (translucent_) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(o);
        // The glow: two soft shadows of the frame's colour, drawn as widening
        // strokes that fade out.
        const std::pair<double, double> glows[] = {{16, 0.55}, {6, 0.9}};
        for (const auto& [radius, strength] : glows) {
            for (double k = radius; k >= 1; k -= radius > 8 ? 2 : 1) {
                QColor g = c;
                const double fall = 1 - k / (radius + 1);
                g.setAlphaF(static_cast<float>(strength * 0.22 * fall * fall));
                p.strokePath(frame, QPen(g, (recording_ ? 2 : 3) + 2 * k));
            }
        }
        p.strokePath(frame, QPen(c, recording_ ? 2 : 3));
    } else {
        // The panel is cut to the shape: paint it whole, its opacity as
        // brightness over the black nothing can show through.
        p.fillPath(shape(), scaled(c, o));
    }
    if (recording_)
        return;
    p.setOpacity(1);
    const QRectF tag = tagRect();
    QPainterPath capsule;
    capsule.addRoundedRect(tag, tag.height() / 2, tag.height() / 2);
    p.fillPath(capsule, Theme::yellow);
    p.setFont(tagFont());
    p.setPen(Qt::black);
    p.drawText(tag.adjusted(10, 5, -10, -5), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tagText());
}

void HighlightBorder::resizeEvent(QResizeEvent*) { reshape(); }

void HighlightBorder::showEvent(QShowEvent*)
{
    if (!recording_)
        pulse_.start();
}

void HighlightBorder::hideEvent(QHideEvent*) { pulse_.stop(); }

} // namespace quorbel
