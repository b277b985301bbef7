#include "editor/window/player_view.h"

#include "app/ui/theme.h"
#include "platform/av/player.h"

#include <QPainter>

#include <cmath>

namespace quorbel {

PlayerView::PlayerView(QWidget* parent) : QWidget(parent)
{
    // It paints every point of itself, so a new picture redraws nothing beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlayerView::setPlayer(av::Player* player)
{
    if (player == player_)
        return;
    disconnect(frames_);
    player_ = player;
    ++attachments_;
    if (player_)
        frames_ = connect(player_, &av::Player::frameAvailable, this, qOverload<>(&QWidget::update));
    update();
}

QRectF PlayerView::fitted(const QSizeF& picture, const QSizeF& view)
{
    if (picture.isEmpty() || view.isEmpty())
        return {};
    const QSizeF size = picture.scaled(view, Qt::KeepAspectRatio);
    return QRectF((view.width() - size.width()) / 2, (view.height() - size.height()) / 2, size.width(),
                  size.height());
}

QSize PlayerView::pixelSize() const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

void PlayerView::tellPixelSize()
{
    const QSize pixels = pixelSize();
    if (pixels == toldPixelSize_)
        return;
    toldPixelSize_ = pixels;
    emit pixelSizeChanged(pixels);
}

void PlayerView::resizeEvent(QResizeEvent*) { tellPixelSize(); }

void PlayerView::paintEvent(QPaintEvent*)
{
    // A new screen's pixel ratio shows first here.
    tellPixelSize();
    QPainter p(this);
    p.fillRect(rect(), Theme::panel);
    if (!player_)
        return;
    const av::ShownFrame shown = player_->latestFrame();
    const av::VideoFramePtr& frame = shown.frame;
    if (!frame || frame->format() != av::PixelFormat::bgra)
        return;
    // The picture's memory is held by `shown` for as long as this paint runs.
    const QImage picture(frame->plane(0), frame->width(), frame->height(), frame->stride(0),
                         QImage::Format_ARGB32_Premultiplied);
    const QRectF target = fitted(picture.size(), size());
    const qreal ratio = devicePixelRatioF();
    if (std::abs(target.width() * ratio - picture.width()) < 1
        && std::abs(target.height() * ratio - picture.height()) < 1) {
        // Drawn at the size it is shown: placed on whole device pixels, unscaled.
        QImage exact = picture;
        exact.setDevicePixelRatio(ratio);
        p.drawImage(QPointF(std::round(target.x() * ratio) / ratio, std::round(target.y() * ratio) / ratio), exact);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
}

} // namespace quorbel
