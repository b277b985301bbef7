#pragma once
// Sound from a PulseAudio source (a microphone, or the monitor of the default
// sink for the system's audio), as 48 kHz stereo float samples stamped on the
// host clock. Works with PulseAudio and with PipeWire's pulse server.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorbel::capture {

constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;

struct AudioSourceInfo {
    std::string id;   // the source's name, what PulseAudio records by
    std::string name; // its description, for people
    bool isDefault = false;
    bool isMonitor = false;
};

struct AudioServerInfo {
    std::vector<AudioSourceInfo> sources;
    std::string defaultSource;
    std::string defaultSinkMonitor; // the monitor source of the default sink; empty when no sink
};

// Asks the server for its sources. Throws QuorbelError when no server
// answers within `timeout` seconds.
AudioServerInfo queryAudioServer(double timeout = 5);

// The microphones: every source that is not a sink's monitor.
std::vector<AudioSourceInfo> microphones(const AudioServerInfo& info);

class AudioCapture {
public:
    // `samples` holds `frames` × 2 interleaved floats; `firstSampleTime` is
    // the host time at which the first of them was captured (the read time
    // less the stream's latency). Called on PulseAudio's thread.
    using Callback = std::function<void(const float* samples, int frames, double firstSampleTime)>;
    // The stream stopped by itself: its source went away or the server quit.
    // Called at most once per start, on PulseAudio's thread; never for stop().
    using Ended = std::function<void()>;

    AudioCapture();
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Starts recording `source` (a source name; empty: the server's default).
    // Throws QuorbelError when the server or the source cannot be reached.
    void start(const std::string& source, Callback callback, Ended ended = {});
    // No callback runs once this returns.
    void stop();
    // Started, and neither stopped nor ended since.
    bool isRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorbel::capture
