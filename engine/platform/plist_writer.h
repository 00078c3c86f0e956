#pragma once

#include "engine/core/value.h"

#include <string>

namespace engine {

// The text of a property-list file holding a map ("dict") or a vector
// ("array"), laid out by the XML library's printer: one node a line, four
// spaces of indentation a level, LF line ends. Values of the kinds a property
// list has no element for (null, byte, unsigned, integer-key map) are left
// out, a dictionary entry together with its key.
std::string plistTextOfMap(const ValueMap& map);
std::string plistTextOfVector(const ValueVector& vector);

} // namespace engine
