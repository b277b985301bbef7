#include "platform/av/player_audio.h"

#include "platform/av/composition_reader.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quorbel::av {

namespace {

// Sound further than this from where the clock says it belongs is moved.
constexpr double kPlacementTolerance = 0.02;
// The sink counts as running once it has played this long at (nearly) the
// rate of real time; before that its counters may only reflect sound handed
// to the server, which on a server that is still starting is not yet heard.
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
    if (sink_ && composition_ == composition && mix_ == mix) {
        placed_ = false; // a new stretch of play: placed on the clock again
        return;
    }
    stop();
    composition_ = std::move(composition);
    mix_ = std::move(mix);
    if (!composition_)
        return;

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        fail("no sound device");
        return;
    }
    const QAudioFormat preferred = device.preferredFormat();
    rate_ = preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000;
    channels_ = std::clamp(preferred.channelCount(), 1, 2);
    QAudioFormat format;
    format.setSampleRate(rate_);
    format.setChannelCount(channels_);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) {
        fail("the sound device refuses 32-bit float sound at " + std::to_string(rate_) + " Hz");
        return;
    }

    try {
        reader_ = std::make_unique<CompositionAudioReader>(*composition_, mix_,
                                                           CompositionAudioReader::Options {rate_, channels_});
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    reader_->seek(std::max<int64_t>(0, std::llround(startSeconds * rate_)));

    sink_ = new QAudioSink(device, format, this);
    sink_->setBufferSize(static_cast<qsizetype>(kBufferSeconds * rate_) * channels_ * static_cast<int>(sizeof(float)));
    io_ = sink_->start();
    if (!io_ || sink_->error() != QAudio::NoError) {
        fail("the sound device could not be opened");
        return;
    }
    written_ = 0;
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
    if (sink_) {
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
    }
    io_ = nullptr;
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
    if (!sink_ || !io_)
        return;
    if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        fail("the sound device stopped");
        return;
    }
    const double now = steadySeconds();
    const double processed = static_cast<double>(sink_->processedUSecs()) / 1e6;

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

    const int bytesPerFrame = channels_ * static_cast<int>(sizeof(float));
    const qsizetype free = sink_->bytesFree();
    const int frames = static_cast<int>(free / bytesPerFrame);
    if (frames <= 0)
        return;
    buffer_.assign(static_cast<size_t>(frames) * channels_, 0.0f);

    const std::optional<double> clock = link_.clockSeconds ? link_.clockSeconds() : std::nullopt;
    if (clock && reader_) {
        // What is written now is heard after everything queued before it:
        // what fills the sink's buffer. (The processed time is no measure of
        // that while a server starts: it counts sound taken but not yet played.)
        const double queued = static_cast<double>(std::max<qsizetype>(0, sink_->bufferSize() - free))
            / (static_cast<double>(bytesPerFrame) * rate_);
        const int64_t wanted = std::max<int64_t>(0, std::llround((*clock + queued) * rate_));
        if (!placed_ || std::llabs(reader_->position() - wanted) > std::llround(kPlacementTolerance * rate_)) {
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
    const qint64 wrote = io_->write(reinterpret_cast<const char*>(buffer_.data()),
                                    static_cast<qint64>(frames) * bytesPerFrame);
    if (wrote > 0)
        written_ += wrote / bytesPerFrame;
    if (wrote > 0 && wrote < static_cast<qint64>(frames) * bytesPerFrame)
        placed_ = false; // the reader went further than the sink took
}

} // namespace quorbel::av
