/*
 * Feeds shader script text to the parser and checks the ShaderScript and ShaderStage records that
 * come out, then checks which textures registration loads from them. The fixture swaps the texture
 * loader for two callbacks: one logs the request and returns a blank texture, the other answers
 * with the load state the test stored. A test calls shader_Read, looks the shader up by name and,
 * where textures matter, calls r_RegisterShader before it reads the log or the load state. The
 * shader table, the callbacks and the render client state are global, so the fixture resets them
 * around every test.
 */
#include "classes/vantor/renderer/shader_scripts.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "engine/renderer/texture_2d.h"
#include "tools/render_fixtures/render_fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records every texture registration asks for and hands out textures that
// never reach GL; their states are whatever the test sets.
class ShaderScriptsTest : public ::testing::Test {
protected:
    // One call to the loader callback, with the flags exactly as registration passed them.
    struct Load {
        std::string name;
        std::uint32_t flags;
    };

    // The client state is reset here as well as in TearDown, so a test starts from default
    // settings whatever ran before it. Both lambdas capture this, which ties them to the lifetime
    // of the fixture.
    void SetUp() override {
        shader_FreeAll();
        GetRenderClientState() = RenderClientState{};
        shader_SetTextureLoader(
            [this](const std::string& name, std::uint32_t flags) -> engine::Texture2D* {
                // Logged before the failure check, so a load that returns null still appears in
                // the list.
                loads.push_back({name, flags});
                if (name == failingName)
                    return nullptr;
                // Each texture has its own heap allocation, so the raw pointers handed out stay
                // valid while the vector grows.
                textures.push_back(std::make_unique<engine::Texture2D>());
                // Loading a name a second time creates another texture and points the entry at the
                // newer one; the older texture stays alive in the vector.
                byName[name] = textures.back().get();
                return textures.back().get();
            },
            [this](engine::Texture2D* texture) {
                // A texture the test gave no state reports kNone, which is not the same as
                // kLoading.
                auto found = states.find(texture);
                return found == states.end() ? texture_state::kNone : found->second;
            });
    }
    void TearDown() override {
        // Runs while the textures still exist, since the vector that owns them is destroyed only
        // after TearDown.
        shader_FreeAll();
        // Drops the lambdas, whose captured this would dangle once the fixture is gone.
        shader_SetTextureLoader({}, {});
        GetRenderClientState() = RenderClientState{};
    }

    // Uses EXPECT because the fatal ASSERT macros need a function that returns void. An unknown
    // name therefore records a failure and yields a default shader, and the test goes on.
    const ShaderScript& Shader(const std::string& name) {
        const ShaderScript* shader = shader_GetShader(shader_FindShader(name));
        EXPECT_NE(shader, nullptr) << name;
        // Static so that the returned reference outlives the call.
        static const ShaderScript none;
        return shader == nullptr ? none : *shader;
    }
    // Wraps the text as the single stage of a shader named "s". Every call redefines that shader,
    // so a reference kept from an earlier call must not be relied on to describe the earlier text.
    const ShaderStage& OnlyStage(const std::string& text) {
        shader_Read("s { { " + text + " } }");
        const ShaderScript& shader = Shader("s");
        EXPECT_EQ(shader.stages.size(), 1u);
        static const ShaderStage none;
        return shader.stages.empty() ? none : shader.stages[0];
    }
    // Names in request order, failed loads included, for comparing a whole load sequence at once.
    std::vector<std::string> LoadedNames() const {
        std::vector<std::string> names;
        for (const Load& load : loads)
            names.push_back(load.name);
        return names;
    }

    std::vector<Load> loads;
    // Owns every texture handed out; the two maps below hold plain pointers into it.
    std::vector<std::unique_ptr<engine::Texture2D>> textures;
    std::map<std::string, engine::Texture2D*> byName;
    std::map<engine::Texture2D*, std::int32_t> states;
    // The loader returns null for this name, so a script asks for a failed load by using "missing"
    // as a texture name.
    std::string failingName = "missing";
};

// Finds a shared script by its name. An unknown name records a failure and returns empty text
// instead of stopping the test.
std::string edgeCase(const std::string& name) {
    for (const auto& [caseName, text] : render_fixtures::shaderEdgeCases()) {
        if (caseName == name)
            return text;
    }
    ADD_FAILURE() << "no edge case " << name;
    return {};
}

// The first shader gets handle 1 because 0 is the answer for a name that is not found. Without
// textures there is nothing to wait for, so the state goes from kNone straight to kReady on
// registration.
TEST_F(ShaderScriptsTest, AnEmptyBodyHasTheDefaultsAndIsReadyOnceRegistered) {
    shader_Read(edgeCase("empty_body"));
    const std::int32_t handle = shader_FindShader("a");
    ASSERT_EQ(handle, 1);
    const ShaderScript& shader = Shader("a");
    EXPECT_EQ(shader.flags, shader_flag::kCullFace);
    EXPECT_EQ(shader.cullFace, static_cast<std::uint32_t>(GL_BACK));
    EXPECT_EQ(shader.sort, 1);
    EXPECT_TRUE(shader.stages.empty());
    EXPECT_EQ(shader_GetLoadState(handle), texture_state::kNone);
    EXPECT_EQ(r_RegisterShader("a", 0), handle);
    EXPECT_EQ(shader_GetLoadState(handle), texture_state::kReady);
    EXPECT_EQ(shader_GetLoadState(0), texture_state::kNone);
    EXPECT_EQ(r_RegisterShader("unknown", 0), 0);
}

// "broken" still enters the table with the default sort of 1, but reading stops there, so "never"
// is not defined.
TEST_F(ShaderScriptsTest, ANameWithoutAnOpeningBraceEndsTheFile) {
    shader_Read(edgeCase("missing_brace"));
    EXPECT_EQ(Shader("first").sort, 2);
    EXPECT_EQ(Shader("broken").sort, 1);
    EXPECT_EQ(shader_FindShader("never"), 0);
}

TEST_F(ShaderScriptsTest, KeywordsIgnoreCaseButNamesDoNot) {
    shader_Read(edgeCase("case"));
    EXPECT_NE(shader_FindShader("A"), shader_FindShader("a"));
    // Culling is switched off through the flag for "A", while "a" keeps the flag and changes the
    // face. Finding different values under the two names shows that they are separate entries.
    EXPECT_EQ(Shader("A").flags & shader_flag::kCullFace, 0u);
    EXPECT_EQ(Shader("a").cullFace, static_cast<std::uint32_t>(GL_FRONT));
    EXPECT_EQ(Shader("a").flags & shader_flag::kCullFace, shader_flag::kCullFace);
}

// Results stay within 0 to 16 and fractions are cut, so 2.9 gives 2. The values nan and 1e30 check
// numbers that have no integer form: they must give 0 and 16. With the empty argument the word
// after sort is the closing brace, and the result is 0 rather than the default of 1.
TEST_F(ShaderScriptsTest, SortIsClampedToTheSortLists) {
    const struct {
        const char* argument;
        std::int32_t sort;
    } cases[] = {{"20", 16}, {"-3", 0}, {"2.9", 2}, {"nan", 0}, {"1e30", 16}, {"", 0}};
    for (const auto& c : cases) {
        shader_Read(std::string("s { sort ") + c.argument + " }");
        EXPECT_EQ(Shader("s").sort, c.sort) << c.argument;
    }
}

// The stage that was open when the text ran out is kept too, along with the frame name it had
// already read.
TEST_F(ShaderScriptsTest, TheTextEndingInsideABodyKeepsWhatWasRead) {
    shader_Read(edgeCase("cut_body"));
    const ShaderScript& shader = Shader("cut");
    EXPECT_EQ(shader.sort, 3);
    ASSERT_EQ(shader.stages.size(), 1u);
    EXPECT_EQ(shader.stages[0].frameNames, std::vector<std::string>{"half"});
}

TEST_F(ShaderScriptsTest, UnknownWordsQuotesAndCommentsAreSkippedOrKept) {
    // The two scripts are joined into one text, so an unknown word that swallowed too much would
    // also damage the shaders after it. Quoted words keep their spaces and count as one name.
    shader_Read(edgeCase("unknown_words") + edgeCase("quoted_and_comments"));
    EXPECT_EQ(Shader("odd").sort, 6);
    ASSERT_EQ(Shader("odd").stages.size(), 1u);
    EXPECT_EQ(Shader("odd").stages[0].frameNames, std::vector<std::string>{"m1"});
    EXPECT_EQ(Shader("spaced name").sort, 4);
    EXPECT_EQ(Shader("spaced name").stages.at(0).frameNames, std::vector<std::string>{"my tex"});
}

// Blocks past kMaxShaderStages must still be read up to their closing brace. The last two checks
// would catch a surplus block that left the reader out of step with the braces.
TEST_F(ShaderScriptsTest, ATenthStageBlockIsReadToItsBraceAndDropped) {
    shader_Read(edgeCase("ten_stages"));
    const ShaderScript& shader = Shader("ten_stages");
    ASSERT_EQ(shader.stages.size(), kMaxShaderStages);
    for (std::size_t i = 0; i < kMaxShaderStages; ++i) {
        EXPECT_EQ(shader.stages[i].frameNames, std::vector<std::string>{"stage_" + std::to_string(i)});
        EXPECT_EQ(shader.stages[i].uniformValues[0], static_cast<float>(i));
    }
    EXPECT_EQ(shader.sort, 7);
    EXPECT_EQ(Shader("after_ten").sort, 3);
}

// "frames 10 40" means 10 frames per second and 40 names. Names f0 to f30 are stored, while f31 to
// f39 are consumed and dropped, so that uniform2 is seen as a keyword again and puts 7 into index
// 1.
TEST_F(ShaderScriptsTest, FramesKeepThirtyOneNamesAndANegativeCountReadsNone) {
    std::string text = "s { { tex frames 10 40";
    for (int i = 0; i < 40; ++i)
        text += " f" + std::to_string(i);
    shader_Read(text + " uniform2 7 } }");
    const ShaderStage& stage = Shader("s").stages.at(0);
    EXPECT_EQ(stage.frameCount, kMaxStageFrameCount);
    ASSERT_EQ(stage.frameNames.size(), 31u);
    EXPECT_EQ(stage.frameNames.front(), "f0");
    EXPECT_EQ(stage.frameNames.back(), "f30");
    EXPECT_EQ(stage.framesPerSecond, 10.0f);
    EXPECT_EQ(stage.uniformValues[1], 7.0f) << "the dropped names were still read";

    // The negative count must become 0 and not wrap to a huge unsigned number, which would eat the
    // words that follow as names.
    shader_Read(edgeCase("negative_frames"));
    const ShaderStage& negative = Shader("neg").stages.at(0);
    EXPECT_EQ(negative.frameCount, 0u);
    EXPECT_TRUE(negative.frameNames.empty());
    EXPECT_EQ(Shader("neg").sort, 4);
    EXPECT_EQ(Shader("next_one").sort, 6);

    // A negative frame rate is raised to 0.
    EXPECT_EQ(OnlyStage("tex frames -3 1 x").framesPerSecond, 0.0f);
}

// The first stage defaults to lighting and stays lit even when it says "rgbsrc vertex"; later
// stages default to vertex. A stage that is lit when its brace closes gets white alpha, which
// overrides an explicit choice: "alphasrc constant 0.5" in the first stage ends as kWhite. An
// unknown source word gives vertex, and since the first stage is then no longer lit, its alpha
// stays vertex.
TEST_F(ShaderScriptsTest, TheLightingSourceTurnsAlphaWhiteAtTheClosingBrace) {
    const struct {
        const char* stages;
        ColourSource firstColour;
        AlphaSource firstAlpha;
        ColourSource secondColour;
        AlphaSource secondAlpha;
    } cases[] = {
        {"{ } { }", ColourSource::kLighting, AlphaSource::kWhite, ColourSource::kVertex, AlphaSource::kVertex},
        {"{ rgbsrc vertex } { rgbsrc lighting }", ColourSource::kLighting, AlphaSource::kWhite, ColourSource::kLighting,
         AlphaSource::kWhite},
        {"{ rgbsrc bogus } { rgbsrc white }", ColourSource::kVertex, AlphaSource::kVertex, ColourSource::kWhite,
         AlphaSource::kVertex},
        {"{ alphasrc constant 0.5 } { alphasrc vertex }", ColourSource::kLighting, AlphaSource::kWhite,
         ColourSource::kVertex, AlphaSource::kVertex},
        {"{ rgbsrc constant 2 -1 0.5 alphasrc unknown } { alphasrc constant 3 }", ColourSource::kConstant,
         AlphaSource::kVertex, ColourSource::kVertex, AlphaSource::kConstant},
    };
    for (const auto& c : cases) {
        shader_Read(std::string("s { ") + c.stages + " }");
        const ShaderScript& shader = Shader("s");
        ASSERT_EQ(shader.stages.size(), 2u) << c.stages;
        EXPECT_EQ(shader.stages[0].rgbSource, c.firstColour) << c.stages;
        EXPECT_EQ(shader.stages[0].alphaSource, c.firstAlpha) << c.stages;
        EXPECT_EQ(shader.stages[1].rgbSource, c.secondColour) << c.stages;
        EXPECT_EQ(shader.stages[1].alphaSource, c.secondAlpha) << c.stages;
    }
    // The three colour numbers share storage with the wave: base, amplitude and phase. They are
    // clamped to 0 to 1, so 2 -1 0.5 is stored as 1, 0, 0.5, and the alpha of 3 becomes 1.
    const ShaderStage& constant = OnlyStage("rgbsrc constant 2 -1 0.5 alphasrc constant 3");
    EXPECT_EQ(constant.rgbWave.base, 1.0f);
    EXPECT_EQ(constant.rgbWave.amplitude, 0.0f);
    EXPECT_EQ(constant.rgbWave.phase, 0.5f);
    EXPECT_EQ(constant.alphaWave.base, 1.0f);
}

// Source and destination accept different words. An unaccepted source falls back to GL_SRC_ALPHA
// and an unaccepted destination to GL_ONE_MINUS_SRC_ALPHA: gl_dst_color is valid as a source, but
// in "gl_one gl_dst_color" it takes the destination fallback. The shorthands add, blend and
// lightmap set both factors with one word.
TEST_F(ShaderScriptsTest, BlendFactorsFollowTheirWordLists) {
    const struct {
        const char* words;
        GLenum source;
        GLenum destination;
    } cases[] = {
        {"add", GL_ONE, GL_ONE},
        {"BLEND", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"lightmap", GL_DST_COLOR, GL_ZERO},
        {"gl_one gl_dst_color", GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {"gl_one_minus_dst_color gl_one_minus_dst_color", GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
        {"gl_dst_color gl_one_minus_src_color", GL_DST_COLOR, GL_ONE_MINUS_SRC_COLOR},
        {"bogus gl_src_alpha", GL_SRC_ALPHA, GL_SRC_ALPHA},
        {"GL_ZERO gl_one_minus_dst_alpha", GL_ZERO, GL_ONE_MINUS_DST_ALPHA},
    };
    for (const auto& c : cases) {
        const ShaderStage& stage = OnlyStage(std::string("blendfunc ") + c.words);
        EXPECT_EQ(stage.blendSrc, c.source) << c.words;
        EXPECT_EQ(stage.blendDst, c.destination) << c.words;
        // Blending is switched on even when a factor came from the fallback.
        EXPECT_EQ(stage.flags & stage_flag::kBlend, stage_flag::kBlend) << c.words;
    }
}

// The sixth texmod must consume its three numbers, or they would be taken for keywords before
// uniform3. An unknown texmod type consumes just its own word, so uniform1 after it still works.
TEST_F(ShaderScriptsTest, ASixthTexModReadsItsNumbersButIsNotStored) {
    const ShaderStage& stage = OnlyStage("texmod scale 1 1 texmod scale 2 2 texmod scale 3 3 texmod scale 4 4 "
                                         "texmod scale 5 5 texmod rotate 6 6 6 uniform3 9 texmod bogus uniform1 2");
    EXPECT_EQ(stage.texModCount, 5);
    EXPECT_EQ(stage.texMods[4].arguments[0], 5.0f);
    EXPECT_EQ(stage.uniformValues[2], 9.0f);
    EXPECT_EQ(stage.uniformValues[0], 2.0f);
    // The count follows the highest uniform set, not how many were set: uniform3 and uniform1 give
    // 3.
    EXPECT_EQ(stage.uniformCount, 3);
    EXPECT_EQ(stage.flags & stage_flag::kTexMods, stage_flag::kTexMods);
}

TEST_F(ShaderScriptsTest, EveryKeywordLandsInItsField) {
    shader_Read(render_fixtures::everyKeywordShader());
    const ShaderScript& shader = Shader("every_keyword");
    // The whole flag word is compared, so kCullFace must be absent. Turning culling off clears the
    // flag and leaves cullFace at GL_BACK.
    EXPECT_EQ(shader.flags, shader_flag::kSky | shader_flag::kProgram);
    EXPECT_EQ(shader.cullFace, static_cast<std::uint32_t>(GL_BACK));
    EXPECT_EQ(shader.sort, 5);
    EXPECT_EQ(shader.programName, "terrain_program");
    ASSERT_EQ(shader.stages.size(), 2u);
    const ShaderStage& s = shader.stages[0];
    // Exact equality also catches a keyword that sets a flag it should not.
    EXPECT_EQ(s.flags, stage_flag::kBlend | stage_flag::kTexMods | stage_flag::kAnimatedFrames |
                           stage_flag::kDepthWrite | stage_flag::kNoShadow | stage_flag::kPlayerColours);
    // Four names are listed although frameCount below is 2, so the count must not be taken for the
    // length of this list.
    EXPECT_EQ(s.frameNames, (std::vector<std::string>{"base_a", "base_b", "fa", "fb"}));
    EXPECT_EQ(s.normal.fileName, "n_map");
    EXPECT_EQ(s.emission.fileName, "glow");
    EXPECT_EQ(s.emissionScale, 2.5f);
    EXPECT_EQ(s.albedo.fileName, "alb");
    EXPECT_EQ(s.maskPbr.fileName, "mask");
    EXPECT_EQ(s.colorMask.fileName, "cmask");
    EXPECT_EQ(s.specular.fileName, "shine");
    EXPECT_EQ(s.specularMode, SpecularMode::kTexture);
    EXPECT_EQ(s.specularParams, (std::array<float, 2>{0.25f, 8.0f}));
    EXPECT_EQ(s.occlusion.fileName, "occ");
    EXPECT_EQ(s.textureFlags, texture_flag::kClamp | texture_flag::kNoMipmaps);
    ASSERT_EQ(s.uniformTextures.size(), 1u);
    EXPECT_EQ(s.uniformTextures[0].uniformName, "u_detail");
    EXPECT_EQ(s.uniformTextures[0].fileName, "detail_map");
    EXPECT_EQ(s.framesPerSecond, 12.0f);
    EXPECT_EQ(s.frameCount, 2u);
    EXPECT_EQ(s.blendSrc, static_cast<std::uint32_t>(GL_ONE_MINUS_DST_COLOR));
    EXPECT_EQ(s.blendDst, static_cast<std::uint32_t>(GL_ONE_MINUS_SRC_COLOR));
    EXPECT_FLOAT_EQ(s.shadowDiscardThreshold, 0.4f);
    EXPECT_EQ(s.rgbSource, ColourSource::kLighting);
    // The wave is still stored although the source ended as lighting, so a filled wave does not
    // mean that the stage's source is a wave.
    EXPECT_EQ(s.rgbWave.function, WaveFunction::kSin);
    EXPECT_EQ(s.rgbWave.frequency, 2.0f);
    EXPECT_EQ(s.alphaSource, AlphaSource::kWhite) << "lighting at the brace";
    EXPECT_EQ(s.alphaWave.function, WaveFunction::kSquare);
    EXPECT_EQ(s.alphaWave.base, 0.75f) << "the constant alpha overwrote the wave's base";
    EXPECT_EQ(s.metalColour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(s.mainColour, (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(s.decoColour, (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(s.deco2Colour, (std::array<float, 4>{1, 1, 0, 1}));
    EXPECT_EQ(s.emissionColour, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(s.pbrMetallic, 0.1f);
    EXPECT_FLOAT_EQ(s.pbrAo, 0.2f);
    EXPECT_FLOAT_EQ(s.pbrEmission, 0.3f);
    EXPECT_FLOAT_EQ(s.pbrSmoothness, 0.4f);
    EXPECT_EQ(s.texModCount, 5);
    EXPECT_EQ(s.texMods[0].type, TexModType::kRotate);
    EXPECT_EQ(s.texMods[4].type, TexModType::kScale);
    EXPECT_EQ(s.programName, "lit_fog");
    EXPECT_EQ(s.programDefines, "DEFINE_A_FOG");
    EXPECT_EQ(s.uniformValues, (std::array<float, 4>{1.5f, 2.5f, 3.5f, 4.5f}));
    EXPECT_EQ(s.uniformCount, 4);
    // The second stage covers the texmod types and the wave function that the checks on the first
    // stage leave out.
    const ShaderStage& t = shader.stages[1];
    EXPECT_EQ(t.texMods[0].type, TexModType::kTranslate);
    EXPECT_EQ(t.texMods[1].type, TexModType::kAngle);
    EXPECT_EQ(t.texMods[2].type, TexModType::kMagn);
    EXPECT_EQ(t.rgbWave.function, WaveFunction::kInverseSawtooth);
    EXPECT_EQ(t.alphaWave.function, WaveFunction::kInverseSawtooth);
    EXPECT_FALSE(s.mergedWithNext) << "the second stage's colour is a wave";
}

// The mode word "alpha" is matched with its case, so "Alpha" is taken as a texture name. An empty
// name changes nothing: a fresh stage stays kNotGiven, and one already set to alpha keeps kAlpha.
TEST_F(ShaderScriptsTest, SpecularModesAndShadowWords) {
    const struct {
        const char* text;
        SpecularMode mode;
    } cases[] = {{"tex specular none 0 0", SpecularMode::kNone},
                 {"tex specular alpha 0 0", SpecularMode::kAlpha},
                 {"tex specular Alpha 0 0", SpecularMode::kTexture},
                 {"tex specular \"\" 0 0", SpecularMode::kNotGiven},
                 {"tex specular alpha 0 0 tex specular \"\" 0 0", SpecularMode::kAlpha}};
    for (const auto& c : cases)
        EXPECT_EQ(OnlyStage(c.text).specularMode, c.mode) << c.text;
    // The threshold is clamped to 0 to 1.
    EXPECT_EQ(OnlyStage("shadow discard 7").shadowDiscardThreshold, 1.0f);
    EXPECT_EQ(OnlyStage("shadow discard -2").shadowDiscardThreshold, 0.0f);
    // A stage starts with kDepthWrite set, and an unknown word after depthwrite leaves it that
    // way.
    EXPECT_EQ(OnlyStage("depthwrite sideways").flags, stage_flag::kDepthWrite);
    EXPECT_EQ(OnlyStage("glprogramm").flags, stage_flag::kDepthWrite) << "a stage does not know shader keywords";
}

// A mark on a stage means that it joins the one after it. A lightmap or add stage can join what
// came before, a blend stage cannot, and lighting on the next stage or a wave alpha on either side
// prevents it. In the last case blend does not join the add before it, yet the add after it may
// join blend.
TEST_F(ShaderScriptsTest, MergeMarksJoinModulatingAndAddingStages) {
    const std::string lightmap = "{ blendfunc lightmap rgbsrc vertex } ";
    const std::string add = "{ blendfunc add rgbsrc vertex } ";
    const std::string blend = "{ blendfunc blend rgbsrc vertex } ";
    const std::string lit = "{ blendfunc add rgbsrc lighting } ";
    const std::string waveAlpha = "{ blendfunc add rgbsrc vertex alphasrc wave sin 0 1 0 1 } ";
    auto times = [](const std::string& stage, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += stage;
        return text;
    };
    // Eight lightmap stages after a plain one make nine in all. The expected marks are seven true
    // and two false: stages 0 to 7 form one run, and stage 8 stands alone although its blending
    // would fit.
    const struct {
        std::string stages;
        std::vector<bool> marks;
    } cases[] = {
        {"{ } " + lightmap, {true, false}},
        {"{ } " + blend, {false, false}},
        {"{ } " + lit, {false, false}},   // the next stage is lit
        {add + lightmap, {false, false}}, // adding then modulating
        {add + add, {true, false}},
        {"{ } " + waveAlpha, {false, false}},                                  // a wave alpha
        {"{ rgbsrc white alphasrc wave sin 0 1 0 1 } " + add, {false, false}}, // this stage's alpha
        {waveAlpha + add, {true, false}}, // "vertex" kept the first stage lit: its alpha turned white
        {"{ rgbsrc vertex } " + times(lightmap, 8), {true, true, true, true, true, true, true, false, false}},
        {"{ } " + add + blend + add, {true, false, true, false}},
    };
    for (const auto& c : cases) {
        shader_Read("s { " + c.stages + " }");
        const ShaderScript& shader = Shader("s");
        std::vector<bool> marks;
        for (const ShaderStage& stage : shader.stages)
            marks.push_back(stage.mergedWithNext);
        EXPECT_EQ(marks, c.marks) << c.stages;
    }
}

// The names count from 0 and the handles from 1, so shader_3070 gets the last handle, 3071.
TEST_F(ShaderScriptsTest, TheTableHoldsAtMost3071Shaders) {
    shader_Read(render_fixtures::manyShaders(kMaxShaderHandle));
    EXPECT_EQ(shader_FindShader("shader_3070"), kMaxShaderHandle);
    // Both definitions arrive when the table is full: the new name gets no handle, and shader_0
    // keeps its old sort of 0.
    shader_Read("late { }\nshader_0 { sort 9 }\n");
    EXPECT_EQ(shader_FindShader("late"), 0);
    EXPECT_EQ(Shader("shader_0").sort, 0) << "a redefinition past the cap is ignored too";
}

// Whether a redefinition loads textures depends on the old entry. The first one replaces an
// unregistered shader and loads nothing, so "one" is never requested. The second replaces a
// registered shader, so shader_Read itself loads "three".
TEST_F(ShaderScriptsTest, ARedefinitionKeepsItsHandleAndRegistersAtOnceWhenTheOldOneWas) {
    shader_Read("keep { { tex map one } }\nother { }\n");
    const std::int32_t handle = shader_FindShader("keep");
    shader_Read("keep { { tex map two } }");
    EXPECT_EQ(shader_FindShader("keep"), handle);
    EXPECT_FALSE(Shader("keep").registered);
    EXPECT_TRUE(loads.empty());

    r_RegisterShader("keep", 0);
    shader_Read("keep { { tex map three } }");
    EXPECT_EQ(shader_FindShader("keep"), handle);
    EXPECT_TRUE(Shader("keep").registered);
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"two", "three"}));
    // The neighbouring entry has not moved, so handles that callers already hold remain right.
    EXPECT_EQ(shader_FindShader("other"), handle + 1);
}

// Albedo takes the place of the frame textures in the first case alone; with normal maps off,
// lighting off or quality 0, f1 and f2 load and the albedo and mask_pbr textures do not. Quality 0
// also drops emission, specular and occlusion. The names follow the load order of the slots, not
// the order of the words in the script: uniform textures come right after the frames or albedo.
TEST_F(ShaderScriptsTest, RegistrationLoadsEachSlotUnderTheSettingsInOrder) {
    const std::string text = "pbr { { tex map f1 tex map \"\" tex map f2 tex albedo alb tex normal nrm "
                             "tex mask_pbr msk tex emission emi 1 tex specular spc 0 0 tex color_mask cm "
                             "tex occlusion occ tex uniform u_a uni tex no_mipmap } }";
    // The flags expected for textures that hold data rather than colour; here these are the
    // normal, specular, mask_pbr and color_mask slots.
    const std::uint32_t data = texture_flag::kNoMipmaps | texture_flag::kDataTexture;
    const struct {
        const char* label;
        bool lightingDisabled;
        bool normalMapsDisabled;
        std::int32_t quality;
        std::vector<std::string> names;
    } cases[] = {
        {"pbr on", false, false, 3, {"alb", "uni", "nrm", "emi", "spc", "msk", "cm", "occ"}},
        {"normal maps off", false, true, 3, {"f1", "f2", "uni", "emi", "spc", "cm", "occ"}},
        {"lighting off", true, false, 3, {"f1", "f2", "uni", "nrm", "emi", "cm", "occ"}},
        {"quality 0", false, false, 0, {"f1", "f2", "uni", "nrm", "cm"}},
    };
    for (const auto& c : cases) {
        // Without this the shader would still be registered from the previous case, and reading
        // the text again would load its textures before r_RegisterShader is called.
        shader_FreeAll();
        loads.clear();
        RenderClientState& settings = GetRenderClientState();
        settings.lightingDisabled = c.lightingDisabled;
        settings.normalMapsDisabled = c.normalMapsDisabled;
        settings.graphicsQuality = c.quality;
        shader_Read(text);
        // The stage's no_mipmap wins over the caller's kMipmaps, while kMirroredRepeat is passed
        // on to every texture.
        r_RegisterShader("pbr", texture_flag::kMipmaps | texture_flag::kMirroredRepeat);
        EXPECT_EQ(LoadedNames(), c.names) << c.label;
        for (const Load& load : loads) {
            const bool isData = load.name == "nrm" || load.name == "spc" || load.name == "msk" || load.name == "cm";
            EXPECT_EQ(load.flags, (isData ? data : texture_flag::kNoMipmaps) | texture_flag::kMirroredRepeat)
                << c.label << " " << load.name;
        }
        const ShaderScript& shader = Shader("pbr");
        EXPECT_EQ(shader.textures.size(), c.names.size()) << c.label;
        // The empty name between f1 and f2 adds no frame, which leaves two frame textures, or one
        // when albedo replaces them.
        EXPECT_EQ(shader.stages[0].frameTextures.size(), c.names[0] == "alb" ? 1u : 2u) << c.label;
    }
}

// A failed load keeps a null entry, so code that walks the texture list must allow for null. The
// load state passes over it: the shader loads while "slow" does and is ready afterwards.
TEST_F(ShaderScriptsTest, FailedLoadsStayInTheListAndLoadingTexturesMakeTheShaderLoad) {
    shader_Read("s { { tex map missing tex map slow } }");
    const std::int32_t handle = r_RegisterShader("s", 0);
    const ShaderScript& shader = Shader("s");
    ASSERT_EQ(shader.textures.size(), 2u);
    EXPECT_EQ(shader.textures[0], nullptr);
    states[byName["slow"]] = texture_state::kLoading;
    EXPECT_EQ(shader_GetLoadState(handle), texture_state::kLoading);
    states[byName["slow"]] = texture_state::kNone; // fell back to the dummy: done
    EXPECT_EQ(shader_GetLoadState(handle), texture_state::kReady);
}

// A reference holds a shader handle or a texture with the generation it was taken in. No flush
// happens here; generation - 1 plays the part of a reference taken before one, and it answers
// kNone although the texture itself is ready.
TEST_F(ShaderScriptsTest, AReferenceAnswersForItsShaderOrItsTextureUntilAFlush) {
    shader_Read("s { { tex map slow } }");
    const std::int32_t handle = r_RegisterShader("s", 0);
    engine::Texture2D* slow = byName["slow"];
    states[slow] = texture_state::kLoading;
    const std::int32_t generation = r_TextureGeneration();
    EXPECT_EQ(shader_GetLoadState(ShaderRef()), texture_state::kNone);
    EXPECT_EQ(shader_GetLoadState(ShaderRef::shader(handle)), texture_state::kLoading);
    EXPECT_EQ(shader_GetLoadState(ShaderRef::texture(slow, generation)), texture_state::kLoading);
    states[slow] = texture_state::kReady;
    EXPECT_EQ(shader_GetLoadState(ShaderRef::texture(slow, generation)), texture_state::kReady);
    EXPECT_EQ(shader_GetLoadState(ShaderRef::texture(slow, generation - 1)), texture_state::kNone)
        << "a texture of an earlier generation may be gone";
}

// Unregistering keeps the parsed script but clears the registered mark and the texture pointers,
// including those inside uniform textures.
TEST_F(ShaderScriptsTest, RegisteringAgainAfterAFlushStartsTheTextureListsAfresh) {
    shader_Read("s { { tex map a tex uniform u b } { tex map c } }");
    r_RegisterShader("s", 0);
    shader_UnregisterAll();
    const ShaderScript& shader = Shader("s");
    EXPECT_FALSE(shader.registered);
    EXPECT_TRUE(shader.textures.empty());
    EXPECT_EQ(shader.stages[0].uniformTextures[0].texture, nullptr);
    r_RegisterShader("s", 0);
    // The repeated call must add nothing: the list stays at three entries instead of growing to
    // six.
    r_RegisterShader("s", 0);
    EXPECT_EQ(shader.textures.size(), 3u);
    EXPECT_EQ(shader.stages[0].frameTextures.size(), 1u);
    // By now "a" has been loaded twice and byName holds the newer texture, so a pointer left over
    // from before the flush would fail here.
    EXPECT_EQ(shader.stages[0].frameTextures[0], byName["a"]);
    // The list runs stage by stage, with the frames of a stage before its uniform textures.
    EXPECT_EQ(shader.textures, (std::vector<engine::Texture2D*>{byName["a"], byName["b"], byName["c"]}));
}

} // namespace
