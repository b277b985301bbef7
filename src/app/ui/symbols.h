#pragma once
// The named symbols the views draw ("folder", "trash", "xmark", …) and the
// application's icon, from SVG pictures of our own in the resources. A symbol
// is a one-colour shape, tinted to the colour asked for.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quorbel {

// The symbol `name` fitted into a square of `pixels`, tinted with `color`, at
// `devicePixelRatio`. A null pixmap for a name without a picture.
QPixmap symbolPixmap(const QString& name, qreal pixels, const QColor& color, qreal devicePixelRatio = 1);

// The application's icon at the common sizes.
const QIcon& applicationIcon();
QPixmap applicationIconPixmap(qreal pixels, qreal devicePixelRatio = 1);

} // namespace quorbel
