#pragma once
// A connection to the sound server (PulseAudio, or PipeWire's pulse server):
// a threaded main loop with one context, connected and ready. Every call into
// libpulse on its objects is made with the loop's lock held.

#include <pulse/pulseaudio.h>

#include <functional>

namespace quorbel::av {

struct PulseSession {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    // Connects, waiting up to `timeout` seconds for the server. Throws
    // QuorbelError when no server answers.
    explicit PulseSession(double timeout);
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    // The context is still connected (the server may have gone since).
    bool connected();

    // Runs `start` (which starts an operation) under the lock and waits for
    // the operation, up to `timeout` seconds. Throws QuorbelError when the
    // server refuses or doesn't answer.
    template <class Start>
    void wait(Start start, double timeout)
    {
        pa_threaded_mainloop_lock(loop);
        pa_operation* op = start();
        pa_threaded_mainloop_unlock(loop);
        awaitOperation(op, timeout);
    }

    // Waits up to `timeout` seconds for `stream` (connected under the lock)
    // to be ready; false when it failed or the time ran out. `ready` runs
    // under the lock as the stream is seen ready, before any later change of
    // its state can be told.
    bool waitUntilReady(pa_stream* stream, double timeout, const std::function<void()>& ready = {});

private:
    void awaitOperation(pa_operation* op, double timeout);
    void close();
};

} // namespace quorbel::av
