#include "media/frame_sampler.h"

#include "platform/av/asset.h"
#include "platform/av/video_reader.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace quorbel::FrameSampler::detail {

namespace {
constexpr double kEarly = 0.001; // a frame this much before its time still counts
const char* const kNoPicture = "This video has no picture to read.";
const char* const kUnreadable = "Couldn't read the screen video.";
} // namespace

struct Frames::Reader {
    std::shared_ptr<const av::AssetTrack> track;
    av::VideoTrackReader reader;

    // How the luma of decoded frames turns grey, for the kind of frame (format,
    // size, colour tags) met last; none when the frames must be converted.
    struct Kind {
        int format = -1, width = 0, height = 0, range = 0, space = 0;
        bool operator==(const Kind&) const = default;
    };
    Kind kind;
    std::optional<TextScanner::Levels> levels;

    // Converters for the analyses' threads, one per conversion under way.
    std::mutex lock;
    std::vector<std::unique_ptr<av::FrameConverter>> spare;

    explicit Reader(std::shared_ptr<const av::AssetTrack> t)
        : track(t), reader(std::move(t), options())
    {
    }

    static av::VideoTrackReader::Options options()
    {
        av::VideoTrackReader::Options o;
        o.output = av::VideoOutputFormat {av::PixelFormat::gray8, av::ColorRange::full, 0, 0};
        o.decoderThreads = 0; // frame threads on every core: decoding is the slow part
        return o;
    }

    const TextScanner::Levels* levelsFor(const AVFrame* raw)
    {
        const Kind k {raw->format, raw->width, raw->height, raw->color_range, raw->colorspace};
        if (!(k == kind)) {
            kind = k;
            levels = reader.lumaLevels(raw);
        }
        return levels ? &*levels : nullptr;
    }
};

Frames::Frames(const std::filesystem::path& url)
{
    const auto asset = av::Asset::open(url);
    const auto tracks = asset->tracks(av::MediaKind::video);
    if (tracks.empty())
        throw QuorbelError(kNoPicture);
    span_ = std::max(tracks.front()->range.durationSeconds(), 0.1);
    reader_ = std::make_unique<Reader>(tracks.front());
}

Frames::~Frames() = default;

std::optional<Frames::Frame> Frames::next(double due, const std::stop_token& stop)
{
    const av::AssetTrack& track = *reader_->track;
    const double tick = av_q2d(track.timeBase);
    for (;;) {
        const AVFrame* raw = reader_->reader.nextRaw();
        if (!raw) {
            // A damaged file ends early: half a file is no complete result.
            if (!reader_->reader.readError().empty() || reader_->reader.endedEarly())
                throw QuorbelError(kUnreadable);
            return std::nullopt;
        }
        if (stop.stop_requested())
            throw CancellationError();
        const double t = static_cast<double>(raw->pts - track.startPts) * tick;
        if (t + kEarly < due)
            continue;
        Frame frame;
        frame.t = t;
        if (const TextScanner::Levels* levels = reader_->levelsFor(raw)) {
            frame.grid = TextScanner::lumaGrid(raw->data[0], raw->width, raw->height, raw->linesize[0], *levels);
            frame.decoded = av::cloneFrame(raw);
            if (!frame.decoded)
                throw av::MediaError("Out of memory for a picture.");
        } else {
            frame.picture = reader_->reader.convert(raw);
            frame.grid = TextScanner::lumaGrid(*frame.picture);
        }
        return frame;
    }
}

av::VideoFramePtr Frames::picture(const Frame& frame) const
{
    if (frame.picture)
        return frame.picture;
    std::unique_ptr<av::FrameConverter> converter;
    {
        std::lock_guard lock(reader_->lock);
        if (!reader_->spare.empty()) {
            converter = std::move(reader_->spare.back());
            reader_->spare.pop_back();
        }
    }
    if (!converter)
        converter = std::make_unique<av::FrameConverter>();
    av::VideoFramePtr picture = reader_->reader.convert(frame.decoded.get(), *converter);
    std::lock_guard lock(reader_->lock);
    reader_->spare.push_back(std::move(converter));
    return picture;
}

struct Workers::State {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    int idle = 0;
    bool closing = false;
};

Workers::Workers(int limit) : state_(std::make_shared<State>()), limit_(std::max(limit, 1)) {}

Workers::~Workers()
{
    {
        std::lock_guard lock(state_->lock);
        state_->closing = true;
        state_->jobs.clear();
    }
    state_->wake.notify_all();
    threads_.clear(); // joins
}

void Workers::run(std::function<void()> job)
{
    bool start = false;
    {
        std::lock_guard lock(state_->lock);
        state_->jobs.push_back(std::move(job));
        if (state_->idle < static_cast<int>(state_->jobs.size()) && static_cast<int>(threads_.size()) < limit_)
            start = true;
    }
    if (start) {
        threads_.emplace_back([state = state_] {
            std::unique_lock lock(state->lock);
            for (;;) {
                state->idle += 1;
                state->wake.wait(lock, [&] { return state->closing || !state->jobs.empty(); });
                state->idle -= 1;
                if (state->closing)
                    return;
                auto next = std::move(state->jobs.front());
                state->jobs.pop_front();
                lock.unlock();
                next();
                lock.lock();
            }
        });
    } else {
        state_->wake.notify_one();
    }
}

} // namespace quorbel::FrameSampler::detail
