#pragma once
// A compositing whose drawing of one time the test holds back, to act while
// the picture of a seek is still being drawn.

#include "platform/av/player.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorbel::test {

// Draws as `inner` does, but holds back the drawing of one output time until
// released: a seek's picture that something interrupts while it is drawn.
class HeldDrawing : public av::VideoCompositing {
public:
    explicit HeldDrawing(std::shared_ptr<const av::VideoCompositing> inner) : inner_(std::move(inner)) {}
    int64_t frameDurationTicks() const override { return inner_->frameDurationTicks(); }
    std::vector<int> sourceTrackIDs() const override { return inner_->sourceTrackIDs(); }
    int framesInFlight() const override { return inner_->framesInFlight(); }
    void cancelPending() const override { inner_->cancelPending(); }
    void compose(int64_t ticks, std::vector<av::SourceFrame> sources,
                 std::function<void(std::shared_ptr<const av::VideoFrame>)> done) const override
    {
        {
            std::lock_guard l(lock_);
            if (holdAt_ == ticks) {
                holdAt_.reset();
                held_ = [inner = inner_, ticks, sources = std::move(sources), done = std::move(done)]() mutable {
                    inner->compose(ticks, std::move(sources), std::move(done));
                };
                heldChanged_.notify_all();
                return;
            }
        }
        inner_->compose(ticks, std::move(sources), std::move(done));
    }

    // The next drawing of `ticks` waits for release().
    void holdAt(int64_t ticks)
    {
        std::lock_guard l(lock_);
        holdAt_ = ticks;
    }
    bool waitHeld(double seconds)
    {
        std::unique_lock l(lock_);
        return heldChanged_.wait_for(l, std::chrono::duration<double>(seconds), [&] { return held_ != nullptr; });
    }
    void release()
    {
        std::function<void()> drawing;
        {
            std::lock_guard l(lock_);
            drawing.swap(held_);
        }
        if (drawing)
            drawing();
    }

private:
    std::shared_ptr<const av::VideoCompositing> inner_;
    mutable std::mutex lock_;
    mutable std::condition_variable heldChanged_;
    mutable std::optional<int64_t> holdAt_;
    mutable std::function<void()> held_;
};

} // namespace quorbel::test
