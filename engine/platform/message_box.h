#pragma once

namespace engine {

// Shows a modal box with one OK button over the game window and returns when
// the user has closed it. Texts are UTF-8; null counts as empty. Where no box
// can be shown (no desktop, or TARNHOLD_MESSAGEBOX=log) the text goes to the
// log instead and the call returns at once.
void showMessageBox(const char* message, const char* title);

} // namespace engine
