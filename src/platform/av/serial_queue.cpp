#include "platform/av/serial_queue.h"

#include <algorithm>

#include <pthread.h>

namespace quorbel::av {

SerialQueue::SerialQueue(std::string label, std::string threadName) : label_(std::move(label))
{
    std::string name = threadName.empty() ? label_ : threadName;
    name.resize(std::min<size_t>(name.size(), 15));
    thread_ = std::thread([this, name] {
        pthread_setname_np(pthread_self(), name.c_str());
        run();
    });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(lock_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return; // stopping, and everything queued has run
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace quorbel::av
