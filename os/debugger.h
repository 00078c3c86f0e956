#pragma once

#include <string>

namespace os {

// Whether a debugger (any tracer) is attached to this process: the
// "TracerPid" line of /proc/self/status names a process other than 0.
bool isDebuggerAttached();
// The same for the text of a status file; false when it has no such line.
bool statusShowsTracer(const std::string& statusText);

} // namespace os
