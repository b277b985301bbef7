// The camera bubble's picture: mirrored, aspect fill on black, rounded
// corners, and dragging its window. The test camera shows red on its left
// half and blue on its right.
#include "platform/capture/audio_capture.h"
#include "platform/capture/camera_input.h"
#include "recording/camera_preview_view.h"
#include "support/test_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <future>

namespace quorbel::test {
namespace {

void pumpUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

bool isRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool isBlue(QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }

TEST(CameraPreviewView, MirroredAspectFillWithRoundedCornersAndDraggable)
{
    setenv("QUORBEL_TESTCAMERA",
           "lavfi:color=c=red:s=320x360:r=30[l];color=c=blue:s=320x360:r=30[r];[l][r]hstack", 1);
    CaptureEngine engine;
    std::promise<void> configured;
    engine.configure(capture::kTestCameraID, std::nullopt, false, [&] { configured.set_value(); });
    ASSERT_EQ(configured.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_TRUE(engine.session->hasCamera());

    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.setAttribute(Qt::WA_TranslucentBackground);
    panel.setGeometry(1200, 600, 168, 224);
    auto* view = new CameraPreviewView(engine.session, 26, &panel);
    view->setGeometry(0, 0, 168, 224);
    panel.show();
    pumpUntil([&] { return engine.session->frameCount() > 3; }, 10);
    pumpUntil([] { return false; }, 0.2);

    const auto dir = artifactDir("screenshots/recording");
    QImage shot = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    shot.save(QString::fromStdString((dir / "camera_preview.png").string()));
    ASSERT_EQ(shot.size(), QSize(168, 224));
    // A 640 × 360 picture filling 168 × 224 is cut at its sides; mirrored,
    // the camera's blue right half shows on the left.
    EXPECT_TRUE(isBlue(at(shot, 30, 112)));
    EXPECT_TRUE(isRed(at(shot, 138, 112)));
    EXPECT_TRUE(isBlue(at(shot, 80, 5)) && isRed(at(shot, 88, 218))) << "filled top to bottom";
    // Outside the rounded corner nothing of the picture is drawn.
    EXPECT_FALSE(isBlue(at(shot, 1, 1)));
    EXPECT_FALSE(isRed(at(shot, 166, 222)));

    // Resized wide: still filled, centred and mirrored.
    panel.resize(320, 120);
    view->resize(320, 120);
    pumpUntil([] { return false; }, 0.2);
    QImage wide = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    wide.save(QString::fromStdString((dir / "camera_preview_wide.png").string()));
    EXPECT_TRUE(isBlue(at(wide, 60, 60)));
    EXPECT_TRUE(isRed(at(wide, 260, 60)));
    EXPECT_TRUE(isBlue(at(wide, 150, 3)) && isRed(at(wide, 170, 116)));

    // A drag on the picture moves the panel.
    const QPoint start = panel.pos();
    const QPointF local(50, 50);
    QMouseEvent press(QEvent::MouseButtonPress, local, view->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    const QPointF moved(90, 70);
    QMouseEvent move(QEvent::MouseMove, moved, view->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, moved, view->mapToGlobal(moved), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    pumpUntil([&] { return panel.pos() != start; }, 2);
    EXPECT_EQ(panel.pos(), start + QPoint(40, 20));
    engine.shutdown(4);
}

} // namespace
} // namespace quorbel::test
