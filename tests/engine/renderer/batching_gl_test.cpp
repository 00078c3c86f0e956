/*
 * Queues quad, triangle, custom and batch commands on a renderer and compares the GL calls that
 * result with exact expected lists. The fixture stores the commands and the shared quad, because
 * the renderer is handed pointers to them. Its render() clears the call record and the statistics,
 * draws what is queued and filters the record down to draws and custom markers. A test therefore
 * queues first, renders, and then may read the statistics or the full call record, which stay
 * those of the last render. The buffer test goes round render() and drives renderers of its own,
 * so it clears the record itself.
 */
#include "engine/platform/configuration.h"
#include "engine/renderer/batch_command.h"
#include "engine/renderer/custom_command.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/renderer/triangles_command.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::BlendFunc;
using engine::Mat4;
using engine::QuadCommand;
using engine::Renderer;
using engine::TexturedQuad;
using engine::TexturedVertex;
using engine::TrianglesCommand;
using renderer_testing::kAlphaBlend;
using testing_support::GlCallCounter;
using Calls = std::vector<std::string>;

// Both numbers reappear literally in expected glBindTexture strings, so a change here must be
// repeated there. That they differ is what gives two quads different materials.
constexpr std::uint32_t kTextureA = 11;
constexpr std::uint32_t kTextureB = 12;

// Spells a draw as the call counter records it: 4 is GL_TRIANGLES, 5123 is GL_UNSIGNED_SHORT, and
// the last argument is a byte offset, two bytes an index. drawCall(6, 12) becomes
// "glDrawElements(4, 6, 5123, 24)".
std::string drawCall(int count, int firstIndex) {
    return "glDrawElements(4, " + std::to_string(count) + ", 5123, " + std::to_string(firstIndex * 2) + ")";
}

// Triangles with a given number of vertices and indices (all indices 0).
struct Geometry {
    // Zero is a valid index as soon as there is one vertex, so the two counts can be chosen
    // independently: one vertex with three indices is allowed.
    Geometry(int vertexCount, int indexCount)
        : vertices(static_cast<std::size_t>(vertexCount)), indices(static_cast<std::size_t>(indexCount), 0) {}

    // The pointers lead into this object's vectors, so it must stay alive and keep its sizes for
    // as long as a command made from them can be drawn.
    TrianglesCommand::Triangles triangles() {
        return {vertices.data(), indices.data(), static_cast<int>(vertices.size()), static_cast<int>(indices.size())};
    }

    std::vector<TexturedVertex> vertices;
    std::vector<std::uint16_t> indices;
};

// Commands are drawn by the renderer's batcher, counted by the GL call
// counter; there is no program state, so the draws reach GL with whatever
// program is current, which the counts do not care about.
class BatchingGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        renderer_testing::RendererGlTest::SetUp();
        // A skip or a fatal failure in the base class returns from the base SetUp alone. Without
        // this check the code below would go on to use a director that may not have been set up.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        renderer = director->getRenderer();
        counter = std::make_unique<GlCallCounter>();
    }

    void TearDown() override {
        // Reverse order of SetUp: the counter goes first, so it does not record the base class's
        // tear-down.
        counter.reset();
        renderer_testing::RendererGlTest::TearDown();
    }

    // Every quad shares one vertex store, blend function and null program state, so the texture
    // alone decides whether two of them have the same material. The returned reference stays valid
    // while more quads are added, as a deque does not move its elements when it grows at the end.
    QuadCommand& quad(std::uint32_t texture, bool skipBatching = false) {
        QuadCommand& command = quadCommands.emplace_back();
        command.init(0.0f, texture, nullptr, kAlphaBlend, &quadStore, 1, Mat4(), 0);
        command.setSkipBatching(skipBatching);
        return command;
    }

    engine::CustomCommand& custom() {
        engine::CustomCommand& command = customCommands.emplace_back();
        // The marker goes into the same record as the GL calls, which makes the callback's place
        // among the draws visible.
        command.func = [] { GlCallCounter::record("custom"); };
        return command;
    }

    // The command receives pointers into the caller's geometry, which therefore has to outlive the
    // render.
    TrianglesCommand& triangles(Geometry& geometry, std::uint32_t texture = kTextureA) {
        TrianglesCommand& command = triangleCommands.emplace_back();
        command.init(0.0f, texture, nullptr, kAlphaBlend, geometry.triangles(), Mat4(), 0);
        return command;
    }

    // The draw calls and custom callbacks of one render, in order.
    Calls render() {
        // Cleared before drawing and not after, so that a test can still query the whole record
        // and the statistics once this returns.
        counter->clear();
        renderer->clearDrawStats();
        renderer->render();
        Calls seen;
        for (const std::string& call : counter->calls()) {
            // rfind with position 0 can match at the start of the string alone, which makes it a
            // prefix test.
            if (call.rfind("glDrawElements", 0) == 0 || call == "custom") {
                seen.push_back(call);
            }
        }
        return seen;
    }

    Renderer* renderer = nullptr;
    std::unique_ptr<GlCallCounter> counter;
    TexturedQuad quadStore{};
    std::deque<QuadCommand> quadCommands;
    std::deque<engine::CustomCommand> customCommands;
    std::deque<TrianglesCommand> triangleCommands;
};

// Each letter queues one command: A and B quads of two materials, S a quad
// of material A that skips batching, C a custom command.
TEST_F(BatchingGlTest, ConsecutiveCommandsOfOneMaterialShareADrawCall) {
    // In "AABBA" the offsets run on through one staging array: 12 indices at 0, 12 at 12, 6 at 24.
    // In "ACA" the custom command makes the batcher draw and start over, so the second quad is at
    // offset 0 again. In "ASA" the skipping quad joins neither neighbour, though all three have
    // the same material.
    struct Case {
        const char* commands;
        Calls expected;
    } cases[] = {
        {"AA", {drawCall(12, 0)}},
        {"ACA", {drawCall(6, 0), "custom", drawCall(6, 0)}},
        {"ASA", {drawCall(6, 0), drawCall(6, 6), drawCall(6, 12)}},
        {"SA", {drawCall(6, 0), drawCall(6, 6)}},
        {"AAB", {drawCall(12, 0), drawCall(6, 12)}},
        {"ABA", {drawCall(6, 0), drawCall(6, 6), drawCall(6, 12)}},
        {"AABBA", {drawCall(12, 0), drawCall(12, 12), drawCall(6, 24)}},
    };
    for (const Case& c : cases) {
        int indices = 0;
        for (const char* letter = c.commands; *letter != '\0'; ++letter) {
            if (*letter == 'C') {
                renderer->addCommand(&custom());
                continue;
            }
            renderer->addCommand(&quad(*letter == 'B' ? kTextureB : kTextureA, *letter == 'S'));
            // Two triangles a quad. The sum is compared with getDrawnVertices(), which thus counts
            // indices and not the four corners of a quad.
            indices += 6;
        }
        const Calls calls = render();
        EXPECT_EQ(calls, c.expected) << c.commands;
        // A custom callback is in the expected list but is no batch. The comparison yields 0 or 1,
        // so this holds for at most one C in a row: "ACA" gives 3 - 1 = 2.
        const int draws =
            static_cast<int>(c.expected.size()) - (std::string(c.commands).find('C') != std::string::npos);
        EXPECT_EQ(renderer->getDrawnBatches(), draws) << c.commands;
        EXPECT_EQ(renderer->getDrawnVertices(), indices) << c.commands;
    }
}

TEST_F(BatchingGlTest, EachBatchBindsItsTextureAndBlendFunction) {
    // Created first but queued second; the order of addCommand decides the order of the binds
    // below.
    QuadCommand& withAlpha = quad(kTextureB);
    withAlpha.setAlphaTextureName(21);
    renderer->addCommand(&quad(kTextureA));
    renderer->addCommand(&withAlpha);
    render();
    // 3553 is GL_TEXTURE_2D. The alpha texture is the last one bound, and the last unit selected
    // is unit 1, so 21 lands there while the colour textures precede it.
    EXPECT_EQ(counter->callsOf("glBindTexture"),
              (Calls{"glBindTexture(3553, 11)", "glBindTexture(3553, 12)", "glBindTexture(3553, 21)"}));
    EXPECT_EQ(counter->callsOf("glActiveTexture").back(), "glActiveTexture(" + std::to_string(GL_TEXTURE1) + ")");
    // Both batches blend alike, so the function reaches GL once and is not repeated for the second
    // batch.
    EXPECT_EQ(counter->callsOf("glBlendFunc"), (Calls{"glBlendFunc(770, 771)"}));
}

TEST_F(BatchingGlTest, ASevenIndexTrianglesCommandDrawsSix) {
    // Seven indices hold two whole triangles and one index over: 7 / 3 * 3 = 6.
    Geometry geometry(3, 7);
    renderer->addCommand(&triangles(geometry));
    EXPECT_EQ(render(), (Calls{drawCall(6, 0)}));
}

TEST_F(BatchingGlTest, ACommandWithoutItsGeometryIsNotDrawn) {
    TrianglesCommand& command = triangleCommands.emplace_back();
    // The counts claim a triangle while both pointers are null, so a check of the counts alone
    // would let this command through.
    command.init(0.0f, kTextureA, nullptr, kAlphaBlend, {nullptr, nullptr, 3, 3}, Mat4(), 0);
    renderer->addCommand(&command);
    testing::internal::CaptureStderr();
    const Calls calls = render();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(logged.find("without its vertices"), std::string::npos) << logged;
}

// The staging arrays hold 16384 vertices and 24576 indices: a command that
// would overfill either has what is pending drawn first.
TEST_F(BatchingGlTest, ACommandThatWouldOverfillTheStagingArraysFlushesFirst) {
    // The second command adds one vertex and three indices. 16383 + 1 = 16384 still fits and 16384
    // + 1 does not; 24573 + 3 = 24576 fits and 24576 + 3 does not. After an early flush the second
    // command starts at offset 0, hence two draws with the same offset.
    struct Case {
        const char* name;
        int firstVertices, firstIndices;
        Calls expected;
    } cases[] = {
        {"vertices fill up exactly", 16383, 3, {drawCall(6, 0)}},
        {"the 16,385th vertex", 16384, 3, {drawCall(3, 0), drawCall(3, 0)}},
        {"indices fill up exactly", 3, 24573, {drawCall(24576, 0)}},
        {"the 24,577th index", 3, 24576, {drawCall(24576, 0), drawCall(3, 0)}},
    };
    for (const Case& c : cases) {
        // Both geometries live to the end of the iteration, past the render that reads them. They
        // share a material, so size is the sole reason for a second draw.
        Geometry first(c.firstVertices, c.firstIndices);
        Geometry second(1, 3);
        renderer->addCommand(&triangles(first));
        renderer->addCommand(&triangles(second));
        EXPECT_EQ(render(), c.expected) << c.name;
    }
}

// Alternating materials give one batch per command; the list grows by 1.4
// (700 * 1.4 lies just below 980 in double precision).
TEST_F(BatchingGlTest, TheBatchListGrowsByTwoFifths) {
    ASSERT_EQ(renderer->getBatchCapacity(), Renderer::kInitialBatchCapacity);
    // The rows build on each other, since the capacity carries over from render to render. Growth
    // comes when the batches reach the capacity, not when they exceed it: 499 leave 500 alone, 500
    // raise it to 700. 979 * 1.4 = 1370.6 is cut to 1370.
    struct Case {
        int commands;
        int capacity;
    } cases[] = {{499, 500}, {500, 700}, {700, 979}, {979, 1370}};
    // With three vertices and three indices a command, the largest row stages 2937 of each, too
    // few to cause an early flush that would disturb the batch count.
    Geometry geometry(3, 3);
    for (const Case& c : cases) {
        for (int i = 0; i < c.commands; ++i) {
            renderer->addCommand(&triangles(geometry, i % 2 == 0 ? kTextureA : kTextureB));
        }
        render();
        EXPECT_EQ(renderer->getDrawnBatches(), c.commands);
        EXPECT_EQ(renderer->getBatchCapacity(), c.capacity) << c.commands << " commands";
        triangleCommands.clear();
    }
}

TEST_F(BatchingGlTest, AThousandQuadsOfOneMaterialAreOneDrawCall) {
    // 4000 vertices and 6000 indices stay below the staging limits, so nothing but a change of
    // material could split the draw.
    for (int i = 0; i < 1000; ++i) {
        renderer->addCommand(&quad(kTextureA));
    }
    EXPECT_EQ(render(), (Calls{drawCall(6000, 0)}));
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 6000);
}

// The pending quad is drawn first; then the batch command's program,
// texture and blend function are made current and its atlas draws its quads.
TEST_F(BatchingGlTest, ABatchCommandDrawsItsAtlasAfterWhatIsPending) {
    engine::GLProgram* program =
        engine::GLProgramCache::getInstance()->getProgram(engine::kShaderPositionTextureColorNoMVP);
    ASSERT_NE(program, nullptr);
    auto* atlas = new engine::TextureAtlas();
    // Room for four quads but three filled: the expected 18 indices show that the atlas draws its
    // quads and not its capacity.
    ASSERT_TRUE(atlas->initWithTexture(nullptr, 4));
    for (int i = 0; i < 3; ++i) {
        atlas->updateQuad(TexturedQuad{}, i);
    }
    engine::BatchCommand batch;
    batch.init(0.0f, kTextureB, program, BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, atlas, Mat4(), 0);
    engine::BatchCommand withoutAtlas;
    // A batch command with a null atlas adds neither a draw nor a batch to the counts below.
    withoutAtlas.init(0.0f, kTextureB, program, kAlphaBlend, nullptr, Mat4(), 0);
    renderer->addCommand(&quad(kTextureA));
    renderer->addCommand(&batch);
    renderer->addCommand(&withoutAtlas);
    EXPECT_EQ(render(), (Calls{drawCall(6, 0), drawCall(18, 0)}));
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), 24);
    const Calls calls = counter->calls();
    // A call that was not recorded gets the position calls.size(), which is past the atlas draw,
    // so a missing call fails the comparisons below just as a late one does.
    const auto position = [&calls](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto atlasDraw = position(drawCall(18, 0));
    EXPECT_LT(position("glUseProgram(" + std::to_string(program->getProgram()) + ")"), atlasDraw);
    EXPECT_LT(position("glBindTexture(3553, 12)"), atlasDraw);
    EXPECT_LT(position("glBlendFunc(1, 771)"), atlasDraw);
    atlas->release();
}

// With a vertex array the vertex buffer is specified anew at every flush;
// the index buffer, and without a vertex array also the vertex buffer, is
// re-specified only to grow and updated in place otherwise.
TEST_F(BatchingGlTest, BuffersAreReSpecifiedOnlyToGrow) {
    const int arrayBuffer = GL_ARRAY_BUFFER;
    const int elementBuffer = GL_ELEMENT_ARRAY_BUFFER;
    // The opening bracket and the comma around the number tie the match to the first argument, so
    // a size or offset with the same digits does not count. What is returned is the bare function
    // name.
    const auto uploads = [&](int target) {
        const std::string prefix = "(" + std::to_string(target) + ", ";
        Calls seen;
        for (const std::string& call : counter->calls()) {
            const bool upload = call.rfind("glBufferData", 0) == 0 || call.rfind("glBufferSubData", 0) == 0;
            if (upload && call.find(prefix) != std::string::npos) {
                seen.push_back(call.substr(0, call.find('(')));
            }
        }
        return seen;
    };
    engine::Configuration* configuration = engine::Configuration::getInstance();
    // The configuration is shared by the whole process, so the flag is put back at the end for
    // later tests.
    const bool supported = configuration->supportsShareableVAO;
    for (const bool vertexArrays : {true, false}) {
        configuration->supportsShareableVAO = vertexArrays;
        // Built after the flag is set, so that set-up and drawing see the same value. A new
        // renderer also starts with buffers that have not grown yet.
        auto own = std::make_unique<Renderer>();
        own->initGLView();
        Calls vertexUploads;
        Calls indexUploads;
        // Two quads specify the buffer, one fits into it, three exceed it: data, sub-data, data.
        for (const int quads : {2, 1, 3}) {
            counter->clear();
            for (int i = 0; i < quads; ++i) {
                own->addCommand(&quad(kTextureA));
            }
            own->render();
            const Calls vertices = uploads(arrayBuffer);
            const Calls indices = uploads(elementBuffer);
            vertexUploads.insert(vertexUploads.end(), vertices.begin(), vertices.end());
            indexUploads.insert(indexUploads.end(), indices.begin(), indices.end());
        }
        const Calls growOnly{"glBufferData", "glBufferSubData", "glBufferData"};
        EXPECT_EQ(indexUploads, growOnly) << "vertex arrays " << vertexArrays;
        const Calls respecified{"glBufferData", "glBufferData", "glBufferData"};
        EXPECT_EQ(vertexUploads, vertexArrays ? respecified : growOnly);
        if (!vertexArrays) {
            // The record was last cleared before the third render, so these three calls belong to
            // a single flush.
            EXPECT_EQ(counter->callsOf("glVertexAttribPointer").size(), 3u) << "the layout is set at every flush";
        }
        own.reset();
    }
    configuration->supportsShareableVAO = supported;
}

} // namespace
