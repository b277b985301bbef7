#pragma once
// Feeding one input of a MediaWriter: what the producer makes goes through a
// small bounded queue to a thread of the pump's own, which appends it as soon
// as the writer can take more and marks the input finished once the producer
// has closed the pump. Making the samples (decoding, drawing, converting) and
// encoding them overlap; a writer that stops, an append that fails or a
// requested stop ends the pump and turns the producer's next push down.

#include "platform/av/bounded_queue.h"
#include "platform/av/media_writer.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include <pthread.h>

namespace quorbel::av {

template <typename Sample>
class WriterPump {
public:
    // Appends one sample to the input; false when the writer refused it.
    using Append = std::function<bool(MediaWriter& writer, int input, Sample& sample)>;

    // `threadName` has at most 15 characters. `stop` ends the pump as the
    // producer's stop: nothing more is appended and the input is left open.
    WriterPump(MediaWriter& writer, int input, std::size_t capacity, Append append, std::string threadName,
               std::stop_token stop = {})
        : queue_(capacity), relay_(stop, [this] { halt_.request_stop(); }),
          thread_([this, &writer, input, append = std::move(append), name = std::move(threadName)] {
              pthread_setname_np(pthread_self(), name.c_str());
              run(writer, input, append);
          })
    {
    }
    ~WriterPump()
    {
        halt_.request_stop();
        queue_.close();
    }
    WriterPump(const WriterPump&) = delete;
    WriterPump& operator=(const WriterPump&) = delete;

    // The producer's side: waits while the queue is full. False once the pump
    // has ended (the producer should stop making samples).
    bool push(Sample sample) { return queue_.push(std::move(sample), halt_.get_token()); }
    // No more samples: waits until those queued are appended and the input is
    // marked finished, or the pump has ended otherwise. False when an append
    // failed.
    bool finish()
    {
        queue_.close();
        if (thread_.joinable())
            thread_.join();
        return !failed_;
    }

private:
    void run(MediaWriter& writer, int input, const Append& append)
    {
        const std::stop_token halt = halt_.get_token();
        while (writer.waitUntilReadyForMoreMediaData(input, halt)) {
            std::optional<Sample> sample = queue_.pop(halt);
            if (!sample) {
                if (!halt.stop_requested() && writer.status() == MediaWriter::Status::writing)
                    writer.markAsFinished(input);
                return;
            }
            bool appended = false;
            try {
                appended = append(writer, input, *sample);
            } catch (...) {
            }
            if (!appended) {
                failed_ = true;
                break;
            }
        }
        halt_.request_stop(); // the writer cannot take more: the producer stops too
    }

    BoundedQueue<Sample> queue_;
    std::stop_source halt_;
    std::stop_callback<std::function<void()>> relay_;
    std::atomic<bool> failed_ {false};
    std::jthread thread_; // last: it runs on everything above
};

} // namespace quorbel::av
