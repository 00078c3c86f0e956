// Drives arbitrary bytes through every reader of the interface's text
// markup: the wrapping of appended text (with a fixed-width measurer, so no
// labels), the plain-text and HTML forms, and the run walk the labels are
// made from. The first byte chooses the text's width.

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/text_markup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class FixedWidthMeasurer : public TextMeasurer {
public:
    float MeasureWidth(DialogText&, std::string_view segment) override {
        return 7.0f * static_cast<float>(segment.size());
    }
};

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void wrap(std::uint8_t width, std::string_view input) {
    FixedWidthMeasurer measurer;
    DialogText text;
    text.SetMeasurer(&measurer);
    text.WordWrap = true;
    text.W = width;
    // Length 0 means "up to the terminating zero": append from a string
    // that has one, as every caller does.
    const std::string owned(input);
    text.AppendText(owned.c_str(), owned.size());
    // Wrapping only adds line breaks: the plain text is the input's.
    check(DialogText::StripMarkup(text.GetText()) == DialogText::StripMarkup(input));
    // A second append goes on from the first one's line width.
    text.AppendText(owned.c_str(), owned.size());
    check(text.GetLineWidth() >= 0);
    text.DeleteLastChars(1);
    text.DeleteChar(0);
}

void convert(std::string_view input) {
    const std::string plain = DialogText::StripMarkup(input);
    check(plain.size() <= input.size());
    std::string html;
    DialogText::GetTextAsHtml(input, html, nullptr);
    check(input.empty() == html.empty());
    std::size_t shown = 0;
    TextMarkup::WalkRuns(input, TextColor{}, [&shown](const TextMarkup::TextRun& run) {
        check(!run.text.empty());
        shown += run.text.size();
    });
    check(shown <= input.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    wrap(data[0], input);
    convert(input);
    return 0;
}
