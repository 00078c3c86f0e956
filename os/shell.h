#pragma once

#include <functional>
#include <string>

namespace os {

// Hands a page or file to the desktop's opener (xdg-open). The target is
// passed as one element of an argument vector to a program started with
// posix_spawn: no shell ever parses it. The opener runs on its own and may
// outlive the request (some desktops keep it until the browser closes), so
// the call does not wait for it. True when an opener was found and started.
bool openWithDesktop(const std::string& target);

// The one seam of the shell: tests install a handler that records the target
// instead of starting a program. An empty handler restores the real opener.
using ShellOpenHandler = std::function<bool(const std::string& target)>;
void setShellOpenHandler(ShellOpenHandler handler);

} // namespace os
