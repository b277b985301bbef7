#include "recording/toolbar_placement.h"

#include "platform/desktop/user_defaults.h"
#include "platform/desktop/window_manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace quorbel::ToolbarPlacement {

namespace {

constexpr double kMargin = 6;

QString key(uint32_t displayID) { return QStringLiteral("toolbar.origin.%1").arg(displayID); }

// Left and top edges inside, right and bottom ones outside.
bool inside(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() && p.y() < r.top() + r.height();
}

double distance(const QRectF& r, QPointF p)
{
    const double dx = std::max({0.0, r.left() - p.x(), p.x() - (r.left() + r.width())});
    const double dy = std::max({0.0, r.top() - p.y(), p.y() - (r.top() + r.height())});
    return std::hypot(dx, dy);
}

} // namespace

std::vector<ScreenArea> screenAreas()
{
    std::vector<ScreenArea> areas;
    for (const QScreen* s : QGuiApplication::screens())
        areas.push_back({QRectF(s->geometry()), QRectF(desktop::workArea(s))});
    return areas;
}

std::optional<QPointF> saved(uint32_t displayID, QSizeF size, const std::vector<ScreenArea>& screens)
{
    const auto numbers = desktop::readNumbers(QSettings(), key(displayID));
    if (!numbers || numbers->size() != 2)
        return std::nullopt;
    const QPointF origin((*numbers)[0], (*numbers)[1]);
    const QPointF centre = origin + QPointF(size.width() / 2, size.height() / 2);
    for (const ScreenArea& s : screens)
        if (inside(s.visible, centre))
            return origin;
    return std::nullopt;
}

QPointF clamped(const QRectF& panel, QSizeF pill, const std::vector<ScreenArea>& screens)
{
    if (screens.empty())
        return panel.topLeft();
    const QPointF c = panel.center();
    const ScreenArea* chosen = nullptr;
    for (const ScreenArea& s : screens)
        if (inside(s.frame, c)) {
            chosen = &s;
            break;
        }
    if (!chosen) {
        double best = 0;
        for (const ScreenArea& s : screens) {
            const double d = distance(s.frame, c);
            if (!chosen || d < best) {
                chosen = &s;
                best = d;
            }
        }
    }
    const QRectF& v = chosen->visible;
    const double w = std::min(pill.width() > 0 ? pill.width() : panel.width(), panel.width());
    const double h = std::min(pill.height() > 0 ? pill.height() : panel.height(), panel.height());
    const QPointF offset((panel.width() - w) / 2, (panel.height() - h) / 2);
    const QPointF lowest = QPointF(v.left() + kMargin, v.top() + kMargin) - offset;
    const QPointF highest =
        QPointF(v.left() + v.width() - kMargin, v.top() + v.height() - kMargin) - offset - QPointF(w, h);
    // When the visible frame is too small for both, the highest bound wins.
    return QPointF(std::min(std::max(panel.left(), lowest.x()), highest.x()),
                   std::min(std::max(panel.top(), lowest.y()), highest.y()));
}

void save(QPointF origin, uint32_t displayID)
{
    QSettings settings;
    settings.setValue(key(displayID), QVariantList {origin.x(), origin.y()});
    settings.sync();
}

} // namespace quorbel::ToolbarPlacement
