#include "platform/av/player_audio.h"

#include "platform/av/composition_reader.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quorbel::av {

namespace {

// Sound further than this from where the clock says it belongs is moved.
constexpr double kPlacementTolerance = 0.02;
// The output counts as running once it has played this long at (nearly) the
// rate of real time; before that its clock may only reflect sound handed to
// the server, which on a server that is still starting is not yet heard.
constexpr double kRunningWindow = 0.08;
constexpr double kRunningRate = 0.85;
constexpr int kTickMs = 5;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

PlayerAudio::PlayerAudio(AudioClockLink link) : link_(std::move(link)) {}

PlayerAudio::~PlayerAudio()
{
    stop();
}

void PlayerAudio::start(std::shared_ptr<const Composition> composition, std::optional<AudioMix> mix,
                        double startSeconds)
{
    if (output_.isOpen() && composition_ == composition && mix_ == mix) {
        placed_ = false; // a new stretch of play: placed on the clock again
        return;
    }
    stop();
    composition_ = std::move(composition);
    mix_ = std::move(mix);
    if (!composition_)
        return;

    try {
        output_.open(kBufferSeconds);
        reader_ = std::make_unique<CompositionAudioReader>(
            *composition_, mix_, CompositionAudioReader::Options {output_.rate(), output_.channels()});
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    reader_->seek(std::max<int64_t>(0, std::llround(startSeconds * output_.rate())));
    began_ = false;
    placed_ = false;
    failed_ = false;
    progress_.clear();
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, &PlayerAudio::tick);
    }
    timer_->start(kTickMs);
    tick();
}

void PlayerAudio::setMix(std::optional<AudioMix> mix)
{
    if (!reader_ || mix_ == mix)
        return;
    mix_ = std::move(mix);
    reader_->setMix(mix_);
}

void PlayerAudio::stop()
{
    if (timer_)
        timer_->stop();
    output_.close();
    reader_.reset();
    composition_.reset();
    mix_.reset();
    began_ = false;
    placed_ = false;
}

void PlayerAudio::fail(const std::string& reason)
{
    stop();
    failed_ = true;
    if (link_.unavailable)
        link_.unavailable(reason);
}

void PlayerAudio::tick()
{
    if (!output_.isOpen())
        return;
    if (output_.failed()) {
        fail("the sound output stopped");
        return;
    }
    const double now = steadySeconds();
    const double processed = output_.playedSeconds();

    if (!began_) {
        progress_.emplace_back(now, processed);
        const auto old = std::find_if(progress_.rbegin(), progress_.rend(),
                                      [&](const auto& p) { return now - p.first >= kRunningWindow; });
        if (old != progress_.rend() && processed > 0
            && processed - old->second >= kRunningRate * (now - old->first)) {
            began_ = true;
            progress_.clear();
            if (link_.began)
                link_.began();
        } else {
            std::erase_if(progress_, [&](const auto& p) { return now - p.first > 4 * kRunningWindow; });
        }
    }

    const int rate = output_.rate();
    const int channels = output_.channels();
    const int bytesPerFrame = channels * static_cast<int>(sizeof(float));
    const std::size_t free = output_.writableBytes();
    const int frames = static_cast<int>(free / bytesPerFrame);
    if (frames <= 0)
        return;
    buffer_.assign(static_cast<size_t>(frames) * channels, 0.0f);

    const std::optional<double> clock = link_.clockSeconds ? link_.clockSeconds() : std::nullopt;
    if (clock && reader_) {
        // What is written now is heard after everything queued before it:
        // what fills the output's buffer. (The played time is no measure of
        // that while a server starts: it counts sound taken but not yet played.)
        const double queued = static_cast<double>(output_.bufferBytes() - std::min(free, output_.bufferBytes()))
            / (static_cast<double>(bytesPerFrame) * rate);
        const int64_t wanted = std::max<int64_t>(0, std::llround((*clock + queued) * rate));
        if (!placed_ || std::llabs(reader_->position() - wanted) > std::llround(kPlacementTolerance * rate)) {
            if (placed_ && link_.corrected)
                link_.corrected();
            reader_->seek(wanted);
            placed_ = true;
        }
        try {
            reader_->read(buffer_.data(), frames); // past the end: the rest stays silent
        } catch (const std::exception&) {
            // A source that fails mid-way plays as silence.
        }
    }
    if (!output_.write(buffer_.data(), static_cast<std::size_t>(frames) * bytesPerFrame))
        placed_ = false; // the reader went further than the output took
}

} // namespace quorbel::av
