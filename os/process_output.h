#pragma once

#include <string>
#include <vector>

namespace os {

// Largest standard output kept from a helper; the rest is read and dropped.
constexpr std::size_t kMaxCapturedOutputBytes = 64 * 1024;

// Starts `program` (a path) with `arguments` as its argument vector, first
// element included, like spawnAndWait, and collects what it writes to its
// standard output into `output` (its standard error goes to /dev/null).
// Returns the child's exit status (0 to 255), or -1 when it could not be
// started or ended through a signal.
int spawnAndCapture(const std::string& program, const std::vector<std::string>& arguments, std::string* output);

} // namespace os
