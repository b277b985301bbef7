#include "media/source_media.h"

#include "media/proxy.h"
#include "model/quorbel_error.h"

#include <cmath>
#include <filesystem>

namespace quorbel {

using av::Asset;
using av::MediaKind;

SourceMedia SourceMedia::load(const Recording& recording, const RecordingMeta& meta, bool cleanMic, bool proxy)
{
    const auto folder = recording.folder;
    SourceMedia m;

    auto screen = Asset::open(folder / "screen.mov");
    const auto videos = screen->tracks(MediaKind::video);
    if (videos.empty())
        throw QuorbelError("This take has no screen video.");
    const auto& v = videos.front();
    const av::TimeRange R = v->range;
    m.assets.push_back(screen);
    TrackInfo picture{v, R, R.start};

    if (proxy) {
        if (auto url = Proxy::existing(recording)) {
            try {
                auto copy = Asset::open(*url);
                const auto pv = copy->tracks(MediaKind::video);
                if (!pv.empty()) {
                    const av::TimeRange Rp = pv.front()->range;
                    const double diff = std::abs(Rp.durationSeconds() - R.durationSeconds());
                    if (diff < 0.5) {
                        m.assets.push_back(copy);
                        picture = TrackInfo{pv.front(), Rp, Rp.start};
                        m.usesProxy = true;
                    }
                }
            } catch (const QuorbelError&) {
                // An unreadable copy is no loss: the screen video serves.
            }
        }
    }
    m.screenVideo = picture;

    for (const auto& a : screen->tracks(MediaKind::audio))
        m.screenAudio.push_back(TrackInfo{a, a->range, picture.range.start});

    const auto capturePath = folder / "capture.mov";
    std::error_code ec;
    if (std::filesystem::exists(capturePath, ec)) {
        auto capture = Asset::open(capturePath);
        m.assets.push_back(capture);
        const int64_t offset = av::ticksOrZero(meta.captureOffset);

        const auto cams = capture->tracks(MediaKind::video);
        if (!cams.empty())
            m.cameraVideo = TrackInfo{cams.front(), cams.front()->range, cams.front()->range.start - offset};

        std::shared_ptr<const Asset> cleaned;
        std::shared_ptr<const av::AssetTrack> cleanTrack;
        const auto cleanPath = folder / "mic-clean.m4a";
        if (cleanMic && std::filesystem::exists(cleanPath, ec)) {
            cleaned = Asset::open(cleanPath);
            const auto ca = cleaned->tracks(MediaKind::audio);
            if (!ca.empty())
                cleanTrack = ca.front();
        }

        const auto mics = capture->tracks(MediaKind::audio);
        for (size_t i = 0; i < mics.size(); ++i) {
            const av::TimeRange r = mics[i]->range;
            if (i == 0 && cleanTrack) {
                m.assets.push_back(cleaned);
                const int64_t c = r.start - offset;
                const int64_t k = cleanTrack->range.start;
                m.micAudio.push_back(TrackInfo{cleanTrack, cleanTrack->range, c - r.start + k});
            } else {
                m.micAudio.push_back(TrackInfo{mics[i], r, r.start - offset});
            }
        }
    }

    const double d = R.durationSeconds();
    m.duration = (std::isfinite(d) && d >= 0.1) ? d : 0.1;
    m.screenSize = v->naturalSize;
    m.pointer = PointerData::make(meta);
    return m;
}

} // namespace quorbel
