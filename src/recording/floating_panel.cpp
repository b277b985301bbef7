#include "recording/floating_panel.h"

#include "platform/desktop/window_manager.h"

#include <QBitmap>
#include <QPainter>
#include <QRegion>

namespace quorbel {

FloatingPanel::FloatingPanel(const QString& name, Input input, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | (input == Input::takesKeyboard ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus)
                          | (input == Input::passesClicksThrough ? Qt::WindowTransparentForInput : Qt::WindowFlags())),
      takesKeyboard_(input == Input::takesKeyboard)
{
    setObjectName(name);
    if (!takesKeyboard_) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setFocusPolicy(Qt::NoFocus);
    }
    translucent_ = desktop::hasCompositingManager();
    if (translucent_)
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAttribute(Qt::WA_NoSystemBackground);
}

void FloatingPanel::setContent(QWidget* content)
{
    content_ = content;
    content_->setParent(this);
    content_->setGeometry(rect());
}

void FloatingPanel::setShape(const QPainterPath& shape)
{
    if (shape == shape_)
        return;
    shape_ = shape;
    applyShape();
}

void FloatingPanel::applyShape()
{
    if (translucent_ || width() <= 0 || height() <= 0)
        return;
    if (shape_.isEmpty()) {
        clearMask();
        return;
    }
    // The X shape is made of whole pixels: the ones the shape covers.
    QBitmap bits(size());
    bits.fill(Qt::color0);
    QPainter p(&bits);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(shape_, Qt::color1);
    p.end();
    setMask(QRegion(bits));
}

void FloatingPanel::present()
{
    show();
    raise();
    if (takesKeyboard_)
        activateWindow();
}

void FloatingPanel::showEvent(QShowEvent* event)
{
    // Before each mapping: the window manager forgets a hidden window's state.
    desktop::keepAboveOnAllDesktops(this);
    QWidget::showEvent(event);
}

void FloatingPanel::resizeEvent(QResizeEvent* event)
{
    if (content_)
        content_->setGeometry(rect());
    applyShape();
    QWidget::resizeEvent(event);
}

} // namespace quorbel
