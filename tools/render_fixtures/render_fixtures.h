#pragma once

#include "tools/image_fixtures/image_fixtures.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Inputs of the render layer made in memory: shader-script texts and small
// texture files.

namespace render_fixtures {

using Bytes = image_fixtures::Bytes;
using Rgba = std::array<std::uint8_t, 4>;

// One shader, "every_keyword", whose body and stages use every shader and
// stage keyword and every fixed word of their arguments at least once.
std::string everyKeywordShader();

// Named texts of the reader's edge cases: unknown words, a missing "{", a
// body cut off by the end of the text, quoted names, comments, a ten-stage
// shader, a negative "frames" count, a repeated name.
std::vector<std::pair<std::string, std::string>> shaderEdgeCases();

// `count` shaders "shader_0" ... with one to three stages each and textures
// named "tex_<n>"; the large file of the benchmarks is 3,000 of them.
constexpr int kLargeShaderFileCount = 3000;
std::string manyShaders(int count);

// Solid-colour pictures of width x height.
Bytes solidPng(int width, int height, Rgba colour);
Bytes solidTga(int width, int height, Rgba colour);
// Uncompressed 32-bit DDS (BGRA masks).
Bytes solidDds(int width, int height, Rgba colour);

// Writes the bytes to the path; false when the file cannot be written.
bool writeFile(const std::string& path, const Bytes& bytes);
bool writeText(const std::string& path, const std::string& text);

} // namespace render_fixtures
