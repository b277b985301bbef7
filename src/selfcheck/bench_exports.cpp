#include "selfcheck/bench_exports.h"

#include "export/export_errors.h"
#include "export/gif_export.h"
#include "export/mp4_export.h"
#include "model/quorbel_error.h"
#include "platform/av/asset.h"
#include "platform/av/av_support.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/check_runner.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stop_token>
#include <thread>

namespace quorbel::Bench {

namespace {

// Decimal megabytes; a size the file system does not report counts as 0.
double megabytes(const std::filesystem::path& file)
{
    return static_cast<double>(fileBytes(file)) / 1'000'000.0;
}

struct VideoFacts {
    std::string codec; // the sample description's four characters, "?" when not printable ASCII
    double frameRate = 0;
};

VideoFacts videoFacts(const std::filesystem::path& file)
{
    VideoFacts facts;
    std::uint32_t tag = 0;
    const auto asset = av::Asset::open(file);
    const auto tracks = asset->tracks(av::MediaKind::video);
    if (!tracks.empty()) {
        facts.frameRate = tracks.front()->nominalFrameRate;
        const auto input = av::openInput(file);
        const int index = tracks.front()->streamIndex;
        if (index >= 0 && static_cast<unsigned>(index) < input->nb_streams)
            tag = input->streams[index]->codecpar->codec_tag;
    }
    // FFmpeg keeps the four characters first-in-the-low-byte.
    for (int shift = 0; shift < 32; shift += 8) {
        const auto byte = static_cast<unsigned char>((tag >> shift) & 0xFF);
        if (byte < 0x20 || byte >= 0x7F)
            return VideoFacts {"?", facts.frameRate};
        facts.codec.push_back(static_cast<char>(byte));
    }
    return facts;
}

struct GifFacts {
    int frames = 0;
    int width = 0;
    int height = 0;
};

GifFacts gifFacts(const std::filesystem::path& file)
{
    GifFacts facts;
    av::FormatInput input;
    try {
        input = av::openInput(file, av::InputFormat::gif);
    } catch (const std::exception&) {
        throw QuorbelError("Couldn't read the GIF back.");
    }
    int stream = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            stream = static_cast<int>(i);
            facts.width = input->streams[i]->codecpar->width;
            facts.height = input->streams[i]->codecpar->height;
            break;
        }
    if (stream < 0)
        throw QuorbelError("Couldn't read the GIF back.");
    auto packet = av::makePacket();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream)
            ++facts.frames;
        av_packet_unref(packet.get());
    }
    if (facts.frames == 0 || facts.width <= 0 || facts.height <= 0)
        throw QuorbelError("Couldn't read the GIF back.");
    return facts;
}
} // namespace

std::uint64_t fileBytes(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        throw QuorbelError("\"" + file.filename().string() + "\" was not written");
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

void exportTest(const BaseComposition& base, const EditSettings& settings, const EditSettings& lens,
                const std::filesystem::path& folder)
{
    struct Variant {
        const char* name;
        const EditSettings* document;
    };
    const Variant variants[] = {{"camera", &settings}, {"lens", &lens}};
    const ExportProgress ignore = [](double) {};
    for (const auto& variant : variants) {
        for (const bool hevc : {false, true}) {
            EditSettings document = *variant.document;
            document.exportHEVC = hevc;
            const auto file = folder / ("export-" + std::string(variant.name) + (hevc ? "-hevc" : "-h264") + ".mp4");
            const double start = monotonicSeconds();
            CompositionBuilder::exportMP4(base, document, file, std::nullopt, ignore);
            const double seconds = monotonicSeconds() - start;
            const double size = megabytes(file);
            const auto facts = videoFacts(file);
            say("export " + padRight(variant.name, 6) + " " + padRight(hevc ? "HEVC" : "H.264", 4) + "  "
                + fixed(seconds, 2) + " s for 5 s of video  " + fixed(size, 1, 5) + " MB  codec " + facts.codec + "  "
                + fixed(facts.frameRate, 0) + " fps");
        }
    }

    std::stop_source cancel;
    std::exception_ptr failure;
    std::thread exporting([&] {
        try {
            CompositionBuilder::exportMP4(base, lens, folder / "export-cancelled.mp4", std::nullopt, ignore,
                                          cancel.get_token());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    std::this_thread::sleep_for(std::chrono::nanoseconds(300'000'000));
    cancel.request_stop();
    exporting.join();
    if (!failure) {
        say("cancel after 0.3 s: finished anyway");
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        say("cancel after 0.3 s: threw " + errorTypeName(error) + ": " + describe(error));
    } catch (...) {
        say("cancel after 0.3 s: threw an unknown error");
    }
}

void gifTest(const BaseComposition& base, const EditSettings& settings, const std::filesystem::path& folder)
{
    const auto file = folder / "export.gif";
    const double start = monotonicSeconds();
    CompositionBuilder::exportGIF(base, settings, file, [](double) {});
    const double size = megabytes(file);
    const auto facts = gifFacts(file);
    const double seconds = monotonicSeconds() - start;
    say("gif: " + fixed(seconds, 2) + " s, " + fixed(size, 1) + " MB, " + std::to_string(facts.frames) + " frames, "
        + std::to_string(facts.width) + "x" + std::to_string(facts.height));
}

} // namespace quorbel::Bench
