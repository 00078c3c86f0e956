#pragma once

#include <array>
#include <string>

// Appends the text markup that colours what follows: "\c<R G B>" with red,
// green and blue of an (alpha, red, green, blue) colour in 0..1, each times
// 255 and printed without decimals; the alpha is not written. "\b" ends it.
void AppendColorMarkup(const std::array<float, 4>& argb, std::string& out);
