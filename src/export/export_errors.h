#pragma once
// What the exports throw besides the media layer's errors. An export is
// cancelled through the std::stop_token it is given (the caller keeps the
// std::stop_source and calls request_stop() from any thread) and then throws
// CancellationError, which lives with QuorbelError in the model so that the
// media analysis below the exports stops the same way.

#include "model/quorbel_error.h"

#include <exception>

namespace quorbel {

// Throws what stopped a composition reader: the media layer's own error
// about a source when it was one, else QuorbelError(fallback).
[[noreturn]] void throwReaderError(std::exception_ptr error, const char* fallback);

} // namespace quorbel
