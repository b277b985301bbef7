#include "editor/panels/blur_panel.h"

#include "app/ui/link_button.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/panels/labels.h"
#include "editor/window/timeline_shapes.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quorbel {

BlurPanel::BlurPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    const auto member = [this](auto m) { return selectedMember<&EditSettings::blurs>(&EditorModel::selectedBlur, m); };
    const auto selected = [this] { return selectedElement<&EditSettings::blurs>(&EditorModel::selectedBlur); };
    const auto hasSelection = [selected] { return selected().has_value(); };

    button(QStringLiteral("Blur part of the screen"), [this] { this->model().addBlur(); });
    add(new HintText(QStringLiteral("Hide email addresses, passwords and names. Drag on the picture to draw the box, "
                                    "or drag inside it to move it. It starts at the playhead and lasts to the end: "
                                    "shorten it on the timeline.")));
    add(new SmallHeading(QStringLiteral("Selected blur")), hasSelection);
    segments(choices({BlurStyle::blur, BlurStyle::pixelate, BlurStyle::solid}), member(&BlurRegion::style),
             hasSelection);
    slider(QStringLiteral("Strength"), 0, 1, member(&BlurRegion::strength), &ValueSlider::percent, [selected] {
        const auto b = selected();
        return b && b->read().style != BlurStyle::solid;
    });
    add(new LinkButton(QStringLiteral("Remove this blur"), Theme::dim, [this] { this->model().deleteSelection(); }),
        hasSelection);
    refresh();
}

// ---- the drawing layer

namespace {

constexpr double kDragStart = 2; // points the pointer moves before a press becomes a drag

} // namespace

BlurDrawingLayer::BlurDrawingLayer(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("blurDrawingLayer"));
    setCursor(Qt::CrossCursor);
    // The outline follows the picture as the playhead moves through zooms.
    connect(&model.clock(), &PlaybackClock::timeChanged, this, qOverload<>(&QWidget::update));
    connect(&model.document(), &EditDocument::changed, this, qOverload<>(&QWidget::update));
    connect(&model.document(), &EditDocument::selectionChanged, this, qOverload<>(&QWidget::update));
}

std::optional<QRectF> BlurDrawingLayer::outline() const
{
    if (dragStart_ && dragNow_ && !moving_)
        return QRectF(*dragStart_, *dragNow_).normalized();
    return model_.selectedBlurFrame(QSizeF(size()));
}

void BlurDrawingLayer::paintEvent(QPaintEvent*)
{
    const auto box = outline();
    if (!box)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(box->topLeft(), QSizeF(std::max(box->width(), 1.0), std::max(box->height(), 1.0)));
    p.strokePath(smoothRect(r, 3), QPen(Theme::yellow, 1.5));
}

void BlurDrawingLayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        press_ = event->position();
}

void BlurDrawingLayer::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_)
        return;
    const QPointF at = event->position();
    if (!dragStart_) {
        if (std::hypot(at.x() - press_->x(), at.y() - press_->y()) < kDragStart)
            return;
        dragStart_ = *press_;
        const auto frame = model_.selectedBlurFrame(QSizeF(size()));
        const auto region = ElementBinding<&EditSettings::blurs>::find(model_.document(), model_.selectedBlur());
        if (frame && frame->contains(*dragStart_) && region)
            moving_ = region->read();
    }
    dragNow_ = at;
    // Measured from where the drag began each time, so steps add no error.
    if (moving_)
        model_.moveBlur(*moving_, *dragStart_, at, QSizeF(size()));
    update();
}

void BlurDrawingLayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (dragStart_ && !moving_)
        model_.drawBlur(*dragStart_, event->position(), QSizeF(size()));
    endDrag();
}

void BlurDrawingLayer::endDrag()
{
    press_.reset();
    dragStart_.reset();
    dragNow_.reset();
    moving_.reset();
    update();
}

} // namespace quorbel
