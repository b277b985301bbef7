#pragma once
// Cancelling a long operation from another thread. The caller keeps a
// CancellationToken and calls cancel(); the operation checks it between steps
// and installs handlers that stop its work at once (a handler installed after
// the cancel runs immediately). A cancelled operation throws CancellationError.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quorbel {

// Thrown by an operation that stopped because it was cancelled. It is not a
// QuorbelError: a cancel is the user's choice, not a failure to report.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

class CancellationToken {
public:
    static std::shared_ptr<CancellationToken> make() { return std::make_shared<CancellationToken>(); }

    // Marks the token cancelled (once) and runs every installed handler on
    // this thread, in the order they were installed, outside the lock.
    void cancel();
    bool isCancelled() const;
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;

    // A handler installed for as long as the returned object lives. Installed
    // on a token that is already cancelled, it runs at once on this thread.
    class Handler {
    public:
        Handler() = default;
        Handler(Handler&& o) noexcept : token_(o.token_), id_(o.id_) { o.token_ = nullptr; }
        Handler& operator=(Handler&&) = delete;
        Handler(const Handler&) = delete;
        ~Handler();

    private:
        friend class CancellationToken;
        Handler(CancellationToken* token, std::uint64_t id) : token_(token), id_(id) {}
        CancellationToken* token_ = nullptr;
        std::uint64_t id_ = 0;
    };
    [[nodiscard]] Handler onCancel(std::function<void()> handler);

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    std::uint64_t nextID_ = 1;
    std::map<std::uint64_t, std::function<void()>> handlers_;
};

} // namespace quorbel
