#include "editor/window/filmstrip.h"

#include "app/ui/theme.h"
#include "editor/model/editor_model.h"
#include "editor/window/timeline_shapes.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

constexpr double kH = Filmstrip::stripHeight;

} // namespace

Filmstrip::Filmstrip(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setAttribute(Qt::WA_NoSystemBackground);
    const auto redraw = [this] { update(); };
    for (auto signal : {&EditorModel::thumbnailsChanged, &EditorModel::settingsAssigned, &EditorModel::durationChanged,
                        &EditorModel::cutMarkChanged, &EditorModel::selectedRangeChanged,
                        &EditorModel::selectedCutChanged})
        connect(&model_, signal, this, redraw);
}

void Filmstrip::setPps(double pps)
{
    if (pps != pps_) {
        pps_ = pps;
        update();
    }
}

QRectF Filmstrip::cutFrame(double start, double end, double pps)
{
    return QRectF(start * pps, 0, std::max(6.0, (end - start) * pps), kH);
}

QRectF Filmstrip::rangeFrame(double start, double end, double pps)
{
    return QRectF(start * pps, 0, std::max(6.0, (end - start) * pps), kH);
}

void Filmstrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double W = width();
    const double duration = model_.duration();
    const EditSettings& s = model_.settings();
    const double end = s.trimEnd.value_or(duration);

    // 1: the pictures in equal cells 2 apart, or one plain band until there are any.
    const QPainterPath strip = smoothRect(QRectF(0, 0, W, kH), 6);
    p.save();
    p.setClipPath(strip);
    const QList<QImage>& pictures = model_.thumbnails();
    if (pictures.isEmpty()) {
        p.fillRect(QRectF(0, 0, W, kH), Theme::raised);
    } else {
        const int n = static_cast<int>(pictures.size());
        const double cell = std::max(0.0, (W - 2.0 * (n - 1)) / n);
        for (int i = 0; i < n; ++i) {
            const QRectF area(i * (cell + 2), 0, cell, kH);
            const QImage& image = pictures[i];
            if (image.isNull() || cell <= 0)
                continue;
            // Filling the cell, centred, cut to it.
            const double scale = std::max(area.width() / image.width(), area.height() / image.height());
            const QSizeF size(image.width() * scale, image.height() * scale);
            p.save();
            p.setClipRect(area, Qt::IntersectClip);
            p.drawImage(QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                               size.width(), size.height()),
                        image);
            p.restore();
        }
    }
    p.restore();

    // 2–3: the trimmed start and end.
    const QColor trimmed = QColor::fromRgbF(0, 0, 0, 0.65f);
    p.fillRect(QRectF(0, 0, std::max(0.0, s.trimStart * pps_), kH), trimmed);
    p.fillRect(QRectF(end * pps_, 0, std::max(0.0, (duration - end) * pps_), kH), trimmed);

    // 4: the removed parts.
    QColor red = Theme::red;
    red.setAlphaF(0.25f);
    for (const CutRange& c : s.cuts) {
        const QRectF shade(c.start * pps_, 0, std::max(1.0, (c.end - c.start) * pps_), kH);
        p.fillRect(shade, QColor::fromRgbF(0, 0, 0, 0.6f));
        p.fillRect(shade, red);
    }
    // 5: their tags; the selected one is outlined (its button lies over it).
    QColor tag = Theme::red;
    tag.setAlphaF(0.9f);
    for (const CutRange& c : s.cuts) {
        const double w = (c.end - c.start) * pps_;
        const QRectF frame = cutFrame(c.start, c.end, pps_);
        if (model_.selectedCut() == c.id) {
            p.strokePath(smoothRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 6), QPen(Qt::white, 3));
        } else if (w > 56) {
            FilmstripPill {QStringLiteral("scissors"), QStringLiteral("Removed"), tag, Qt::white}.paint(p, frame);
        } else if (w > 14) {
            FilmstripPill {QStringLiteral("scissors"), {}, tag, Qt::white}.paint(p, frame);
        }
    }
    // 6: the cut mark.
    if (const auto m = model_.cutMark()) {
        const QRectF mark(*m * pps_ - 1, 0, 2, kH);
        for (int i = 2; i >= 1; --i)
            p.fillRect(mark.adjusted(-i * 0.75, 0, i * 0.75, 0), QColor::fromRgbF(0, 0, 0, 0.7f / (i + 1)));
        p.fillRect(mark, Qt::white);
    }
    // 7: the chosen range (its button lies over it).
    if (const auto r = model_.selectedRange()) {
        const QRectF frame = rangeFrame(r->start, r->end, pps_);
        p.fillPath(smoothRect(frame, 6), QColor::fromRgbF(1, 1, 1, 0.18f));
        p.strokePath(smoothRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 6), QPen(Qt::white, 3));
    }
    // 8: the kept part.
    const QRectF kept(s.trimStart * pps_, 0, std::max(8.0, (end - s.trimStart) * pps_), kH);
    p.strokePath(smoothRect(kept.adjusted(1.5, 1.5, -1.5, -1.5), 6), QPen(Theme::yellow, 3));
}

void Filmstrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return e->ignore();
    pressed_ = true;
    pressPoint_ = e->position();
    dragChanged(e->position(), e->modifiers()); // the drag starts at the press
}

void Filmstrip::mouseMoveEvent(QMouseEvent* e)
{
    if (pressed_)
        dragChanged(e->position(), e->modifiers());
}

void Filmstrip::dragChanged(QPointF at, Qt::KeyboardModifiers modifiers)
{
    if (!(pps_ > 0))
        return;
    const double duration = model_.duration();
    const auto clamp = [&](double x) { return std::clamp(x / pps_, 0.0, std::max(0.0, duration)); };
    const double a = clamp(pressPoint_.x()), b = clamp(at.x());
    // Shift as the window system reports it with this very movement.
    if (std::abs(at.x() - pressPoint_.x()) > clickDistance && (modifiers & Qt::ShiftModifier))
        model_.selectRange(Span {std::min(a, b), std::max(a, b)});
    model_.seek(b);
}

void Filmstrip::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    if (std::abs(e->position().x() - pressPoint_.x()) > clickDistance || !(pps_ > 0))
        return;
    const double t = e->position().x() / pps_;
    if (const auto cut = model_.cutAt(t)) {
        model_.selectCut(cut->id);
    } else {
        model_.setSelectedRange(std::nullopt);
        model_.setSelectedCut(std::nullopt);
    }
}

} // namespace quorbel
