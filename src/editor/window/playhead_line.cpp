#include "editor/window/playhead_line.h"

#include "editor/model/playback_clock.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorbel {

class PlayheadGrip : public QWidget {
public:
    PlayheadGrip(PlayheadLine& line, QWidget* parent) : QWidget(parent), line_(line)
    {
        setCursor(Qt::SizeHorCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return e->ignore();
        pressed_ = true;
        pressGlobal_ = e->globalPosition().x();
        line_.scrub(0); // a press without movement counts
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (pressed_)
            line_.scrub(e->globalPosition().x() - pressGlobal_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton || !pressed_)
            return;
        pressed_ = false;
        line_.dragEnded();
    }

private:
    PlayheadLine& line_;
    bool pressed_ = false;
    double pressGlobal_ = 0;
};

PlayheadLine::PlayheadLine(PlaybackClock& clock, QWidget* parent)
    : QWidget(parent), clock_(clock), grip_(new PlayheadGrip(*this, parent))
{
    grip_->setObjectName(QStringLiteral("playheadGrip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&clock_, &PlaybackClock::timeChanged, this, &PlayheadLine::place);
}

void PlayheadLine::set(double inset, double pps, double height, double duration, std::function<void(double)> onScrub)
{
    inset_ = inset;
    pps_ = pps;
    height_ = height;
    duration_ = duration;
    onScrub_ = std::move(onScrub);
    place();
}

double PlayheadLine::lineX() const
{
    const double x = clock_.time() * pps_ + inset_;
    return std::isfinite(x) ? x : inset_;
}

void PlayheadLine::place()
{
    // Whole-point widgets; the line is drawn at its exact x inside.
    const double x = lineX();
    const int left = static_cast<int>(std::floor(x - knob / 2)) - 1;
    const QRect area(left, static_cast<int>(top), static_cast<int>(knob) + 3,
                     std::max(0, static_cast<int>(std::ceil(height_))));
    const double offset = x - left;
    if (area != geometry() || offset != offset_) {
        offset_ = offset;
        setGeometry(area);
        update();
    }
    grip_->setGeometry(static_cast<int>(std::lround(x - gripSide / 2)),
                       static_cast<int>(std::lround(top + knob / 2 - gripSide / 2)), static_cast<int>(gripSide),
                       static_cast<int>(gripSide));
}

void PlayheadLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(offset_ - knob / 2, 0, knob, knob));
    p.fillRect(QRectF(offset_ - 1, knob, 2, std::max(0.0, height_ - knob)), Qt::white);
}

void PlayheadLine::scrub(double dx)
{
    if (!drag_.origin)
        drag_.origin = std::pair(clock_.time(), 0.0);
    const double t0 = drag_.origin ? drag_.origin->first : clock_.time();
    const double t = pps_ > 0 ? t0 + dx / pps_ : t0;
    // A copy: the timeline may hand a new action while this one runs.
    if (const auto scrubbed = onScrub_)
        scrubbed(std::min(duration_, std::max(0.0, t)));
}

void PlayheadLine::dragEnded() { drag_.origin.reset(); }

} // namespace quorbel
