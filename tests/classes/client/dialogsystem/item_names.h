#pragma once

#include <string>
#include <vector>

namespace dialog_system_testing {

// Item names in the order the items were reached, as the dialog system's
// tests record and expect them.
using Names = std::vector<std::string>;

} // namespace dialog_system_testing
