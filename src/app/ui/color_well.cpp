#include "app/ui/color_well.h"

#include "app/ui/theme.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorbel {

namespace {

constexpr QSize kSize(40, 22);
constexpr qreal kRadius = 5;
constexpr int kCheck = 5; // side of a square of the checkerboard behind a translucent colour

} // namespace

ColorWell::ColorWell(bool allowsAlpha, QWidget* parent) : QWidget(parent), allowsAlpha_(allowsAlpha)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ColorWell::setColor(const QColor& color)
{
    if (!color.isValid() || color == color_)
        return;
    color_ = color;
    update();
}

void ColorWell::pick(const QColor& color)
{
    if (!color.isValid())
        return;
    QColor chosen = color;
    if (!allowsAlpha_)
        chosen.setAlphaF(1);
    setColor(chosen);
    emit picked(color_);
}

QSize ColorWell::sizeHint() const { return kSize; }

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    QPainterPath swatch;
    swatch.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    if (color_.alpha() < 255) {
        p.save();
        p.setClipPath(swatch);
        p.fillRect(rect(), Qt::white);
        for (int y = 0; y < height(); y += kCheck)
            for (int x = (y / kCheck % 2) * kCheck; x < width(); x += 2 * kCheck)
                p.fillRect(x, y, kCheck, kCheck, Qt::lightGray);
        p.restore();
    }
    p.fillPath(swatch, color_);
    p.strokePath(swatch, QPen(Theme::stroke, 1));
}

void ColorWell::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void ColorWell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openChooser();
}

void ColorWell::openChooser()
{
    // Qt's own dialog, so it wears the application's dark theme.
    auto* dialog = new QColorDialog(color_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QColorDialog::ColorDialogOptions options = QColorDialog::DontUseNativeDialog;
    if (allowsAlpha_)
        options |= QColorDialog::ShowAlphaChannel;
    dialog->setOptions(options);
    connect(dialog, &QColorDialog::colorSelected, this, &ColorWell::pick);
    dialog->open();
}

} // namespace quorbel
