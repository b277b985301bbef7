#include "editor/window/preview_card.h"

#include "app/ui/spinner.h"
#include "app/ui/theme.h"
#include "editor/model/editor_model.h"
#include "editor/window/editor_view_parts.h"
#include "editor/window/player_view.h"
#include "editor/window/timeline_shapes.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quorbel {

FocusClickLayer::FocusClickLayer(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("focusClickLayer"));
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FocusClickLayer::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return e->ignore();
    pressed_ = true;
    pressPoint_ = e->position();
}

void FocusClickLayer::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    // A click, not a drag: the point where it was pressed and released.
    const QPointF moved = e->position() - pressPoint_;
    if (std::hypot(moved.x(), moved.y()) <= 4)
        model_.pickFocus(e->position(), QSizeF(size()));
}

PreviewCard::PreviewCard(EditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model), spinner_(new Spinner(32, this)), player_(new PlayerView(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(player_, &PlayerView::pixelSizeChanged, this, [this](QSize pixels) { model_.setPreviewViewSize(pixels); });
    for (auto signal : {&EditorModel::isLoadedChanged, &EditorModel::reelOverlayChanged,
                        &EditorModel::settingsAssigned, &EditorModel::selectedBlurChanged,
                        &EditorModel::selectedZoomChanged})
        connect(&model_, signal, this, &PreviewCard::refresh);
    refresh();
}

void PreviewCard::refresh()
{
    const bool loaded = model_.isLoaded();
    spinner_->setVisible(!loaded);
    player_->setVisible(loaded);
    if (loaded)
        player_->setPlayer(&model_.player());

    // The reel overlay: only for the vertical frame with a platform chosen.
    const ReelPlatform platform = model_.reelOverlay();
    const bool reel = loaded && model_.settings().aspect == OutputAspect::vertical && platform != ReelPlatform::off
                      && editorViewParts().reelOverlay;
    const int wanted = reel ? static_cast<int>(platform) : -1;
    if (wanted != reelPlatform_) {
        delete reel_;
        reel_ = reel ? editorViewParts().reelOverlay(model_, platform, this) : nullptr;
        reelPlatform_ = reel_ ? wanted : -1;
    }

    // One drawing layer: blur drawing first, then focus picking.
    Drawing kind = Drawing::none;
    if (loaded && model_.selectedBlur())
        kind = Drawing::blur;
    else if (loaded && model_.pickingFocus())
        kind = Drawing::focus;
    if (kind != drawingKind_) {
        delete drawing_;
        drawing_ = nullptr;
        if (kind == Drawing::blur && editorViewParts().blurDrawingLayer)
            drawing_ = editorViewParts().blurDrawingLayer(model_, this);
        else if (kind == Drawing::focus)
            drawing_ = new FocusClickLayer(model_, this);
        drawingKind_ = kind;
    }
    place();
}

void PreviewCard::place()
{
    const QRect inner = rect().adjusted(playerInset, playerInset, -playerInset, -playerInset);
    const QSize s = spinner_->sizeHint();
    spinner_->setGeometry(QRect(rect().center() - QPoint(s.width() / 2, s.height() / 2), s));
    player_->setGeometry(inner);
    // Overlays in order over the picture: the reel overlay, then the drawing layer.
    for (QWidget* overlay : {reel_, drawing_})
        if (overlay) {
            overlay->setGeometry(inner);
            overlay->show();
            overlay->raise();
        }
}

void PreviewCard::resizeEvent(QResizeEvent*) { place(); }

void PreviewCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(smoothRect(QRectF(rect()), radius), Theme::panel);
    p.strokePath(smoothRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius), QPen(Theme::stroke, 1));
}

} // namespace quorbel
