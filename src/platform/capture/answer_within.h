#pragma once
// An answer raced against a time-out, where exactly one side resumes the
// caller.

#include "model/locked.h"
#include "model/quorbel_error.h"

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace quorbel::capture {

// Runs `work` on a thread of its own and gives its answer, or throws
// QuorbelError(`timeoutMessage`) when `timeout` seconds pass first. The first
// of the two to finish wins; a late answer is dropped, and an error thrown by
// `work` is rethrown to the caller when it comes first.
template <class T>
T answerWithin(double timeout, std::function<T()> work, const std::string& timeoutMessage)
{
    struct Race {
        Locked<bool> resumed {false};
        std::promise<T> answer;
    };
    auto race = std::make_shared<Race>();
    std::future<T> future = race->answer.get_future();
    std::thread([race, work = std::move(work)] {
        try {
            T value = work();
            if (race->resumed.setIfUnset())
                race->answer.set_value(std::move(value));
        } catch (...) {
            if (race->resumed.setIfUnset())
                race->answer.set_exception(std::current_exception());
        }
    }).detach();
    const auto limit = std::chrono::duration<double>(timeout > 0 ? timeout : 0);
    if (future.wait_for(limit) != std::future_status::ready && race->resumed.setIfUnset())
        throw QuorbelError(timeoutMessage);
    // The answer won (possibly just as the time ran out): it is set or about to be.
    return future.get();
}

} // namespace quorbel::capture
