/*
 * Uploads pixels into real GL textures and checks the result from the GL side, by drawing, by
 * reading the texture back or by querying its state. Source pixels come from PNG files, raw
 * images, byte arrays or rendered text, and pass through Texture2D's init methods either directly
 * or by way of the texture cache. The fixture's helpers bind a texture before querying it, because
 * GL answers for whichever texture is currently bound. One static setting, the default pixel
 * format, is shared by the tests and put back after each one.
 */
#include "engine/platform/bitmap_dc.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "tests/engine/renderer/texture_gl_support.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using engine::Texture2D;
using Format = Texture2D::PixelFormat;
using texture_testing::distinctPixels;

class Texture2DGlTest : public renderer_testing::RendererGlTest {
protected:
    // The default format is static, so a test that sets it to RGBA4444 would change the textures
    // of later tests unless it is reset here.
    void TearDown() override {
        Texture2D::defaultPixelFormat = Format::AUTO;
        RendererGlTest::TearDown();
    }

    // Reads the width GL itself holds for a mipmap level, which is 0 for a level that was never
    // uploaded. Binding goes through the state cache so that its record of the bound texture stays
    // in step with GL.
    static GLint levelWidth(Texture2D& texture, GLint level) {
        engine::GLStateCache::bindTexture2D(texture.getName());
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        return width;
    }

    static GLint textureParameter(Texture2D& texture, GLenum parameter) {
        engine::GLStateCache::bindTexture2D(texture.getName());
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
        return value;
    }

    // This is global GL state and not a property of a texture, so it shows what the latest upload
    // left behind.
    static GLint unpackAlignment() {
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        return alignment;
    }

    testing_support::TempDir dir;
};

TEST_F(Texture2DGlTest, PngThroughTheCacheDrawsItsExactPixels) {
    constexpr int kSide = 4;
    constexpr int kCell = kWidth / kSide;
    const std::vector<std::uint8_t> pixels = distinctPixels(kSide, kSide);
    const std::string path = texture_testing::writePng(dir, "picture.png", kSide, kSide, pixels);
    ASSERT_FALSE(path.empty());

    // The test takes no reference of its own to the cached texture, so it does not release it.
    Texture2D* texture = director->getTextureCache()->addImage(path);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), kSide);
    EXPECT_EQ(texture->getPixelFormat(), Format::RGBA8888);
    EXPECT_EQ(texture->getMaxS(), 1.0f);
    EXPECT_FALSE(texture->hasMipmaps());
    // Each texel covers a whole cell of the view. The pixel read below lies half a pixel off the
    // texel's centre, so linear filtering would mix in a little of the neighbouring colours and
    // break the exact comparison.
    texture->setNearestFilter();
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    texture_testing::drawFullViewQuad(texture->getName(), kWidth, kHeight);
    for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column) {
            // GL counts rows from the bottom while the image starts at the top, so y is flipped.
            // In a 64-pixel view a cell is 16 pixels: row 0, column 1 is read at x = 24, y = 55.
            const auto drawn = readPixel(column * kCell + kCell / 2, kHeight - 1 - (row * kCell + kCell / 2));
            // Four bytes per pixel: row 1, column 2 starts at byte (1 * 4 + 2) * 4 = 24.
            const std::uint8_t* source = &pixels[(row * kSide + column) * 4];
            EXPECT_EQ(drawn[0], source[0]) << row << "," << column;
            EXPECT_EQ(drawn[1], source[1]) << row << "," << column;
            EXPECT_EQ(drawn[2], source[2]) << row << "," << column;
        }
    }
}

TEST_F(Texture2DGlTest, RequestedFormatIsConvertedOnUpload) {
    // An RGB888 image: RGB565 has a conversion rule, BGRA8888 has none, so
    // that request uploads the data unchanged as RGB888.
    const std::string path = texture_testing::writePng(dir, "rgb.png", 2, 2, distinctPixels(2, 2), true);
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageFile(path));
    // The expected formats below hold only for an RGB888 source, so that is checked first.
    ASSERT_EQ(image->getRenderFormat(), Format::RGB888);
    struct Case {
        Format requested;
        Format uploaded;
        std::int32_t bitsPerPixel;
    };
    // AUTO keeps the image's own format. The bit count follows the format that was reached and not
    // the one requested, hence 24 for the BGRA8888 request.
    for (const Case& c : {Case{Format::RGB565, Format::RGB565, 16}, Case{Format::BGRA8888, Format::RGB888, 24},
                          Case{Format::AUTO, Format::RGB888, 24}, Case{Format::RGBA4444, Format::RGBA4444, 16}}) {
        Texture2D texture;
        ASSERT_TRUE(texture.initWithImage(image, c.requested));
        EXPECT_EQ(texture.getPixelFormat(), c.uploaded);
        EXPECT_EQ(texture.getBitsPerPixelForFormat(), c.bitsPerPixel);
        EXPECT_EQ(texture.getFilePath(), path);
    }
    image->release();
}

TEST_F(Texture2DGlTest, UnpackAlignmentFollowsTheRowLength) {
    // 256 bytes, enough for the largest case, 8 x 8 pixels of four bytes.
    const std::vector<std::uint8_t> bytes(8 * 8 * 4, 0x80);
    struct Case {
        Format format;
        int width;
        int height;
        GLint alignment;
    };
    // The rows are 3 * 3 = 9, 4 * 3 = 12 and 8 * 4 = 32 bytes long. The largest of GL's alignments
    // 1, 2, 4 and 8 that divides them is 1, 4 and 8.
    for (const Case& c :
         {Case{Format::RGB888, 3, 2, 1}, Case{Format::RGB888, 4, 4, 4}, Case{Format::RGBA8888, 8, 8, 8}}) {
        Texture2D texture;
        ASSERT_TRUE(
            texture.initWithData(bytes.data(), c.width * c.height * 4, c.format, c.width, c.height, engine::Size()));
        EXPECT_EQ(unpackAlignment(), c.alignment) << c.width << "x" << c.height;
    }
}

TEST_F(Texture2DGlTest, GeneratesMipmapsForOneLevel) {
    const std::vector<std::uint8_t> pixels = distinctPixels(8, 4);
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), 8, 4, 8));
    Texture2D* texture = director->getTextureCache()->addImage(image, "mipmapped", true);
    image->release();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->hasMipmaps());
    // An 8 x 4 image halves to 4 x 2, 2 x 1 and 1 x 1, so level 3 is the last of the chain.
    EXPECT_EQ(levelWidth(*texture, 1), 4);
    EXPECT_EQ(levelWidth(*texture, 3), 1);
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    texture->setNearestFilter();
    // The nearest filter still has to choose a mipmap level when the texture has mipmaps.
    // Magnification has no mipmap variants in GL, so it becomes plain GL_NEAREST.
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

TEST_F(Texture2DGlTest, UploadHookReplacesEveryLevelOnce) {
    struct Call {
        std::int32_t level;
        std::int32_t width;
        std::int32_t height;
        std::int32_t length;
    };
    std::vector<Call> calls;
    std::vector<std::uint8_t> level0(4 * 4 * 4, 1), level1(2 * 2 * 4, 2), level2(4, 3);
    // The lengths are those of 4 x 4, 2 x 2 and 1 x 1 pixels at four bytes each. Each level is
    // filled with its own value.
    const Texture2D::MipmapInfo levels[] = {{level0.data(), 64}, {level1.data(), 16}, {level2.data(), 4}};

    Texture2D texture;
    // The hook takes the place of the engine's upload, so it has to call glTexImage2D itself.
    // Without that call level 2 would not exist for the width check at the end.
    texture.uploadHook = [&](const Texture2D::PixelFormatInfo& info, Texture2D& target, std::int32_t level,
                             std::int32_t width, std::int32_t height, std::int32_t length, const std::uint8_t* data) {
        EXPECT_EQ(&target, &texture);
        EXPECT_EQ(info.bitsPerPixel, 32);
        calls.push_back({level, width, height, length});
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    };
    ASSERT_TRUE(texture.initWithMipmaps(levels, 3, Format::RGBA8888, 4, 4, false));
    ASSERT_EQ(calls.size(), 3u);
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].level, i);
        // Each level halves the one before: 4 >> i gives 4, 2 and 1.
        EXPECT_EQ(calls[i].width, 4 >> i);
        EXPECT_EQ(calls[i].height, 4 >> i);
        EXPECT_EQ(calls[i].length, levels[i].len);
    }
    EXPECT_TRUE(texture.hasMipmaps());
    EXPECT_EQ(levelWidth(texture, 2), 1);
}

TEST_F(Texture2DGlTest, UploadFailuresGiveFalse) {
    // One texture serves all the failing calls, so the width check below also shows that the first
    // three left no size behind.
    Texture2D texture;
    const std::uint8_t pixel[4] = {};
    // No row in the table, and no level at all.
    EXPECT_FALSE(texture.initWithData(pixel, 4, Format::PVRTC4, 1, 1, engine::Size()));
    EXPECT_FALSE(texture.initWithMipmaps(nullptr, 0, Format::RGBA8888, 1, 1, false));
    // A GL error on the level.
    EXPECT_FALSE(texture.initWithData(pixel, 4, Format::RGBA8888, -1, 1, engine::Size()));
    EXPECT_EQ(texture.getPixelsWide(), 0);
    EXPECT_FALSE(texture.initWithImage(nullptr));
}

TEST_F(Texture2DGlTest, UpdateWithDataHonoursBothOffsets) {
    std::vector<std::uint8_t> black(4 * 4 * 4, 0);
    Texture2D texture;
    ASSERT_TRUE(texture.initWithData(black.data(), static_cast<std::int32_t>(black.size()), Format::RGBA8888, 4, 4,
                                     engine::Size()));
    const std::uint8_t white[4] = {255, 255, 255, 255};
    // Column 2, row 1, one pixel. Swapped offsets would hit pixel 2 * 4 + 1 = 9 instead of 1 * 4 +
    // 2 = 6.
    ASSERT_TRUE(texture.updateWithData(white, 2, 1, 1, 1));

    // Filled with 7, which is neither expected value, so a read-back that wrote nothing cannot
    // pass.
    std::vector<std::uint8_t> readBack(4 * 4 * 4, 7);
    engine::GLStateCache::bindTexture2D(texture.getName());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t expected = i == 1 * 4 + 2 ? 255 : 0;
        EXPECT_EQ(readBack[i * 4], expected) << "pixel " << i;
    }
}

TEST_F(Texture2DGlTest, DescribesTheUpload) {
    const std::vector<std::uint8_t> bytes(64 * 32 * 4, 0);
    Texture2D texture;
    ASSERT_TRUE(texture.initWithData(bytes.data(), static_cast<std::int32_t>(bytes.size()), Format::RGBA8888, 64, 32,
                                     engine::Size()));
    EXPECT_EQ(texture.description(), "<Texture2D | Name = " + std::to_string(texture.getName()) +
                                         " | Dimensions = 64 x 32 | Coordinates = (1.00, 1.00)>");
    EXPECT_EQ(texture.getContentSizeInPixels(), engine::Size(64, 32));
    // Drawn with the program cache's position-texture program, which it holds.
    engine::GLProgram* program = engine::GLProgramCache::getInstance()->getProgram(engine::kShaderPositionTexture);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(texture.getGLProgram(), program);
    // One reference belongs to the program cache and one to the texture.
    EXPECT_EQ(program->getReferenceCount(), 2);
}

TEST_F(Texture2DGlTest, StringTextureHoldsTheRasterisersBitmap) {
    engine::FontDefinition definition;
    definition.fontName = "DejaVu Sans";
    definition.fontSize = 18;
    definition.alignment = engine::FontDefinition::kHAlignCenter;
    definition.vertAlignment = engine::FontDefinition::kVAlignTop;
    definition.fontFillColor = engine::Color3B(200, 40, 10);
    definition.fontAlpha = 220;

    Texture2D texture;
    ASSERT_TRUE(texture.initWithString("Tarnhold", definition));
    EXPECT_EQ(texture.getPixelFormat(), Format::RGBA8888);
    EXPECT_FALSE(texture.hasPremultipliedAlpha());

    // Top and centre make the rasteriser's code 0x13.
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool premultiplied = true;
    // Rendering the same text a second time gives the expected bytes and size independently of the
    // texture.
    const engine::Data bitmap = engine::renderTextToBitmap("Tarnhold", definition, 0x13, width, height, premultiplied);
    ASSERT_FALSE(bitmap.isNull());
    ASSERT_EQ(texture.getPixelsWide(), width);
    ASSERT_EQ(texture.getPixelsHigh(), height);
    std::vector<std::uint8_t> readBack(static_cast<std::size_t>(width) * height * 4);
    // Rows are packed without padding, as the buffer size assumes. With an alignment of 8, an odd
    // width would add four bytes to each row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    engine::GLStateCache::bindTexture2D(texture.getName());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
    EXPECT_TRUE(std::equal(readBack.begin(), readBack.end(), bitmap.getBytes()));
    // Glyph pixels carry the fill alpha times their coverage.
    std::uint8_t strongestAlpha = 0;
    // Alpha is the fourth byte of each pixel. The maximum is exactly 220 only if some pixel is
    // fully covered and none exceeds the fill alpha.
    for (std::size_t i = 3; i < readBack.size(); i += 4) {
        strongestAlpha = std::max(strongestAlpha, readBack[i]);
    }
    EXPECT_EQ(strongestAlpha, 220);
}

TEST_F(Texture2DGlTest, StringTextureTakesTheDefaultFormatAndRefusesBadInput) {
    engine::FontDefinition definition;
    definition.fontSize = 14;
    // initWithString takes no format argument, so the static default decides. TearDown sets it
    // back to AUTO.
    Texture2D::defaultPixelFormat = Format::RGBA4444;
    Texture2D texture;
    ASSERT_TRUE(texture.initWithString("Mech", definition));
    EXPECT_EQ(texture.getPixelFormat(), Format::RGBA4444);
    EXPECT_EQ(texture.getBitsPerPixelForFormat(), 16);

    EXPECT_FALSE(texture.initWithString("", definition));
    // The same text succeeded above, so it is the alignment value 3 that causes the refusal.
    definition.vertAlignment = 3;
    EXPECT_FALSE(texture.initWithString("Mech", definition));
}

} // namespace
