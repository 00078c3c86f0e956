/*
 * Turns braced number texts into points, sizes and rectangles. The vector and size readers share
 * parsePair, which has splitBracedList check the braces and cut at the comma before the numbers
 * are converted. parseRect first cuts its text into two such pairs and sends both down the same
 * path.
 */
#include "engine/renderer/geometry_parser.h"

#include "engine/core/string_utils.h"

namespace engine {

namespace {

// The two numbers of a braced pair, (0, 0) when the text is not one.
bool parsePair(const std::string& text, float& first, float& second) {
    std::vector<std::string> pieces;
    // On failure first and second keep the caller's values, so callers set them to zero
    // beforehand.
    if (!splitBracedList(text, pieces)) {
        return false;
    }
    first = static_cast<float>(atofTruncated(pieces[0].c_str()));
    second = static_cast<float>(atofTruncated(pieces[1].c_str()));
    return true;
}

} // namespace

void splitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces) {
    std::string::size_type start = 0;
    std::string::size_type found = text.find(separator);
    // An empty separator would match at the same place forever; the guard leaves the text as one
    // piece.
    while (found != std::string::npos && !separator.empty()) {
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
        found = text.find(separator, start);
    }
    // "1,2," ends with an empty piece here.
    pieces.push_back(text.substr(start));
}

bool splitBracedList(const std::string& text, std::vector<std::string>& pieces) {
    const std::string::size_type open = text.find('{');
    const std::string::size_type close = text.find('}');
    if (text.empty() || open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    const std::string inner = text.substr(open + 1, close - open - 1);
    if (inner.empty() || inner.find_first_of("{}") != std::string::npos) {
        return false;
    }
    splitString(inner, ",", pieces);
    // The count covers the whole vector, so callers pass an empty one.
    if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) {
        pieces.clear();
        return false;
    }
    return true;
}

Vec2 parseVec2(const std::string& text) {
    Vec2 point(0.0f, 0.0f);
    parsePair(text, point.x, point.y);
    return point;
}

Size parseSize(const std::string& text) {
    Size size(0.0f, 0.0f);
    parsePair(text, size.width, size.height);
    return size;
}

// "{{x,y},{w,h}}": the inner text runs from the first "{" to the third "}";
// the point and the size are split at the first "," after the inner "}".
Rect parseRect(const std::string& text) {
    const Rect zero(0.0f, 0.0f, 0.0f, 0.0f);
    const std::string::size_type open = text.find('{');
    std::string::size_type close = text.find('}');
    // In "{{1,2},{3,4}}" close moves from 5 to 11 to 12, leaving "{1,2},{3,4}" as inner, which is
    // split at its comma 5.
    for (int i = 1; i < 3 && close != std::string::npos; ++i) {
        close = text.find('}', close + 1);
    }
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return zero;
    }
    const std::string inner = text.substr(open + 1, close - open - 1);
    const std::string::size_type pointEnd = inner.find('}');
    const std::string::size_type comma = pointEnd == std::string::npos ? pointEnd : inner.find(',', pointEnd);
    if (comma == std::string::npos) {
        return zero;
    }
    Rect rect = zero;
    if (!parsePair(inner.substr(0, comma), rect.origin.x, rect.origin.y) ||
        !parsePair(inner.substr(comma + 1), rect.size.width, rect.size.height)) {
        // The origin may already be filled when the size fails, so zero is returned instead of
        // rect.
        return zero;
    }
    return rect;
}

} // namespace engine
