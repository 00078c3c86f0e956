/*
 * Builds the game's shader programs on a real GL context and checks the manager around them:
 * define texts, source rewriting, program lifetime, failure reports and uniform values. Programs
 * are registered as recipes and built when first asked for, and a plain build uses its recipe up,
 * so several tests register a name again before the next step. The manager is one shared object,
 * so the fixture resets it around each test and routes message boxes and opened pages into
 * vectors. The last tests draw the frame-buffer copies and read pixels back.
 */
#include "classes/vantor/renderer/shader_program_manager.h"

#include "classes/common/update_services.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "engine/core/autorelease_pool.h"
#include "engine/core/base64.h"
#include "engine/platform/application.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/gl_program.h"
#include "os/message_box.h"
#include "os/shell.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"
#include "tests/support/temp_dir.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// The text lookup installed in SetUp returns this as the address of the error page, so the report
// test knows how the opened address begins.
constexpr const char* kErrorPage = "https://errors.example/shader";

// The application whose openURL the report goes through; nothing runs.
class IdleApplication : public engine::Application {
public:
    bool onLaunchFinished() override { return true; }
    void onEnterBackground() override {}
    void onEnterForeground() override {}
};

// Equality is needed so that whole vectors of boxes can be compared at once, order included.
struct Box {
    std::string title;
    std::string message;
    bool operator==(const Box&) const = default;
};

// Turns escapes such as %3D back into their character, here 0x3D, the equals sign. A percent sign
// with fewer than two characters after it is copied as it stands, and a plus sign is not turned
// into a space.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two hex digits; the loop's own step then moves past the percent sign's
            // position.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The decoder allocates the buffer and the caller owns it. The bytes are copied into the string
// before they are freed with std::free.
std::string base64Decoded(const std::string& text) {
    std::uint8_t* bytes = nullptr;
    const std::int32_t length = engine::base64Decode(text.data(), static_cast<std::int32_t>(text.size()), &bytes);
    std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    std::free(bytes);
    return out;
}

// The fixture's window.
constexpr std::int32_t kWindowWidth = 64;
constexpr std::int32_t kWindowHeight = 64;

// The base settings: shadows on, on objects too, and a gamma that is not zero. Tests change single
// fields from here, so an expected define text can be traced to the field that was changed.
ShaderStartupSettings settingsFor(float glVersion) {
    ShaderStartupSettings settings;
    settings.glVersion = glVersion;
    settings.gamma = 1.0f;
    settings.shadowsOff = false;
    settings.shadow.onlyTerrain = false;
    settings.shadow.lowMapOnObjects = true;
    settings.shadow.smoothing = 1;
    settings.windowWidth = kWindowWidth;
    settings.windowHeight = kWindowHeight;
    return settings;
}

// The manager on the sample game data, with message boxes and opened pages
// recorded instead of shown.
class ShaderProgramManagerGlTest : public renderer_testing::RendererGlTest {
protected:
    // The base fixture may skip or fail, for instance without a usable GL context, and then
    // nothing here may touch the manager. What is installed afterwards captures the fixture and is
    // taken out again in TearDown.
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GetShaderProgramManager().ResetForTest();
        // The field is read at the time of the question, so a test can switch skipping on and off
        // between two compiles.
        GetShaderProgramManager().SetUpdatesSkippedQuery([this] { return updatesSkipped; });
        GetRenderClientState() = RenderClientState{};
        // Read before UseFolder replaces the list, as TearDown restores from it.
        searchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        UseFolder(std::string(TARNHOLD_DATA_DIR) + "/game/");
        os::setMessageBoxHandler([this](const os::MessageBoxRequest& request) {
            boxes.push_back({request.title, request.message});
            return os::MessageBoxOutcome::NotShown;
        });
        // Returns true as if the page had opened, so the code under test takes its normal path
        // without starting a browser.
        os::setShellOpenHandler([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        // Keys other than the error page's come back as themselves, so a test does not depend on a
        // language file.
        SetUiTextLookup([](const char* key, const char*) {
            return std::string(key) == "url_runtime_error_shader" ? std::string(kErrorPage) : std::string(key);
        });
    }
    void TearDown() override {
        // The manager gives up its programs before the base fixture is torn down, which therefore
        // comes last.
        GetShaderProgramManager().ResetForTest();
        GetRenderClientState() = RenderClientState{};
        SetUiTextLookup({});
        os::setShellOpenHandler({});
        os::setMessageBoxHandler({});
        // The list is empty if SetUp returned early. Restoring it then would wipe the real search
        // paths.
        if (!searchPaths.empty())
            engine::FileUtils::getInstance()->setSearchPaths(searchPaths);
        RendererGlTest::TearDown();
    }

    // Replaces the whole list, so a shader that is not in this folder counts as not found.
    static void UseFolder(const std::string& folder) { engine::FileUtils::getInstance()->setSearchPaths({folder}); }

    static ShaderProgramManager& Manager() { return GetShaderProgramManager(); }
    // The end of a frame: built programs were handed over autoreleased.
    static void DrainPool() { engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear(); }

    // Reads from the program object by its name, so the program need not be in use. Components the
    // uniform does not have stay 0, which is why a three-part value ends in 0.
    static std::array<float, 4> Uniform(const ShaderProgram& program, std::int32_t location) {
        std::array<float, 4> values{};
        glGetUniformfv(program.program->getProgram(), location, values.data());
        return values;
    }

    IdleApplication application;
    bool updatesSkipped = false;
    std::vector<Box> boxes;
    std::vector<std::string> opened;
    std::vector<std::string> searchPaths;
};

// ---- start-up

struct VersionCase {
    float glVersion;
    const char* versionLine;
    bool modern;
    bool frameBufferCopies;
};

// The version line depends on the GL version: 2.1 gets none, 3.3 gets 330, and 4.6 gets 420 along
// with modern GLSL. The frame-buffer copies are left out at 2.1.
constexpr VersionCase kVersionCases[] = {
    {2.1f, "", false, false},
    {3.0f, "#version 130\n", false, true},
    {3.3f, "#version 330\n", false, true},
    {4.0f, "#version 400\n", false, true},
    {4.6f, "#version 420\n", true, true},
};

// Every named program and the pair of files it is built from.
const std::vector<std::string> kBuiltNames = {
    kShaderCommon,
    kShaderTerrain,
    kShaderTerrainClip,
    kShaderSkyBox,
    kShaderSkyBoxFog,
    kShaderParticle,
    kShaderParticleFadeAlphaRgb,
    kShaderParticleFadeAlpha,
    kShaderParticleFadeRgb,
    kShaderParticleUV,
    kShaderParticleUVFadeAlphaRgb,
    kShaderParticleUVFadeAlpha,
    kShaderParticleUVFadeRgb,
    kShaderDepthOnly,
    kShaderDepthOnlyDebug,
    kShaderShadowMapDebug,
    kShaderShadowMapRender,
    kShaderShadowMapRenderDiscard,
};

TEST_F(ShaderProgramManagerGlTest, EveryProgramFileBuildsUnderEveryVersionLineWithoutReports) {
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(c.versionLine);
        // Recipes, programs and cached sources of the previous version would otherwise be reused,
        // and the new version line would go untested.
        Manager().ResetForTest();
        Manager().LoadBuiltinPrograms(settingsFor(c.glVersion));
        EXPECT_EQ(Manager().VersionLine(), c.versionLine);
        EXPECT_EQ(Manager().ModernGlsl(), c.modern);

        // The terrain with layers, which the classic build leaves out; the
        // variant keeps the recipe that the plain build then consumes.
        const ShaderProgram* layered = Manager().GetProgramVariant(kShaderTerrain, "COMPILE_WITH_TERRAIN_LAYERS 4;");
        ASSERT_NE(layered, nullptr);
        EXPECT_NE(layered->program, nullptr);
        // A location of -1 means the linked program has no such uniform, so this shows that the
        // extra define reached the compiler.
        EXPECT_NE(layered->u_layersUV, -1);
        // GetProgram returns a stored program as it is. Without the removal the loop below would
        // get the layered variant back and the plain terrain would go unbuilt.
        Manager().RemoveProgram(kShaderTerrain);

        std::vector<std::string> names = kBuiltNames;
        if (c.frameBufferCopies)
            names.insert(names.end(), {kFrameBufferCopy, kFrameBufferCopyFxaa, kShaderShadowMapCopy});
        else
            EXPECT_FALSE(Manager().HasRecipe(kFrameBufferCopy));
        for (const std::string& name : names) {
            const ShaderProgram* program = Manager().GetProgram(name);
            ASSERT_NE(program, nullptr) << name;
            EXPECT_NE(program->program, nullptr) << name;
        }
        // Modern GLSL comes from the rewritten files, the others read as written.
        std::string vertex;
        Manager().PrepareSource("common.vert", vertex, ShaderProgramManager::kVertexSource);
        EXPECT_EQ(vertex.find("attribute ") == std::string::npos, c.modern);
        // Neither vector is cleared between versions, so a report from any round fails the test.
        // Compiler warnings open boxes as well, so the sources have to build without them.
        EXPECT_EQ(boxes, std::vector<Box>{});
        EXPECT_EQ(opened, std::vector<std::string>{});
    }
}

struct DefinesCase {
    const char* what;
    float glVersion;
    std::int32_t quality;
    float gamma;
    bool lightingDisabled;
    bool shadowsOff;
    bool winter;
    const char* defines;
};

// Whole strings are compared, so the order of the defines counts too. Switching shadows off adds
// two defines and removes the smoothing one. Quality 0 puts the optimization define in front, and
// gamma 0 and disabled lighting each add their own define ahead of the shadow part.
TEST_F(ShaderProgramManagerGlTest, ChoosesTheCommonDefinesFromTheSettings) {
    const DefinesCase cases[] = {
        {"GL 4.6 with shadows", 4.6f, 3, 1.0f, false, false, false,
         "COMPILE_WITH_EARLY_FRAGMENT_TESTS;COMPILE_WITH_MODERN_GLSL;COMPILE_WITH_GRAPHICS_QUALITY 3;"
         "COMPILE_WITH_SHADOW_MAP_SMOOTHING 1;"},
        {"GL 3.3, shadows off", 3.3f, 3, 1.0f, false, true, false,
         "COMPILE_WITH_GRAPHICS_QUALITY 3;COMPILE_WITHOUT_SHADOW_MAP;COMPILE_WITHOUT_SHADOW_MAP_TERRAIN;"},
        {"GL 2.1 with shadows", 2.1f, 2, 1.0f, false, false, false,
         "COMPILE_WITH_GRAPHICS_QUALITY 2;COMPILE_WITH_SHADOW_MAP_SMOOTHING 1;"},
        {"winter", 3.3f, 3, 1.0f, false, true, true,
         "COMPILE_WITH_GRAPHICS_QUALITY 3;COMPILE_WITHOUT_SHADOW_MAP;COMPILE_WITHOUT_SHADOW_MAP_TERRAIN;"
         "COMPILE_WITH_WINTER;"},
        {"quality 0", 3.3f, 0, 1.0f, false, true, false,
         "COMPILE_WITH_MAX_OPTIMIZATION;COMPILE_WITH_GRAPHICS_QUALITY 0;COMPILE_WITHOUT_SHADOW_MAP;"
         "COMPILE_WITHOUT_SHADOW_MAP_TERRAIN;"},
        {"gamma 0 and no light", 3.3f, 3, 0.0f, true, true, false,
         "COMPILE_WITH_GRAPHICS_QUALITY 3;COMPILE_WITHOUT_GAMMA;COMPILE_WITHOUT_LIGHT;COMPILE_WITHOUT_SHADOW_MAP;"
         "COMPILE_WITHOUT_SHADOW_MAP_TERRAIN;"},
    };
    for (const DefinesCase& c : cases) {
        // Starts each case from an empty manager, so no define of the case before can remain in
        // the text.
        Manager().ResetForTest();
        ShaderStartupSettings settings = settingsFor(c.glVersion);
        settings.graphicsQuality = c.quality;
        settings.gamma = c.gamma;
        settings.lightingDisabled = c.lightingDisabled;
        settings.shadowsOff = c.shadowsOff;
        settings.winter = c.winter;
        Manager().LoadBuiltinPrograms(settings);
        EXPECT_EQ(Manager().CommonDefines(), c.defines) << c.what;
    }
}

// With shadows on, each field has its own define: terrain-only shadows drop the general shadow
// map, and switching off the low map for objects drops that one. The smoothing value is written
// even when it is 0.
TEST_F(ShaderProgramManagerGlTest, ShadowEntryFlagsSelectTheShadowDefines) {
    ShaderStartupSettings settings = settingsFor(3.3f);
    settings.shadow.onlyTerrain = true;
    settings.shadow.lowMapOnObjects = false;
    settings.shadow.smoothing = 0;
    Manager().LoadBuiltinPrograms(settings);
    EXPECT_EQ(Manager().CommonDefines(),
              "COMPILE_WITH_GRAPHICS_QUALITY 3;COMPILE_WITHOUT_SHADOW_MAP;COMPILE_WITHOUT_SHADOW_MAP_LOW;"
              "COMPILE_WITH_SHADOW_MAP_SMOOTHING 0;");
}

TEST_F(ShaderProgramManagerGlTest, ABrokenTerrainEndsTheStartUp) {
    testing_support::TempDir dir;
    dir.write("shaders/programs/terrain.vert", "void main() { gl_Position = vec4(0.0); }\n");
    dir.write("shaders/programs/terrain.frag", "void main() { this is not glsl }\n");
    // Folders are searched in order, so the two terrain files come from the temporary folder and
    // all others from the game data.
    engine::FileUtils::getInstance()->setSearchPaths({dir.path() + "/", std::string(TARNHOLD_DATA_DIR) + "/game/"});
    Manager().LoadBuiltinPrograms(settingsFor(3.3f));
    // These checks mark where start-up stopped. The common recipe was registered before the
    // terrain was built; the sky box and the particles come later and must not exist. The
    // terrain's recipe is gone although its build failed.
    EXPECT_TRUE(Manager().HasRecipe(kShaderCommon));
    EXPECT_FALSE(Manager().HasRecipe(kShaderTerrain));
    EXPECT_FALSE(Manager().HasProgram(kShaderSkyBox));
    EXPECT_FALSE(Manager().HasRecipe(kShaderParticle));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error compile fragment shader");
}

// ---- source adaptation

TEST_F(ShaderProgramManagerGlTest, ModernGlslRewritesTheFilesTextually) {
    // The rewriting replaces text and does not parse it. The keywords match together with the
    // space behind them, so "attributes" and "varying" followed by a tab stay as they are. In a
    // vertex file "varying " becomes "out ", in a fragment file "in ", which is why PrepareSource
    // has to be told the kind of source.
    testing_support::TempDir dir;
    dir.write("shaders/programs/words.vert", "attribute vec4 a;\nattributes varying vec2 v;\nvarying\tw;\n");
    dir.write("shaders/programs/words.frag", "varying vec2 v; texture2DLod(x); gl_FragColor = texture2D(t, v);\n");
    UseFolder(dir.path() + "/");
    Manager().LoadBuiltinPrograms(settingsFor(4.6f)); // switches modern GLSL on; its own files are missing here
    boxes.clear();

    std::string vertex;
    std::string fragment;
    Manager().PrepareSource("words.vert", vertex, ShaderProgramManager::kVertexSource);
    Manager().PrepareSource("words.frag", fragment, ShaderProgramManager::kFragmentSource);
    EXPECT_EQ(vertex, "in vec4 a;\nattributes out vec2 v;\nvarying\tw;\n");
    EXPECT_EQ(fragment, "in vec2 v; textureLod(x); outFragColor = texture(t, v);\n");

    // Cached: a changed file is not read again, a missing one is not cached.
    dir.write("shaders/programs/words.vert", "changed");
    Manager().PrepareSource("words.vert", vertex, ShaderProgramManager::kVertexSource);
    EXPECT_EQ(vertex, "in vec4 a;\nattributes out vec2 v;\nvarying\tw;\n");
    // A file that is not found gives an empty text. That result must not be cached, or the file
    // written next would not be seen.
    Manager().PrepareSource("later.vert", vertex, ShaderProgramManager::kVertexSource);
    EXPECT_EQ(vertex, "");
    dir.write("shaders/programs/later.vert", "attribute x;");
    Manager().PrepareSource("later.vert", vertex, ShaderProgramManager::kVertexSource);
    EXPECT_EQ(vertex, "in x;");
}

// ---- surface programs

TEST_F(ShaderProgramManagerGlTest, EveryFeatureBitCompilesAVariantOfTheCommonProgram) {
    // One version uses the classic sources and the other the rewritten ones, since a feature block
    // can be valid in one and fail in the other.
    for (const float glVersion : {2.1f, 4.6f}) {
        Manager().ResetForTest();
        Manager().LoadBuiltinPrograms(settingsFor(glVersion));
        for (std::uint32_t bit = 0; bit < ShaderFeatureSet::kMaskBits; ++bit) {
            const std::uint32_t mask = 1u << bit;
            std::string defines = Manager().CommonDefines();
            // Passing true twice makes the normal mapping bit bring in its DXT5nm define as well,
            // so that code is compiled too.
            ShaderFeatureSet(mask).AppendDefines(defines, true, true);
            // The mask is part of the name, such as _8 for bit 3, so each variant is built and
            // none is returned from an earlier round.
            const std::string name = std::string(kShaderCommon) + "_" + std::to_string(mask);
            Manager().RegisterProgram(name, "common.vert", "common.frag", Manager().VersionLine(), defines, true);
            ShaderProgram* program = Manager().GetProgram(name);
            ASSERT_NE(program, nullptr);
            EXPECT_NE(program->program, nullptr) << "GL " << glVersion << " bit " << bit;
            Manager().FeatureCache().SetBuilt(mask, program);
        }
        EXPECT_EQ(boxes, std::vector<Box>{});
    }
}

TEST_F(ShaderProgramManagerGlTest, RemovedAndFlushedProgramsLeaveNoDanglingSlots) {
    Manager().LoadBuiltinPrograms(settingsFor(3.3f));
    ShaderProgram* common = Manager().GetProgram(kShaderCommon);
    ASSERT_NE(common, nullptr);
    // The GL name is copied now because the record loses its program on removal.
    const GLuint name = common->program->getProgram();
    Manager().FeatureCache().SetBuilt(0x0008, common);
    Manager().FeatureCache().SetFailed(0x0010);

    EXPECT_TRUE(Manager().RemoveProgram(kShaderCommon));
    EXPECT_FALSE(Manager().RemoveProgram(kShaderCommon));
    // The removed program is autoreleased, so GL still has it until the pool is cleared.
    DrainPool();
    EXPECT_FALSE(glIsProgram(name));
    // The slot that pointed at the removed program is reset, while the failed mark for another
    // mask stays. A slot left pointing there would give a later draw a record without a program.
    EXPECT_EQ(Manager().FeatureCache().Get(0x0008).state, FeatureSlotState::NotBuilt);
    EXPECT_EQ(Manager().FeatureCache().Get(0x0010).state, FeatureSlotState::Failed);
    // The record outlives the removal for whoever still holds it.
    EXPECT_EQ(common->program, nullptr);
    EXPECT_EQ(common->u_texture, -1);
    EXPECT_EQ(common->a_position, -1);
    // Its recipe was consumed: the name stays absent until registered anew.
    EXPECT_EQ(Manager().GetProgram(kShaderCommon), nullptr);
    Manager().RegisterProgram(kShaderCommon, "common.vert", "common.frag", Manager().VersionLine(),
                              Manager().CommonDefines(), true);
    // Building the name again fills the same record, so a pointer a caller kept becomes usable
    // again.
    EXPECT_EQ(Manager().GetProgram(kShaderCommon), common);
    EXPECT_NE(common->program, nullptr);

    // A variant replaces the stored program in the same record.
    ShaderProgram* terrain = Manager().GetProgram(kShaderTerrainClip);
    ASSERT_NE(terrain, nullptr);
    // GetProgram above used the recipe up and a variant needs one, hence the new registration.
    Manager().RegisterProgram(kShaderTerrainClip, "terrain.vert", "terrain.frag", Manager().VersionLine(),
                              Manager().CommonDefines(), true);
    const GLuint before = terrain->program->getProgram();
    // Returns the same record with a new program inside. The old GL program goes away once the
    // pool is drained, so a GL name read earlier must not be kept.
    EXPECT_EQ(Manager().GetProgramVariant(kShaderTerrainClip, "COMPILE_WITH_TERRAIN_LAYERS 3;"), terrain);
    DrainPool();
    EXPECT_FALSE(glIsProgram(before));
    EXPECT_NE(terrain->u_layersUV, -1);

    Manager().FeatureCache().SetBuilt(0x0008, common);
    // Flushing clears the whole feature cache, failed masks included, whereas removing one program
    // kept them. Records outlive this as well, with their program set to null.
    Manager().FlushPrograms();
    EXPECT_EQ(Manager().FeatureCache().Get(0x0008).state, FeatureSlotState::NotBuilt);
    EXPECT_EQ(Manager().FeatureCache().Get(0x0010).state, FeatureSlotState::NotBuilt);
    EXPECT_FALSE(Manager().HasProgram(kShaderSkyBox));
    EXPECT_EQ(terrain->program, nullptr);
}

TEST_F(ShaderProgramManagerGlTest, GetProgramBuildsOnceAndWithoutRecipeGivesNothing) {
    Manager().LoadBuiltinPrograms(settingsFor(3.3f));
    EXPECT_EQ(Manager().GetProgram("NoSuchProgram"), nullptr);
    // Created after start-up, so it counts only what the two requests below cause: one vertex and
    // one fragment shader compiled and one link. The second request adds nothing.
    testing_support::GlCallCounter counter;
    ShaderProgram* first = Manager().GetProgram(kShaderParticleUV);
    ShaderProgram* second = Manager().GetProgram(kShaderParticleUV);
    EXPECT_EQ(first, second);
    EXPECT_EQ(counter.count("glCompileShader"), 2);
    EXPECT_EQ(counter.count("glLinkProgram"), 1);
}

// ---- console defines

TEST_F(ShaderProgramManagerGlTest, ConsoleDefinesKeepOneTextPerNameAndReachProgramsBuiltLater) {
    // The name is the text before the space, so "A 2" replaces "A 1". The flag tells whether the
    // combined text is rebuilt at once; the second call rebuilds it and shows a single entry.
    Manager().SetDefine("A 1", false);
    Manager().SetDefine("A 2", true);
    EXPECT_EQ(Manager().ConsoleDefines(), "A 2;");
    // An empty define is ignored and must not leave a lone semicolon in the text.
    Manager().SetDefine("", true);
    Manager().SetDefine("B", true);
    EXPECT_EQ(Manager().ConsoleDefines(), "A 2;B;");
    // Removal goes by name as well, so "A 7" takes out "A 2".
    Manager().RemoveDefine("A 7", true);
    EXPECT_EQ(Manager().ConsoleDefines(), "B;");
    Manager().RemoveDefine("B", false);
    EXPECT_EQ(Manager().ConsoleDefines(), "B;"); // until rebuilt
    Manager().RebuildDefines();
    EXPECT_EQ(Manager().ConsoleDefines(), "");

    Manager().LoadBuiltinPrograms(settingsFor(3.3f));
    // Set after the recipe was registered but before the program is built. The u_color uniform
    // shows that console defines are added at build time.
    Manager().SetDefine("COMPILE_WITH_COLOR", true);
    const ShaderProgram* common = Manager().GetProgram(kShaderCommon);
    ASSERT_NE(common, nullptr);
    EXPECT_NE(common->u_color, -1);
}

// ---- failure report

struct BrokenCase {
    const char* what;
    const char* vertex;
    const char* fragment;
    // A box can stand for warnings as well as errors, so the second case lists both shader titles
    // before the link error.
    std::vector<const char*> titles; // the boxes in order
    bool linkSection;
};

TEST_F(ShaderProgramManagerGlTest, ABrokenProgramOpensTheReportAndShowsItsBoxesInOrder) {
    // The first case lacks a semicolon and stops at the fragment shader. In the second both
    // shaders compile but read an unset variable, which gives a warning each, and the link fails
    // because the fragment shader reads v_b, which the vertex shader does not write.
    const BrokenCase cases[] = {
        {"fragment error",
         "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n",
         "void main() { gl_FragColor = vec4(1.0) }\n",
         {"Error compile fragment shader"},
         false},
        {"warnings and a link error",
         "attribute vec4 a_position;\nvarying vec2 v_a;\n"
         "void main() { float unset; v_a = vec2(unset); gl_Position = a_position; }\n",
         "varying vec2 v_b;\nvoid main() { float unset; gl_FragColor = vec4(v_b, unset, 1.0); }\n",
         {"Error compile vertex shader", "Error compile fragment shader", "Error shader program"},
         true},
    };
    testing_support::TempDir dir;
    UseFolder(dir.path() + "/");
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        Manager().ResetForTest();
        // Installed again after the reset, as SetUp does, so that the report can ask whether
        // updates are skipped.
        Manager().SetUpdatesSkippedQuery([this] { return updatesSkipped; });
        boxes.clear();
        opened.clear();
        dir.write("shaders/programs/broken.vert", c.vertex);
        dir.write("shaders/programs/broken.frag", c.fragment);
        Manager().RegisterProgram("Broken", "broken.vert", "broken.frag", "", "", true);
        ShaderProgram* broken = Manager().GetProgram("Broken");
        // A failed build still gives a record, but with a null program and its locations at -1.
        // Callers therefore have to check the program as well as the pointer.
        ASSERT_NE(broken, nullptr);
        EXPECT_EQ(broken->program, nullptr);
        EXPECT_EQ(broken->u_gamma, -1);

        ASSERT_EQ(boxes.size(), c.titles.size());
        // The expected report is put together from the boxes, because the compiler's messages
        // differ from driver to driver. It opens with the client and system information, then
        // takes each box in order.
        std::string expected = "Client version 4.0.10\nInfo system" + engine::Configuration::getInstance()->infoText();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].title, c.titles[i]);
            const std::string& message = boxes[i].message;
            if (boxes[i].title == "Error shader program") {
                const std::string prefix = "broken.vert\nbroken.frag\n";
                // rfind with position 0 matches at the start of the text only.
                ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
                // The link box begins with the two file names on lines of their own. The report
                // replaces them with one sentence and keeps the rest of the message.
                expected += "broken.vert and broken.frag link error.\n" + message.substr(prefix.size()) + "\n";
            } else {
                expected += message + "\n";
            }
        }
        // All errors of one program go into a single page, however many boxes were shown.
        ASSERT_EQ(opened.size(), 1u);
        const std::string prefix = std::string(kErrorPage) + "?text=";
        ASSERT_EQ(opened[0].rfind(prefix, 0), 0u);
        const std::string query = opened[0].substr(prefix.size());
        // These three characters occur in Base64 but have a meaning of their own in a URL; a plus
        // sign, for one, can be read as a space.
        EXPECT_EQ(query.find_first_of("+/="), std::string::npos) << "the Base64 text must be escaped";
        // Undone in the reverse order of encoding: first the percent escapes, then the Base64.
        EXPECT_EQ(base64Decoded(percentDecoded(query)), expected);

        // A failed name is kept and not built again.
        boxes.clear();
        EXPECT_EQ(Manager().GetProgram("Broken"), broken);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(ShaderProgramManagerGlTest, SkippedUpdatesOpenNothingAndMissingFilesOnlyShowABox) {
    testing_support::TempDir dir;
    dir.write("shaders/programs/ok.vert", "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n");
    dir.write("shaders/programs/bad.frag", "void main() { nope }\n");
    UseFolder(dir.path() + "/");
    // With updates skipped the box still appears and only the page is held back.
    updatesSkipped = true;
    EXPECT_EQ(Manager().CompileProgram("ok.vert", "bad.frag", "", "", true), nullptr);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error compile fragment shader");

    updatesSkipped = false;
    boxes.clear();
    // Although bad.frag does not compile either, one vertex box appears for this call, so an
    // absent vertex file ends the compile at once. The third call passes false and adds no box,
    // which leaves two boxes for three calls.
    EXPECT_EQ(Manager().CompileProgram("missing.vert", "bad.frag", "", "", true), nullptr);
    EXPECT_EQ(Manager().CompileProgram("ok.vert", "missing.frag", "", "", true), nullptr);
    EXPECT_EQ(Manager().CompileProgram("ok.vert", "missing.frag", "", "", false), nullptr);
    EXPECT_EQ(boxes, (std::vector<Box>{{"Error compile vertex shader", "missing.vert not found"},
                                       {"Error compile fragment shader", "missing.frag not found"}}));
    EXPECT_TRUE(opened.empty());
}

// ---- uniforms

TEST_F(ShaderProgramManagerGlTest, GammaReachesOrdinaryAndPbrProgramsAsTheirOwnValue) {
    ShaderStartupSettings settings = settingsFor(3.3f);
    // A gamma of 0 puts COMPILE_WITHOUT_GAMMA into the common defines, which would remove the
    // uniform tested here. The two programs below are therefore registered with their own defines
    // instead of the common ones.
    settings.gamma = 0.0f;
    Manager().LoadBuiltinPrograms(settings);
    // Built on demand with the setting at 0: 1 and 1 / 0.6.
    Manager().RegisterProgram("Pbr", "common.vert", "common.frag", Manager().VersionLine(),
                              "COMPILE_WITH_MASK_PBR;COMPILE_WITH_GRAPHICS_QUALITY 3;", true);
    Manager().RegisterProgram("Plain", "common.vert", "common.frag", Manager().VersionLine(),
                              "COMPILE_WITH_GRAPHICS_QUALITY 3;", true);
    ShaderProgram* pbr = Manager().GetProgram("Pbr");
    ShaderProgram* plain = Manager().GetProgram("Plain");
    // The mask define decides which value a program gets, so both kinds are confirmed before their
    // values are compared.
    ASSERT_TRUE(pbr != nullptr && pbr->program != nullptr && pbr->u_gamma != -1 && pbr->HasPbrMask());
    ASSERT_TRUE(plain != nullptr && plain->program != nullptr && plain->u_gamma != -1 && !plain->HasPbrMask());
    EXPECT_EQ(Uniform(*plain, plain->u_gamma)[0], 1.0f);
    EXPECT_EQ(Uniform(*pbr, pbr->u_gamma)[1], 1.0f / 0.6f);

    Manager().ApplyGamma(0.0f); // nothing
    EXPECT_EQ(Uniform(*plain, plain->u_gamma)[2], 1.0f);

    // An ordinary program gets 1 / 2.2, about 0.455, in three components. The PBR program gets 1 /
    // 1.1714, about 0.854, for the same setting.
    Manager().ApplyGamma(1.0f);
    EXPECT_EQ(Uniform(*plain, plain->u_gamma), (std::array<float, 4>{1.0f / 2.2f, 1.0f / 2.2f, 1.0f / 2.2f, 0.0f}));
    EXPECT_EQ(Uniform(*pbr, pbr->u_gamma)[0], 1.0f / 1.17140005f);
    // Starts at -1 so that the 0 must come from GL. Setting the uniforms needs each program in use
    // for a moment, and none may stay in use afterwards.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

struct WeaponCase {
    const char* what;
    bool attackRadius;
    bool freeCamera;
    // Rows that need no flag name Sun with flagOn false, which leaves all flags off.
    RenderDebugFlag flag;
    bool flagOn;
    std::array<float, 4> expected;
};

TEST_F(ShaderProgramManagerGlTest, FrameUniformsGoOncePerStaleFlag) {
    Manager().LoadBuiltinPrograms(settingsFor(3.3f));
    ShaderProgram* common = Manager().GetProgram(kShaderCommon);
    ASSERT_TRUE(common != nullptr && common->program != nullptr);
    ASSERT_NE(common->u_weapon_range, -1);
    ASSERT_NE(common->u_fog_color, -1);
    RenderView& view = GetRenderLayerState().currentView;
    // The fixture does not reset the render layer state, so the view is copied here and put back
    // at the end.
    const RenderView saved = view;
    view.fogColour[0] = 0.25f;
    view.fogColour[1] = 0.5f;
    view.fogColour[2] = 0.75f;
    RenderClientState& client = GetRenderClientState();
    // Each ring is sent as range squared times 0.001: 100 gives 10, 300 gives 90 and 400 gives
    // 160. The second range, 150, does not exceed 200 and is sent as 0, while the first is sent
    // although it is below that limit.
    client.weaponRanges = {100.0f, 150.0f, 300.0f, 400.0f};

    const WeaponCase cases[] = {
        {"radius off", false, false, RenderDebugFlag::Sun, false, {0, 0, 0, 0}},
        {"radius on: outer rings only beyond 200", true, false, RenderDebugFlag::Sun, false, {10, 0, 90, 160}},
        {"free camera", true, true, RenderDebugFlag::Sun, false, {0, 0, 0, 0}},
        {"map screenshot", true, false, RenderDebugFlag::ScreenshotMapMatrix, true, {0, 0, 0, 0}},
        {"light matrix rings the view radius", true, false, RenderDebugFlag::LightMatrix, true, {25, 0, 0, 0}},
    };
    client.worldViewRadius = 316.227766f; // (d / 2)^2 * 0.001 = 25
    for (const WeaponCase& c : cases) {
        client.showAttackRadius = c.attackRadius;
        client.freeCameraOn = c.freeCamera;
        client.setDebugFlag(c.flag, c.flagOn);
        // Sets the stale flag again. SetFrameUniforms clears it when it sends, so without this the
        // second case would still read the first one's values.
        Manager().MarkAllDirty();
        common->SetFrameUniforms(false);
        EXPECT_FALSE(common->frameUniformsStale);
        const std::array<float, 4> range = Uniform(*common, common->u_weapon_range);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(range[i], c.expected[i], 1e-3f) << c.what << " " << i;
        // Switched off again so that the map screenshot flag does not reach into the light matrix
        // case.
        client.setDebugFlag(c.flag, false);
    }
    EXPECT_EQ(Uniform(*common, common->u_fog_color)[1], 0.5f);

    // Without a new stale flag a changed view is not sent.
    view.fogColour[1] = 0.125f;
    common->SetFrameUniforms(false);
    EXPECT_EQ(Uniform(*common, common->u_fog_color)[1], 0.5f);
    Manager().MarkAllDirty();
    common->SetFrameUniforms(false);
    EXPECT_EQ(Uniform(*common, common->u_fog_color)[1], 0.125f);
    view = saved;
}

} // namespace

namespace {

// ---- the built-in frame-buffer programs

// A 64 x 64 texture, red left of the line x = 16 + y / 4 (a shallow slope,
// which a copy draws as a staircase) and blue right of it.
bool leftOfEdge(int x, int y) {
    // The same as x < 16 + y / 4 without the rounding of an integer division. At y = 0 the last
    // red column is 15, at y = 63 it is 31.
    return 4 * x < 64 + y;
}

// Returns the texture still bound to unit 0, where the copy programs read it. The caller has to
// delete it.
GLuint edgeTexture() {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool left = leftOfEdge(x, y);
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(left ? 255 : 0), 0,
                                         static_cast<std::uint8_t>(left ? 0 : 255), 255});
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Binding goes through the state cache, so that its record of what is bound agrees with GL.
    engine::GLStateCache::bindTexture2DUnit(0, texture);
    // The default minifying filter expects mipmaps. With the single level uploaded here the
    // texture would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps samples at the border from wrapping round to the other side, which has the
    // other colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

// Pixels this far (in x) from the edge see only one colour in FXAA's taps.
constexpr int kFxaaReach = 10;

using Pixel = std::array<std::uint8_t, 4>;
constexpr Pixel kEdgeRed = {255, 0, 0, 255};
constexpr Pixel kEdgeBlue = {0, 0, 255, 255};

TEST_F(ShaderProgramManagerGlTest, FrameBufferCopiesDrawTheTextureOverTheWholeWindow) {
    Manager().LoadBuiltinPrograms(settingsFor(3.3f));
    const GLuint texture = edgeTexture();
    glViewport(0, 0, 64, 64);
    // Blending or a depth test could alter or reject pixels, and the comparison below is exact.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    ShaderProgram* copy = Manager().GetProgram(kFrameBufferCopy);
    ASSERT_TRUE(copy != nullptr && copy->program != nullptr);
    engine::GLStateCache::useProgram(copy->program->getProgram());
    glUniform1i(copy->u_texture, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // No vertex data is set up here; the strip of four vertices has to cover the window without
    // any from the caller.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Every ninth row, from 0 to 63, is enough for a plain copy. Each row is checked over its full
    // width, so a shifted or flipped picture would show at the slanted edge.
    for (int y = 0; y < 64; y += 9) {
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(readPixel(x, y), leftOfEdge(x, y) ? kEdgeRed : kEdgeBlue) << x << ", " << y;
    }

    // FXAA leaves flat areas alone and softens the staircase.
    ShaderProgram* fxaa = Manager().GetProgram(kFrameBufferCopyFxaa);
    ASSERT_TRUE(fxaa != nullptr && fxaa->program != nullptr);
    engine::GLStateCache::useProgram(fxaa->program->getProgram());
    // Removes the plain copy, whose pixels would otherwise pass the flat area checks even if the
    // second draw did nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    int softened = 0;
    for (int y = 0; y < 64; ++y) {
        // The edge column, right to within one pixel. At y = 63 it is 31, so the columns below 21
        // and above 41 must keep their exact colour.
        const int edgeX = (64 + y) / 4;
        for (int x = 0; x < 64; ++x) {
            const Pixel pixel = readPixel(x, y);
            if (x < edgeX - kFxaaReach || x > edgeX + kFxaaReach)
                ASSERT_EQ(pixel, leftOfEdge(x, y) ? kEdgeRed : kEdgeBlue) << x << ", " << y;
            else if (pixel != kEdgeRed && pixel != kEdgeBlue)
                ++softened;
            EXPECT_EQ(pixel[3], 255);
        }
    }
    // Pixels near the edge that are neither pure red nor pure blue were blended. A plain copy
    // gives none, so this tells the two programs apart.
    EXPECT_GT(softened, 16);

    // The multisample resolve needs GLSL 1.50 and up.
    EXPECT_NE(Manager().CompileProgram("frame_buffer_copy_msaa.vert", "frame_buffer_copy_msaa.frag", "#version 330\n",
                                       "", true),
              nullptr);
    EXPECT_EQ(boxes, std::vector<Box>{});
    // Deleted through the cache as well, so that it does not go on treating this name as bound.
    engine::GLStateCache::deleteTexture(texture);
}

} // namespace

namespace {

// The last two fields say which value must arrive in the program for the switches before them. A
// value that is not sent must keep what the previous case left.
struct FrameSwitchCase {
    const char* what;
    bool lightingDisabled;
    bool shadowsOff;
    bool lightSent;
    bool shadowSent;
};

TEST_F(ShaderProgramManagerGlTest, FrameUniformsFollowTheLightAndShadowSwitchesAndTheProjection) {
    Manager().LoadBuiltinPrograms(settingsFor(3.3f)); // lit, with shadows on objects
    ShaderProgram* common = Manager().GetProgram(kShaderCommon);
    ASSERT_TRUE(common != nullptr && common->program != nullptr);
    // Uniforms the linker removed have location -1 and could not be read back, so they are
    // confirmed to exist first.
    ASSERT_TRUE(common->u_light_direction != -1 && common->u_shadow_bias != -1 && common->EN_MVPMatrix != -1);
    RenderView& view = GetRenderLayerState().currentView;
    const RenderView saved = view;
    engine::Mat4 projection;
    // Two entries are given values of their own, to be recognised in the matrix read back at the
    // end.
    projection.m[0] = 0.5f;
    projection.m[14] = -3.0f;
    director->loadMatrix(engine::Director::MatrixStackType::PROJECTION, projection);

    const FrameSwitchCase cases[] = {
        {"lit with shadows", false, false, true, true},
        {"lighting disabled", true, false, false, true},
        {"shadows off", false, true, true, false},
    };
    float step = 1.0f;
    for (const FrameSwitchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the update, since this is the value that must remain if the switch holds the
        // uniform back.
        const float before = Uniform(*common, common->u_light_direction)[0];
        const float biasBefore = Uniform(*common, common->u_shadow_bias)[0];
        // A fresh value each round, 2, 3 and 4, makes a skipped upload visible. The light
        // direction reads 2, 2, 4 over the cases and the shadow bias 2, 3, 3.
        step += 1.0f;
        view.lightDirection = engine::Vec3(step, 0.0f, 0.0f);
        view.shadowBias = step;
        GetRenderClientState().lightingDisabled = c.lightingDisabled;
        GetRenderClientState().shadowsOff = c.shadowsOff;
        // Marked in each round, so an unchanged uniform is due to the switch and not to a cleared
        // stale flag.
        Manager().MarkAllDirty();
        common->SetFrameUniforms(true);
        EXPECT_EQ(Uniform(*common, common->u_light_direction)[0], c.lightSent ? step : before);
        EXPECT_EQ(Uniform(*common, common->u_shadow_bias)[0], c.shadowSent ? step : biasBefore);
    }
    std::array<float, 16> mvp{};
    glGetUniformfv(common->program->getProgram(), common->EN_MVPMatrix, mvp.data());
    EXPECT_EQ(mvp[0], 0.5f);
    EXPECT_EQ(mvp[14], -3.0f);
    // Puts the shared view back, as the fixture's tear-down does not reset it.
    view = saved;
}

} // namespace
