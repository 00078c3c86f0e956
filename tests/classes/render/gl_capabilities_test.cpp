/*
 * Checks what the capability questions (occlusion queries, 3D textures, versions, renderer name)
 * answer for made-up drivers. A fake driver's strings are collected into the engine configuration,
 * entry points are put into the global function table, and the questions are then asked. Function
 * table, capability answers and configuration are all shared by the process, so the fixture resets
 * the three before and after each test. The order matters within a test too: answers are kept once
 * given, so driver and entry points have to be in place before the first question.
 */
#include "classes/render/gl_capabilities.h"

#include "engine/platform/configuration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

constexpr std::uint32_t kRenderer = 0x1F01;
constexpr std::uint32_t kVersion = 0x1F02;
constexpr std::uint32_t kExtensions = 0x1F03;
constexpr std::uint32_t kShadingLanguageVersion = 0x8B8C;

// A driver that answers from a table; a name it does not hold gives null.
class FakeDriver : public engine::GLDriverInfo {
public:
    std::map<std::uint32_t, std::string> strings;

    // The pointer leads into the map's own string, so it holds only while the driver lives and
    // that entry is unchanged.
    const char* getString(std::uint32_t name) const override {
        auto found = strings.find(name);
        return found == strings.end() ? nullptr : found->second.c_str();
    }
    std::int32_t getInteger(std::uint32_t) const override { return 0; }
};

FakeDriver driverWith(const std::string& version, const std::string& extensions) {
    FakeDriver driver;
    driver.strings = {
        {kRenderer, "llvmpipe"}, {kVersion, version}, {kShadingLanguageVersion, "1.20"}, {kExtensions, extensions}};
    return driver;
}

// Any non-null address stands for a present entry point.
int presentEntry = 0;

class GLCapabilitiesTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }

    static void resetAll() {
        GetGameGLFunctionTable() = GameGLFunctionTable();
        GetGLCapabilities().resetForTest();
        engine::Configuration::destroyInstance();
    }

    static void collect(const FakeDriver& driver) { engine::Configuration::getInstance()->collectGpuInfo(driver); }
    // The four entry points of the query functions; the tests take away only genQueries to make
    // queries unavailable.
    static void giveQueries() {
        GameGLFunctionTable& table = GetGameGLFunctionTable();
        table.genQueries = &presentEntry;
        table.beginQuery = &presentEntry;
        table.endQuery = &presentEntry;
        table.getQueryObjectuiv = &presentEntry;
    }
};

struct OcclusionCase {
    const char* name;
    const char* version;
    const char* extensions;
    bool genQueries;
    bool supported;
    std::uint32_t target;
};

// The target must be one the driver knows: a conservative query asked of a
// driver below GL 3.3 is an invalid enum and every query fails.
TEST_F(GLCapabilitiesTest, OcclusionQueriesAndTheirTargetFollowTheDriver) {
    // With the same extension list, 4.5 gives no support and 4.6 does. An unsupported row expects
    // kSamplesPassed as the target, even the last one, whose 4.6 driver would otherwise get the
    // conservative target.
    const OcclusionCase cases[] = {
        {"2.1 with occlusion_query", "2.1 Mesa", "GL_ARB_multisample GL_ARB_occlusion_query", true, true,
         GameGLFunctionTable::kSamplesPassed},
        {"3.3 with occlusion_query2", "3.3 Mesa", "GL_ARB_occlusion_query2", true, true, kQueryAnySamplesPassed},
        {"4.5 with none", "4.5 Mesa", "GL_ARB_multisample", true, false, GameGLFunctionTable::kSamplesPassed},
        {"4.6 with none", "4.6 Mesa", "GL_ARB_multisample", true, true, kQueryAnySamplesPassedConservative},
        {"4.3 with occlusion_query2", "4.3 Mesa", "GL_ARB_occlusion_query2", true, true,
         kQueryAnySamplesPassedConservative},
        {"3.0 with ES3_compatibility", "3.0 Mesa", "GL_ARB_occlusion_query GL_ARB_ES3_compatibility", true, true,
         kQueryAnySamplesPassedConservative},
        {"no glGenQueries", "4.6 Mesa", "GL_ARB_occlusion_query2", false, false, GameGLFunctionTable::kSamplesPassed},
    };
    for (const OcclusionCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Without this the first row's kept answer would be given for all later rows. It also
        // empties the function table, so giveQueries has to come after it.
        resetAll();
        collect(driverWith(testCase.version, testCase.extensions));
        if (testCase.genQueries) {
            giveQueries();
        }
        EXPECT_EQ(gl_HasOcclusionQuery(), testCase.supported);
        EXPECT_EQ(GetGameGLFunctionTable().occlusionQueryTarget, testCase.target);
    }
}

TEST_F(GLCapabilitiesTest, Texture3DNeedsAllThreeEntryPoints) {
    struct Case {
        bool image;
        bool subImage;
        bool compressed;
        bool expected;
    };
    // The first row has all three; each other row lacks exactly one, so no entry point can drop
    // out of the condition unnoticed.
    const Case cases[] = {
        {true, true, true, true},
        {false, true, true, false},
        {true, false, true, false},
        {true, true, false, false},
    };
    collect(driverWith("4.5 Mesa", ""));
    for (const Case& testCase : cases) {
        SCOPED_TRACE(::testing::Message() << testCase.image << testCase.subImage << testCase.compressed);
        // A fresh object per row has no kept answer, while the function table it looks at is the
        // shared one.
        GLCapabilities capabilities;
        GameGLFunctionTable& table = GetGameGLFunctionTable();
        table.texImage3D = testCase.image ? &presentEntry : nullptr;
        table.texSubImage3D = testCase.subImage ? &presentEntry : nullptr;
        table.compressedTexImage3D = testCase.compressed ? &presentEntry : nullptr;
        EXPECT_EQ(capabilities.hasTexture3D(), testCase.expected);
    }
}

TEST_F(GLCapabilitiesTest, VersionsAndRendererComeFromTheConfiguration) {
    // Only the leading number counts: the text after 4.6, with its own 22.3.6, must not disturb
    // the result.
    collect(driverWith("4.6 (Compatibility Profile) Mesa 22.3.6", ""));
    EXPECT_FLOAT_EQ(gl_GetVersion(), 4.6f);
    EXPECT_FLOAT_EQ(gl_GetShadingLanguageVersion(), 4.6f);
    EXPECT_EQ(gl_GetRenderer(), "llvmpipe");
}

TEST_F(GLCapabilitiesTest, AbsentEntriesGiveZeroAndEmpty) {
    // The configuration has its engine entries only: no driver was collected.
    EXPECT_EQ(gl_GetVersion(), 0.0f);
    EXPECT_EQ(gl_GetShadingLanguageVersion(), 0.0f);
    EXPECT_EQ(gl_GetRenderer(), "");
    EXPECT_FALSE(gl_HasOcclusionQuery());
}

TEST_F(GLCapabilitiesTest, DriverWithoutRendererNameGivesEmptyName) {
    FakeDriver driver = driverWith("3.3 Mesa", "");
    // getString now gives null for the renderer, which has to become an empty name and leave the
    // version readable.
    driver.strings.erase(kRenderer);
    collect(driver);
    EXPECT_EQ(gl_GetRenderer(), "");
    EXPECT_FLOAT_EQ(gl_GetVersion(), 3.3f);
}

TEST_F(GLCapabilitiesTest, AnswersAreKeptUntilReset) {
    collect(driverWith("2.1 Mesa", "GL_ARB_occlusion_query"));
    giveQueries();
    // These first questions matter: they fix the answers that the changed driver and table below
    // must not alter.
    ASSERT_TRUE(gl_HasOcclusionQuery());
    ASSERT_FLOAT_EQ(gl_GetVersion(), 2.1f);

    collect(driverWith("4.5 Mesa", ""));
    GetGameGLFunctionTable().genQueries = nullptr;
    EXPECT_TRUE(gl_HasOcclusionQuery());
    EXPECT_FLOAT_EQ(gl_GetVersion(), 2.1f);

    // After the reset both answers are worked out anew from the 4.5 driver and the missing
    // genQueries.
    GetGLCapabilities().resetForTest();
    EXPECT_FALSE(gl_HasOcclusionQuery());
    EXPECT_FLOAT_EQ(gl_GetVersion(), 4.5f);
}

} // namespace
