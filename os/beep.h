#pragma once

#include <functional>

namespace os {

// A short warning tone. On X11 it is the display's bell, pitched and timed
// as asked for this one ring (the keyboard's bell settings are put back
// afterwards); nothing without a display. Every beep goes through one seam
// that tests can replace to record it.
using BeepHandler = std::function<void(int frequencyHz, int durationMs)>;

void beep(int frequencyHz, int durationMs);
// Replaces the beep (an empty function: the X bell again); returns the old.
BeepHandler setBeepHandler(BeepHandler handler);

} // namespace os
