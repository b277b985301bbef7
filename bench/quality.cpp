// Encodes one lossless source the way an export encodes its pictures (the
// export's video input: size, bit rate of the quality and its cap, profile, key frames,
// colour tags) with a given x264/x265 preset and options, so that
// scripts/bench_quality.sh can measure what each setting costs and keeps of
// the picture. The source is decoded on a thread of its own ahead of the
// encoder, as the export draws ahead of it.
//
//   bench_quality SOURCE OUT h264|hevc small|balanced|best PRESET [OPTIONS]
//
// Prints "frames N seconds S cpu C": pictures written, the wall time of the
// whole, decoding included, and the processor time it took (user and system,
// every thread): the cost that a loaded machine disturbs least.

#include "export/mp4_export.h"
#include "platform/av/asset.h"
#include "platform/av/cpu_count.h"
#include "platform/av/media_writer.h"
#include "platform/av/video_reader.h"
#include "platform/av/writer_pump.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include <sys/resource.h>

namespace {

using namespace quorbel;

struct Picture {
    av::VideoFramePtr frame;
    int64_t ticks = 0;
};

std::optional<ExportQuality> quality(const std::string& name)
{
    if (name == "small")
        return ExportQuality::small;
    if (name == "balanced")
        return ExportQuality::balanced;
    if (name == "best")
        return ExportQuality::best;
    return std::nullopt;
}

int encode(const std::filesystem::path& source, const std::filesystem::path& out, bool hevc, ExportQuality q,
           const std::string& preset, const std::string& options)
{
    const auto start = std::chrono::steady_clock::now();
    const auto asset = av::Asset::open(source);
    const auto track = asset->tracks(av::MediaKind::video).at(0);
    // The pictures reach the encoder as the export hands them over: 4:2:0,
    // video range, BT.709, so the writer takes them without converting.
    av::VideoTrackReader reader(track, {{av::PixelFormat::yuv420p, av::ColorRange::video, 0, 0}, 0, 1});

    EditSettings document;
    document.exportHEVC = hevc;
    document.exportQuality = q;
    const int width = int(track->naturalSize.width), height = int(track->naturalSize.height);
    av::VideoEncoderSettings vs = CompositionBuilder::exportVideoSettings(document, width, height, av::availableCpuCount());
    vs.preset = preset;
    vs.encoderParams = options;
    vs.timeBase = AVRational {1, 60}; // the sources are 60 pictures a second

    av::MediaWriter writer(out, av::MediaWriter::Container::mp4);
    const int input = writer.addVideoInput(vs);
    writer.start();
    int frames = 0;
    {
        av::WriterPump<Picture> pump(
            writer, input, 2,
            [](av::MediaWriter& w, int in, Picture& p) { return w.appendVideo(in, *p.frame, p.ticks); },
            "q.quality");
        while (const AVFrame* raw = reader.nextRaw()) {
            Picture p {reader.convert(raw), frames};
            if (!pump.push(std::move(p)))
                break;
            ++frames;
        }
        if (!pump.finish()) {
            std::fprintf(stderr, "[Quorbel] Quality bench: %s\n", writer.error().c_str());
            return 1;
        }
    }
    writer.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("frames %d seconds %.3f cpu %.3f\n", frames, seconds, cpu);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || argc > 7 || (std::string(argv[3]) != "h264" && std::string(argv[3]) != "hevc")
        || !quality(argv[4])) {
        std::fprintf(stderr, "usage: %s SOURCE OUT h264|hevc small|balanced|best PRESET [OPTIONS]\n", argv[0]);
        return 2;
    }
    try {
        return encode(argv[1], argv[2], std::string(argv[3]) == "hevc", *quality(argv[4]), argv[5],
                      argc == 7 ? argv[6] : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[Quorbel] Quality bench: %s\n", e.what());
        return 1;
    }
}
