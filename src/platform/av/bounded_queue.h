#pragma once
// A small first-in first-out queue between one producing and one consuming
// thread: the producer waits while it is full, the consumer while it is empty,
// and either side's stop token ends the wait.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace quorbel::av {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Waits for room. False (and the item dropped) when `stop` is requested first.
    bool push(T item, std::stop_token stop = {})
    {
        std::unique_lock lock(m_);
        if (!changed_.wait(lock, stop, [&] { return items_.size() < capacity_; }))
            return false;
        items_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }

    // The oldest item; nothing once the queue is closed and empty, or when
    // `stop` is requested while waiting.
    std::optional<T> pop(std::stop_token stop = {})
    {
        std::unique_lock lock(m_);
        if (!changed_.wait(lock, stop, [&] { return !items_.empty() || closed_; }) || items_.empty())
            return std::nullopt;
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        changed_.notify_all();
        return item;
    }

    // The producer has no more: pop() gives what is left, then nothing.
    void close()
    {
        std::lock_guard lock(m_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable_any changed_;
    std::deque<T> items_;
    const std::size_t capacity_;
    bool closed_ = false;
};

} // namespace quorbel::av
