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

// A "ClientRenderSettings.xml" that gives every field a value of its own,
// following these rules so that a reader's test can name each expectation:
// - relation colour i (0..12, "ColorMonsterBig" included): ColorARGB
//   "200+i 10+i 20+i 30+i";
// - label fonts "font_name", "font_clan", "font_upgrade", "font_monster",
//   "font_monster_big" with heights 10, 11, 12, 13, 14; circle shader 21;
// - health bar: height 6, W 40.7, H 5.2, shaders full 22, mid 23, small 24;
// - teleportation (k = 0) and extraction (k = 1): shaders box 30+k,
//   indicator 32+k, background 34+k; box height 20+k, text height 8+k,
//   indicator height 4+k, IndicatorW 50+k, IndicatorH 6+k; font "font_tele"
//   and "font_extr", text ColorARGB "255 1 2 3";
// - map symbol i (0..13): shader 100+i, W 10+i, H 20+i, ColorRGB "i 2i 3i";
// - capacity small 41, mid 42, full 43; outline "10 20 30" with MaxAlpha 0.5;
// - unique items: Type 1 (ColorRGBA "1 2 3 4", scales 1.5 2.5 3.5) and Type 3
//   (ColorRGBA "5 6 7 8", scales 4.5 5.5 6.5); modifiers 5, 0, 10000, 77
//   (5 and 77 are kept); design shader 9 (ColorRGBA "9 9 9 9", scale 0.75);
// - weapons: health full 51 mid 52 small 53, ammunition full 54 mid 55 small 56;
// - actions: Normal 60; City 61 (A 62), Teleport 63 (A 64), Deposit 65 (A 66);
// - chat channel id i (1..11): Title "title_i", Info "info_i", ShaderBack 70+i,
//   ColorARGB "255 i 0 0"; names My, Party, Team, Common, Private with
//   ColorARGB "255 10 0 0" ... "255 50 0 0"; separator "255 0 0 255";
// - sky box: ProtID 0, FarClip 9000, Rotate (1, 2, 3), LightBaseDelta 0.25;
//   one "Clear" (texture 7, Texture "sky_day", LightDelta 0.1, FogColorRGB
//   "255 0 0", LightColorRGB "0 255 0", effects 200/10 and 0/5) and one
//   "Anomaly" (Texture "sky_storm");
// - shadow: Desktop qualities 1 (MapSize 1024, MapDistance 3000, MapSizeLow
//   512, PlaneNear 100, PlaneFar 9000, Bias 0.001, BiasLow 0.002,
//   UseAddedLowMap 1, LowMapOnObject 1, OnlyTerrain 0, Smoothing 2) and 2
//   (MapSize 16384, UseAddedLowMap 0, LowMapOnObject 1, OnlyTerrain 1); a
//   Mobile quality that a desktop never reads.
std::string clientRenderSettings();

// Writes the bytes to the path; false when the file cannot be written.
bool writeFile(const std::string& path, const Bytes& bytes);
bool writeText(const std::string& path, const std::string& text);

} // namespace render_fixtures
