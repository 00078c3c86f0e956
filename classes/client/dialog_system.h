#pragma once

// The dialog system lives in its own folder; this name stays until the
// client includes it from there.
#include "classes/client/dialogsystem/dialog_system.h"
