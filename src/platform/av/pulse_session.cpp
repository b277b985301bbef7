#include "platform/av/pulse_session.h"

#include "model/quorbel_error.h"

#include <chrono>
#include <optional>
#include <thread>

namespace quorbel::av {

namespace {

using Clock = std::chrono::steady_clock;

// Asks `check` under the loop's lock every `every` until it answers (true:
// ready, false: failed); none when `timeout` seconds pass first.
template <class Check>
std::optional<bool> poll(pa_threaded_mainloop* loop, double timeout, std::chrono::milliseconds every, Check check)
{
    const auto deadline
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    for (;;) {
        pa_threaded_mainloop_lock(loop);
        const std::optional<bool> answer = check();
        pa_threaded_mainloop_unlock(loop);
        if (answer || Clock::now() > deadline)
            return answer;
        std::this_thread::sleep_for(every);
    }
}

} // namespace

PulseSession::PulseSession(double timeout)
{
    loop = pa_threaded_mainloop_new();
    if (!loop)
        throw QuorbelError("Couldn't reach the sound server.");
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Quorbel");
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0
        || pa_threaded_mainloop_start(loop) < 0) {
        close();
        throw QuorbelError("Couldn't reach the sound server.");
    }
    const auto ready = poll(loop, timeout, std::chrono::milliseconds(5), [&]() -> std::optional<bool> {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        return std::nullopt;
    });
    if (ready != true) {
        close();
        throw QuorbelError("The sound server didn't answer.");
    }
}

PulseSession::~PulseSession()
{
    close();
}

void PulseSession::close()
{
    if (loop)
        pa_threaded_mainloop_stop(loop);
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    if (loop) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

bool PulseSession::connected()
{
    pa_threaded_mainloop_lock(loop);
    const bool good = PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    pa_threaded_mainloop_unlock(loop);
    return good;
}

void PulseSession::awaitOperation(pa_operation* op, double timeout)
{
    if (!op)
        throw QuorbelError("The sound server refused a request.");
    const auto done = poll(loop, timeout, std::chrono::milliseconds(2), [&]() -> std::optional<bool> {
        if (pa_operation_get_state(op) != PA_OPERATION_RUNNING)
            return true;
        return std::nullopt;
    });
    if (!done) {
        pa_threaded_mainloop_lock(loop);
        pa_operation_cancel(op);
        pa_threaded_mainloop_unlock(loop);
    }
    pa_operation_unref(op);
    if (!done)
        throw QuorbelError("The sound server didn't answer.");
}

bool PulseSession::waitUntilReady(pa_stream* stream, double timeout, const std::function<void()>& ready)
{
    return poll(loop, timeout, std::chrono::milliseconds(5), [&]() -> std::optional<bool> {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            if (ready)
                ready();
            return true;
        }
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        return std::nullopt;
    }) == true;
}

} // namespace quorbel::av
