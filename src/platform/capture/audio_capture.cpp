#include "platform/capture/audio_capture.h"

#include "model/quorbel_error.h"
#include "platform/av/pulse_session.h"
#include "platform/capture/host_clock.h"

#include <pulse/pulseaudio.h>

#include <vector>

namespace quorbel::capture {

using av::PulseSession;

AudioServerInfo queryAudioServer(double timeout)
{
    PulseSession session(timeout);
    AudioServerInfo info;
    std::string defaultSink;
    struct Names {
        std::string source, sink;
    } names;
    session.wait(
        [&] {
            return pa_context_get_server_info(
                session.context,
                [](pa_context*, const pa_server_info* i, void* user) {
                    auto* n = static_cast<Names*>(user);
                    if (i) {
                        n->source = i->default_source_name ? i->default_source_name : "";
                        n->sink = i->default_sink_name ? i->default_sink_name : "";
                    }
                },
                &names);
        },
        timeout);
    session.wait(
        [&] {
            return pa_context_get_source_info_list(
                session.context,
                [](pa_context*, const pa_source_info* i, int eol, void* user) {
                    if (eol || !i)
                        return;
                    auto* out = static_cast<AudioServerInfo*>(user);
                    AudioSourceInfo s;
                    s.id = i->name ? i->name : "";
                    s.name = i->description ? i->description : s.id;
                    s.isMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
                    out->sources.push_back(s);
                },
                &info);
        },
        timeout);
    info.defaultSource = names.source;
    if (!names.sink.empty()) {
        struct Monitor {
            std::string name;
        } monitor;
        session.wait(
            [&] {
                return pa_context_get_sink_info_by_name(
                    session.context, names.sink.c_str(),
                    [](pa_context*, const pa_sink_info* i, int eol, void* user) {
                        if (!eol && i && i->monitor_source_name)
                            static_cast<Monitor*>(user)->name = i->monitor_source_name;
                    },
                    &monitor);
            },
            timeout);
        info.defaultSinkMonitor = monitor.name;
    }
    for (auto& s : info.sources)
        s.isDefault = s.id == info.defaultSource;
    return info;
}

std::vector<AudioSourceInfo> microphones(const AudioServerInfo& info)
{
    std::vector<AudioSourceInfo> result;
    for (const auto& s : info.sources)
        if (!s.isMonitor)
            result.push_back(s);
    return result;
}

struct AudioCapture::Impl {
    std::unique_ptr<PulseSession> session;
    pa_stream* stream = nullptr;
    Callback callback;
    Ended ended;
    std::vector<float> silence;
    std::atomic<bool> running {false};
    // Under the main loop's lock: the stream was seen ready (a failure before
    // that is start()'s to report), and the end was told.
    bool ready = false;
    bool endTold = false;

    void end()
    {
        if (!ready || endTold)
            return;
        endTold = true;
        running = false;
        if (ended)
            ended();
    }

    // A source removed or a server gone fails the stream (and the context
    // with it); nothing else on the stream reports that.
    static void onStreamState(pa_stream* s, void* user)
    {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            static_cast<Impl*>(user)->end();
    }
    static void onContextState(pa_context* c, void* user)
    {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            static_cast<Impl*>(user)->end();
    }

    static void onRead(pa_stream* s, size_t, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            // The oldest unread sample, the first of this chunk, was captured
            // one stream latency ago.
            pa_usec_t latency = 0;
            int negative = 0;
            double age = 0;
            if (pa_stream_get_latency(s, &latency, &negative) == 0)
                age = negative ? -static_cast<double>(latency) * 1e-6 : static_cast<double>(latency) * 1e-6;
            const double first = hostTime() - age;
            const int frames = static_cast<int>(bytes / (sizeof(float) * kAudioChannels));
            if (frames > 0 && self->callback) {
                if (data) {
                    self->callback(static_cast<const float*>(data), frames, first);
                } else {
                    // A hole in the stream: the server lost data; it is silence.
                    self->silence.assign(static_cast<size_t>(frames) * kAudioChannels, 0.0f);
                    self->callback(self->silence.data(), frames, first);
                }
            }
            pa_stream_drop(s);
        }
    }
};

AudioCapture::AudioCapture() : impl_(std::make_unique<Impl>()) {}

AudioCapture::~AudioCapture()
{
    stop();
}

bool AudioCapture::isRunning() const
{
    return impl_->running;
}

void AudioCapture::start(const std::string& source, Callback callback, Ended ended)
{
    stop();
    impl_->session = std::make_unique<PulseSession>(5);
    impl_->callback = std::move(callback);
    impl_->ended = std::move(ended);
    pa_threaded_mainloop* loop = impl_->session->loop;
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kAudioRate, kAudioChannels};
    pa_threaded_mainloop_lock(loop);
    pa_context_set_state_callback(impl_->session->context, &Impl::onContextState, impl_.get());
    impl_->stream = pa_stream_new(impl_->session->context, "Quorbel recording", &spec, nullptr);
    bool ok = impl_->stream != nullptr;
    if (ok) {
        pa_stream_set_read_callback(impl_->stream, &Impl::onRead, impl_.get());
        pa_stream_set_state_callback(impl_->stream, &Impl::onStreamState, impl_.get());
        pa_buffer_attr attr {};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec)); // 20 ms pieces
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                                          | PA_STREAM_AUTO_TIMING_UPDATE);
        ok = pa_stream_connect_record(impl_->stream, source.empty() ? nullptr : source.c_str(), &attr, flags) == 0;
    }
    pa_threaded_mainloop_unlock(loop);
    ok = ok && impl_->session->waitUntilReady(impl_->stream, 5, [this] { impl_->ready = impl_->running = true; });
    if (!ok) {
        stop();
        throw QuorbelError(source.empty() ? std::string("Couldn't record from the default sound source.")
                                          : "Couldn't record from the sound source \"" + source + "\".");
    }
}

void AudioCapture::stop()
{
    if (!impl_->session)
        return;
    pa_threaded_mainloop* loop = impl_->session->loop;
    pa_threaded_mainloop_lock(loop);
    pa_context_set_state_callback(impl_->session->context, nullptr, nullptr);
    if (impl_->stream) {
        pa_stream_set_read_callback(impl_->stream, nullptr, nullptr);
        pa_stream_set_state_callback(impl_->stream, nullptr, nullptr);
        pa_stream_disconnect(impl_->stream);
        pa_stream_unref(impl_->stream);
        impl_->stream = nullptr;
    }
    impl_->ready = false;
    impl_->endTold = false;
    pa_threaded_mainloop_unlock(loop);
    impl_->session.reset();
    impl_->callback = nullptr;
    impl_->ended = nullptr;
    impl_->running = false;
}

} // namespace quorbel::capture
