#pragma once

#include "os/question_box.h"

#include <array>
#include <cstdint>

namespace os {

// A plain Yes/No window of our own on the X display ($DISPLAY), for a
// desktop without a dialog helper: the caption as its title, the text in
// lines and the buttons Yes and No. A click on a button answers; so do the
// keys Y or Return (Yes) and N or Escape (No); closing the window is No.
// Unavailable when no X display can be opened or no font loaded. Blocks until
// answered.
QuestionAnswer askInQuestionWindow(const MessageBoxRequest& request);

// Where the buttons Yes (first) and No lie in a window of that size.
struct QuestionWindowButton {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};
std::array<QuestionWindowButton, 2> questionWindowButtons(std::int32_t width, std::int32_t height);

} // namespace os
