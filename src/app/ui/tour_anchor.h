#pragma once
// The guided tour finds the elements it points at by an id each carries as the
// property "tourAnchor"; every view marks its elements through this one call.

#include <QString>

class QWidget;

namespace quorbel {

inline constexpr char kTourAnchorProperty[] = "tourAnchor";

// Marks `widget` as the element the tour knows as `id`.
void setTourAnchor(QWidget* widget, const QString& id);
// The id `widget` carries, or an empty string.
QString tourAnchor(const QWidget* widget);

} // namespace quorbel
