#pragma once

#include "engine/core/value.h"

#include <string>

namespace engine {

// The text of a property-list file holding a map ("dict") or a vector
// ("array"), laid out by the XML library's printer: one node a line, four
// spaces of indentation a level, LF line ends. Values of the kinds a property
// list has no element for (null, byte, unsigned, integer-key map) are left
// out, a dictionary entry together with its key. A string or key holding
// characters XML cannot hold is not written as it stands (with a log line):
// its dictionary entry is left out, and an array item becomes an empty string
// so that later items keep their index; `complete`, when given, is then set
// to false (else true). Reals are written in the shortest form that reads
// back exactly.
std::string plistTextOfMap(const ValueMap& map, bool* complete = nullptr);
std::string plistTextOfVector(const ValueVector& vector, bool* complete = nullptr);

} // namespace engine
