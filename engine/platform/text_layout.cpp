/*
 * Splits a text into lines given as index ranges with their widths, leaving the text itself
 * untouched. Line feeds divide it into paragraphs, and with word wrap on and a positive limit each
 * paragraph is then wrapped greedily. Character widths come from the caller's advance function, so
 * the breaking knows nothing of fonts.
 */
#include "engine/platform/text_layout.h"

#include <algorithm>

namespace engine {

namespace {

constexpr std::int64_t kSubpixels = 64;
constexpr char32_t kSpace = U' ';

std::int64_t advanceOf(const AdvanceFunction& advance, char32_t c) {
    // The advance function is not asked about line controls, so a font's glyph for them cannot
    // widen a line.
    return isLineControl(c) ? 0 : advance(c);
}

std::int64_t widthOf(const std::u32string& text, std::size_t begin, std::size_t end, const AdvanceFunction& advance) {
    std::int64_t width = 0;
    for (std::size_t i = begin; i < end; ++i) {
        width += advanceOf(advance, text[i]);
    }
    return width;
}

TextLine wholeRange(const std::u32string& text, std::size_t begin, std::size_t end, const AdvanceFunction& advance) {
    return TextLine{begin, end, widthOf(text, begin, end, advance)};
}

// Greedy word wrap of one paragraph [begin, end). A break may fall after any
// run of spaces; the spaces at a break belong to neither line.
void wrapParagraph(const std::u32string& text, std::size_t begin, std::size_t end, const AdvanceFunction& advance,
                   std::int64_t maxWidth, std::vector<TextLine>& lines) {
    // With advances of 64 and a limit of 192, "aa bb" reaches 192 after the space with contentEnd
    // 2 and nextStart 3. The first b would exceed the limit, so [0, 2) is stored with width 128
    // and reading restarts at 3, which ends as [3, 5).
    std::size_t lineStart = begin;
    std::size_t contentEnd = begin; // end of the line's text before the last space run
    std::int64_t contentWidth = 0;
    std::size_t nextStart = begin; // first code point after the last space run
    std::int64_t width = 0;
    for (std::size_t i = begin; i < end;) {
        const char32_t c = text[i];
        const std::int64_t step = advanceOf(advance, c);
        if (c == kSpace) {
            // Only the first space of a run marks the end of the content. Spaces at the start of a
            // line mark none, so they cannot cause an empty line.
            if (i > lineStart && text[i - 1] != kSpace) {
                contentEnd = i;
                contentWidth = width;
            }
            width += step;
            nextStart = ++i;
            continue;
        }
        // A break needs both text and a later space run on this line. An overlong word has
        // neither, so it runs on past the limit.
        if (width + step > maxWidth && nextStart > lineStart && contentEnd > lineStart) {
            lines.push_back(TextLine{lineStart, contentEnd, contentWidth});
            // The word that did not fit is measured again from its first character, as its width
            // so far was counted on the old line.
            lineStart = i = nextStart;
            contentEnd = lineStart;
            width = 0;
            continue;
        }
        width += step;
        ++i;
    }
    // The last line runs to the paragraph's end, trailing spaces and their width included. An
    // empty paragraph still gives one empty line.
    lines.push_back(TextLine{lineStart, end, width});
}

} // namespace

std::int32_t TextLine::pixelWidth() const {
    return static_cast<std::int32_t>((width + kSubpixels - 1) / kSubpixels);
}

bool isLineControl(char32_t c) {
    return c == U'\n' || c == U'\r';
}

std::vector<TextLine> breakTextLines(const std::u32string& text, const AdvanceFunction& advance,
                                     const TextLayoutRules& rules) {
    std::vector<TextLine> lines;
    if (!rules.multiLine) {
        lines.push_back(wholeRange(text, 0, text.size(), advance));
        return lines;
    }
    const bool wrap = rules.wordWrap && rules.maxWidth > 0;
    std::size_t begin = 0;
    while (true) {
        const std::size_t feed = text.find(U'\n', begin);
        const std::size_t end = feed == std::u32string::npos ? text.size() : feed;
        if (wrap) {
            // The limit is widened to 64 bits before it is scaled, so a large maxWidth does not
            // overflow.
            wrapParagraph(text, begin, end, advance, std::int64_t{rules.maxWidth} * kSubpixels, lines);
        } else {
            lines.push_back(wholeRange(text, begin, end, advance));
        }
        // Tested after the line is stored, so an empty text gives one line and "a\n" gives two,
        // the second empty.
        if (feed == std::u32string::npos) {
            return lines;
        }
        begin = feed + 1;
    }
}

std::int32_t widestLine(const std::vector<TextLine>& lines) {
    std::int32_t widest = 0;
    for (const TextLine& line : lines) {
        widest = std::max(widest, line.pixelWidth());
    }
    return widest;
}

} // namespace engine
