#pragma once
// The camera bubble's live picture: the capture session's newest camera
// picture, mirrored left to right as in a mirror, filling the view with its
// aspect kept (the overflow cut off) on black, clipped to rounded corners. A
// drag that starts on the picture moves the window that holds the view.

#include "platform/av/frame_converter.h"
#include "recording/capture_engine.h"

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace quorbel {

class CameraPreviewView : public QWidget {
    Q_OBJECT
public:
    CameraPreviewView(std::shared_ptr<CaptureSession> session, double cornerRadius, QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void poll();

    std::shared_ptr<CaptureSession> session_;
    double cornerRadius_;
    QTimer timer_;
    uint64_t shown_ = 0;
    QImage picture_;
    av::FrameConverter converter_;
    bool dragging_ = false;
    QPoint grabOffset_;
};

} // namespace quorbel
