#pragma once
// What a take records, worked out from the recorder's choice and what the X
// server offers: the content filter for the screen back end, the movie's
// size in pixels, the area within its display, and the recorded region on
// screen that pointer and clicks are measured against.

#include "model/edit_settings.h"
#include "platform/capture/shareable_content.h"
#include "recording/screen_recorder.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quorbel {

// A screen as Qt shows it: its frame in Qt's global coordinates (points), its
// pixels per point, and the display it is.
struct PlatformScreen {
    QRectF frame;
    double scale = 1;
    uint32_t displayNumber = 0;
    QString name;
};

// Qt's screens in its order, each matched to the listed display with the same
// pixel frame, else to the one its name stands for.
std::vector<PlatformScreen> platformScreens(const std::vector<capture::DisplayInfo>& displays);

struct CapturePlan {
    ContentFilter filter;
    int width = 2; // pixels, even, at least 2
    int height = 2;
    std::optional<capture::XRect> sourceRect; // an area, in points from its display's top-left corner
    capture::XRect captureFrame;              // the recorded region in root pixels
};

// The plan for recording `mode`. Throws QuorbelError with the sentence for
// the user: "No display found to record.", "That window is no longer
// available.", "Pick an area first.", "The selected area isn't on a display.".
// An area reaching past its display is cut to the display.
CapturePlan planCapture(CaptureMode mode, uint32_t displayID, std::optional<uint32_t> windowID,
                        const std::optional<QRectF>& area, const capture::ShareableContent& content,
                        const std::vector<PlatformScreen>& screens, uint32_t ownProcessID);

// A size in points as whole pixels at `scale`: truncated, an odd number
// rounded down to the even one below, at least 2.
int evenPixels(double points, double scale);

} // namespace quorbel
