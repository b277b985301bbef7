#include "app/ui/symbols.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

namespace quorbel {

namespace {

QPixmap render(const QString& resource, qreal pixels, qreal dpr)
{
    QSvgRenderer svg(resource);
    if (!svg.isValid())
        return {};
    const int side = std::max(1, static_cast<int>(std::lround(pixels * dpr)));
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keep the picture's proportions inside the square.
    const QSizeF size = svg.defaultSize().scaled(side, side, Qt::KeepAspectRatio);
    svg.render(&p, QRectF((side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height()));
    p.end();
    pm.setDevicePixelRatio(dpr);
    return pm;
}

} // namespace

QPixmap symbolPixmap(const QString& name, qreal pixels, const QColor& color, qreal devicePixelRatio)
{
    const QString key = QStringLiteral("quorbel-symbol:%1:%2:%3:%4")
                            .arg(name)
                            .arg(pixels)
                            .arg(color.rgba(), 8, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pm = render(QStringLiteral(":/symbols/%1.svg").arg(name), pixels, devicePixelRatio);
    if (pm.isNull())
        return pm;
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()), color);
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QPixmap applicationIconPixmap(qreal pixels, qreal devicePixelRatio)
{
    return render(QStringLiteral(":/quorbel.svg"), pixels, devicePixelRatio);
}

const QIcon& applicationIcon()
{
    static const QIcon icon = [] {
        QIcon i;
        for (int side : {16, 24, 32, 48, 64, 128, 256, 512})
            i.addPixmap(applicationIconPixmap(side));
        return i;
    }();
    return icon;
}

} // namespace quorbel
