#pragma once

// The resource lists moved below the dialog system, which keeps four of its
// own; this name stays for the client's code.
#include "classes/world/resource_list.h"
