#include "selfcheck/colour_check.h"

#include "model/edit_settings.h"
#include "model/quorbel_error.h"
#include "platform/av/asset.h"
#include "platform/av/video_reader.h"
#include "pipeline/compositor.h"
#include "render/frame_renderer.h"
#include "selfcheck/bench_output.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quorbel::Bench {

namespace {

constexpr int kOutWidth = 640;
constexpr int kOutHeight = 400;
constexpr int kSkippedFrames = 30;

// The movie's 31st video frame in `format`. The reader is kept with the frame
// so that the frame's memory stays the decoder's own, unconverted for NV12.
av::VideoFramePtr frame(const std::filesystem::path& movie, av::VideoOutputFormat format)
{
    const auto asset = av::Asset::open(movie);
    const auto tracks = asset->tracks(av::MediaKind::video);
    if (tracks.empty())
        throw QuorbelError("this movie has no video track");
    av::VideoTrackReader reader(tracks.front(), av::VideoTrackReader::Options {format, 0, 1});
    for (int i = 0; i < kSkippedFrames; ++i)
        reader.next();
    auto picture = reader.next();
    if (!picture)
        throw QuorbelError("no frame");
    return picture;
}

std::vector<std::uint8_t> render(const av::VideoFrame& screen)
{
    const VideoFrameView view = frameView(screen);
    if (!view.valid())
        throw QuorbelError("the renderer cannot read this frame's pixel layout");
    QImage out(kOutWidth, kOutHeight, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        throw QuorbelError("couldn't create the output frame");
    out.fill(0);
    FrameRenderer renderer;
    const EditSettings settings;
    if (!renderer.render(&view, nullptr, false, 1.0, 1.0 / 30.0, nullptr, settings, out))
        throw QuorbelError("the renderer could not draw the frame");
    const auto bytes = static_cast<size_t>(out.bytesPerLine()) * kOutHeight;
    const auto* base = out.constBits();
    return std::vector<std::uint8_t>(base, base + bytes);
}

} // namespace

void colorCheck(const std::filesystem::path& movie)
{
    const auto yuv = frame(movie, av::VideoOutputFormat {av::PixelFormat::nv12, av::ColorRange::video, 0, 0});
    const auto bgra = frame(movie, av::VideoOutputFormat {av::PixelFormat::bgra, av::ColorRange::full, 0, 0});
    if (yuv->format() != av::PixelFormat::nv12 || bgra->format() != av::PixelFormat::bgra)
        throw QuorbelError("the movie did not decode into the requested pixel formats");
    const auto fromBgra = render(*bgra);
    const auto fromYuv = render(*yuv);
    std::uint64_t sum = 0;
    int largest = 0;
    for (size_t i = 0; i < fromBgra.size(); ++i) {
        const int d = std::abs(int(fromBgra[i]) - int(fromYuv[i]));
        sum += static_cast<std::uint64_t>(d);
        largest = std::max(largest, d);
    }
    const double mean = fromBgra.empty() ? 0.0 : static_cast<double>(sum) / static_cast<double>(fromBgra.size());
    say("colour check (BGRA vs YUV input): mean diff " + fixed(mean, 3) + " / 255, max " + std::to_string(largest));
}

} // namespace quorbel::Bench
