#pragma once
// A value paired with the mutex that guards it: the one way values cross between
// capture callbacks, completion handlers and the GUI thread. Shared through
// std::shared_ptr; the lock is held only for one copy in or out (or one short
// compare-and-set through `with`), never while calling out or waiting.

#include <concepts>
#include <memory>
#include <mutex>
#include <utility>

namespace quorbel {

template <class T>
class Locked {
public:
    explicit Locked(T initial) : value_(std::move(initial)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    static std::shared_ptr<Locked> make(T initial) { return std::make_shared<Locked>(std::move(initial)); }

    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    // Runs `f(value)` inside one hold of the lock and returns its result. For
    // read-modify-write steps only: `f` must not block or touch another box.
    template <class F>
    auto with(F&& f) -> decltype(std::forward<F>(f)(std::declval<T&>()))
    {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

    // The first-resumer-wins step of an operation completed from two sides (an
    // answer and a time-out): true for exactly one caller, the one that set it.
    bool setIfUnset()
        requires std::same_as<T, bool>
    {
        std::lock_guard lock(mutex_);
        if (value_)
            return false;
        value_ = true;
        return true;
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

} // namespace quorbel
