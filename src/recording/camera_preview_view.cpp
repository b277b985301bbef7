#include "recording/camera_preview_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace quorbel {

CameraPreviewView::CameraPreviewView(std::shared_ptr<CaptureSession> session, double cornerRadius, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), cornerRadius_(cornerRadius)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The camera delivers at most 30 or 60 pictures a second; a look every
    // 1/60 s shows each one as it comes.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CameraPreviewView::poll);
    timer_.start(16);
}

void CameraPreviewView::poll()
{
    if (!session_)
        return;
    const uint64_t count = session_->frameCount();
    if (count == shown_)
        return;
    shown_ = count;
    const auto frame = session_->latestFrame();
    if (!frame)
        return;
    try {
        const auto bgra = converter_.convert(frame->avFrame(), {av::PixelFormat::bgra});
        picture_ = QImage(bgra->plane(0), bgra->width(), bgra->height(), bgra->stride(0), QImage::Format_RGB32)
                       .copy();
    } catch (const QuorbelError&) {
        return; // a picture that cannot be shown is skipped
    }
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    p.setClipPath(clip);
    p.fillRect(rect(), Qt::black);
    if (picture_.isNull() || !session_ || !session_->isRunning())
        return;
    // Aspect fill, centred, then mirrored about the vertical centre line.
    const double scale = std::max(width() / double(picture_.width()), height() / double(picture_.height()));
    const QSizeF size(picture_.width() * scale, picture_.height() * scale);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    p.translate(width(), 0);
    p.scale(-1, 1);
    p.drawImage(target, picture_);
}

void CameraPreviewView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The window manager moves the window when it can; otherwise we do.
    if (QWindow* w = window()->windowHandle(); w && w->startSystemMove())
        return;
    dragging_ = true;
    grabOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void CameraPreviewView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        window()->move(event->globalPosition().toPoint() - grabOffset_);
    else
        QWidget::mouseMoveEvent(event);
}

void CameraPreviewView::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace quorbel
