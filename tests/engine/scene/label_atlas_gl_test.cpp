/*
 * Checks how a label turns each character into a cell of a texture grid and then into a coloured,
 * textured quad. One group of tests reads the grid, the quads and the content size straight from
 * the label's atlas. The drawing group renders the label in a throwaway scene and compares single
 * pixels of the framebuffer. Textures are made in memory and listed by the fixture, which owns one
 * reference to each until tear-down.
 */
#include "engine/scene/label_atlas.h"

#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/scene/scene.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace engine;
using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kGreen;
using testing_support::kRed;
using testing_support::kWhite;
using testing_support::Pixel;

// A director with a 64 x 64 view projecting two-dimensionally, and helpers
// that make textures of flat-coloured cells.
class LabelAtlasGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        // The base set-up can skip or fail without leaving this function, so the director is
        // touched only once it has succeeded.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        director->setProjection(Director::Projection::TWO_D);
    }

    void TearDown() override {
        // Gives back the reference that new created for each listed texture; a label that retained
        // one still holds its own.
        for (Texture2D* texture : textures) {
            texture->release();
        }
        // Emptied before the base fixture is torn down, so pooled objects are let go while what it
        // set up still exists.
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        RendererGlTest::TearDown();
    }

    // An RGBA texture of width x height pixels, each cell of cellWidth x
    // cellHeight filled with the next colour of the list (row by row, from
    // the top row of the image).
    Texture2D* cellTexture(int width, int height, int cellWidth, int cellHeight, const std::vector<Pixel>& colours) {
        // Zeroed bytes make every pixel without a listed colour transparent black, so a test that
        // only needs the grid can pass an empty list.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 0);
        // Rounds down: 999 / 12 gives 83 cells and leaves 3 spare pixels at the right edge.
        const int perRow = width / cellWidth;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::size_t cell = static_cast<std::size_t>((y / cellHeight) * perRow + x / cellWidth);
                // Without the second test the spare pixels at the right would take the next row's
                // first colour: with 83 cells of 12, x = 996 gives column 83, which is cell 0 of
                // row 1.
                if (cell < colours.size() && x < perRow * cellWidth) {
                    std::copy(colours[cell].begin(), colours[cell].end(), &pixels[(y * width + x) * 4u]);
                }
            }
        }
        auto* texture = new Texture2D();
        // Listed before the upload is checked, so the texture is released at tear-down even when
        // that expectation fails.
        textures.push_back(texture);
        EXPECT_TRUE(texture->initWithData(pixels.data(), static_cast<std::int32_t>(pixels.size()),
                                          Texture2D::PixelFormat::RGBA8888, width, height,
                                          Size(static_cast<float>(width), static_cast<float>(height))));
        // Pixel tests compare exact colours; blending between texels would mix neighbouring cells
        // at their borders.
        texture->setNearestFilter();
        return texture;
    }

    // Refers into the atlas's own quad array, so read it before changing the label again, and keep
    // the index below the number of quads built.
    static const TexturedQuad& quadOf(LabelAtlas* label, int index) {
        return label->getTextureAtlas()->getQuads()[index];
    }

    // Draws the label alone and answers the draw calls it took.
    int renderLabel(LabelAtlas* label) {
        // Opaque black is the background that the kBlack expectations look for wherever no quad
        // was drawn.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Scene* scene = Scene::create();
        scene->addChild(label);
        scene->onEnter();
        Renderer* renderer = director->getRenderer();
        // Reset just before rendering, so the number returned at the end counts this scene alone.
        renderer->clearDrawStats();
        scene->render(renderer, Mat4::IDENTITY, nullptr);
        scene->onExit();
        // Detaching the label lets a later call put it into a new scene, as the drawing test does
        // after changing the text.
        label->removeFromParent();
        return renderer->getDrawnBatches();
    }

    std::vector<Texture2D*> textures;
};

// --- Character mapping ---------------------------------------------------------

// The statistics grid: 83 cells of 12 x 32 in one row of a 999 x 54 image.
TEST_F(LabelAtlasGlTest, StatisticsTextMapsToItsCellsAndSize) {
    Texture2D* texture = cellTexture(999, 54, 12, 32, {});
    LabelAtlas* label = LabelAtlas::create();
    label->setIgnoreContentScaleFactor(true);
    ASSERT_TRUE(label->initWithString("00.0", texture, 12, 32, '.'));
    EXPECT_EQ(label->getItemsPerRow(), 83);
    EXPECT_EQ(label->getItemsPerColumn(), 1);
    EXPECT_EQ(label->getContentSize(), Size(48.0f, 32.0f));
    EXPECT_EQ(label->getQuadsToDraw(), 4);

    // Cells count from the start character '.', code 46: '0' is code 48 and lands in cell 2, while
    // '.' itself is cell 0.
    const int expectedCells[] = {2, 2, 0, 2};
    for (int i = 0; i < 4; ++i) {
        const TexturedQuad& quad = quadOf(label, i);
        // Divided by the full image width of 999, not the 996 pixels the cells cover: cell 2
        // starts at 24 / 999.
        const float left = expectedCells[i] * 12.0f / 999.0f;
        // Top-left, bottom-left, top-right, bottom-right.
        EXPECT_FLOAT_EQ(quad.vertices[0].texCoord.u, left) << "character " << i;
        EXPECT_FLOAT_EQ(quad.vertices[2].texCoord.u, left + 12.0f / 999.0f);
        EXPECT_FLOAT_EQ(quad.vertices[0].texCoord.v, 0.0f);
        // Texture v grows downwards from the image's top row while y grows upwards, so the bottom
        // vertex has y = 0 but the larger v.
        EXPECT_FLOAT_EQ(quad.vertices[1].texCoord.v, 32.0f / 54.0f);
        EXPECT_FLOAT_EQ(quad.vertices[1].position.x, 12.0f * i);
        EXPECT_FLOAT_EQ(quad.vertices[1].position.y, 0.0f);
        EXPECT_FLOAT_EQ(quad.vertices[2].position.x, 12.0f * (i + 1));
        EXPECT_FLOAT_EQ(quad.vertices[2].position.y, 32.0f);
    }
    label->setTag(3);
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = 3, Label = '00.0'>");
}

// A 16 x 16 grid of one-pixel cells: every byte value has a cell, so a
// character below the start character wraps around to the last ones.
TEST_F(LabelAtlasGlTest, CharacterBelowTheStartWrapsAroundAsAnUnsignedByte) {
    Texture2D* texture = cellTexture(16, 16, 1, 1, {});
    LabelAtlas* label = LabelAtlas::create();
    // '@' is 64 and 'A' is 65, so the difference of -1 becomes 255 as an unsigned byte; 255 / 16
    // and 255 % 16 are both 15.
    ASSERT_TRUE(label->initWithString("@B", texture, 1, 1, 'A'));
    const TexturedQuad& wrapped = quadOf(label, 0); // cell 255: row 15, column 15
    EXPECT_FLOAT_EQ(wrapped.vertices[0].texCoord.u, 15.0f / 16.0f);
    EXPECT_FLOAT_EQ(wrapped.vertices[0].texCoord.v, 15.0f / 16.0f);
    const TexturedQuad& second = quadOf(label, 1); // cell 1
    EXPECT_FLOAT_EQ(second.vertices[0].texCoord.u, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(second.vertices[0].texCoord.v, 0.0f);
}

TEST_F(LabelAtlasGlTest, TextureWithoutPixelsHasNoGridAndBuildsNoQuads) {
    auto* empty = new Texture2D();
    textures.push_back(empty);
    LabelAtlas* label = LabelAtlas::create();
    // Initialising succeeds even though no cell fits a texture of no size. The content size still
    // follows from the text alone, 3 characters x 12 = 36.
    ASSERT_TRUE(label->initWithString("123", empty, 12, 32, '.'));
    EXPECT_EQ(label->getItemsPerRow(), 0);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(label->getContentSize(), Size(36.0f, 32.0f));
}

// --- Drawing -----------------------------------------------------------------

// Four 8 x 8 cells in a 16 x 16 texture for the characters 'a' to 'd'. 'z'
// is outside the map: it keeps its place but draws nothing.
TEST_F(LabelAtlasGlTest, LabelDrawsItsCellsInOneCallAndSkipsCharactersOutsideTheMap) {
    Texture2D* texture = cellTexture(16, 16, 8, 8, {kRed, kGreen, kBlue, kWhite});
    LabelAtlas* label = LabelAtlas::create();
    // With four cells, 'z' gives 25 and the space wraps to 191, both past the last cell, while 'd'
    // gives 3.
    ASSERT_TRUE(label->initWithString("az d", texture, 8, 8, 'a'));
    // Puts the characters at x 4-12, 12-20, 20-28 and 28-36 and y 4-12, so probes at 8, 16, 24 and
    // 32 hit their centres and y = 14 lies above them.
    label->setPosition(4.0f, 4.0f);
    EXPECT_EQ(renderLabel(label), 1);
    EXPECT_EQ(readPixel(8, 8), kRed);
    EXPECT_EQ(readPixel(16, 8), kBlack) << "'z' is skipped";
    EXPECT_EQ(readPixel(24, 8), kBlack) << "so is the space";
    EXPECT_EQ(readPixel(32, 8), kWhite) << "'d' stays in the fourth place";
    EXPECT_EQ(readPixel(8, 14), kBlack) << "above the line";

    // Shorter text on the same label: the quad that drew 'd' must not show up again.
    label->setString("bcc");
    EXPECT_EQ(renderLabel(label), 1);
    EXPECT_EQ(readPixel(8, 8), kGreen);
    EXPECT_EQ(readPixel(16, 8), kBlue);
    EXPECT_EQ(readPixel(24, 8), kBlue);
    EXPECT_EQ(readPixel(32, 8), kBlack) << "only three characters now";
}

TEST_F(LabelAtlasGlTest, LongerTextGrowsTheAtlas) {
    Texture2D* texture = cellTexture(16, 16, 8, 8, {kRed, kGreen, kBlue, kWhite});
    LabelAtlas* label = LabelAtlas::create();
    ASSERT_TRUE(label->initWithString("a", texture, 8, 8, 'a'));
    label->setString("abcdab");
    // Only a lower bound, so the atlas is free to grow by more than the six quads needed.
    EXPECT_GE(label->getTextureAtlas()->getCapacity(), 6);
    EXPECT_EQ(label->getContentSize(), Size(48.0f, 8.0f));
    EXPECT_EQ(renderLabel(label), 1);
    // The sixth character spans x 40-48; its 'b' being green shows that a quad beyond the original
    // single character is really drawn.
    EXPECT_EQ(readPixel(44, 4), kGreen);
}

// Colour and opacity reach the vertices; with a premultiplied texture the
// opacity scales the colour channels too.
TEST_F(LabelAtlasGlTest, ColourAndOpacityReachTheVertices) {
    Texture2D* texture = cellTexture(16, 16, 8, 8, {kWhite});
    LabelAtlas* label = LabelAtlas::create();
    ASSERT_TRUE(label->initWithString("aa", texture, 8, 8, 'a'));
    // Set explicitly so that the first half does not depend on what the label chose for this
    // texture.
    label->setOpacityModifyRGB(false);
    label->setColor(Color3B(200, 100, 50));
    label->setOpacity(128);
    // Takes the last vertex of the last character, and the second half the first of the first, so
    // an update that reached only some vertices would be noticed. No draw is needed before
    // reading.
    const Color4B& plain = quadOf(label, 1).vertices[3].color;
    EXPECT_EQ(plain.r, 200);
    EXPECT_EQ(plain.g, 100);
    EXPECT_EQ(plain.a, 128);
    EXPECT_EQ(label->getColor(), Color3B(200, 100, 50));

    label->setOpacityModifyRGB(true);
    const Color4B& premultiplied = quadOf(label, 0).vertices[0].color;
    // 200 * 128 / 255 is 100 in whole numbers; the upper bound also accepts a result that was
    // rounded down further.
    EXPECT_LE(premultiplied.r, 200 * 128 / 255) << "scaled by the opacity";
    EXPECT_EQ(premultiplied.a, 128);
    EXPECT_EQ(label->getColor(), Color3B(200, 100, 50)) << "the colour as set, not as shown";
}

} // namespace
