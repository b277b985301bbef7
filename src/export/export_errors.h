#pragma once
// What the exports throw besides the media layer's errors. An export is
// cancelled through the std::stop_token it is given (the caller keeps the
// std::stop_source and calls request_stop() from any thread).

#include <exception>

namespace quorbel {

// Thrown by an export that stopped because it was cancelled. It is not a
// QuorbelError: a cancel is the user's choice, not a failure to report.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

// Throws what stopped a composition reader: the media layer's own error
// about a source when it was one, else QuorbelError(fallback).
[[noreturn]] void throwReaderError(std::exception_ptr error, const char* fallback);

} // namespace quorbel
