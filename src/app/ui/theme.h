#pragma once
// The application's one dark look: the palette every window draws with, the
// shared monospaced font, and the fonts of the system's typeface by size and
// weight. Sizes are in device-independent pixels, the points of the design.

#include <QColor>
#include <QFont>

class QApplication;

namespace quorbel::Theme {

inline const QColor bg = QColor::fromRgbF(0.075f, 0.075f, 0.085f);
inline const QColor panel = QColor::fromRgbF(0.115f, 0.115f, 0.13f);
inline const QColor raised = QColor::fromRgbF(0.16f, 0.16f, 0.18f);
inline const QColor yellow = QColor::fromRgbF(0.97f, 0.8f, 0.3f);
inline const QColor red = QColor::fromRgbF(0.91f, 0.3f, 0.25f);
inline const QColor blue = QColor::fromRgbF(0.42f, 0.63f, 0.96f);
inline const QColor orange = QColor::fromRgbF(0.96f, 0.58f, 0.27f);
inline const QColor purple = QColor::fromRgbF(0.66f, 0.5f, 0.98f);
inline const QColor green = QColor::fromRgbF(0.36f, 0.8f, 0.62f);
inline const QColor pink = QColor::fromRgbF(0.93f, 0.42f, 0.68f);
// Shades of white: they lighten whatever lies beneath them.
inline const QColor stroke = QColor::fromRgbF(1, 1, 1, 0.08f);
inline const QColor text = QColor::fromRgbF(1, 1, 1, 0.92f);
inline const QColor dim = QColor::fromRgbF(1, 1, 1, 0.5f);
inline const QColor faint = QColor::fromRgbF(1, 1, 1, 0.3f);

enum class Design { standard, monospaced };

// The system's typeface (fontconfig's default sans-serif, or its fixed-width
// face for the monospaced design) at `pixels` and `weight`.
QFont font(qreal pixels, QFont::Weight weight = QFont::Normal, Design design = Design::standard);

// The shared monospaced label font: 11, medium weight. Made once.
const QFont& mono();

// Dark palette and style for the whole application, so menus, dialogs and
// tooltips match the windows.
void apply(QApplication& app);

} // namespace quorbel::Theme
