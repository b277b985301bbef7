#pragma once
// The cancellation token lives with the model, below every subsystem that
// runs long operations (media analysis as well as export).
#include "model/cancellation.h"
