#pragma once
// Sound played on the sound server's default output (PulseAudio, or
// PipeWire's pulse server) as 32-bit float samples that the caller writes as
// room frees up. Nothing of the server's thread ever calls into this object or
// its stream: their state is asked for instead, so the stream can be closed
// at any moment with nothing left to run on memory that is gone. One thread
// uses an object at a time.

#include "platform/av/pulse_session.h"

#include <cstddef>
#include <memory>

namespace quorbel::av {

class SoundOutput {
public:
    SoundOutput();
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Opens a stream at the server's rate, in stereo (mono on a mono
    // server), whose buffer holds about `bufferSeconds`. The connection to the
    // server is kept from one stream to the next. Throws QuorbelError.
    void open(double bufferSeconds);
    // Closes the stream; the sound queued in it is dropped.
    void close();
    bool isOpen() const { return stream_ != nullptr; }

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // The buffer's length, and the bytes that can be written now.
    std::size_t bufferBytes() const { return bufferBytes_; }
    std::size_t writableBytes();
    // Queues `bytes` (whole frames, at most writableBytes()); false when the
    // stream refused them.
    bool write(const void* data, std::size_t bytes);
    // Seconds of the stream played by the output since it opened (0 until
    // the server has told its first timing).
    double playedSeconds();
    // The stream or the connection failed (the output went, the server quit).
    bool failed();

private:
    std::unique_ptr<PulseSession> session_;
    pa_stream* stream_ = nullptr;
    int rate_ = 48000;
    int channels_ = 2;
    std::size_t bufferBytes_ = 0;
};

} // namespace quorbel::av
