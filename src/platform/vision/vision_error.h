#pragma once
// A recognition engine that cannot start at all (its data files are missing or
// unreadable). Unlike a failure on one picture, this fails a whole scan: a
// scan that saw nothing because it could not look must never read as "nothing
// found".

#include "model/quorbel_error.h"

namespace quorbel::vision {

class EngineUnavailable : public QuorbelError {
public:
    using QuorbelError::QuorbelError;
};

} // namespace quorbel::vision
