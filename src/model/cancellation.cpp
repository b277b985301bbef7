#include "model/cancellation.h"

#include <vector>

namespace quorbel {

void CancellationToken::cancel()
{
    std::vector<std::function<void()>> run;
    {
        std::lock_guard lock(lock_);
        if (cancelled_)
            return;
        cancelled_ = true;
        for (auto& [id, h] : handlers_)
            run.push_back(h);
    }
    for (auto& h : run)
        h();
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(lock_);
    return cancelled_;
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

CancellationToken::Handler CancellationToken::onCancel(std::function<void()> handler)
{
    {
        std::lock_guard lock(lock_);
        if (!cancelled_) {
            const std::uint64_t id = nextID_++;
            handlers_.emplace(id, std::move(handler));
            return Handler(this, id);
        }
    }
    handler();
    return Handler();
}

CancellationToken::Handler::~Handler()
{
    if (!token_)
        return;
    std::lock_guard lock(token_->lock_);
    token_->handlers_.erase(id_);
}

} // namespace quorbel
