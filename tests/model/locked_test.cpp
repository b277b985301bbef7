#include "model/locked.h"
#include "model/quorbel_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace quorbel;

TEST(QuorbelError, DescribesItselfWithItsMessageAlone)
{
    try {
        throw QuorbelError("macOS returned no screens.");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "macOS returned no screens.");
        const auto& q = dynamic_cast<const QuorbelError&>(e);
        EXPECT_EQ(q.errorDescription(), "macOS returned no screens.");
        EXPECT_EQ(q.message(), "macOS returned no screens.");
    }
}

TEST(Locked, StartsWithItsInitialValue)
{
    const auto start = Locked<std::optional<double>>::make(std::nullopt);
    EXPECT_EQ(start->get(), std::nullopt);
    start->set(1.5);
    EXPECT_EQ(start->get(), 1.5);
    const auto parts = Locked<std::vector<double>>::make({});
    parts->with([](std::vector<double>& v) { v.push_back(2); });
    EXPECT_EQ(parts->get(), std::vector<double>{2});
}

// An answer and a time-out race to complete one operation: exactly one goes on,
// however the two arrive.
TEST(Locked, RacingCompletionsLetExactlyOneProceed)
{
    for (int round = 0; round < 300; ++round) {
        const auto resumed = Locked<bool>::make(false);
        std::atomic<int> proceeded{0};
        std::atomic<bool> go{false};
        const auto complete = [&] {
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            if (resumed->setIfUnset())
                proceeded.fetch_add(1);
        };
        std::thread answer(complete), timeout(complete);
        go.store(true, std::memory_order_release);
        answer.join();
        timeout.join();
        ASSERT_EQ(proceeded.load(), 1) << "round " << round;
        EXPECT_TRUE(resumed->get());
    }
}

TEST(Locked, CompareAndSetThroughWith)
{
    const auto failure = Locked<std::optional<std::string>>::make(std::nullopt);
    std::vector<std::thread> threads;
    std::atomic<int> stored{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            const bool first = failure->with([&](std::optional<std::string>& v) {
                if (v)
                    return false;
                v = "stream " + std::to_string(i) + " failed";
                return true;
            });
            if (first)
                stored.fetch_add(1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(stored.load(), 1);
    EXPECT_TRUE(failure->get());
}
