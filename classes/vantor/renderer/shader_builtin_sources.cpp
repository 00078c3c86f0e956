/*
 * Holds the GLSL text of three full-screen passes that put one texture on the current target: a
 * plain copy, a copy with FXAA smoothing and a resolve of a multisample texture. Each pass pairs a
 * vertex stage, which builds a quad from gl_VertexID alone, with a fragment stage that reads the
 * source texture through the coordinates handed over. Shared text is spliced in by macros that are
 * undefined once the strings are built, and the table at the end gives the strings out by file
 * name. None of the strings has a #version line, and the FXAA fragment stage uses EN_Texture0
 * without declaring it, so both have to stand in front of the text when it is compiled.
 */
#include "classes/vantor/renderer/shader_builtin_sources.h"

namespace {

// Corners (-1, 1), (-1, -1), (1, 1), (1, -1) with their texture coordinates.
#define TARNHOLD_QUAD                                                                                                  \
    "const vec2 kCorners[4] = vec2[4](vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(1.0, -1.0));\n"          \
    "const vec2 kTexCoords[4] = vec2[4](vec2(0.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(1.0, 0.0));\n"

// Reads no vertex attributes: the draw must supply vertices 0 to 3, since gl_VertexID indexes the
// four-entry tables directly. The corner order suits a triangle strip, whose triangles 0-1-2 and
// 1-2-3 together cover the viewport. Vertex 2, for example, lands at (1, 1) with texture
// coordinate (1, 1).
constexpr const char* kCopyVertex = TARNHOLD_QUAD "out vec2 v_texCoord;\n"
                                                  "void main() {\n"
                                                  "    v_texCoord = kTexCoords[gl_VertexID];\n"
                                                  "    gl_Position = vec4(kCorners[gl_VertexID], 0.0, 1.0);\n"
                                                  "}\n";

// One lookup per pixel, alpha included. When source and target differ in size, the texture's own
// filter settings decide how it is scaled.
constexpr const char* kCopyFragment = "uniform sampler2D u_texture;\n"
                                      "in vec2 v_texCoord;\n"
                                      "out vec4 outFragColor;\n"
                                      "void main() {\n"
                                      "    outFragColor = texture(u_texture, v_texCoord);\n"
                                      "}\n";

// The size in pixels has to be defined ahead of this text, with the same values for both FXAA
// stages: the vertex stage uses it to step one pixel to the diagonals, the fragment stage to turn
// an edge direction of at most 8 pixels per axis into texture coordinates. At 1920 by 1080 one
// step is 1/1920 by 1/1080. The fallback of 1.0 only keeps the text compiling, as a step would
// then span the whole texture.
#define TARNHOLD_RESOLUTION                                                                                            \
    "#ifndef COMPILE_RESOLUTION_WIDTH\n"                                                                               \
    "#define COMPILE_RESOLUTION_WIDTH 1.0\n"                                                                           \
    "#endif\n"                                                                                                         \
    "#ifndef COMPILE_RESOLUTION_HEIGHT\n"                                                                              \
    "#define COMPILE_RESOLUTION_HEIGHT 1.0\n"                                                                          \
    "#endif\n"                                                                                                         \
    "const vec2 kResolution = vec2(COMPILE_RESOLUTION_WIDTH, COMPILE_RESOLUTION_HEIGHT);\n"

// The centre of the pixel and its four diagonal neighbours.
constexpr const char* kFxaaVertex =
    TARNHOLD_QUAD TARNHOLD_RESOLUTION "out vec2 v_rgbNW;\n"
                                      "out vec2 v_rgbNE;\n"
                                      "out vec2 v_rgbSW;\n"
                                      "out vec2 v_rgbSE;\n"
                                      "out vec2 v_rgbM;\n"
                                      "void main() {\n"
                                      "    vec2 inverse = 1.0 / kResolution;\n"
                                      "    vec2 pixel = kTexCoords[gl_VertexID] * kResolution;\n"
                                      "    v_rgbNW = (pixel + vec2(-1.0, -1.0)) * inverse;\n"
                                      "    v_rgbNE = (pixel + vec2(1.0, -1.0)) * inverse;\n"
                                      "    v_rgbSW = (pixel + vec2(-1.0, 1.0)) * inverse;\n"
                                      "    v_rgbSE = (pixel + vec2(1.0, 1.0)) * inverse;\n"
                                      "    v_rgbM = pixel * inverse;\n"
                                      "    gl_Position = vec4(kCorners[gl_VertexID], 0.0, 1.0);\n"
                                      "}\n";

// Single-pass FXAA: the edge direction from the diagonal lumas, two taps
// along it at 1/3 and 2/3 and two at the span's ends; the four-tap result
// is kept unless it leaves the neighbourhood's luma range.
constexpr const char* kFxaaFragment = TARNHOLD_RESOLUTION
    "#define FXAA_REDUCE_MIN (1.0 / 128.0)\n"
    "#define FXAA_REDUCE_MUL (1.0 / 8.0)\n"
    "#define FXAA_SPAN_MAX 8.0\n"
    "in vec2 v_rgbNW;\n"
    "in vec2 v_rgbNE;\n"
    "in vec2 v_rgbSW;\n"
    "in vec2 v_rgbSE;\n"
    "in vec2 v_rgbM;\n"
    "out vec4 outFragColor;\n"
    "void main() {\n"
    "    vec3 weights = vec3(0.299, 0.587, 0.114);\n"
    "    vec4 centre = texture(EN_Texture0, v_rgbM);\n"
    "    float lumaNW = dot(texture(EN_Texture0, v_rgbNW).rgb, weights);\n"
    "    float lumaNE = dot(texture(EN_Texture0, v_rgbNE).rgb, weights);\n"
    "    float lumaSW = dot(texture(EN_Texture0, v_rgbSW).rgb, weights);\n"
    "    float lumaSE = dot(texture(EN_Texture0, v_rgbSE).rgb, weights);\n"
    "    float lumaM = dot(centre.rgb, weights);\n"
    "    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));\n"
    "    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));\n"
    "    vec2 direction = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));\n"
    "    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * (0.25 * FXAA_REDUCE_MUL), FXAA_REDUCE_MIN);\n"
    "    float scale = 1.0 / (min(abs(direction.x), abs(direction.y)) + reduce);\n"
    "    direction = clamp(direction * scale, vec2(-FXAA_SPAN_MAX), vec2(FXAA_SPAN_MAX)) / kResolution;\n"
    "    vec3 rgbA = 0.5 * (texture(EN_Texture0, v_rgbM + direction * (1.0 / 3.0 - 0.5)).rgb +\n"
    "                       texture(EN_Texture0, v_rgbM + direction * (2.0 / 3.0 - 0.5)).rgb);\n"
    "    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(EN_Texture0, v_rgbM - direction * 0.5).rgb +\n"
    "                                     texture(EN_Texture0, v_rgbM + direction * 0.5).rgb);\n"
    "    float lumaB = dot(rgbB, weights);\n"
    "    outFragColor = vec4(lumaB < lumaMin || lumaB > lumaMax ? rgbA : rgbB, centre.a);\n"
    "}\n";

// Scales the coordinates to texels, because the fragment stage fetches by whole texel. With a size
// of 800 and a target equally wide, pixel centres run from 0.5 to 799.5 and truncate to texels 0
// to 799. On a target 400 wide they fall at 1, 3, 5 and so on, so every second texel is skipped,
// not blended.
constexpr const char* kMsaaVertex = TARNHOLD_QUAD "uniform vec2 u_texture_size;\n"
                                                  "out vec2 v_texCoord;\n"
                                                  "void main() {\n"
                                                  "    v_texCoord = kTexCoords[gl_VertexID] * u_texture_size;\n"
                                                  "    gl_Position = vec4(kCorners[gl_VertexID], 0.0, 1.0);\n"
                                                  "}\n";

// A multisample texture can't be filtered, so the samples of one texel are fetched singly and
// averaged: four samples of 1, 1, 0 and 0 give 0.5. u_msaa_samples must not exceed the texture's
// sample count, as fetching a sample beyond it is undefined; a smaller count leaves samples out of
// the average. At 0, the value of a uniform never set, the loop doesn't run and max() keeps the
// divisor at 1, giving transparent black.
constexpr const char* kMsaaFragment = "uniform sampler2DMS u_texture;\n"
                                      "uniform int u_msaa_samples;\n"
                                      "in vec2 v_texCoord;\n"
                                      "out vec4 outFragColor;\n"
                                      "void main() {\n"
                                      "    ivec2 texel = ivec2(v_texCoord);\n"
                                      "    vec4 sum = vec4(0.0);\n"
                                      "    for (int i = 0; i < u_msaa_samples; ++i)\n"
                                      "        sum += texelFetch(u_texture, texel, i);\n"
                                      "    outFragColor = sum / float(max(u_msaa_samples, 1));\n"
                                      "}\n";

#undef TARNHOLD_QUAD
#undef TARNHOLD_RESOLUTION

} // namespace

// Vertex and fragment text of a pass stand side by side and must agree on the names and types of
// what they pass on, such as v_texCoord. The strings are private to this unit, so the table is the
// way to reach them. A seventh entry needs the array size raised too, or the initialiser won't
// compile.
const ShaderBuiltinSource kShaderBuiltinSources[6] = {
    {"frame_buffer_copy.vert", kCopyVertex},      {"frame_buffer_copy.frag", kCopyFragment},
    {"frame_buffer_copy_fxaa.vert", kFxaaVertex}, {"frame_buffer_copy_fxaa.frag", kFxaaFragment},
    {"frame_buffer_copy_msaa.vert", kMsaaVertex}, {"frame_buffer_copy_msaa.frag", kMsaaFragment},
};
