#pragma once
// Background work whose one result several waiters share (the speech of a
// take, its screen activity): it runs at most once per open editor; a waiter
// that comes while it runs is answered when it ends, one that comes later at
// once. A QFuture takes a single continuation, so the waiters are kept here.

#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quorbel {

template <typename T>
class SharedResult {
public:
    bool started() const { return started_; }

    // Watches `work`; its result is handed back on `context`'s thread, and
    // never once `context` is gone.
    void start(QFuture<T> work, QObject* context)
    {
        started_ = true;
        work.then(context, [this](T value) {
            value_ = std::move(value);
            auto waiting = std::exchange(waiters_, {});
            for (auto& waiter : waiting)
                waiter(*value_);
        });
    }

    // Calls `waiter` with the result: at once when it is there, else when the
    // work ends.
    void whenDone(std::function<void(const T&)> waiter)
    {
        if (value_)
            waiter(*value_);
        else
            waiters_.push_back(std::move(waiter));
    }

private:
    bool started_ = false;
    std::optional<T> value_;
    std::vector<std::function<void(const T&)>> waiters_;
};

} // namespace quorbel
