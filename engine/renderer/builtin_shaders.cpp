/*
 * Supplies the vertex and fragment text for each built-in program type. A caller passes a type
 * number to programSource, which checks the range and returns a row of the constant table
 * kPrograms: a name, two source strings and two flags. Many sources are shared between rows, and
 * the two stages meet only through varyings of the same name and type, so renaming a varying means
 * changing every source it is paired with. Text common to several sources comes from macros that
 * expand to adjacent string literals, joined at compile time and undefined after their last use.
 */
#include "engine/renderer/builtin_shaders.h"

#include "engine/renderer/gl_program_cache.h"

#include <iterator>

// The GLSL of the engine's built-in programs. Every source is compiled after
// GLProgram's built-in uniform header (the EN_ matrices, times and samplers
// EN_Texture0 to EN_Texture3) with no #version line, so it is GLSL 1.10 of the
// compatibility profile: attribute/varying, texture2D, gl_FragColor, and no
// implicit int-to-float conversion. Positions of the _noMVP programs are
// already transformed on the CPU and only meet the projection.
//
// Sections: 2-D vertex sources; 2-D fragment sources; 3-D vertex sources
// (skinning, lighting); 3-D fragment sources; the program table.

namespace engine::builtin_shaders {

namespace {

// --- 2-D vertex sources ----------------------------------------------------

#define TEXTURE_COLOR_VERTEX(TRANSFORM)                                                                                \
    "attribute vec4 a_position;\n"                                                                                     \
    "attribute vec2 a_texCoord;\n"                                                                                     \
    "attribute vec4 a_color;\n"                                                                                        \
    "varying vec4 v_fragmentColor;\n"                                                                                  \
    "varying vec2 v_texCoord;\n"                                                                                       \
    "void main() {\n"                                                                                                  \
    "    gl_Position = " TRANSFORM " * a_position;\n"                                                                  \
    "    v_fragmentColor = a_color;\n"                                                                                 \
    "    v_texCoord = a_texCoord;\n"                                                                                   \
    "}\n"

// V-PTC and V-PTC-P.
const char* const kPositionTextureColorVert = TEXTURE_COLOR_VERTEX("EN_MVPMatrix");
// Differs from the source above only in its matrix. TRANSFORM has to be a string literal, because
// the macro relies on neighbouring literals being joined into "    gl_Position = EN_PMatrix *
// a_position;". Five different fragment sources are paired with this text, among them kColorFrag,
// which never reads v_texCoord. That is allowed, since a vertex shader may write a varying that
// the fragment shader ignores, while a fragment shader that reads one nobody writes fails to link.
const char* const kPositionTextureColorNoMVPVert = TEXTURE_COLOR_VERTEX("EN_PMatrix");

#undef TEXTURE_COLOR_VERTEX

// Declares a_position as vec4 although callers may feed fewer components: GL fills a missing z
// with 0 and a missing w with 1, so a 2-D point (x, y) arrives as (x, y, 0, 1) and the matrix's
// translation still applies. The colour passes through as given, without being multiplied by its
// alpha, unlike in the point-size variant below.
const char* const kPositionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = EN_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// Borrows the x of the texture coordinate as the point's diameter in pixels, so these vertices
// carry no real texture coordinate. Desktop GL honours gl_PointSize only while
// GL_VERTEX_PROGRAM_POINT_SIZE is enabled. The colour leaves premultiplied: a_color (1.0, 0.5,
// 0.0, 0.5) with u_alpha 0.5 has a final alpha of 0.25 and becomes (0.25, 0.125, 0.0, 0.25), which
// suits a blend function whose source factor is GL_ONE. GL sets u_alpha to zero when the program
// links, so points stay invisible until a caller sets it.
const char* const kPositionColorPointSizeVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform float u_alpha;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = EN_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
}
)";

// Takes no colour attribute, so vertex colours in the buffer have no effect on programs built from
// it. It serves two rows of the table: with kTextureFrag the texel is shown as it is, and with
// kTextureUColorFrag the tint comes from a uniform that is the same for the whole draw.
const char* const kPositionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
    gl_Position = EN_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// Gives a whole draw one colour. The uniform is copied into v_fragmentColor, rather than read in
// the fragment stage, so that kColorFrag can be reused unchanged. The colour is not multiplied by
// its alpha here. u_pointSize matters only when points are drawn, where it has to be set because a
// linked program starts it at zero; lines and triangles ignore gl_PointSize.
const char* const kPositionUColorVert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;
varying vec4 v_fragmentColor;
void main() {
    gl_Position = EN_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// Its texture-coordinate attribute is spelled "a_texcoord", which link() does
// not bind: GL chooses its location.
const char* const kPositionLengthVert = R"(
attribute vec4 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;
uniform float u_alpha;
varying vec4 v_color;
varying vec2 v_texcoord;
void main() {
    gl_Position = EN_MVPMatrix * a_position;
    v_color = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
    v_texcoord = a_texcoord;
}
)";

const char* const kCameraClearVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform float depth;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position.xy, depth, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// Hands the fragment stage the position before the matrix is applied, so kRadialGradientFrag
// measures distances in the same local units as the vertices. Its u_center and u_radius therefore
// have to be given in that space as well, not in pixels or world units. Scaling or rotating
// through the matrix then carries the gradient along with the shape, and no uniform needs to
// change.
const char* const kPositionVert = R"(
attribute vec4 a_position;
varying vec4 v_position;
void main() {
    gl_Position = EN_MVPMatrix * a_position;
    v_position = a_position;
}
)";

// --- 2-D fragment sources --------------------------------------------------

const char* const kTextureColorFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(EN_Texture0, v_texCoord);
}
)";

// EN_alpha_value carries the engine's prefix, so it is no user uniform:
// callers look its location up themselves.
const char* const kAlphaTestFrag = R"(
uniform float EN_alpha_value;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec4 texColor = texture2D(EN_Texture0, v_texCoord);
    if (texColor.a <= EN_alpha_value) {
        discard;
    }
    gl_FragColor = texColor * v_fragmentColor;
}
)";

// Ends the pipeline for four vertex sources, which agree on nothing but v_fragmentColor. It passes
// the colour on untouched, so whether the result is premultiplied depends on the vertex partner:
// kPositionColorPointSizeVert multiplies by alpha, while the other three hand over the colour they
// were given. The blend function has to be chosen per program for that reason.
const char* const kColorFrag = R"(
varying vec4 v_fragmentColor;
void main() {
    gl_FragColor = v_fragmentColor;
}
)";

// Outputs the texel with no tint or fade, alpha included, so the blend function has to match the
// way the texture itself was stored, premultiplied or straight. Anything that needs fading belongs
// with kTextureUColorFrag, which shares the same vertex source.
const char* const kTextureFrag = R"(
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(EN_Texture0, v_texCoord);
}
)";

// Multiplies all four channels, so white (1, 1, 1, 1) leaves the texture as it is. To fade a
// premultiplied texture to half, every channel of u_color must be 0.5, not alpha alone: the texel
// (0.8, 0.4, 0.0, 0.8) then becomes (0.4, 0.2, 0.0, 0.4) and stays correctly premultiplied. The
// uniform is zero after linking, which draws transparent black until it is set.
const char* const kTextureUColorFrag = R"(
uniform vec4 u_color;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(EN_Texture0, v_texCoord) * u_color;
}
)";

// Reads only the alpha of the texture and uses it as coverage. An alpha-only texture samples as
// black in its colour channels, so multiplying by the whole texel, as kTextureColorFrag does,
// would turn everything black. Coverage scales alpha and leaves the colour alone: a vertex alpha
// of 0.5 over a texel of 0.5 gives 0.25 with the rgb unchanged. For soft edges the blend function
// therefore has to weight the colour by source alpha.
const char* const kA8Frag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(EN_Texture0, v_texCoord).a);
}
)";

const char* const kLengthFrag = R"(
varying vec4 v_color;
varying vec2 v_texcoord;
void main() {
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// Treats the texture's alpha as a distance value in which 0.5 marks the glyph's outline and larger
// values lie inside. smoothstep turns the band from 0.46 to 0.54 into a soft edge: 0.46 gives 0,
// 0.48 gives about 0.16, 0.5 gives 0.5 and 0.54 gives 1. The width is fixed in distance units, so
// a larger glyph on screen gets a wider blur; a smaller width sharpens large text but makes small
// text jagged.
const char* const kDistanceFieldNormalFrag = R"(
uniform vec4 u_textColor;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    float dist = texture2D(EN_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
}
)";

// Blends two ramps taken from one distance value. alpha is the glyph's own soft edge from 0.46 to
// 0.54 and also picks between effect and text colour. mu is the halo, which begins where
// sqrt(dist) passes 0.5, that is at a distance of 0.25. At dist 0.36 alpha is 0 and mu is about
// 0.10, so a faint effect colour shows. At 0.54 alpha is 1 while mu is still only about 0.46;
// taking the larger of the two keeps the glyph itself solid.
const char* const kDistanceFieldGlowFrag = R"(
uniform vec4 u_effectColor;
uniform vec4 u_textColor;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    float dist = texture2D(EN_Texture0, v_texCoord).a;
    float alpha = smoothstep(0.46, 0.54, dist);
    float mu = smoothstep(0.5, 1.0, sqrt(dist));
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(alpha, mu) * color.a);
}
)";

// Applies the tint first and then takes the luminance, so a coloured tint changes the brightness
// but never the hue. The Rec. 709 weights add up to 1.0: white stays white, and pure green becomes
// 0.7152. Changing one weight without adjusting the others would lighten or darken the whole
// picture. Alpha is kept, and because the sum is linear, a premultiplied input gives a
// premultiplied grey.
const char* const kGrayFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec4 c = v_fragmentColor * texture2D(EN_Texture0, v_texCoord);
    float gray = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    gl_FragColor = vec4(gray, gray, gray, c.a);
}
)";

// Draws ordinary glyphs whose texture holds coverage in alpha, not a distance, so no threshold is
// applied. The final alpha is the product of three: a text alpha of 0.5, a coverage of 0.5 and a
// vertex alpha of 1.0 give 0.25. Only alpha carries the coverage, so the antialiased edge depends
// on a blend function that applies source alpha. The vertex colour multiplies the text colour, and
// white leaves it unchanged.
const char* const kLabelNormalFrag = R"(
uniform vec4 u_textColor;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * texture2D(EN_Texture0, v_texCoord).a);
}
)";

// The glyph texture keeps the text in alpha and the outline in red;
// u_effectType picks 0 text, 1 outline, anything else shadow.
const char* const kLabelOutlineFrag = R"(
uniform vec4 u_effectColor;
uniform vec4 u_textColor;
uniform int u_effectType;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec4 sample = texture2D(EN_Texture0, v_texCoord);
    float fontAlpha = sample.a;
    float outlineAlpha = sample.r;
    if (u_effectType == 0) {
        gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * fontAlpha);
    } else if (u_effectType == 1) {
        gl_FragColor = v_fragmentColor * vec4(u_effectColor.rgb, u_effectColor.a * outlineAlpha * (1.0 - fontAlpha));
    } else {
        gl_FragColor = v_fragmentColor * vec4(u_effectColor.rgb, u_effectColor.a * outlineAlpha);
    }
}
)";

// Does the same as kColorFrag but reads v_color, the name kCameraClearVert writes. The two cannot
// be swapped without renaming the varying in the vertex source too. It does not write
// gl_FragDepth, so the depth stored is the one the vertex stage placed in gl_Position.
const char* const kVertexColorFrag = R"(
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

// The colour comes from EN_Texture0, the alpha from the red of EN_Texture1.
#define ETC1_ALPHA_SAMPLE                                                                                              \
    "    vec4 c = vec4(texture2D(EN_Texture0, v_texCoord).rgb, texture2D(EN_Texture1, v_texCoord).r);\n"               \
    "    c.rgb *= c.a;\n"

// Restores transparency to ETC1 images, a format that has no alpha channel, by reading it from a
// second texture. Both are sampled at the same coordinate, so the alpha image must be laid out
// exactly like the colour image and be bound to the unit of EN_Texture1. The colour is multiplied
// by alpha before the tint: (1.0, 0.5, 0.0) with alpha 0.5 becomes (0.5, 0.25, 0.0, 0.5), so the
// blend function has to be the premultiplied one.
const char* const kEtc1Frag = "varying vec4 v_fragmentColor;\n"
                              "varying vec2 v_texCoord;\n"
                              "void main() {\n" ETC1_ALPHA_SAMPLE "    gl_FragColor = v_fragmentColor * c;\n"
                              "}\n";

// Keeps the order premultiply, tint, then grey. The weighted sum is linear, so it does not matter
// to the result that alpha has already been applied: (1.0, 0.5, 0.0) at alpha 0.5 arrives as (0.5,
// 0.25, 0.0) and gives 0.2851, exactly half of the 0.5702 that the full colour would give. The
// output thus stays premultiplied like that of kEtc1Frag and takes the same blend function. The
// weights repeat those of kGrayFrag; change both together or the two kinds of texture will no
// longer match.
const char* const kEtc1GrayFrag = "varying vec4 v_fragmentColor;\n"
                                  "varying vec2 v_texCoord;\n"
                                  "void main() {\n" ETC1_ALPHA_SAMPLE "    c = v_fragmentColor * c;\n"
                                  "    float gray = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));\n"
                                  "    gl_FragColor = vec4(gray, gray, gray, c.a);\n"
                                  "}\n";

#undef ETC1_ALPHA_SAMPLE

// Works in fractions of the radius: d is 0 at the centre and 1 on the rim. u_expand is the share
// of the radius filled with the plain start colour, and the rest is rescaled to run from 0 to 1.
// With radius 100, u_expand 0.2 and a fragment 60 units out, d is 0.6 and the mix factor (0.6 -
// 0.2) / 0.8 = 0.5, midway between the colours. At u_expand 1.0 the first branch takes the whole
// disc, so the division by zero is never reached. u_radius is a divisor and must be greater than
// zero.
const char* const kRadialGradientFrag = R"(
uniform vec4 u_startColor;
uniform vec4 u_endColor;
uniform vec2 u_center;
uniform float u_radius;
uniform float u_expand;
varying vec4 v_position;
void main() {
    float d = distance(v_position.xy, u_center) / u_radius;
    if (d <= 1.0) {
        if (d <= u_expand) {
            gl_FragColor = u_startColor;
        } else {
            gl_FragColor = mix(u_startColor, u_endColor, (d - u_expand) / (1.0 - u_expand));
        }
    } else {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);
    }
}
)";

// --- 3-D vertex sources ----------------------------------------------------

#define FLIPPED_TEXTURE_COORD "    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);\n"

// Flips the texture's vertical coordinate through the macro, so v 0.25 in the mesh samples at
// 0.75; u is untouched. Mesh data that has already been flipped on the CPU would come out upside
// down. The macro is shared by the mesh and particle sources, so changing it affects all of them
// together. One of the two programs built from this source uses k3DUColorFrag, which ignores the
// coordinate.
const char* const k3DPositionTextureVert = "attribute vec4 a_position;\n"
                                           "attribute vec2 a_texCoord;\n"
                                           "varying vec2 TextureCoordOut;\n"
                                           "void main() {\n"
                                           "    gl_Position = EN_MVPMatrix * a_position;\n" FLIPPED_TEXTURE_COORD "}\n";

// Skinning: each joint j owns three rows of u_matrixPalette (3j to 3j + 2);
// the rows of up to four joints are summed by weight, and a zero weight ends
// the sum.
#define SKINNING_FUNCTIONS                                                                                             \
    "const int SKINNING_JOINT_COUNT = 60;\n"                                                                           \
    "attribute vec3 a_position;\n"                                                                                     \
    "attribute vec4 a_blendWeight;\n"                                                                                  \
    "attribute vec4 a_blendIndex;\n"                                                                                   \
    "uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];\n"                                                        \
    "vec4 skinRow0;\n"                                                                                                 \
    "vec4 skinRow1;\n"                                                                                                 \
    "vec4 skinRow2;\n"                                                                                                 \
    "void addJoint(float index, float weight) {\n"                                                                     \
    "    int row = int(index) * 3;\n"                                                                                  \
    "    skinRow0 += u_matrixPalette[row] * weight;\n"                                                                 \
    "    skinRow1 += u_matrixPalette[row + 1] * weight;\n"                                                             \
    "    skinRow2 += u_matrixPalette[row + 2] * weight;\n"                                                             \
    "}\n"                                                                                                              \
    "void computeSkinRows() {\n"                                                                                       \
    "    skinRow0 = vec4(0.0);\n"                                                                                      \
    "    skinRow1 = vec4(0.0);\n"                                                                                      \
    "    skinRow2 = vec4(0.0);\n"                                                                                      \
    "    addJoint(a_blendIndex.x, a_blendWeight.x);\n"                                                                 \
    "    if (a_blendWeight.y > 0.0) {\n"                                                                               \
    "        addJoint(a_blendIndex.y, a_blendWeight.y);\n"                                                             \
    "        if (a_blendWeight.z > 0.0) {\n"                                                                           \
    "            addJoint(a_blendIndex.z, a_blendWeight.z);\n"                                                         \
    "            if (a_blendWeight.w > 0.0) {\n"                                                                       \
    "                addJoint(a_blendIndex.w, a_blendWeight.w);\n"                                                     \
    "            }\n"                                                                                                  \
    "        }\n"                                                                                                      \
    "    }\n"                                                                                                          \
    "}\n"                                                                                                              \
    "vec4 skinPosition() {\n"                                                                                          \
    "    vec4 p = vec4(a_position, 1.0);\n"                                                                            \
    "    return vec4(dot(p, skinRow0), dot(p, skinRow1), dot(p, skinRow2), 1.0);\n"                                    \
    "}\n"                                                                                                              \
    "vec3 skinVector(vec3 v) {\n"                                                                                      \
    "    vec4 p = vec4(v, 0.0);\n"                                                                                     \
    "    return vec3(dot(p, skinRow0), dot(p, skinRow1), dot(p, skinRow2));\n"                                         \
    "}\n"

// Calls computeSkinRows before skinPosition, because the latter reads the global rows that only
// the former fills; in the other order they are undefined. The rows are a 3-by-4 affine matrix,
// and the missing fourth row is replaced by a constant w of 1.0. Weights are not normalised: if
// they add up to 0.75 under identity joints, the vertex shrinks to 0.75 of its position. Non-zero
// weights must come first, since (0.5, 0.0, 0.5, 0.0) would lose its third joint. Indices run from
// 0 to 59, the last using rows 177 to 179.
const char* const k3DSkinPositionTextureVert =
    SKINNING_FUNCTIONS "attribute vec2 a_texCoord;\n"
                       "varying vec2 TextureCoordOut;\n"
                       "void main() {\n"
                       "    computeSkinRows();\n"
                       "    gl_Position = EN_MVPMatrix * skinPosition();\n" FLIPPED_TEXTURE_COORD "}\n";

// Lighting, vertex side: the light counts arrive as MAX_*_LIGHT_NUM macros.
// The vertex passes the vector to each point and spot light; with normal
// mapping these, and the directions of directional and spot lights, are
// turned into tangent space, where the normal map's normals live.
#define LIT_VERTEX_DECLARATIONS                                                                                        \
    "attribute vec2 a_texCoord;\n"                                                                                     \
    "attribute vec3 a_normal;\n"                                                                                       \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "attribute vec3 a_tangent;\n"                                                                                      \
    "attribute vec3 a_binormal;\n"                                                                                     \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                            \
    "uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                             \
    "varying vec3 v_dirLightDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                                   \
    "#endif\n"                                                                                                         \
    "#else\n"                                                                                                          \
    "varying vec3 v_normal;\n"                                                                                         \
    "#endif\n"                                                                                                         \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                                  \
    "uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];\n"                                                  \
    "varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];\n"                                               \
    "#endif\n"                                                                                                         \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                                   \
    "uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];\n"                                                    \
    "varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];\n"                                                 \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];\n"                                                   \
    "varying vec3 v_spotLightDirection[MAX_SPOT_LIGHT_NUM];\n"                                                         \
    "#endif\n"                                                                                                         \
    "#endif\n"                                                                                                         \
    "varying vec2 TextureCoordOut;\n"                                                                                  \
    "vec3 eyeTangent;\n"                                                                                               \
    "vec3 eyeBinormal;\n"                                                                                              \
    "vec3 eyeNormal;\n"                                                                                                \
    "vec3 toLightSpace(vec3 v) {\n"                                                                                    \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "    return vec3(dot(v, eyeTangent), dot(v, eyeBinormal), dot(v, eyeNormal));\n"                                   \
    "#else\n"                                                                                                          \
    "    return v;\n"                                                                                                  \
    "#endif\n"                                                                                                         \
    "}\n"                                                                                                              \
    "void passLights(vec3 eyePosition) {\n"                                                                            \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                            \
    "    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i) {\n"                                                      \
    "        v_dirLightDirection[i] = toLightSpace(u_DirLightSourceDirection[i]);\n"                                   \
    "    }\n"                                                                                                          \
    "#endif\n"                                                                                                         \
    "#else\n"                                                                                                          \
    "    v_normal = eyeNormal;\n"                                                                                      \
    "#endif\n"                                                                                                         \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                                  \
    "    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i) {\n"                                                            \
    "        v_vertexToPointLightDirection[i] = toLightSpace(u_PointLightSourcePosition[i] - eyePosition);\n"          \
    "    }\n"                                                                                                          \
    "#endif\n"                                                                                                         \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                                   \
    "    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i) {\n"                                                             \
    "        v_vertexToSpotLightDirection[i] = toLightSpace(u_SpotLightSourcePosition[i] - eyePosition);\n"            \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "        v_spotLightDirection[i] = toLightSpace(u_SpotLightSourceDirection[i]);\n"                                 \
    "#endif\n"                                                                                                         \
    "    }\n"                                                                                                          \
    "#endif\n"                                                                                                         \
    "}\n"

// The eye-space frame: without normal mapping only the normal is used.
#define EYE_FRAME(NORMAL, TANGENT, BINORMAL)                                                                           \
    "    eyeNormal = EN_NormalMatrix * " NORMAL ";\n"                                                                  \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "    eyeNormal = normalize(eyeNormal);\n"                                                                          \
    "    eyeTangent = normalize(EN_NormalMatrix * " TANGENT ");\n"                                                     \
    "    eyeBinormal = normalize(EN_NormalMatrix * " BINORMAL ");\n"                                                   \
    "#endif\n"

// V-3D-Lit.
const char* const k3DLitVert =
    "attribute vec4 a_position;\n" LIT_VERTEX_DECLARATIONS "void main() {\n"
    "    vec4 eyePosition = EN_MVMatrix * a_position;\n"
    "    gl_Position = EN_PMatrix * eyePosition;\n" EYE_FRAME(
        "a_normal", "a_tangent", "a_binormal") "    passLights(eyePosition.xyz);\n" FLIPPED_TEXTURE_COORD "}\n";

// V-3D-SkinLit.
const char* const k3DSkinLitVert = SKINNING_FUNCTIONS LIT_VERTEX_DECLARATIONS
    "void main() {\n"
    "    computeSkinRows();\n"
    "    vec4 eyePosition = EN_MVMatrix * skinPosition();\n"
    "    gl_Position = EN_PMatrix * eyePosition;\n" EYE_FRAME(
        "skinVector(a_normal)", "skinVector(a_tangent)",
        "skinVector(a_binormal)") "    passLights(eyePosition.xyz);\n" FLIPPED_TEXTURE_COORD "}\n";

#undef EYE_FRAME
#undef LIT_VERTEX_DECLARATIONS
#undef SKINNING_FUNCTIONS

// Expects positions in eye space, since only the projection is applied: the model and view
// transforms have to be done on the CPU before the vertices are uploaded. World-space positions
// would ignore the camera. Both particle fragment sources use it, and the one without a texture
// simply leaves TextureCoordOut unread.
const char* const kParticleVert = "attribute vec4 a_position;\n"
                                  "attribute vec4 a_color;\n"
                                  "attribute vec2 a_texCoord;\n"
                                  "varying vec4 ColorOut;\n"
                                  "varying vec2 TextureCoordOut;\n"
                                  "void main() {\n"
                                  "    gl_Position = EN_PMatrix * a_position;\n"
                                  "    ColorOut = a_color;\n" FLIPPED_TEXTURE_COORD "}\n";

#undef FLIPPED_TEXTURE_COORD

// The box is drawn at the far plane; the camera's rotation turns its corners
// into directions into the cube map.
const char* const kSkyboxVert = R"(
attribute vec3 a_position;
uniform mat4 u_cameraRot;
varying vec3 v_reflect;
void main() {
    v_reflect = (u_cameraRot * vec4(a_position, 1.0)).xyz;
    gl_Position = vec4(a_position.xy, 1.0, 1.0);
}
)";

// Passes the normal on without EN_NormalMatrix, so terrain is lit in the space of its own vertices
// and u_lightDir has to be given in that space, unlike the lit mesh sources, which work in eye
// space. kTerrainFrag negates u_lightDir, so it points from the light towards the ground: (0, -1,
// 0) on a normal of (0, 1, 0) gives a factor of 1.0, and on a slope of 60 degrees 0.5. Texture
// coordinates are not flipped here, as they are for meshes.
const char* const kTerrainVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;
varying vec2 v_texCoord;
varying vec3 v_normal;
void main() {
    gl_Position = EN_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
    v_normal = a_normal;
}
)";

// --- 3-D fragment sources --------------------------------------------------

const char* const k3DUColorFrag = R"(
uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

// Gives the unlit textured result for both the rigid and the skinned vertex source, which are
// alike from this stage on. The arithmetic is that of kTextureUColorFrag, but the coordinate
// arrives as TextureCoordOut, already flipped by the 3-D vertex sources. The two strings can
// therefore not stand in for each other. No light uniform is read, so lights in the scene do not
// affect these programs.
const char* const k3DTextureUColorFrag = R"(
uniform vec4 u_color;
varying vec2 TextureCoordOut;
void main() {
    gl_FragColor = texture2D(EN_Texture0, TextureCoordOut) * u_color;
}
)";

// Lighting, fragment side: start from the ambient colour and add each light's
// colour times the diffuse factor times its attenuation.
#define LIT_FRAGMENT_LIGHTING                                                                                          \
    "#define ANY_LIGHT (MAX_DIRECTIONAL_LIGHT_NUM > 0 || MAX_POINT_LIGHT_NUM > 0 || MAX_SPOT_LIGHT_NUM > 0)\n"         \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                            \
    "uniform vec3 u_DirLightSourceColor[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                                 \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "varying vec3 v_dirLightDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                                   \
    "#else\n"                                                                                                          \
    "uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                             \
    "#endif\n"                                                                                                         \
    "#endif\n"                                                                                                         \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                                  \
    "uniform vec3 u_PointLightSourceColor[MAX_POINT_LIGHT_NUM];\n"                                                     \
    "uniform float u_PointLightSourceRangeInverse[MAX_POINT_LIGHT_NUM];\n"                                             \
    "varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];\n"                                               \
    "#endif\n"                                                                                                         \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                                   \
    "uniform vec3 u_SpotLightSourceColor[MAX_SPOT_LIGHT_NUM];\n"                                                       \
    "uniform float u_SpotLightSourceInnerAngleCos[MAX_SPOT_LIGHT_NUM];\n"                                              \
    "uniform float u_SpotLightSourceOuterAngleCos[MAX_SPOT_LIGHT_NUM];\n"                                              \
    "uniform float u_SpotLightSourceRangeInverse[MAX_SPOT_LIGHT_NUM];\n"                                               \
    "varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];\n"                                                 \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "varying vec3 v_spotLightDirection[MAX_SPOT_LIGHT_NUM];\n"                                                         \
    "#else\n"                                                                                                          \
    "uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];\n"                                                   \
    "#endif\n"                                                                                                         \
    "#endif\n"                                                                                                         \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "uniform sampler2D u_normalTex;\n"                                                                                 \
    "#else\n"                                                                                                          \
    "varying vec3 v_normal;\n"                                                                                         \
    "#endif\n"                                                                                                         \
    "uniform vec3 u_AmbientLightSourceColor;\n"                                                                        \
    "uniform vec4 u_color;\n"                                                                                          \
    "varying vec2 TextureCoordOut;\n"                                                                                  \
    "vec3 diffuse(vec3 normal, vec3 toLight, vec3 color, float attenuation) {\n"                                       \
    "    return color * max(dot(normal, toLight), 0.0) * attenuation;\n"                                               \
    "}\n"                                                                                                              \
    "float rangeAttenuation(vec3 toLight, float rangeInverse) {\n"                                                     \
    "    vec3 scaled = toLight * rangeInverse;\n"                                                                      \
    "    return clamp(1.0 - dot(scaled, scaled), 0.0, 1.0);\n"                                                         \
    "}\n"                                                                                                              \
    "vec3 surfaceNormal() {\n"                                                                                         \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "    return normalize(2.0 * texture2D(u_normalTex, TextureCoordOut).xyz - 1.0);\n"                                 \
    "#else\n"                                                                                                          \
    "    return normalize(v_normal);\n"                                                                                \
    "#endif\n"                                                                                                         \
    "}\n"                                                                                                              \
    "vec4 lighting() {\n"                                                                                              \
    "    vec3 normal = surfaceNormal();\n"                                                                             \
    "    vec4 combined = vec4(u_AmbientLightSourceColor, 1.0);\n"                                                      \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                            \
    "    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i) {\n"                                                      \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "        vec3 direction = v_dirLightDirection[i];\n"                                                               \
    "#else\n"                                                                                                          \
    "        vec3 direction = u_DirLightSourceDirection[i];\n"                                                         \
    "#endif\n"                                                                                                         \
    "        vec3 toLight = -normalize(direction * 2.0);\n"                                                            \
    "        combined.rgb += diffuse(normal, toLight, u_DirLightSourceColor[i], 1.0);\n"                               \
    "    }\n"                                                                                                          \
    "#endif\n"                                                                                                         \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                                  \
    "    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i) {\n"                                                            \
    "        vec3 toLight = v_vertexToPointLightDirection[i];\n"                                                       \
    "        float attenuation = rangeAttenuation(toLight, u_PointLightSourceRangeInverse[i]);\n"                      \
    "        combined.rgb += diffuse(normal, normalize(toLight), u_PointLightSourceColor[i], attenuation);\n"          \
    "    }\n"                                                                                                          \
    "#endif\n"                                                                                                         \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                                   \
    "    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i) {\n"                                                             \
    "        vec3 toLight = v_vertexToSpotLightDirection[i];\n"                                                        \
    "        vec3 unitToLight = normalize(toLight);\n"                                                                 \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "        vec3 spotDirection = v_spotLightDirection[i];\n"                                                          \
    "#else\n"                                                                                                          \
    "        vec3 spotDirection = u_SpotLightSourceDirection[i];\n"                                                    \
    "#endif\n"                                                                                                         \
    "        float cone = smoothstep(u_SpotLightSourceOuterAngleCos[i], u_SpotLightSourceInnerAngleCos[i],\n"          \
    "                                dot(normalize(spotDirection * 2.0), -unitToLight));\n"                            \
    "        float attenuation = clamp(rangeAttenuation(toLight, u_SpotLightSourceRangeInverse[i]) * cone, 0.0, "      \
    "1.0);\n"                                                                                                          \
    "        combined.rgb += diffuse(normal, unitToLight, u_SpotLightSourceColor[i], attenuation);\n"                  \
    "    }\n"                                                                                                          \
    "#endif\n"                                                                                                         \
    "    return combined;\n"                                                                                           \
    "}\n"

// F-3D-LitColor: without any light the colour stands alone.
const char* const k3DLitColorFrag = LIT_FRAGMENT_LIGHTING "void main() {\n"
                                                          "#if ANY_LIGHT\n"
                                                          "    gl_FragColor = u_color * lighting();\n"
                                                          "#else\n"
                                                          "    gl_FragColor = u_color;\n"
                                                          "#endif\n"
                                                          "}\n";

// F-3D-LitTex.
const char* const k3DLitTextureFrag =
    LIT_FRAGMENT_LIGHTING "void main() {\n"
                          "    gl_FragColor = texture2D(EN_Texture0, TextureCoordOut) * u_color * lighting();\n"
                          "}\n";

#undef LIT_FRAGMENT_LIGHTING

// Multiplies three factors per channel: the texel, the particle's own colour and one colour for
// the whole draw. A texel alpha of 0.8, a particle alpha of 0.5 and a u_color alpha of 0.5 give
// 0.2. Fading all particles of a draw together needs only the uniform, with no rewriting of the
// vertices. While u_color is zero, as it is after linking, nothing visible is drawn.
const char* const kParticleTextureFrag = R"(
uniform vec4 u_color;
varying vec4 ColorOut;
varying vec2 TextureCoordOut;
void main() {
    gl_FragColor = texture2D(EN_Texture0, TextureCoordOut) * ColorOut * u_color;
}
)";

// Serves particles without a texture, so no texture needs to be bound and each primitive is filled
// right up to its edges. It is a separate program and not a branch in the textured one. Keep
// u_color in both sources, so that a caller can set the same uniform whichever one it picks.
const char* const kParticleColorFrag = R"(
uniform vec4 u_color;
varying vec4 ColorOut;
void main() {
    gl_FragColor = ColorOut * u_color;
}
)";

// Looks the cube map up by direction only. The length of the vector does not matter, which is why
// v_reflect is never normalised: (0.5, 0.25, -1.0) and (1.0, 0.5, -2.0) hit the same texel on the
// negative z face. The vertex source puts z and w both at 1.0, so after the division the depth is
// exactly 1.0. Against a depth buffer cleared to 1.0, a test of GL_LESS would reject the whole
// box; it needs GL_LEQUAL or no depth test.
const char* const kSkyboxFrag = R"(
uniform samplerCube u_Env;
uniform vec4 u_color;
varying vec3 v_reflect;
void main() {
    gl_FragColor = textureCube(u_Env, v_reflect) * u_color;
}
)";

// Without an alpha map the terrain is one texture; with one, four detail
// textures blend by its channels (the fourth by its inverted alpha), each
// tiled by its own detail size.
const char* const kTerrainFrag = R"(
uniform vec3 u_lightDir;
uniform int u_has_alpha;
uniform int u_has_light_map;
uniform sampler2D u_alphaMap;
uniform sampler2D u_texture0;
uniform sampler2D u_texture1;
uniform sampler2D u_texture2;
uniform sampler2D u_texture3;
uniform sampler2D u_lightMap;
uniform float u_detailSize[4];
varying vec2 v_texCoord;
varying vec3 v_normal;
void main() {
    vec4 lightColor = vec4(1.0);
    if (u_has_light_map > 0) {
        lightColor = texture2D(u_lightMap, v_texCoord);
    }
    float lightFactor = dot(-u_lightDir, v_normal);
    if (u_has_alpha <= 0) {
        gl_FragColor = texture2D(u_texture0, v_texCoord) * lightColor * lightFactor;
    } else {
        vec4 blend = texture2D(u_alphaMap, v_texCoord);
        vec4 color = texture2D(u_texture0, v_texCoord * u_detailSize[0]) * blend.r
                   + texture2D(u_texture1, v_texCoord * u_detailSize[1]) * blend.g
                   + texture2D(u_texture2, v_texCoord * u_detailSize[2]) * blend.b
                   + texture2D(u_texture3, v_texCoord * u_detailSize[3]) * (1.0 - blend.a);
        gl_FragColor = vec4(color.rgb * lightColor.rgb * lightFactor, 1.0);
    }
}
)";

// --- The program table -----------------------------------------------------

// In type order: the index is the type number.
const ProgramSource kPrograms[] = {
    {kShaderPositionTextureColor, kPositionTextureColorVert, kTextureColorFrag, false, false},
    {kShaderPositionTextureColorNoMVP, kPositionTextureColorNoMVPVert, kTextureColorFrag, false, false},
    {kShaderPositionTextureColorAlphaTest, kPositionTextureColorVert, kAlphaTestFrag, false, false},
    {kShaderPositionTextureColorAlphaTestNoMV, kPositionTextureColorNoMVPVert, kAlphaTestFrag, false, false},
    {kShaderPositionColor, kPositionColorVert, kColorFrag, false, false},
    {kShaderPositionColorTexAsPointsize, kPositionColorPointSizeVert, kColorFrag, false, false},
    {kShaderPositionColorNoMVP, kPositionTextureColorNoMVPVert, kColorFrag, false, false},
    {kShaderPositionTexture, kPositionTextureVert, kTextureFrag, false, false},
    {kShaderPositionTextureUColor, kPositionTextureVert, kTextureUColorFrag, false, false},
    {kShaderPositionTextureA8Color, kPositionTextureColorVert, kA8Frag, false, false},
    {kShaderPositionUColor, kPositionUColorVert, kColorFrag, false, false},
    {kShaderPositionLengthTextureColor, kPositionLengthVert, kLengthFrag, false, false},
    {kShaderLabelDFNormal, kPositionTextureColorVert, kDistanceFieldNormalFrag, false, false},
    {kShaderLabelDFGlow, kPositionTextureColorVert, kDistanceFieldGlowFrag, false, false},
    {kShaderUIGrayScale, kPositionTextureColorNoMVPVert, kGrayFrag, false, false},
    {kShaderLabelNormal, kPositionTextureColorVert, kLabelNormalFrag, false, false},
    {kShaderLabelOutline, kPositionTextureColorVert, kLabelOutlineFrag, false, false},
    {kShader3DPosition, k3DPositionTextureVert, k3DUColorFrag, false, false},
    {kShader3DPositionTexture, k3DPositionTextureVert, k3DTextureUColorFrag, false, false},
    {kShader3DSkinPositionTexture, k3DSkinPositionTextureVert, k3DTextureUColorFrag, false, false},
    {kShader3DPositionNormal, k3DLitVert, k3DLitColorFrag, true, false},
    {kShader3DPositionNormalTexture, k3DLitVert, k3DLitTextureFrag, true, false},
    {kShader3DSkinPositionNormalTexture, k3DSkinLitVert, k3DLitTextureFrag, true, false},
    {kShader3DPositionBumpedNormalTexture, k3DLitVert, k3DLitTextureFrag, true, true},
    {kShader3DSkinPositionBumpedNormalTexture, k3DSkinLitVert, k3DLitTextureFrag, true, true},
    {kShader3DParticleTexture, kParticleVert, kParticleTextureFrag, false, false},
    {kShader3DParticleColor, kParticleVert, kParticleColorFrag, false, false},
    {kShader3DSkybox, kSkyboxVert, kSkyboxFrag, false, false},
    {kShader3DTerrain, kTerrainVert, kTerrainFrag, false, false},
    {kShaderCameraClear, kCameraClearVert, kVertexColorFrag, false, false},
    {kShaderETC1ASPositionTextureColor, kPositionTextureColorVert, kEtc1Frag, false, false},
    {kShaderETC1ASPositionTextureColorNoMVP, kPositionTextureColorNoMVPVert, kEtc1Frag, false, false},
    {kShaderETC1ASPositionTextureGray, kPositionTextureColorVert, kEtc1GrayFrag, false, false},
    {kShaderETC1ASPositionTextureGrayNoMVP, kPositionTextureColorNoMVPVert, kEtc1GrayFrag, false, false},
    {kShaderLayerRadialGradient, kPositionVert, kRadialGradientFrag, false, false},
};

// Stops the build when a program type is added without its row, or a row without its type. The
// array has no written size, so std::size counts the rows actually present, 35 of them with
// indices 0 to 34. The check compares only the count: two rows in the wrong order still compile
// and hand out the wrong shader, so a new row has to go at the position of its type number and
// kBuiltinProgramCount has to be raised with it.
static_assert(std::size(kPrograms) == GLProgramCache::kBuiltinProgramCount, "one source per built-in program type");

} // namespace

// Turns a type number into its table row by plain indexing: 0 gives the position-texture-colour
// program, 4 the position-colour one and 34 the radial gradient. The first flag in a row is true
// for the five programs using the lit sources, the second for the two of those that are normal
// mapped. The lit sources test MAX_*_LIGHT_NUM and USE_NORMAL_MAPPING but do not define them, so
// the light counts, and the normal-mapping macro where wanted, have to be defined in text placed
// ahead of them before compiling.
const ProgramSource* programSource(int type) {
    // Tests both ends, because type is signed: -1 and 35 are both refused. The cast brings the
    // unsigned size to int; without it the comparison would convert type to unsigned instead, and
    // a negative number would turn into a huge one. The limit follows the table, so adding a row
    // needs no change here.
    if (type < 0 || type >= static_cast<int>(std::size(kPrograms))) {
        // An unknown type is reported by a null result, with no log line and no assertion, so a
        // caller has to test the pointer before reading the sources.
        return nullptr;
    }
    // Points into the constant table and copies nothing. The row and its strings last as long as
    // the program runs, the caller must not free them, and repeated calls with the same type
    // return the same address.
    return &kPrograms[type];
}

} // namespace engine::builtin_shaders
