/*
 * Draws quads through a TextureAtlas into a small view and checks the pixels, the recorded GL
 * calls and the atlas's own counts. The fixture supplies a plain colour program, so a quad's
 * vertex colours appear unchanged on screen. A typical test creates an atlas with makeAtlas, fills
 * the four quarters of the view with one quad each and compares the four pixels that drawAndRead
 * returns. The atlas is held in a member so that TearDown can release it. Several tests run both
 * with and without vertex array objects, a choice made through the shared Configuration.
 */
#include "engine/renderer/texture_atlas.h"

#include "engine/platform/configuration.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using engine::Color4B;
using engine::TextureAtlas;
using engine::TexturedQuad;
using renderer_testing::kBlue;
using renderer_testing::kGreen;
using renderer_testing::kRed;
using renderer_testing::kWhite;
using testing_support::kBlack;
using testing_support::Pixel;

// Positions straight into clip space and the vertex colour as it stands, so
// that each quad fills a known part of the 64 x 64 view.
constexpr const char* kVertexShader = R"(
attribute vec3 a_position;
attribute vec4 a_color;
varying vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = vec4(a_position, 1.0);
}
)";
// No texture is sampled, so the atlas can be drawn with a null texture.
constexpr const char* kFragmentShader = R"(
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

// Compile errors are not reported here. They surface as a failed link, which SetUp asserts on.
GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// A quad over the clip-space square from (left, bottom), `size` wide, in the
// corner order top-left, bottom-left, top-right, bottom-right.
TexturedQuad square(float left, float bottom, float size, Color4B color) {
    // Only positions and colours are filled in, as the test shaders read nothing else.
    TexturedQuad quad;
    // Clip space runs from -1 to 1, so a size of 1 covers half the view each way. square(0, -1, 1,
    // color) spans x 0 to 1 and y -1 to 0, the bottom-right quarter.
    const float corners[4][2] = {
        {left, bottom + size}, {left, bottom}, {left + size, bottom + size}, {left + size, bottom}};
    for (int i = 0; i < 4; ++i) {
        quad.vertices[i].position = engine::Vec3(corners[i][0], corners[i][1], 0.0f);
        quad.vertices[i].color = color;
    }
    return quad;
}

// Compares raw bytes, so texture coordinates and colours must be zero as well as positions.
bool isZero(const TexturedQuad& quad) {
    static const TexturedQuad zero{};
    return std::memcmp(&quad, &zero, sizeof quad) == 0;
}

class TextureAtlasGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        renderer_testing::RendererGlTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before any GL call is made.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        program = glCreateProgram();
        const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        // Attribute locations take effect at link time, so they are bound before glLinkProgram.
        // The atlas has to supply positions at 0 and colours at 1 for the quads to appear.
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_color");
        glLinkProgram(program);
        // Shaders attached to a program are only marked for deletion and go away together with it.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        ASSERT_EQ(linked, GL_TRUE);
        savedVertexArrays = engine::Configuration::getInstance()->supportsShareableVAO;
    }

    void TearDown() override {
        // The atlas goes first, while the fixture's GL context is still there to delete its
        // buffers.
        if (atlas != nullptr) {
            atlas->release();
        }
        // A program of 0 means that SetUp returned early, before the vertex array setting was
        // saved, so there is nothing to put back.
        if (program != 0) {
            // GL keeps a deleted program alive while it is in use. Switching through the state
            // cache also keeps the cache from remembering a name that no longer exists.
            engine::GLStateCache::useProgram(0);
            glDeleteProgram(program);
            engine::Configuration::getInstance()->supportsShareableVAO = savedVertexArrays;
        }
        renderer_testing::RendererGlTest::TearDown();
    }

    // The setting has to be in place before initWithTexture, which is where the vertex array is
    // created. The member is overwritten, so a test that makes a second atlas must release the
    // first one beforehand.
    TextureAtlas& makeAtlas(std::int32_t capacity, bool vertexArrays = true) {
        engine::Configuration::getInstance()->supportsShareableVAO = vertexArrays;
        atlas = new TextureAtlas();
        EXPECT_TRUE(atlas->initWithTexture(nullptr, capacity));
        return *atlas;
    }

    // Clears to black, draws `count` quads and reads back the centres of the
    // view's four quarters: bottom-left, bottom-right, top-left, top-right.
    std::array<Pixel, 4> drawAndRead(std::int32_t count) {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::GLStateCache::useProgram(program);
        // The source replaces what is already there, so where quads overlap the last one drawn
        // shows alone.
        engine::GLStateCache::blendFunc(GL_ONE, GL_ZERO);
        atlas->drawQuads(count);
        // Each quarter of the 64 x 64 view is 32 pixels wide, which puts the centres at 16 and 48.
        return {readPixel(16, 16), readPixel(48, 16), readPixel(16, 48), readPixel(48, 48)};
    }

    // The quad order matches the order of the pixels from drawAndRead, so quad i shows up as
    // element i. The atlas needs room for at least four quads.
    void fillQuarters() {
        atlas->updateQuad(square(-1.0f, -1.0f, 1.0f, kRed), 0);
        atlas->updateQuad(square(0.0f, -1.0f, 1.0f, kGreen), 1);
        atlas->updateQuad(square(-1.0f, 0.0f, 1.0f, kBlue), 2);
        atlas->updateQuad(square(0.0f, 0.0f, 1.0f, kWhite), 3);
    }

    GLuint program = 0;
    bool savedVertexArrays = false;
    TextureAtlas* atlas = nullptr;
};

Pixel pixelOf(Color4B color) {
    return {color.r, color.g, color.b, color.a};
}

TEST_F(TextureAtlasGlTest, FourQuadsDrawWithOneCallOf24Indices) {
    for (const bool vertexArrays : {true, false}) {
        SCOPED_TRACE(vertexArrays ? "with vertex arrays" : "without vertex arrays");
        // On the second pass the atlas of the first is still held and would be lost when makeAtlas
        // overwrites the pointer.
        if (atlas != nullptr) {
            atlas->release();
        }
        // Created before the atlas so that the calls made during its setup are counted too.
        testing_support::GlCallCounter counter;
        makeAtlas(8, vertexArrays);
        EXPECT_EQ(counter.count("glGenVertexArrays"), vertexArrays ? 1 : 0);
        fillQuarters();
        engine::Renderer* renderer = director->getRenderer();
        // The renderer's counters are running totals, so the test compares the difference made by
        // one draw.
        const int batches = renderer->getDrawnBatches();
        const int vertices = renderer->getDrawnVertices();
        const std::array<Pixel, 4> pixels = drawAndRead(4);
        // The numbers are GL_TRIANGLES (4), 4 quads * 6 indices = 24, GL_UNSIGNED_SHORT (5123) and
        // an offset of 0.
        EXPECT_EQ(counter.callsOf("glDrawElements"), std::vector<std::string>{"glDrawElements(4, 24, 5123, 0)"});
        EXPECT_EQ(renderer->getDrawnBatches(), batches + 1);
        // The vertex total grows by the number of indices, 24, and not by the 16 distinct corners.
        EXPECT_EQ(renderer->getDrawnVertices(), vertices + 24);
        EXPECT_EQ(pixels, (std::array<Pixel, 4>{pixelOf(kRed), pixelOf(kGreen), pixelOf(kBlue), pixelOf(kWhite)}));
    }
}

TEST_F(TextureAtlasGlTest, DrawsOnlyTheFirstNQuads) {
    makeAtlas(4);
    fillQuarters();
    EXPECT_EQ(drawAndRead(2), (std::array<Pixel, 4>{pixelOf(kRed), pixelOf(kGreen), kBlack, kBlack}));
}

TEST_F(TextureAtlasGlTest, UploadsTheQuadsOnlyAfterTheyChanged) {
    makeAtlas(8);
    fillQuarters();
    testing_support::GlCallCounter counter;
    drawAndRead(4);
    drawAndRead(4);
    // All the quads in use at once, 96 bytes each.
    EXPECT_EQ(counter.callsOf("glBufferSubData"), std::vector<std::string>{"glBufferSubData(34962, 0, 384, ptr)"});
    counter.clear();
    atlas->updateQuad(square(-1.0f, -1.0f, 1.0f, kGreen), 0);
    // Changing a quad only marks the atlas as dirty. The upload waits for the next draw, which
    // clears the mark.
    EXPECT_TRUE(atlas->isDirty());
    EXPECT_EQ(drawAndRead(4)[0], pixelOf(kGreen));
    EXPECT_EQ(counter.count("glBufferSubData"), 1);
    EXPECT_FALSE(atlas->isDirty());
}

TEST_F(TextureAtlasGlTest, UpdatingBeyondTheEndRaisesTheQuadCount) {
    TextureAtlas& atlas = makeAtlas(10);
    // Writing index 5 into an empty atlas makes the count 6, and the five skipped quads must be
    // zero because they are drawn from now on.
    atlas.updateQuad(square(0.0f, 0.0f, 1.0f, kWhite), 5);
    EXPECT_EQ(atlas.getTotalQuads(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(isZero(atlas.getQuads()[i])) << "quad " << i;
    }
    // An index below the count overwrites a quad and leaves the count alone.
    atlas.updateQuad(square(0.0f, 0.0f, 1.0f, kRed), 2);
    EXPECT_EQ(atlas.getTotalQuads(), 6);
    EXPECT_EQ(atlas.description(), "<TextureAtlas | totalQuads = 6>");
}

TEST_F(TextureAtlasGlTest, InsertingShiftsTheLaterQuadsUp) {
    TextureAtlas& atlas = makeAtlas(4);
    atlas.updateQuad(square(-1.0f, -1.0f, 1.0f, kRed), 0);
    atlas.updateQuad(square(0.0f, -1.0f, 1.0f, kGreen), 1);
    atlas.updateQuad(square(-1.0f, 0.0f, 1.0f, kBlue), 2);
    // Inserting at 0 moves the three existing quads to 1, 2 and 3 and fills the atlas, which is
    // why the capacity has to grow before the next insert.
    atlas.insertQuad(square(0.0f, 0.0f, 1.0f, kWhite), 0);
    ASSERT_EQ(atlas.getTotalQuads(), 4);
    const Color4B expected[] = {kWhite, kRed, kGreen, kBlue};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(atlas.getQuads()[i].vertices[0].color.r, expected[i].r) << "quad " << i;
        EXPECT_EQ(atlas.getQuads()[i].vertices[0].color.b, expected[i].b) << "quad " << i;
    }
    // Appending at the end is an insert at the quad count.
    ASSERT_TRUE(atlas.setCapacity(5));
    atlas.insertQuad(square(0.0f, 0.0f, 1.0f, kRed), 4);
    EXPECT_EQ(atlas.getTotalQuads(), 5);
    // Quads draw in index order: the red one appended last covers the white
    // one inserted first.
    EXPECT_EQ(drawAndRead(5), (std::array<Pixel, 4>{pixelOf(kRed), pixelOf(kGreen), pixelOf(kBlue), pixelOf(kRed)}));
}

TEST_F(TextureAtlasGlTest, GrowingKeepsTheQuadsAndExtendsTheIndices) {
    for (const bool vertexArrays : {true, false}) {
        SCOPED_TRACE(vertexArrays ? "with vertex arrays" : "without vertex arrays");
        if (atlas != nullptr) {
            atlas->release();
        }
        makeAtlas(2, vertexArrays);
        atlas->updateQuad(square(-1.0f, -1.0f, 1.0f, kRed), 0);
        ASSERT_TRUE(atlas->setCapacity(8));
        EXPECT_EQ(atlas->getCapacity(), 8);
        EXPECT_EQ(atlas->getTotalQuads(), 1);
        // The added room must be zeroed, since updating quad 7 below brings quads 1 to 6 into the
        // drawn range.
        for (int i = 1; i < 8; ++i) {
            EXPECT_TRUE(isZero(atlas->getQuads()[i])) << "quad " << i;
        }
        // A quad in the new room draws: its indices were written.
        atlas->updateQuad(square(0.0f, 0.0f, 1.0f, kWhite), 7);
        // The zero quads in between have all corners at one point and cover no pixels, so their
        // quarters stay black.
        EXPECT_EQ(drawAndRead(8), (std::array<Pixel, 4>{pixelOf(kRed), kBlack, kBlack, pixelOf(kWhite)}));
    }
}

TEST_F(TextureAtlasGlTest, ShrinkingCutsTheQuadCount) {
    TextureAtlas& atlas = makeAtlas(8);
    fillQuarters();
    ASSERT_TRUE(atlas.setCapacity(2));
    EXPECT_EQ(atlas.getCapacity(), 2);
    EXPECT_EQ(atlas.getTotalQuads(), 2);
    // Asking for the capacity the atlas already has counts as success.
    EXPECT_TRUE(atlas.setCapacity(2));
    // Drawing more than the capacity draws what there is.
    testing_support::GlCallCounter counter;
    EXPECT_EQ(drawAndRead(4), (std::array<Pixel, 4>{pixelOf(kRed), pixelOf(kGreen), kBlack, kBlack}));
    // Four quads were requested but two exist, so 2 * 6 = 12 indices are drawn.
    EXPECT_EQ(counter.callsOf("glDrawElements"), std::vector<std::string>{"glDrawElements(4, 12, 5123, 0)"});
}

TEST_F(TextureAtlasGlTest, ACapacityOfZeroIsValidAndDrawsNothing) {
    TextureAtlas& atlas = makeAtlas(0);
    EXPECT_EQ(atlas.getCapacity(), 0);
    testing_support::GlCallCounter counter;
    atlas.drawQuads(4);
    atlas.drawQuads(0);
    EXPECT_EQ(counter.count("glDrawElements"), 0);
    // Growing from zero must leave an atlas as usable as one created with room, including its
    // indices.
    ASSERT_TRUE(atlas.setCapacity(4));
    fillQuarters();
    EXPECT_EQ(drawAndRead(4), (std::array<Pixel, 4>{pixelOf(kRed), pixelOf(kGreen), pixelOf(kBlue), pixelOf(kWhite)}));
}

// 16-bit indices reach vertex 65,535, the last corner of quad 16,383: one
// quad more would wrap round and draw over the first quads.
TEST_F(TextureAtlasGlTest, RefusesCapacitiesBeyondWhatSixteenBitIndicesReach) {
    engine::Configuration::getInstance()->supportsShareableVAO = true;
    TextureAtlas* tooLarge = new TextureAtlas();
    // Both failed attempts use the same object, which can still be released normally afterwards.
    EXPECT_FALSE(tooLarge->initWithTexture(nullptr, TextureAtlas::kMaxQuads + 1));
    EXPECT_FALSE(tooLarge->initWithTexture(nullptr, -1));
    tooLarge->release();

    TextureAtlas& atlas = makeAtlas(TextureAtlas::kMaxQuads);
    atlas.updateQuad(square(-1.0f, -1.0f, 1.0f, kRed), 0);
    // This quad uses vertices 65,532 to 65,535, the highest that a 16-bit index can name. Writing
    // it also raises the quad count to the full capacity.
    atlas.updateQuad(square(0.0f, 0.0f, 1.0f, kWhite), TextureAtlas::kMaxQuads - 1);
    EXPECT_FALSE(atlas.setCapacity(TextureAtlas::kMaxQuads + 1));
    EXPECT_FALSE(atlas.setCapacity(-4));
    // A refused capacity leaves the atlas as it was.
    EXPECT_EQ(atlas.getCapacity(), TextureAtlas::kMaxQuads);
    EXPECT_EQ(atlas.getTotalQuads(), TextureAtlas::kMaxQuads);
    // The last quad appears in its own quarter, which shows that its indices did not wrap. The
    // first vertex of one more quad, 65,536, would become 0.
    EXPECT_EQ(drawAndRead(TextureAtlas::kMaxQuads),
              (std::array<Pixel, 4>{pixelOf(kRed), kBlack, kBlack, pixelOf(kWhite)}));
}

TEST_F(TextureAtlasGlTest, RefusesQuadsOutsideItsRoom) {
    TextureAtlas& atlas = makeAtlas(2);
    // With a capacity of 2 the valid indices are 0 and 1. Refused calls report nothing, so the
    // test looks at the quad count instead.
    atlas.updateQuad(square(0.0f, 0.0f, 1.0f, kWhite), 2);
    atlas.updateQuad(square(0.0f, 0.0f, 1.0f, kWhite), -1);
    EXPECT_EQ(atlas.getTotalQuads(), 0);
    atlas.insertQuad(square(0.0f, 0.0f, 1.0f, kWhite), 1); // beyond the quad count
    EXPECT_EQ(atlas.getTotalQuads(), 0);
    atlas.insertQuad(square(-1.0f, -1.0f, 1.0f, kRed), 0);
    atlas.insertQuad(square(0.0f, -1.0f, 1.0f, kGreen), 1);
    atlas.insertQuad(square(0.0f, 0.0f, 1.0f, kWhite), 0); // full
    EXPECT_EQ(atlas.getTotalQuads(), 2);
    // The refused insert at index 0 must not have shifted anything: red and green are still in
    // their places.
    EXPECT_EQ(drawAndRead(2), (std::array<Pixel, 4>{pixelOf(kRed), pixelOf(kGreen), kBlack, kBlack}));
}

TEST_F(TextureAtlasGlTest, HoldsItsTextureUntilItGoes) {
    auto* texture = new engine::Texture2D();
    auto* other = new engine::Texture2D();
    engine::Configuration::getInstance()->supportsShareableVAO = true;
    // Built by hand because makeAtlas passes a null texture.
    atlas = new TextureAtlas();
    ASSERT_TRUE(atlas->initWithTexture(texture, 4));
    EXPECT_EQ(atlas->getTexture(), texture);
    EXPECT_EQ(texture->getReferenceCount(), 2);
    // Setting another texture drops the reference to the old one and takes one on the new.
    atlas->setTexture(other);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_EQ(other->getReferenceCount(), 2);
    atlas->release();
    // Cleared so that TearDown does not release the atlas a second time.
    atlas = nullptr;
    EXPECT_EQ(other->getReferenceCount(), 1);
    texture->release();
    other->release();
}

// Makes a 2 x 2 texture with the same value in all four channels. The caller owns the returned
// reference.
engine::Texture2D* solidTexture(std::uint8_t value) {
    const std::uint8_t pixels[2 * 2 * 4] = {value, value, value, value, value, value, value, value,
                                            value, value, value, value, value, value, value, value};
    auto* texture = new engine::Texture2D();
    EXPECT_TRUE(texture->initWithData(pixels, sizeof pixels, engine::PixelFormat::RGBA8888, 2, 2, engine::Size(2, 2)));
    return texture;
}

// The texture-unit switches and texture binds among the recorded calls.
std::vector<std::string> textureBinds(const testing_support::GlCallCounter& counter) {
    std::vector<std::string> binds;
    for (const std::string& call : counter.calls()) {
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test.
        if (call.rfind("glActiveTexture", 0) == 0 || call.rfind("glBindTexture", 0) == 0) {
            binds.push_back(call);
        }
    }
    return binds;
}

TEST_F(TextureAtlasGlTest, BindsItsTextureOnUnitZeroAndItsAlphaTextureOnUnitOne) {
    engine::Texture2D* texture = solidTexture(200);
    engine::Texture2D* alpha = solidTexture(100);
    ASSERT_NE(texture->getName(), 0u);
    ASSERT_NE(alpha->getName(), 0u);
    texture->attachAlphaTexture(alpha);
    engine::Configuration::getInstance()->supportsShareableVAO = true;
    atlas = new TextureAtlas();
    ASSERT_TRUE(atlas->initWithTexture(texture, 4));
    fillQuarters();
    // Emptying both units makes the draw issue its binds anew. Unit 0 is left active, which is why
    // the expected calls contain no switch to it.
    engine::GLStateCache::bindTexture2DUnit(0, 0);
    engine::GLStateCache::bindTexture2DUnit(1, 0);
    engine::GLStateCache::activeTexture(GL_TEXTURE0);
    {
        // Created after the resets above so that their binds are not recorded.
        testing_support::GlCallCounter counter;
        atlas->drawQuads(4);
        const std::string unit1 = "glActiveTexture(" + std::to_string(GL_TEXTURE1) + ")";
        // 3553 is GL_TEXTURE_2D. The order matters: the atlas's texture is bound while unit 0 is
        // active, then unit 1 is selected for the alpha texture.
        EXPECT_EQ(textureBinds(counter),
                  (std::vector<std::string>{"glBindTexture(3553, " + std::to_string(texture->getName()) + ")", unit1,
                                            "glBindTexture(3553, " + std::to_string(alpha->getName()) + ")"}));
    }
    // Only the test's references go here. The atlas still holds the texture, which holds the alpha
    // texture, until TearDown.
    alpha->release();
    texture->release();
}

} // namespace
