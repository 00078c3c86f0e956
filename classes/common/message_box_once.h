#pragma once

// Shows the engine's message box unless one shown through here is still
// open, in which case it returns at once without showing anything.
void ShowMessageBoxOnce(const char* title, const char* text);

// Whether a box shown through ShowMessageBoxOnce is open now (the window's
// focus handling ignores focus changes meanwhile).
bool IsMessageBoxOnceOpen();
