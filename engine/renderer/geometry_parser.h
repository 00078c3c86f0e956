#pragma once

#include "engine/core/geometry.h"

#include <string>
#include <vector>

// Readers of the braced geometry texts of sprite sheets: "{x,y}" for a point
// or a size and "{{x,y},{w,h}}" for a rectangle. Malformed text gives zero.
namespace engine {

// Appends the pieces between occurrences of the separator, the last (possibly
// empty) piece included.
void splitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces);

// True when the text holds "{a,b}" with two non-empty pieces, which are then
// appended to pieces; on failure pieces is left empty.
bool splitBracedList(const std::string& text, std::vector<std::string>& pieces);

Vec2 parseVec2(const std::string& text);
Size parseSize(const std::string& text);
Rect parseRect(const std::string& text);

} // namespace engine
