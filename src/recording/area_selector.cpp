#include "recording/area_selector.h"

#include "app/ui/theme.h"
#include "platform/capture/screen_grabber.h"
#include "platform/desktop/window_manager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>

namespace quorbel {

namespace {

QPointer<SelectionView>& showing()
{
    static QPointer<SelectionView> view;
    return view;
}

QScreen* screenUnderPointer()
{
    if (QScreen* s = QGuiApplication::screenAt(QCursor::pos()))
        return s;
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s;
    const auto all = QGuiApplication::screens();
    return all.isEmpty() ? nullptr : all.front();
}

// The screen as it looks now, without our own panels; a null picture when
// it cannot be read.
QImage pictureOf(const QRect& screen)
{
    // Requests made on Qt's connection (panels just hidden) reach the server
    // before the grabber's own connection asks for pixels.
    if (xcb_connection_t* c = desktop::xConnection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    try {
        capture::ScreenGrabber grabber(1);
        const QRect native = desktop::toNativePixels(screen);
        grabber.useRegion({native.x(), native.y(), native.width(), native.height()});
        grabber.hideOwnWindows(true);
        auto result = grabber.grab();
        if (result.status != capture::GrabResult::Status::ok)
            return {};
        const auto& f = *result.frame;
        QImage image(f.plane(0), f.width(), f.height(), f.stride(0), QImage::Format_RGB32);
        QImage copy = image.copy();
        copy.setDevicePixelRatio(native.width() / std::max(1.0, double(screen.width())));
        return copy;
    } catch (const std::exception&) {
        return {};
    }
}

const QColor kOutline = QColor::fromRgbF(0.97f, 0.8f, 0.3f, 1);

} // namespace

GuiTask<std::optional<QRect>> AreaSelector::select(QObject* context)
{
    if (showing())
        co_return std::nullopt;
    QScreen* screen = screenUnderPointer();
    if (!screen)
        co_return std::nullopt;
    const QRect frame = screen->geometry();
    std::optional<QRect> result;
    auto show = [&result, frame](std::function<void()> done) {
        auto* view = new SelectionView(frame, pictureOf(frame), [&result, done](std::optional<QRect> rect) {
            result = rect;
            done();
        });
        showing() = view;
        view->show();
        view->raise();
        view->activateWindow();
    };
    co_await whenCalled(context, std::move(show));
    co_return result;
}

bool AreaSelector::isShowing() { return !showing().isNull(); }

const QString& SelectionView::hint()
{
    static const QString text = QStringLiteral("Drag to choose the area to record  \u00b7  Esc to cancel");
    return text;
}

SelectionView::SelectionView(const QRect& screen, QImage picture, std::function<void(std::optional<QRect>)> onFinish)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint),
      screen_(screen), picture_(std::move(picture)), onFinish_(std::move(onFinish))
{
    setObjectName(QStringLiteral("areaPicker"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setGeometry(screen_);
}

void SelectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    holdInput(0);
}

void SelectionView::holdInput(int attempt)
{
    // A window the server has not mapped yet cannot take the grabs.
    QPointer<SelectionView> self(this);
    QTimer::singleShot(attempt == 0 ? 0 : 30, this, [self, attempt] {
        if (!self || !self->isVisible())
            return;
        if (self->windowHandle() && self->windowHandle()->isExposed()) {
            self->activateWindow();
            self->setFocus();
            self->grabKeyboard();
            self->grabMouse(Qt::CrossCursor);
        } else if (attempt < 100) {
            self->holdInput(attempt + 1);
        }
    });
}

void SelectionView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!picture_.isNull())
        p.drawImage(rect(), picture_);
    else
        p.fillRect(rect(), Theme::bg);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.45f));
    QFont font = Theme::font(15, QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    if (!selection_) {
        const QFontMetricsF fm(font);
        const QSizeF size(fm.horizontalAdvance(hint()), fm.height());
        const QPointF at(width() / 2.0 - size.width() / 2, height() / 2.0 - size.height() / 2);
        p.drawText(QRectF(at, size), Qt::AlignLeft | Qt::AlignVCenter, hint());
        return;
    }
    const QRectF s = *selection_;
    // The selection undimmed: the picture itself there.
    if (!picture_.isNull()) {
        const double k = picture_.width() / std::max(1.0, double(width()));
        p.drawImage(s, picture_, QRectF(s.topLeft() * k, s.size() * k));
    }
    p.setPen(QPen(kOutline, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(s);
    const QString size = QStringLiteral("%1 \u00d7 %2")
                             .arg(static_cast<long long>(std::trunc(s.width())))
                             .arg(static_cast<long long>(std::trunc(s.height())));
    const QFontMetricsF fm(font);
    p.setPen(Qt::white);
    // Just above the selection's top-left corner, outside it.
    p.drawText(QPointF(s.left() + 8, s.top() - 8 - fm.descent()), size);
}

void SelectionView::mousePressEvent(QMouseEvent* event)
{
    start_ = event->position();
    selection_.reset();
    update();
}

void SelectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (!start_)
        return;
    const QPointF at = event->position();
    selection_ = QRectF(QPointF(std::min(start_->x(), at.x()), std::min(start_->y(), at.y())),
                        QPointF(std::max(start_->x(), at.x()), std::max(start_->y(), at.y())));
    update();
}

void SelectionView::mouseReleaseEvent(QMouseEvent*)
{
    if (selection_ && selection_->width() > kMinimumSide && selection_->height() > kMinimumSide) {
        // Whole points, on the screen the picker covers.
        const QRect chosen = selection_->toAlignedRect().translated(screen_.topLeft()).intersected(screen_);
        finish(chosen);
        return;
    }
    selection_.reset();
    update();
}

void SelectionView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectionView::finish(std::optional<QRect> rect)
{
    if (!onFinish_)
        return;
    auto done = std::move(onFinish_);
    onFinish_ = nullptr;
    releaseKeyboard();
    releaseMouse();
    hide();
    close();
    done(rect);
}

} // namespace quorbel
