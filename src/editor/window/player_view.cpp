#include "editor/window/player_view.h"

#include "app/ui/theme.h"
#include "platform/av/player.h"

#include <QPainter>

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

void PlayerView::paintEvent(QPaintEvent*)
{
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
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fitted(picture.size(), size()), picture);
}

} // namespace quorbel
