#include "app/ui/symbols.h"

#include <QFile>
#include <QHash>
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

// The desktop's icon theme names the same pictures for these symbols; its
// symbolic (one-colour) variant is taken first, then the full one, and our own
// picture when the theme has neither.
QString themeName(const QString& symbol)
{
    static const QHash<QString, QString> names {
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo")},
        {QStringLiteral("arrow.uturn.forward"), QStringLiteral("edit-redo")},
        {QStringLiteral("scissors"), QStringLiteral("edit-cut")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send")},
    };
    return names.value(symbol);
}

QPixmap fromTheme(const QString& symbol, qreal pixels, qreal dpr)
{
    const QString name = themeName(symbol);
    if (name.isEmpty() || QIcon::themeName().isEmpty())
        return {};
    for (const QString& candidate : {name + QStringLiteral("-symbolic"), name}) {
        if (!QIcon::hasThemeIcon(candidate))
            continue;
        const int side = std::max(1, static_cast<int>(std::lround(pixels)));
        QPixmap pm = QIcon::fromTheme(candidate).pixmap(QSize(side, side), dpr);
        if (!pm.isNull())
            return pm;
    }
    return {};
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
    QPixmap pm = fromTheme(name, pixels, devicePixelRatio);
    if (pm.isNull())
        pm = render(QStringLiteral(":/symbols/%1.svg").arg(name), pixels, devicePixelRatio);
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
