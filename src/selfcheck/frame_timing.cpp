#include "selfcheck/frame_timing.h"

#include "render/frame_renderer.h"
#include "pipeline/video_composition.h"
#include "pipeline/video_composition_reader.h"
#include "selfcheck/bench.h"
#include "selfcheck/bench_output.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>

namespace quorbel::Bench {

namespace {

// Written and read by the benchmark's one task, one run after another.
double gLastCPUms = 0;

std::string hexHash(std::uint64_t hash)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

} // namespace

std::uint64_t hashBytes(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t offset = 0; offset < count; offset += kHashStride)
        hash = (hash ^ static_cast<std::uint64_t>(bytes[offset] >> 2)) * kHashPrime;
    return hash;
}

double processCPUSeconds()
{
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const long long seconds = static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec;
    const long long micros = static_cast<long long>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec;
    return static_cast<double>(seconds) + static_cast<double>(micros) / 1'000'000.0;
}

double lastCPUms()
{
    return gLastCPUms;
}

double time(const BaseComposition& base, const EditSettings& settings, bool preview)
{
    if (!base.composition)
        throw QuorbelError("the take has no composition to read");
    auto renderer = std::make_shared<FrameRenderer>();
    auto composition = CompositionBuilder::videoComposition(base, settings, renderer, preview);
    auto times = VideoCompositionReader::frameTimes(base.composition->duration(), composition.frameDurationTicks());
    VideoCompositionReader reader(*base.composition, std::move(composition), std::move(times));
    reader.start();

    const double t0 = monotonicSeconds();
    const double c0 = processCPUSeconds();
    const bool hashing = processEnvironment("QUORBEL_HASH") == std::optional<std::string>("1");
    long long frames = 0;
    std::uint64_t hash = kHashStart;
    while (auto frame = reader.next()) {
        if (hashing && frame->format() == av::PixelFormat::bgra && frame->plane(0)) {
            const auto bytes = static_cast<std::size_t>(std::max(0, frame->stride(0)))
                * static_cast<std::size_t>(frame->height());
            hash = hashBytes(hash, frame->plane(0), bytes);
        }
        ++frames;
    }
    if (hashing)
        say("  frames " + std::to_string(frames) + " hash " + hexHash(hash));
    if (reader.status() != VideoCompositionReader::Status::completed) {
        if (auto error = reader.error())
            std::rethrow_exception(error);
        throw QuorbelError("reading the composed frames stopped early");
    }
    const double c1 = processCPUSeconds();
    gLastCPUms = (c1 - c0) * 1000.0 / static_cast<double>(std::max<long long>(frames, 1));
    const double t1 = monotonicSeconds();
    return static_cast<double>(frames) / (t1 - t0);
}

} // namespace quorbel::Bench
