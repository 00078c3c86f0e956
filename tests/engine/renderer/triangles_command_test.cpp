#include "engine/renderer/triangles_command.h"

#include "engine/renderer/quad_command.h"
#include "tests/engine/renderer/gl_enum_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using engine::BlendFunc;
using engine::GLProgramState;
using engine::Mat4;
using engine::QuadCommand;
using engine::TexturedQuad;
using engine::TrianglesCommand;
using renderer_testing::kOneMinusSrcAlpha;
using renderer_testing::kSrcAlpha;

// The commands never look behind the program state: any address will do.
GLProgramState* fakeState(std::uintptr_t address) {
    return reinterpret_cast<GLProgramState*>(address);
}

struct Material {
    std::uint32_t texture = 0;
    GLProgramState* state = nullptr;
    BlendFunc blend;
};

std::uint32_t materialIdOf(const Material& material) {
    std::array<std::uint16_t, 3> indices{0, 1, 2};
    TrianglesCommand command;
    command.init(0.0f, material.texture, material.state, material.blend, {nullptr, indices.data(), 3, 3}, Mat4(), 0);
    return command.getMaterialId();
}

TEST(TrianglesCommandTest, IndexCountsAreCutToWholeTriangles) {
    const struct { int given, drawn; } cases[] = {{7, 6}, {6, 6}, {2, 0}, {0, 0}, {24575, 24573}};
    for (const auto& c : cases) {
        TrianglesCommand command;
        command.init(0.0f, 1, nullptr, BlendFunc{}, {nullptr, nullptr, 4, c.given}, Mat4(), 0);
        EXPECT_EQ(command.getIndexCount(), c.drawn) << c.given;
        EXPECT_EQ(command.getVertexCount(), 4);
    }
}

TEST(TrianglesCommandTest, TheMaterialIdFollowsTextureProgramStateAndBlendFunction) {
    const Material base{7, fakeState(0x1000), BlendFunc{kSrcAlpha, kOneMinusSrcAlpha}};
    const std::uint32_t baseId = materialIdOf(base);
    EXPECT_EQ(materialIdOf(base), baseId) << "equal materials, equal ids";

    Material otherTexture = base;
    otherTexture.texture = 8;
    Material otherState = base;
    otherState.state = fakeState(0x2000);
    // The whole pointer counts, not only its low 32 bits.
    Material otherHighBits = base;
    otherHighBits.state = fakeState(0x1000 + (std::uintptr_t{1} << 40));
    Material otherSource = base;
    otherSource.blend.src = 1;
    Material otherDestination = base;
    otherDestination.blend.dst = 1;
    Material swappedFactors = base;
    swappedFactors.blend = BlendFunc{kOneMinusSrcAlpha, kSrcAlpha};
    for (const Material* other :
         {&otherTexture, &otherState, &otherHighBits, &otherSource, &otherDestination, &swappedFactors}) {
        EXPECT_NE(materialIdOf(*other), baseId) << "texture " << other->texture;
    }
}

TEST(TrianglesCommandTest, ANewCommandWithTheDefaultMaterialKeepsIdZero) {
    EXPECT_EQ(materialIdOf(Material{}), 0u);
}

// Changing the material and changing it back gives the first id again, and
// init with an unchanged material keeps the id.
TEST(TrianglesCommandTest, ReinitialisingRecomputesTheIdOnlyForANewMaterial) {
    const Material first{3, fakeState(0x4000), BlendFunc{}};
    const Material second{4, fakeState(0x4000), BlendFunc{}};
    TrianglesCommand command;
    const TrianglesCommand::Triangles none;
    command.init(0.0f, first.texture, first.state, first.blend, none, Mat4(), 0);
    const std::uint32_t firstId = command.getMaterialId();
    command.init(1.0f, first.texture, first.state, first.blend, none, Mat4(), 0);
    EXPECT_EQ(command.getMaterialId(), firstId);
    command.init(0.0f, second.texture, second.state, second.blend, none, Mat4(), 0);
    EXPECT_EQ(command.getMaterialId(), materialIdOf(second));
    command.init(0.0f, first.texture, first.state, first.blend, none, Mat4(), 0);
    EXPECT_EQ(command.getMaterialId(), firstId);
    EXPECT_EQ(command.getTextureName(), 3u);
    EXPECT_EQ(command.getGLProgramState(), first.state);
}

// --- Quad commands ---------------------------------------------------------------

TEST(QuadCommandTest, QuadsAreDrawnFromTheSharedIndices) {
    std::vector<TexturedQuad> quads(3);
    Mat4 transform;
    transform.translate(1.0f, 2.0f, 3.0f);
    QuadCommand command;
    command.init(2.0f, 5, nullptr, BlendFunc{}, quads.data(), 3, transform, 0);
    const TrianglesCommand::Triangles& triangles = command.getTriangles();
    EXPECT_EQ(triangles.verts, &quads[0].vertices[0]);
    EXPECT_EQ(triangles.vertCount, 12);
    EXPECT_EQ(triangles.indexCount, 18);
    EXPECT_EQ(triangles.indices, QuadCommand::getSharedIndices());
    EXPECT_EQ(command.getModelView().m[13], 2.0f);
    EXPECT_EQ(command.getGlobalOrder(), 2.0f);
    const std::vector<std::uint16_t> expected{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9};
    EXPECT_EQ(std::vector<std::uint16_t>(triangles.indices, triangles.indices + 18), expected);
    // The last whole quad of the array is filled as well.
    const int capacity = QuadCommand::getSharedIndexCapacity();
    const int lastQuad = capacity / QuadCommand::kIndicesPerQuad - 1;
    const std::uint16_t* last = triangles.indices + lastQuad * QuadCommand::kIndicesPerQuad;
    EXPECT_EQ(last[0], lastQuad * 4);
    EXPECT_EQ(last[5], lastQuad * 4 + 1);
}

TEST(QuadCommandTest, ACopyOwnsNoneOfTheReplacedArrays) {
    std::vector<TexturedQuad> quads(1);
    QuadCommand original;
    const int grownTo = QuadCommand::getSharedIndexCapacity() / QuadCommand::kIndicesPerQuad + 1;
    quads.resize(static_cast<std::size_t>(grownTo));
    original.init(0.0f, 1, nullptr, BlendFunc{}, quads.data(), grownTo, Mat4(), 0);
    const int owned = original.getOwnedIndexBufferCount();
    QuadCommand copy(original);
    EXPECT_EQ(copy.getOwnedIndexBufferCount(), 0);
    EXPECT_EQ(copy.getIndexSize(), original.getIndexSize());
    EXPECT_EQ(copy.getMaterialId(), original.getMaterialId());
    EXPECT_EQ(copy.getTriangles().indexCount, original.getTriangles().indexCount);
    QuadCommand assigned;
    assigned = original;
    EXPECT_EQ(assigned.getOwnedIndexBufferCount(), 0);
    EXPECT_EQ(original.getOwnedIndexBufferCount(), owned);
    // Each command frees only what it owns: the address sanitizer reports a
    // second delete of the same array.
}

// The shared array is process-wide, so its growth from nothing is watched
// in a fresh process (the thread-safe death-test style re-runs the program
// for this test alone). The child prints what it saw and exits 0 when the
// replaced arrays stayed readable.
void growTheSharedIndicesFromNothing() {
    std::vector<TexturedQuad> quads(11000);
    const auto report = [](const char* step) {
        std::fprintf(stderr, "%s %d;", step, QuadCommand::getSharedIndexCapacity());
    };
    report("start");
    QuadCommand ten;
    ten.init(0.0f, 1, nullptr, BlendFunc{}, quads.data(), 10, Mat4(), 0);
    report("ten");
    auto* fiveHundred = new QuadCommand();
    fiveHundred->init(0.0f, 1, nullptr, BlendFunc{}, quads.data(), 500, Mat4(), 0);
    report("five-hundred");
    std::fprintf(stderr, "owned %d;", fiveHundred->getOwnedIndexBufferCount());
    // The first command still reads the array it was given.
    const std::uint16_t* old = ten.getTriangles().indices;
    std::fprintf(stderr, "old %d %d;", old != QuadCommand::getSharedIndices() ? 1 : 0, old[2555]);
    QuadCommand fourHundred;
    fourHundred.init(0.0f, 1, nullptr, BlendFunc{}, quads.data(), 400, Mat4(), 0);
    report("four-hundred");
    std::fprintf(stderr, "owned %d;", fourHundred.getOwnedIndexBufferCount());
    // Beyond what 16-bit indices address the array stops growing, and
    // initialising again every frame allocates nothing new.
    QuadCommand huge;
    for (int frame = 0; frame < 3; ++frame) {
        huge.init(0.0f, 1, nullptr, BlendFunc{}, quads.data(), 11000, Mat4(), 0);
    }
    report("huge");
    std::fprintf(stderr, "owned %d; drawn %d;", huge.getOwnedIndexBufferCount(), huge.getIndexCount());
    delete fiveHundred;
    std::exit(0);
}

TEST(QuadCommandDeathTest, TheSharedIndicesGrowByAQuarterFromTwentyFortyEight) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 2555 is the last index of the last whole quad (425) of the 2560-entry
    // array: 4 * 425 + 1 = 1701.
    EXPECT_EXIT(growTheSharedIndicesFromNothing(), ::testing::ExitedWithCode(0),
                "start -1;ten 2560;five-hundred 3750;owned 1;old 1 1701;four-hundred 3750;owned 0;"
                "huge 65536;owned 1; drawn 65532;");
}

} // namespace
