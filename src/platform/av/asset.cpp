#include "platform/av/asset.h"

#include "platform/av/av_support.h"

#include <cstring>

extern "C" {
#include <libavutil/display.h>
}

namespace quorbel::av {

namespace {

Transform transformFromMatrix(const std::array<int32_t, 9>& m)
{
    // The matrix is [a b u; c d v; x y w] with a, b, c, d, x, y in 16.16.
    Transform t;
    t.a = m[0] / 65536.0;
    t.b = m[1] / 65536.0;
    t.c = m[3] / 65536.0;
    t.d = m[4] / 65536.0;
    t.tx = m[6] / 65536.0;
    t.ty = m[7] / 65536.0;
    return t;
}

} // namespace

std::shared_ptr<const Asset> Asset::open(const std::filesystem::path& path, InputFormat format)
{
    FormatInput fmt = openInput(path, format);
    auto asset = std::make_shared<Asset>();
    asset->path_ = path;
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        asset->duration_ = av_rescale_q(fmt->duration, AV_TIME_BASE_Q, kTickBase);

    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue; // cover art is not a picture track
        if (st->time_base.num <= 0 || st->time_base.den <= 0)
            continue;
        auto track = std::make_shared<AssetTrack>();
        track->path = path;
        track->format = format;
        track->streamIndex = static_cast<int>(i);
        track->trackID = static_cast<int>(i) + 1;
        track->kind = par->codec_type == AVMEDIA_TYPE_VIDEO ? MediaKind::video : MediaKind::audio;
        track->timeBase = st->time_base;
        track->codecName = avcodec_get_name(par->codec_id);

        int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        int64_t dur = st->duration;
        if (dur == AV_NOPTS_VALUE || dur < 0) {
            // Containers without per-stream durations: the file's length.
            dur = 0;
            if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
                const int64_t total = av_rescale_q(fmt->duration, AV_TIME_BASE_Q, st->time_base);
                const int64_t offset = fmt->start_time != AV_NOPTS_VALUE
                    ? av_rescale_q(fmt->start_time, AV_TIME_BASE_Q, st->time_base) : 0;
                dur = std::max<int64_t>(0, total - (start - offset));
            }
        }
        track->startPts = start;
        track->durationPts = dur;
        const int64_t s = toTicks(start, st->time_base);
        const int64_t e = toTicks(start + dur, st->time_base);
        track->range = TimeRange::fromStartEnd(s, e);

        if (track->kind == MediaKind::video) {
            track->naturalSize = Size{static_cast<double>(std::max(0, par->width)),
                                      static_cast<double>(std::max(0, par->height))};
            size_t sdSize = 0;
            const uint8_t* sd = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &sdSize);
            if (sd && sdSize >= 9 * sizeof(int32_t)) {
                std::array<int32_t, 9> m{};
                std::memcpy(m.data(), sd, sizeof m);
                track->displayMatrix = m;
                track->transform = transformFromMatrix(m);
            }
            const AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            if (fr.num > 0 && fr.den > 0)
                track->nominalFrameRate = av_q2d(fr);
        } else {
            track->sampleRate = par->sample_rate;
            track->channels = par->ch_layout.nb_channels;
        }
        asset->tracks_.push_back(std::move(track));
    }
    return asset;
}

std::vector<std::shared_ptr<const AssetTrack>> Asset::tracks(MediaKind kind) const
{
    std::vector<std::shared_ptr<const AssetTrack>> out;
    for (const auto& t : tracks_)
        if (t->kind == kind)
            out.push_back(t);
    return out;
}

} // namespace quorbel::av
