#pragma once
#include <stdexcept>
#include <string>

namespace quorbel {

// The system's own failure: carries the complete sentence shown to the user,
// and nothing else.
class QuorbelError : public std::exception {
public:
    explicit QuorbelError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // The localised description is the message itself.
    const std::string& errorDescription() const noexcept { return message_; }
    bool operator==(const QuorbelError& o) const { return message_ == o.message_; }

private:
    std::string message_;
};

// Thrown by a long operation that stopped because its std::stop_token asked
// it to (the exports, the voice clean-up, the transcriber). It is not a
// QuorbelError: a cancel is the user's choice, not a failure to report.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

} // namespace quorbel
