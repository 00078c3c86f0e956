#pragma once

#include "engine/core/value.h"

#include <string>

namespace engine {

// The text of a property-list file holding a map ("dict") or a vector
// ("array"), laid out by the XML library's printer: one node a line, four
// spaces of indentation a level, LF line ends. Values of the kinds a property
// list has no element for (null, byte, unsigned, integer-key map) are left
// out, a dictionary entry together with its key; so are strings and keys
// holding characters XML cannot hold (with a log line). Reals are written in
// the shortest form that reads back exactly.
std::string plistTextOfMap(const ValueMap& map);
std::string plistTextOfVector(const ValueVector& vector);

} // namespace engine
