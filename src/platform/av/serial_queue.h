#pragma once
// A serial queue: one thread of its own that runs the tasks given to it one at
// a time in the order they were queued. Destroying the queue runs what is
// still queued, then joins the thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quorbel::av {

class SerialQueue {
public:
    // `label` names the queue; the thread carries a name of at most 15
    // characters (the system's limit), `threadName`, or the label's start.
    explicit SerialQueue(std::string label, std::string threadName = {});
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> task);
    // True on the queue's own thread.
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();
    std::string label_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace quorbel::av
