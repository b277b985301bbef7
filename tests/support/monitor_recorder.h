#pragma once
// A recording of the default sound sink's monitor, for measuring when sound
// was heard: on the test environment's null sink, what the sink played.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorbel::test {

// Records the default sink's monitor and stamps each sample with the steady
// time at which the sink played it. The server's latency reports jump while a
// stream starts on the sink, so the stamps come from the reads themselves:
// sample n was played at n / rate plus an offset, and the smallest
// (read time − n / rate) of each half second is that offset there (a read is
// never early; most come within a few milliseconds of their last sample).
class MonitorRecorder {
public:
    MonitorRecorder()
    {
        pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kRate, 1};
        pa_buffer_attr attr {};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = kChunk * sizeof(float);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "player-test", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "monitor", &spec,
                                nullptr, &attr, &error);
        if (!stream_) {
            error_ = pa_strerror(error);
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~MonitorRecorder()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (stream_)
            pa_simple_free(stream_);
    }
    const std::string& error() const { return error_; }

    // Steady times at which a tone of `frequency` starts (its power rising
    // above a fixed level after at least 0.3 s below it).
    std::vector<std::chrono::steady_clock::time_point> onsets(double frequency)
    {
        std::lock_guard l(lock_);
        std::vector<std::chrono::steady_clock::time_point> out;
        constexpr int window = 96; // 2 ms
        size_t lastLoud = 0;
        bool loud = false;
        const double k = 2 * std::cos(2 * M_PI * frequency / kRate);
        for (size_t w = 0; w + window <= samples_.size(); w += window / 2) {
            double s1 = 0, s2 = 0; // Goertzel
            for (int i = 0; i < window; ++i) {
                const double s0 = samples_[w + i] + k * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            const double power = (s1 * s1 + s2 * s2 - k * s1 * s2) / (window * window);
            if (power > 0.0005) { // the tone at about a tenth of its level
                if (!loud && (out.empty() || w - lastLoud > kRate * 3 / 10))
                    out.push_back(playedAt(w));
                loud = true;
                lastLoud = w;
            } else {
                loud = false;
            }
        }
        return out;
    }

private:
    static constexpr int kRate = 48000;
    static constexpr int kChunk = 240; // 5 ms
    static constexpr size_t kOffsetWindow = kRate / 2;

    std::chrono::steady_clock::time_point playedAt(size_t sample) const
    {
        const size_t w = sample / kOffsetWindow;
        const double offset = w < offsets_.size() ? offsets_[w] : offsets_.back();
        return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(offset + static_cast<double>(sample) / kRate)));
    }

    void run()
    {
        std::vector<float> chunk(kChunk);
        int error = 0;
        while (!stop_) {
            if (pa_simple_read(stream_, chunk.data(), chunk.size() * sizeof(float), &error) < 0)
                return;
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            std::lock_guard l(lock_);
            samples_.insert(samples_.end(), chunk.begin(), chunk.end());
            const double offset = now - static_cast<double>(samples_.size()) / kRate;
            const size_t w = (samples_.size() - 1) / kOffsetWindow;
            if (offsets_.size() <= w)
                offsets_.resize(w + 1, offset);
            offsets_[w] = std::min(offsets_[w], offset);
        }
    }

    pa_simple* stream_ = nullptr;
    std::string error_;
    std::thread thread_;
    std::atomic<bool> stop_ {false};
    std::mutex lock_;
    std::vector<float> samples_;
    std::vector<double> offsets_; // per half second of samples
};

} // namespace quorbel::test
