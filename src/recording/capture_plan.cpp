#include "recording/capture_plan.h"

#include "model/quorbel_error.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

QRectF nativeFrame(const PlatformScreen& s)
{
    return QRectF(s.frame.topLeft(), s.frame.size() * s.scale);
}

double scaleAtNative(const std::vector<PlatformScreen>& screens, QPointF nativePoint)
{
    for (const PlatformScreen& s : screens)
        if (nativeFrame(s).contains(nativePoint))
            return s.scale;
    return 1;
}

capture::XRect xRect(const QRectF& r)
{
    const QRect a = r.toAlignedRect();
    return {a.x(), a.y(), a.width(), a.height()};
}

} // namespace

std::vector<PlatformScreen> platformScreens(const std::vector<capture::DisplayInfo>& displays)
{
    std::vector<PlatformScreen> screens;
    for (const QScreen* s : QGuiApplication::screens()) {
        PlatformScreen p;
        p.frame = QRectF(s->geometry());
        p.scale = s->devicePixelRatio();
        p.name = s->name();
        const QRect native(s->geometry().topLeft(), s->geometry().size() * p.scale);
        // A monitor's name may differ from its output's, which names the display.
        const auto match = std::find_if(displays.begin(), displays.end(), [&](const capture::DisplayInfo& d) {
            return d.frame == capture::XRect {native.x(), native.y(), native.width(), native.height()};
        });
        p.displayNumber = match != displays.end() ? match->displayID : capture::displayIDForName(p.name.toStdString());
        screens.push_back(p);
    }
    return screens;
}

int evenPixels(double points, double scale)
{
    const double pixels = points * scale;
    if (!(pixels >= 2))
        return 2;
    const double whole = std::min(std::trunc(pixels), 1e9);
    const int n = static_cast<int>(whole);
    return n - n % 2;
}

CapturePlan planCapture(CaptureMode mode, uint32_t displayID, std::optional<uint32_t> windowID,
                        const std::optional<QRectF>& area, const capture::ShareableContent& content,
                        const std::vector<PlatformScreen>& screens, uint32_t ownProcessID)
{
    CapturePlan plan;
    for (const auto& app : content.applications)
        if (app.processID == ownProcessID)
            plan.filter.excludedApplications.push_back(app);

    switch (mode) {
    case CaptureMode::display: {
        if (content.displays.empty())
            throw QuorbelError("No display found to record.");
        auto d = std::find_if(content.displays.begin(), content.displays.end(),
                              [&](const capture::DisplayInfo& x) { return x.displayID == displayID; });
        const capture::DisplayInfo& display = d != content.displays.end() ? *d : content.displays.front();
        double scale = 1;
        for (const PlatformScreen& s : screens)
            if (s.displayNumber == display.displayID) {
                scale = s.scale;
                break;
            }
        plan.filter.display = display;
        plan.filter.pointPixelScale = scale;
        plan.width = evenPixels(display.frame.width / scale, scale);
        plan.height = evenPixels(display.frame.height / scale, scale);
        plan.captureFrame = display.frame;
        break;
    }
    case CaptureMode::window: {
        const auto w = std::find_if(content.windows.begin(), content.windows.end(), [&](const capture::WindowInfo& x) {
            return windowID && x.windowID == *windowID;
        });
        if (!windowID || w == content.windows.end())
            throw QuorbelError("That window is no longer available.");
        const capture::XRect& f = w->frame;
        const double scale = scaleAtNative(screens, QPointF(f.x + f.width / 2.0, f.y + f.height / 2.0));
        plan.filter.window = *w;
        if (!content.displays.empty())
            plan.filter.display = content.displays.front();
        plan.filter.pointPixelScale = scale;
        plan.width = evenPixels(f.width / scale, scale);
        plan.height = evenPixels(f.height / scale, scale);
        plan.captureFrame = f;
        break;
    }
    case CaptureMode::area: {
        if (!area)
            throw QuorbelError("Pick an area first.");
        const QPointF mid = area->center();
        const auto s = std::find_if(screens.begin(), screens.end(), [&](const PlatformScreen& x) {
            return x.frame.contains(mid);
        });
        const auto d = s == screens.end()
            ? content.displays.end()
            : std::find_if(content.displays.begin(), content.displays.end(),
                           [&](const capture::DisplayInfo& x) { return x.displayID == s->displayNumber; });
        if (d == content.displays.end())
            throw QuorbelError("The selected area isn't on a display.");
        // What lies past the display's edge cannot be grabbed.
        const QRectF inside = area->intersected(s->frame);
        const QRectF local = inside.translated(-s->frame.topLeft());
        plan.filter.display = *d;
        plan.filter.pointPixelScale = s->scale;
        plan.width = evenPixels(inside.width(), s->scale);
        plan.height = evenPixels(inside.height(), s->scale);
        plan.sourceRect = xRect(local);
        plan.captureFrame = xRect(QRectF(s->frame.topLeft() + local.topLeft() * s->scale, local.size() * s->scale));
        break;
    }
    }
    return plan;
}

} // namespace quorbel
