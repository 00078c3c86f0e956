#pragma once

#include <string>

namespace os {

// The calling thread's last system error: a code that the calls of this layer
// set when they fail (an errno value), and that stays until the next failure
// or until someone clears it. Callers that turn failures into log marks read
// it here rather than errno, which any library call may change in between.
int lastError();
void setLastError(int code);
void clearLastError();

// Records the current errno as the thread's last error and returns it.
int recordErrno();

// The system's text for an error code, without a line end; empty for 0.
std::string errorMessage(int code);

} // namespace os
