/*
 * Checks the parts of GLProgram that work without a GL context: the text put in front of shader
 * sources and the record of the last value stored for each uniform location. The cache tests share
 * a fixture that makes a new program for each test, so no stored value carries over. They feed raw
 * bytes to cacheUniformValue and read its answer, where true means the value is new and has to be
 * uploaded.
 */
#include "engine/renderer/gl_program.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using engine::GLProgram;

// Pieces are split at semicolons, and empty ones are dropped. Any input that isn't empty gets one
// leading line feed, then a directive and a line feed per piece. So ";;" gives just that first
// line feed, and "A;;B" gives the same result as "A;B".
TEST(DefinesPrologueTest, OneDirectivePerPieceBetweenLineFeeds) {
    struct Case {
        std::string defines;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"A", "\n#define A\n"},
        {"A;", "\n#define A\n"},
        {"A;B 2", "\n#define A\n#define B 2\n"},
        {";;", "\n"},
        {"A;;B", "\n#define A\n#define B\n"},
        {"MAX_POINT_LIGHT_NUM 1;USE_NORMAL_MAPPING 1;",
         "\n#define MAX_POINT_LIGHT_NUM 1\n#define USE_NORMAL_MAPPING 1\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GLProgram::buildDefinesPrologue(c.defines), c.expected) << "defines: \"" << c.defines << "\"";
    }
}

TEST(BuiltinUniformHeaderTest, DeclaresTheEngineUniformsAndEndsWithItsMarker) {
    const std::string header = GLProgram::kBuiltinUniformHeader;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(header.rfind("uniform mat4 EN_PMatrix;\nuniform mat4 EN_MultiViewPMatrix[4];\n", 0), 0u);
    const std::string marker = "\n//ENGINE INCLUDES END\n\n";
    EXPECT_EQ(header.substr(header.size() - marker.size()), marker);
    // A shader that uses the ambient colour declares it itself.
    EXPECT_EQ(header.find("EN_AmbientColor"), std::string::npos);
}

// The cache decides whether a value reaches GL; these cases need no context
// because a value the cache refuses is never uploaded.
class UniformValueCacheTest : public ::testing::Test {
protected:
    // The program is reference counted, so the test gives back the reference that came with new
    // instead of deleting the object.
    void TearDown() override { program->release(); }

    GLProgram* program = new GLProgram();
};

TEST_F(UniformValueCacheTest, NewOrChangedValuesMustBeUploadedEqualOnesNot) {
    const std::int32_t one = 1;
    const std::int32_t two = 2;
    EXPECT_TRUE(program->cacheUniformValue(3, &one, sizeof one));
    EXPECT_FALSE(program->cacheUniformValue(3, &one, sizeof one));
    EXPECT_TRUE(program->cacheUniformValue(3, &two, sizeof two));
    EXPECT_TRUE(program->cacheUniformValue(4, &two, sizeof two)) << "each location has its own value";
}

TEST_F(UniformValueCacheTest, NegativeLocationsAreNeverUploaded) {
    const float value = 1.0f;
    EXPECT_FALSE(program->cacheUniformValue(-1, &value, sizeof value));
    EXPECT_FALSE(program->cacheUniformValue(-1, &value, sizeof value));
}

// The first call stores 16 bytes and the second grows the entry to 32. After that, a 16-byte
// request is compared only with the first 16 bytes of the entry.
TEST_F(UniformValueCacheTest, ALongerValueGrowsTheEntryAShorterOneComparesItsPrefix) {
    const float one[4] = {1, 2, 3, 4};
    const float two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(program->cacheUniformValue(0, one, sizeof one));
    EXPECT_TRUE(program->cacheUniformValue(0, two, sizeof two));
    EXPECT_FALSE(program->cacheUniformValue(0, two, sizeof two));
    // GL still holds the first vec4 as it is, so uploading it again is useless.
    EXPECT_FALSE(program->cacheUniformValue(0, one, sizeof one));
    const float changed[4] = {9, 2, 3, 4};
    // Only the first 16 bytes are overwritten here, so the entry now reads 9, 2, 3, 4, 5, 6, 7, 8.
    EXPECT_TRUE(program->cacheUniformValue(0, changed, sizeof changed));
    // The stored length stayed 32 bytes: the tail is still the second vec4.
    const float tail[8] = {9, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(program->cacheUniformValue(0, tail, sizeof tail));
}

TEST_F(UniformValueCacheTest, ClearingForgetsEveryValue) {
    const std::int32_t value = 7;
    program->cacheUniformValue(1, &value, sizeof value);
    program->clearUniformValueCache();
    EXPECT_TRUE(program->cacheUniformValue(1, &value, sizeof value));
}

TEST_F(UniformValueCacheTest, ResetForgetsNamesLocationsAndValues) {
    const std::int32_t value = 7;
    program->cacheUniformValue(1, &value, sizeof value);
    program->reset();
    EXPECT_EQ(program->getProgram(), 0u);
    // After a reset a built-in location reads as 0, not as the -1 that GL uses for a missing
    // uniform.
    EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX), 0);
    EXPECT_TRUE(program->cacheUniformValue(1, &value, sizeof value));
}

TEST_F(UniformValueCacheTest, DescriptionNamesTheObjectAndItsGLNames) {
    char expected[128];
    // The width of 8 is a minimum: shorter addresses are padded with zeros and longer ones are
    // printed in full.
    std::snprintf(expected, sizeof expected,
                  "<GLProgram = %08" PRIXPTR " | Program = 0, VertexShader = 0, FragmentShader = 0>",
                  reinterpret_cast<std::uintptr_t>(program));
    EXPECT_EQ(program->description(), expected);
}

} // namespace
