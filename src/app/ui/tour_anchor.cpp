#include "app/ui/tour_anchor.h"

#include <QVariant>
#include <QWidget>

namespace quorbel {

void setTourAnchor(QWidget* widget, const QString& id) { widget->setProperty(kTourAnchorProperty, id); }

QString tourAnchor(const QWidget* widget) { return widget->property(kTourAnchorProperty).toString(); }

} // namespace quorbel
