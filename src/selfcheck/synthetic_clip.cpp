#include "selfcheck/synthetic_clip.h"

#include "model/quorbel_error.h"
#include "platform/av/media_writer.h"
#include "platform/av/parallel_rows.h"
#include "platform/av/pending_file.h"
#include "render/canvas.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

namespace quorbel::Bench {

namespace {

constexpr int kCell = 8;          // noise cell side in pixels
constexpr int kNoiseStep = 8;     // noise movement per frame
constexpr int kStripeWidth = 40;  // width of one stripe
constexpr int kStripeStep = 6;    // stripe movement per frame
constexpr std::uint64_t kSeed = 0x51A7C0DEULL;

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The opaque colour of noise cell (cx, cy), B G R A in memory order.
std::uint32_t cellColour(long long cx, long long cy)
{
    const std::uint64_t h = mix(kSeed ^ mix(static_cast<std::uint64_t>(cx) * 0x100000001B3ULL
                                            ^ static_cast<std::uint64_t>(cy)));
    return static_cast<std::uint32_t>(h & 0x00FFFFFFu) | 0xFF000000u;
}

long long floorDiv(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

void drawClipFrame(unsigned char* bgra, long long stride, int width, int height, long long index)
{
    // Geometry is y-up with the origin at the lower left: memory row r holds
    // y = height − 1 − r. A pixel at x shows noise cell floor(x / 8) − index
    // (the field moves one cell per frame) and a white stripe when
    // floor((x − 6·index) / 40) is even, black otherwise.
    const long long noiseShift = index * kNoiseStep / kCell;
    const long long stripeShift = index * kStripeStep;
    av::parallelRows(0, height, [&](int begin, int end) {
        std::vector<std::uint32_t> row(static_cast<size_t>(width));
        long long preparedCellRow = std::numeric_limits<long long>::min();
        for (int r = begin; r < end; ++r) {
            const long long y = height - 1 - r;
            const long long cy = floorDiv(y, kCell);
            if (cy != preparedCellRow) {
                for (int x = 0; x < width; ++x) {
                    const bool white = floorDiv(x - stripeShift, kStripeWidth) % 2 == 0;
                    row[static_cast<size_t>(x)] = white ? cellColour(x / kCell - noiseShift, cy) : 0xFF000000u;
                }
                preparedCellRow = cy;
            }
            std::memcpy(bgra + r * stride, row.data(), static_cast<size_t>(width) * 4);
        }
    });
}

void writeClip(const std::filesystem::path& destination, int width, int height, int fps, double seconds)
{
    const double product = static_cast<double>(fps) * seconds;
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || !bitmapSizeAllowed(width, height))
        throw QuorbelError("The synthetic clip needs an even width and height within the renderer's limits.");
    if (fps <= 0 || !std::isfinite(product) || product < 0 || product > 1.0e7)
        throw QuorbelError("The synthetic clip needs a positive frame rate and a length that gives a frame count.");
    const auto frames = static_cast<long long>(product);

    std::unique_ptr<av::PendingFile> file;
    try {
        file = std::make_unique<av::PendingFile>(destination);
    } catch (const std::system_error& e) {
        throw QuorbelError(std::string(e.what()) + ".");
    }
    av::MediaWriter writer(file->path(), av::MediaWriter::Container::mov);
    av::VideoEncoderSettings settings;
    settings.codec = av::VideoCodec::h264;
    settings.width = width;
    settings.height = height;
    settings.timeBase = AVRational {1, fps};
    settings.expectedFrameRate = fps;
    const int input = writer.addVideoInput(settings);
    writer.start();
    const auto failed = [&] { return QuorbelError("Writing the synthetic clip failed: " + writer.error()); };
    auto picture = av::VideoFrame::allocate(av::PixelFormat::bgra, width, height, av::ColorRange::full,
                                            av::ColorMatrix::bt709, false);
    for (long long i = 0; i < frames; ++i) {
        if (!writer.waitUntilReadyForMoreMediaData(input))
            throw failed();
        drawClipFrame(picture->plane(0), picture->stride(0), width, height, i);
        if (!writer.appendVideo(input, *picture, i))
            throw failed();
    }
    if (!writer.markAsFinished(input))
        throw failed();
    writer.finish();
    if (writer.status() != av::MediaWriter::Status::completed)
        throw failed();
    std::error_code error;
    if (!file->commit(&error))
        throw QuorbelError("Couldn't move the synthetic clip into place: " + error.message());
}

} // namespace quorbel::Bench
