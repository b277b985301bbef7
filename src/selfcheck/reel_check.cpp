#include "selfcheck/reel_check.h"

#include "editor/window/reel_overlay.h"
#include "media/source_media.h"
#include "model/edit_settings.h"
#include "model/quorbel_error.h"
#include "selfcheck/bench.h"
#include "selfcheck/bench_exports.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/frame_grab.h"
#include "selfcheck/take_document.h"

#include <QPainter>

namespace quorbel::Bench {

namespace {

constexpr double kDefaultTime = 75.0;

} // namespace

void reelCheck(const Recording& take, const std::vector<std::string>& parts, const FrameBox& frame,
               const Completion& done)
{
    try {
        auto [meta, settings] = readTakeDocument(take);
        settings.aspect = OutputAspect::vertical;
        double time = kDefaultTime;
        if (parts.size() > 2) {
            time = parseNumber(parts[2]).value_or(kDefaultTime);
            // A chosen moment shows the plain vertical follow, whatever the
            // take's own spotlights and sections say.
            settings.cameraMoments.clear();
            settings.sections.clear();
            settings.autoSpotlight = false;
            settings.smartVertical = true;
        }
        const SourceMedia media = SourceMedia::load(take, meta, false, false);
        // The reader would hand back the last picture for a time past the end.
        if (!(time >= 0 && time < media.duration))
            throw QuorbelError("no picture at " + shortestDecimal(time) + " s: the take is "
                               + shortestDecimal(media.duration) + " s long");
        // Trims and cuts are not applied: the time is on the take's own timeline.
        FrameGrab grab(wholeTake(media), settings, {time});
        const av::VideoFramePtr picture = grab.next();
        QImage image(picture->plane(0), picture->width(), picture->height(), picture->stride(0),
                     QImage::Format_RGB32);
        frame->set(image.copy());
    } catch (const std::exception& error) {
        reportFailure("reelcheck", error);
    } catch (...) {
        reportFailure("reelcheck", "an unexpected error");
    }
    done();
}

void writeReelOverlays(const QImage& frame, const std::filesystem::path& out)
{
    const QSizeF view(ReelOverlay::canvasWidth, ReelOverlay::canvasHeight);
    for (ReelPlatform platform :
         {ReelPlatform::off, ReelPlatform::instagram, ReelPlatform::tiktok, ReelPlatform::youtube}) {
        QImage picture(QSize(780, 1386), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF fitted = QSizeF(frame.size()).scaled(view, Qt::KeepAspectRatio);
            p.drawImage(QRectF(QPointF((view.width() - fitted.width()) / 2, (view.height() - fitted.height()) / 2),
                               fitted),
                        frame);
            if (platform != ReelPlatform::off)
                ReelOverlay::paint(p, QRectF(QPointF(0, 0), view), platform);
        }
        const std::string name = "reel-" + std::string(rawValue(platform)) + ".png";
        try {
            writePng(picture, out / name);
        } catch (const std::exception&) {
            reportFailure("reelcheck", "couldn't write " + name);
            continue;
        }
        say("reelcheck: wrote " + name);
    }
}

} // namespace quorbel::Bench
