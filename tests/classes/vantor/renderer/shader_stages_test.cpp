/*
 * Pins down how a shader stage is turned into values at a given time and into program names.
 * Waves, texture transforms, animation frames and stage colours are worked out from a ShaderStage
 * and a time in seconds passed in by the caller, so no clock or GL context is needed here. Small
 * builders fill in stages, mostly for tables of cases whose expected numbers can be checked by
 * hand. The last two tests cover the other half: the feature key computed from surface and stage,
 * and the program name made from such a key.
 */
#include "classes/vantor/renderer/shader_stages.h"

#include "classes/vantor/renderer/common_program.h"
#include "classes/vantor/renderer/shader_feature_set.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Base and phase keep their defaults, so with amplitude and frequency 1 the time in seconds is
// also the position within the period, and the result is the bare shape value.
WaveForm unitWave(WaveFunction function) {
    WaveForm wave;
    wave.function = function;
    wave.amplitude = 1.0f;
    wave.frequency = 1.0f;
    return wave;
}

TEST(ShaderStagesTest, WavesFollowTheirShapeOverOnePeriod) {
    // The largest float below 0.5. Together with the case at exactly 0.5 it fixes which half the
    // edge of the square wave belongs to: 0.5 already gives -1.
    const float justBelowHalf = std::nextafter(0.5f, 0.0f);
    const struct {
        WaveFunction function;
        float seconds;
        float value;
    } cases[] = {
        {WaveFunction::kSquare, 0.5f, -1.0f},
        {WaveFunction::kSquare, justBelowHalf, 1.0f},
        {WaveFunction::kSin, 0.25f, 1.0f},
        {WaveFunction::kSin, 0.75f, -1.0f},
        {WaveFunction::kTriangle, 0.125f, 0.5f},
        {WaveFunction::kTriangle, 0.5f, 0.0f},
        {WaveFunction::kTriangle, 0.875f, -0.5f},
        {WaveFunction::kSawtooth, 0.25f, -0.5f},
        {WaveFunction::kInverseSawtooth, 0.25f, 0.5f},
        {WaveFunction::kNone, 0.3f, 1.0f},
        {WaveFunction::kSawtooth, 2.25f, -0.5f}, // whole periods drop out
    };
    // The tolerance allows for rounding in the sine. The sawtooth runs from -1 to 1, so 0.25 gives
    // 2 x 0.25 - 1 = -0.5, and 2.25 must give the same.
    for (const auto& c : cases)
        EXPECT_NEAR(EvalWaveAt(unitWave(c.function), c.seconds), c.value, 1e-5f)
            << static_cast<int>(c.function) << " at " << c.seconds;

    // Base, amplitude, phase and frequency all differ from their neutral values here, so leaving
    // one out or applying it in the wrong order changes the result. The phase is added to the time
    // before the frequency multiplies it.
    WaveForm shifted = unitWave(WaveFunction::kSawtooth);
    shifted.base = 2.0f;
    shifted.amplitude = 3.0f;
    shifted.phase = 0.25f;
    shifted.frequency = 0.5f; // x = (0.25 + 1) * 0.5 = 0.625: 2 + 3 x 0.25
    EXPECT_NEAR(EvalWaveAt(shifted, 1.0f), 2.75f, 1e-5f);
}

// What p1 to p3 mean depends on the type: a scale or shift for u and v, a step rate in p3 for
// kStepScroll, and for kAngle a centre followed by degrees.
TexMod mod(TexModType type, float p1, float p2, float p3 = 0.0f) {
    TexMod m;
    m.type = type;
    m.arguments = {p1, p2, p3, 0.0f};
    return m;
}

// texModCount serves as the next free slot while filling and as the final count, so the modifiers
// stay in the order listed. texMods must already have a slot for each of them, since the loop only
// indexes.
ShaderStage stageWith(std::initializer_list<TexMod> mods) {
    ShaderStage stage;
    for (const TexMod& m : mods)
        stage.texMods[static_cast<std::size_t>(stage.texModCount++)] = m;
    return stage;
}

// Where the transform takes a texture coordinate.
std::pair<float, float> apply(const engine::Mat4& m, float u, float v) {
    // The matrix is stored column by column: elements 0 and 1 hold the u column, 4 and 5 the v
    // column, and 12 and 13 the translation.
    return {m.m[0] * u + m.m[4] * v + m.m[12], m.m[1] * u + m.m[5] * v + m.m[13]};
}

// Translations and scrolls are subtracted from the coordinate. From u = 1, scale then translate
// gives 1 x 2 - 0.5 = 1.5, while the reverse gives (1 - 0.5) x 2 = 1. A scroll of 0.25 over 3 s
// moves by 0.75 and leaves 0.25. Step scrolling first rounds the time down to a whole step: 0.7 s
// at 2 steps a second counts as 0.5 s, and 0.5 x 0.5 takes 0.25 off u.
TEST(ShaderStagesTest, ModifiersActInTheOrderListedAndStagesOfOneSurfaceAddUp) {
    const struct {
        const char* what;
        ShaderStage stage;
        float seconds;
        float u, v;
    } cases[] = {
        {"scale, then translate", stageWith({mod(TexModType::kScale, 2, 2), mod(TexModType::kTranslate, 0.5f, 0)}),
         0.0f, 1.5f, 2.0f},
        {"translate, then scale", stageWith({mod(TexModType::kTranslate, 0.5f, 0), mod(TexModType::kScale, 2, 2)}),
         0.0f, 1.0f, 2.0f},
        {"scroll keeps the fraction", stageWith({mod(TexModType::kScroll, 0.25f, 1.5f)}), 3.0f, 0.25f, 0.5f},
        {"step scroll by whole steps", stageWith({mod(TexModType::kStepScroll, 0.5f, 0, 2)}), 0.7f, 0.75f, 1.0f},
        {"step scroll of rate 0 stands", stageWith({mod(TexModType::kStepScroll, 0.5f, 0, 0)}), 0.7f, 1.0f, 1.0f},
        {"angle about a point", stageWith({mod(TexModType::kAngle, 0.5f, 0.5f, -90)}), 0.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        engine::Mat4 transform;
        bool identity = true;
        ApplyTexModsAt(c.stage, c.seconds, transform, identity);
        const auto [u, v] = apply(transform, 1.0f, 1.0f);
        EXPECT_NEAR(u, c.u, 1e-5f) << c.what;
        EXPECT_NEAR(v, c.v, 1e-5f) << c.what;
        // The flag tells that a modifier was applied, not that the point moved: the step scroll of
        // rate 0 leaves (1, 1) where it was and still clears it.
        EXPECT_FALSE(identity) << c.what;
    }

    // Two stages of one surface: the transform is not reset between them.
    engine::Mat4 transform;
    // Transform and flag belong to the caller and pass through both calls, so the shifts add up:
    // -0.1 - 0.2 = -0.3. A caller starting a new surface has to begin with a fresh pair.
    bool identity = true;
    ApplyTexModsAt(stageWith({mod(TexModType::kScroll, 0.1f, 0)}), 1.0f, transform, identity);
    ApplyTexModsAt(stageWith({mod(TexModType::kScroll, 0.2f, 0)}), 1.0f, transform, identity);
    EXPECT_NEAR(apply(transform, 0.0f, 0.0f).first, -0.3f, 1e-5f);

    // A stage without modifiers must leave the flag as it found it, even at a time other than
    // zero.
    engine::Mat4 untouched;
    bool stillIdentity = true;
    ApplyTexModsAt(ShaderStage{}, 5.0f, untouched, stillIdentity);
    EXPECT_TRUE(stillIdentity);
}

// At 2.6 s and 2 frames a second the step is 5, and 5 modulo the 3 loaded textures is 2. Wrapping
// by the declared 10 would give index 5, past the end of the list. With nothing loaded the index
// is 0, so a caller still has to check for an empty list before using it.
TEST(ShaderStagesTest, AnimatedStagesCountOnlyTheFramesThatLoaded) {
    ShaderStage stage;
    stage.framesPerSecond = 2.0f;
    stage.frameCount = 10; // declared; three loaded
    stage.frameTextures.resize(3);
    EXPECT_EQ(StageFrameIndexAt(stage, 2.6f), 2u); // step 5
    EXPECT_EQ(StageFrameIndexAt(stage, 0.4f), 0u);
    stage.frameTextures.clear();
    EXPECT_EQ(StageFrameIndexAt(stage, 2.6f), 0u);
}

// A constant colour has no fields of its own: red, green and blue are read from base, amplitude
// and phase of the rgb wave, and alpha from the base of the alpha wave.
ShaderStage colourStage(ColourSource rgb, AlphaSource alpha, float r, float g, float b, float a) {
    ShaderStage stage;
    stage.rgbSource = rgb;
    stage.alphaSource = alpha;
    stage.rgbWave.base = r;
    stage.rgbWave.amplitude = g;
    stage.rgbWave.phase = b;
    stage.alphaWave.base = a;
    return stage;
}

// Channels are clamped to 0..1 and cut down to whole 255ths, so 0.5 becomes 127 / 255 and not 128
// / 255. Lighting and vertex sources count as white and ignore the wave fields. Only a result
// other than opaque white clears isDefault.
TEST(ShaderStagesTest, TheStageColourIsDefaultUnlessItDiffersFromOpaqueWhite) {
    const ShaderStage opaqueWhite = colourStage(ColourSource::kConstant, AlphaSource::kConstant, 1, 1, 1, 1);
    const ShaderStage purple = colourStage(ColourSource::kConstant, AlphaSource::kWhite, 0.5f, 0, 1, 0);
    const ShaderStage halfAlpha = colourStage(ColourSource::kLighting, AlphaSource::kConstant, 0, 0, 0, 0.5f);
    const ShaderStage vertex = colourStage(ColourSource::kVertex, AlphaSource::kWhite, 0.2f, 0.2f, 0.2f, 0.2f);
    const ShaderStage tooBright = colourStage(ColourSource::kConstant, AlphaSource::kWhite, 3, -1, 1, 0);
    const struct {
        const char* what;
        std::uint32_t flags;
        const ShaderStage* stage;
        bool isDefault;
        float rgba[4];
    } cases[] = {
        {"constant opaque white", 0, &opaqueWhite, true, {1, 1, 1, 1}},
        {"constant purple", 0, &purple, false, {127 / 255.0f, 0, 1, 1}},
        {"lighting counts as white", 0, &halfAlpha, false, {1, 1, 1, 127 / 255.0f}},
        {"vertex colours", 0, &vertex, true, {1, 1, 1, 1}},
        {"out of range clamps", 0, &tooBright, false, {1, 0, 1, 1}},
        {"no stage", 0, nullptr, true, {1, 1, 1, 1}},
        {"the override wins", surface_flag::kColourOverride, &purple, false, {1, 0, 0, 128 / 255.0f}},
    };
    for (const auto& c : cases) {
        // The override colour carries red in its lowest byte and alpha in its highest: 0x800000FF
        // is red 255, green and blue 0, alpha 128. It is passed in every case but counts only when
        // the surface flag is set.
        const StageColour colour = StageColourAt(c.flags, 0x800000FFu, c.stage, 0.0f);
        EXPECT_EQ(colour.isDefault, c.isDefault) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(colour.rgba[i], c.rgba[i], 1e-6f) << c.what << " " << i;
    }
}

// Normal mapping needs a normal texture, surface tangents and the light debug view off; when it
// applies, it displaces the detail feature. A stage left at its default specular mode adds no bit,
// whereas kNone still sets the shininess bit.
TEST(CommonProgramTest, TheFeatureKeyFollowsTheSurfaceAndStage) {
    using F = ShaderFeatureSet;
    ShaderStage normalMapped;
    normalMapped.normal.fileName = "n";
    ShaderStage specular;
    specular.specularMode = SpecularMode::kTexture;
    specular.specular.fileName = "s";
    ShaderStage specularOff;
    specularOff.specularMode = SpecularMode::kNone;
    ShaderStage uniforms;
    uniforms.uniformCount = 2;
    // Inputs a case does not name keep their defaults, so a key shows the effect of the named ones
    // alone.
    const struct {
        const char* what;
        CommonFeatureInputs in;
        std::uint32_t key;
    } cases[] = {
        {"nothing", {}, 0},
        {"detail", {.detailTexture = true}, F::kDetail},
        {"detail under a normal map",
         {.detailTexture = true, .surfaceNormalsAndTangents = true, .stage = &normalMapped},
         F::kNormalMapping},
        {"normal map switched off by the debug view",
         {.detailTexture = true, .surfaceNormalsAndTangents = true, .lightOffDebug = true, .stage = &normalMapped},
         F::kDetail},
        {"no tangents, no normal map", {.stage = &normalMapped}, 0},
        {"fog off, blend, colour, transform",
         {.blendTexture = true, .textureTransform = true, .stageColour = true, .fogOff = true},
         F::kBlend | F::kUvTransformation | F::kColor | F::kWithoutFog},
        {"entity flag", {.entityFeatureFlag = true}, F::kLandscape},
        {"object parameters", {.surfaceFlags = surface_flag::kObjectParameters}, F::kUniformParams},
        {"stage parameters", {.stage = &uniforms}, F::kUniformParams},
        {"specular texture", {.stage = &specular}, F::kSpecular | F::kSpecularShininess},
        {"specular none", {.stage = &specularOff}, F::kSpecularShininess},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommonFeatureKey(c.in), c.key) << c.what;
}

// The key is appended in lower-case hex without a prefix. A stage's own program name replaces only
// the part before the underscore, so the features still tell its variants apart.
TEST(CommonProgramTest, ProgramNamesCarryTheKeyInHex) {
    EXPECT_EQ(CommonProgramName(0x2a, nullptr), "ShaderCommon_2a");
    ShaderStage own;
    own.programName = "water";
    EXPECT_EQ(CommonProgramName(0x2a, &own), "water_2a");
    // In the particle flags 0x10 selects the alpha fade and 0x20 the rgb fade. A texture transform
    // other than identity adds UV to the name.
    const struct {
        std::uint32_t flags;
        bool identity;
        const char* name;
    } cases[] = {
        {0x30, true, "ShaderParticleFadeAlphaRgb"},    {0x10, true, "ShaderParticleFadeAlpha"},
        {0x20, true, "ShaderParticleFadeRgb"},         {0x00, true, "ShaderParticle"},
        {0x30, false, "ShaderParticleUVFadeAlphaRgb"}, {0x00, false, "ShaderParticleUV"},
    };
    // The names are C strings, so their text has to be compared; EXPECT_EQ would compare the
    // pointers.
    for (const auto& c : cases)
        EXPECT_STREQ(ParticleProgramName(c.flags, c.identity), c.name);
}

} // namespace
