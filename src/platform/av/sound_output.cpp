#include "platform/av/sound_output.h"

#include "model/quorbel_error.h"

#include <algorithm>
#include <cmath>

namespace quorbel::av {

namespace {

// How long the server has to answer, seconds.
constexpr double kAnswerLimit = 2;

// Holds the main loop's lock for a scope.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

} // namespace

SoundOutput::SoundOutput() = default;

SoundOutput::~SoundOutput()
{
    close();
}

void SoundOutput::open(double bufferSeconds)
{
    close();
    if (session_ && !session_->connected())
        session_.reset(); // the server went; a new one may have come
    if (!session_)
        session_ = std::make_unique<PulseSession>(kAnswerLimit);

    struct Server {
        pa_sample_spec spec {};
        bool hasOutput = false;
    } server;
    session_->wait(
        [&] {
            return pa_context_get_server_info(
                session_->context,
                [](pa_context*, const pa_server_info* i, void* user) {
                    auto* s = static_cast<Server*>(user);
                    if (i) {
                        s->spec = i->sample_spec;
                        s->hasOutput = i->default_sink_name && *i->default_sink_name;
                    }
                },
                &server);
        },
        kAnswerLimit);
    if (!server.hasOutput)
        throw QuorbelError("The sound server has no output.");
    rate_ = server.spec.rate > 0 ? static_cast<int>(server.spec.rate) : 48000;
    channels_ = std::clamp<int>(server.spec.channels, 1, 2);
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(rate_), static_cast<uint8_t>(channels_)};

    bool connected = false;
    {
        Locked l(session_->loop);
        stream_ = pa_stream_new(session_->context, "Quorbel preview", &spec, nullptr);
        if (stream_) {
            pa_buffer_attr attr {};
            attr.maxlength = static_cast<uint32_t>(-1);
            attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(std::llround(bufferSeconds * 1e6), &spec));
            attr.prebuf = static_cast<uint32_t>(-1);
            attr.minreq = static_cast<uint32_t>(-1);
            attr.fragsize = static_cast<uint32_t>(-1);
            // The timing is kept up to date by the library itself, so the
            // played time can be asked for at any moment.
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
            connected = pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) == 0;
        }
    }
    if (!stream_ || !connected || !session_->waitUntilReady(stream_, kAnswerLimit)) {
        close();
        throw QuorbelError("The sound output could not be opened.");
    }
    Locked l(session_->loop);
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
    bufferBytes_ = granted ? granted->tlength : 0;
}

void SoundOutput::close()
{
    if (!stream_)
        return;
    {
        // No callback was ever set on the stream and no operation was
        // started on it: once it is disconnected nothing refers to it.
        Locked l(session_->loop);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    stream_ = nullptr;
    bufferBytes_ = 0;
}

std::size_t SoundOutput::writableBytes()
{
    if (!stream_)
        return 0;
    Locked l(session_->loop);
    const std::size_t n = pa_stream_writable_size(stream_);
    return n == static_cast<std::size_t>(-1) ? 0 : n;
}

bool SoundOutput::write(const void* data, std::size_t bytes)
{
    if (!stream_)
        return false;
    Locked l(session_->loop);
    // Without a function to free it, the library copies the data.
    return pa_stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

double SoundOutput::playedSeconds()
{
    if (!stream_)
        return 0;
    Locked l(session_->loop);
    pa_usec_t t = 0;
    return pa_stream_get_time(stream_, &t) == 0 ? static_cast<double>(t) / 1e6 : 0;
}

bool SoundOutput::failed()
{
    if (!stream_)
        return false;
    Locked l(session_->loop);
    return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))
        || !PA_CONTEXT_IS_GOOD(pa_context_get_state(session_->context));
}

} // namespace quorbel::av
