#pragma once

#include <cstdint>
#include <string>

// The marked-up text an item writes its tooltip into. The dialog system's
// text item implements it; the entity model only builds markup through these
// operations, so it never needs to know how the text is laid out or drawn.
class DescriptionText {
public:
    virtual ~DescriptionText() = default;

    // Opens a colour span: appends "\c<R G B>" with each channel (0..1)
    // times 255, printed without decimals.
    virtual void AppendColor(float red, float green, float blue) = 0;
    // Closes the latest colour span ("\b").
    virtual void AppendSpanEnd() = 0;
    // Appends the two-character line break sequence "\n".
    virtual void AppendLineBreak() = 0;
    // Removes the last `count` UTF-8 characters of the text.
    virtual void TrimLastChars(std::int32_t count) = 0;
    // Appends marked-up text; a "^" shows as a percent sign.
    virtual void AppendText(const std::string& text) = 0;
};
