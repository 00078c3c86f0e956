/*
 * Saves images as PNG, TGA and JPEG in a temporary folder and checks the result, either by loading
 * the file again or by reading its bytes. The fixture prepares one picture with alpha and one
 * without before each test, and its reload helper checks format and path on the way back. PNG and
 * TGA must return the exact pixels, while JPEG only has to come close. The last tests cover
 * refused saves, files that do not load and loading by name.
 */
#include "image_test_support.h"

#include "tests/support/temp_dir.h"

#include <png.h>

namespace {

using namespace image_test;
using testing_support::TempDirTest;

Bytes fileBytes(const std::string& path) {
    std::string text = testing_support::TempDir::read(path);
    return Bytes(text.begin(), text.end());
}

class ImageSave : public TempDirTest {
protected:
    // A 5 x 3 RGBA picture with varied alpha, and the same without alpha.
    void SetUp() override {
        // The 60 bytes are 5 x 3 x 4. Counting from 30 gives the pixels alphas of 33, 37 and so on
        // up to 89, so a lost or misplaced alpha shows.
        ASSERT_TRUE(rgba->initWithRawData(countingPixels(5, 3, 4, 30).data(), 60, 5, 3, 8));
        // Raw data always becomes RGBA8888, so an RGB888 image has to come from a decoded PNG. Its
        // 45 bytes run from 30 to 74 without gaps, so after the first pixel its colours differ
        // from those of rgba.
        ASSERT_TRUE(decode(*rgb, image_fixtures::png(5, 3, PNG_COLOR_TYPE_RGB, 8, countingPixels(5, 3, 3, 30))));
    }

    Bytes reload(const std::string& path, PixelFormat expected) {
        ImageHolder image;
        EXPECT_TRUE(image->initWithImageFileFullPath(path)) << path;
        EXPECT_EQ(image->getRenderFormat(), expected) << path;
        EXPECT_EQ(image->getFilePath(), path);
        // After a failed load there are no pixels to copy; the empty result makes the caller's
        // comparison fail instead of reading through null.
        return image->getData() != nullptr ? pixelsOf(*image) : Bytes();
    }

    ImageHolder rgba;
    ImageHolder rgb;
};

Bytes withoutAlpha(const Bytes& rgba) {
    Bytes out;
    // Steps over whole pixels, so the input length must be a multiple of four.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return out;
}

TEST_F(ImageSave, PngRoundTripsExactly) {
    ASSERT_TRUE(rgba->saveToFile(temp.file("a.png"), false));
    EXPECT_EQ(reload(temp.file("a.png"), PixelFormat::RGBA8888), pixelsOf(*rgba));
    ASSERT_TRUE(rgba->saveToFile(temp.file("b.png"), true));
    EXPECT_EQ(reload(temp.file("b.png"), PixelFormat::RGB888), withoutAlpha(pixelsOf(*rgba)));
    ASSERT_TRUE(rgb->saveToFile(temp.file("c.png"), false));
    EXPECT_EQ(reload(temp.file("c.png"), PixelFormat::RGB888), pixelsOf(*rgb));
}

TEST_F(ImageSave, TgaRoundTripsExactly) {
    ASSERT_TRUE(rgba->saveToFile(temp.file("a.tga"), false));
    EXPECT_EQ(fileBytes(temp.file("a.tga"))[16], 32);
    EXPECT_EQ(reload(temp.file("a.tga"), PixelFormat::RGBA8888), pixelsOf(*rgba));
    ASSERT_TRUE(rgba->saveToFile(temp.file("b.tga"), true));
    Bytes written = fileBytes(temp.file("b.tga"));
    // An 18-byte header and 45 bytes of pixels: nothing is compressed and nothing follows the
    // picture.
    ASSERT_EQ(written.size(), 18u + 5 * 3 * 3);
    EXPECT_EQ(written[2], 2);
    EXPECT_EQ(written[16], 24);
    EXPECT_EQ(written[17], 0);
    EXPECT_EQ(reload(temp.file("b.tga"), PixelFormat::RGB888), withoutAlpha(pixelsOf(*rgba)));
    ASSERT_TRUE(rgb->saveToFile(temp.file("c.tga"), false));
    EXPECT_EQ(reload(temp.file("c.tga"), PixelFormat::RGB888), pixelsOf(*rgb));
}

TEST_F(ImageSave, TgaHeaderDeclaresTheAlphaBitsOfItsPixels) {
    struct Case {
        const char* name;
        // Borrowed from the fixture's holders, which release it.
        Image* image;
        bool isToRGB;
        std::uint8_t depth;
        // The image descriptor: alpha bits in the low nibble, origin bits 0.
        std::uint8_t descriptor;
    };
    const Case cases[] = {
        {"rgba.tga", rgba.image, false, 32, 8},
        {"rgba-as-rgb.tga", rgba.image, true, 24, 0},
        {"rgb.tga", rgb.image, false, 24, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.image->saveToFile(temp.file(c.name), c.isToRGB)) << c.name;
        Bytes written = fileBytes(temp.file(c.name));
        // Stops here on a short file, because the next lines index into the header.
        ASSERT_GE(written.size(), 18u) << c.name;
        EXPECT_EQ(written[16], c.depth) << c.name;
        EXPECT_EQ(written[17], c.descriptor) << c.name;
    }
}

TEST_F(ImageSave, TgaStoresTheBottomRowFirstInBgrOrder) {
    ImageHolder image;
    Bytes pixels = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(decode(*image, image_fixtures::png(1, 2, PNG_COLOR_TYPE_RGB, 8, pixels)));
    ASSERT_TRUE(image->saveToFile(temp.file("rows.tga"), true));
    Bytes written = fileBytes(temp.file("rows.tga"));
    // Past the 18-byte header comes the bottom pixel (4, 5, 6) as 6, 5, 4, then the top pixel (1,
    // 2, 3) as 3, 2, 1.
    EXPECT_EQ(Bytes(written.begin() + 18, written.end()), (Bytes{6, 5, 4, 3, 2, 1}));
}

TEST_F(ImageSave, JpegRoundTripsWithinATolerance) {
    ImageHolder flat;
    Bytes pixels;
    for (int i = 0; i < 16 * 16; ++i) {
        pixels.insert(pixels.end(), {180, 60, 30, 255});
    }
    ASSERT_TRUE(flat->initWithRawData(pixels.data(), 0, 16, 16, 8));
    ASSERT_TRUE(flat->saveToFile(temp.file("flat.jpg")));
    Bytes reloaded = reload(temp.file("flat.jpg"), PixelFormat::RGB888);
    // JPEG has no alpha channel, so four bytes a pixel go in and three come back.
    ASSERT_EQ(reloaded.size(), 16u * 16 * 3);
    // Quality 90 on a flat colour: every sample within a few steps.
    for (std::size_t i = 0; i < reloaded.size(); i += 3) {
        EXPECT_NEAR(reloaded[i], 180, 4);
        EXPECT_NEAR(reloaded[i + 1], 60, 4);
        EXPECT_NEAR(reloaded[i + 2], 30, 4);
    }
}

TEST_F(ImageSave, RefusesFormatsExtensionsAndPathsItCannotWrite) {
    ImageHolder grey;
    ASSERT_TRUE(decode(*grey, image_fixtures::png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {5})));
    EXPECT_FALSE(grey->saveToFile(temp.file("grey.png")));
    // The extension has to match as a whole: .jpeg is refused although .jpg is written, and .PNGX
    // does not pass for PNG.
    for (const char* name : {"a.jpeg", "a.bmp", "a", "a.PNGX"}) {
        EXPECT_FALSE(rgba->saveToFile(temp.file(name))) << name;
    }
    // Saving does not create missing folders, whichever of the three writers is chosen.
    EXPECT_FALSE(rgba->saveToFile(temp.file("missing/folder/a.png")));
    EXPECT_FALSE(rgba->saveToFile(temp.file("missing/folder/a.jpg")));
    EXPECT_FALSE(rgba->saveToFile(temp.file("missing/folder/a.tga")));
    ImageHolder empty;
    EXPECT_FALSE(empty->saveToFile(temp.file("empty.png")));
}

TEST_F(ImageSave, MissingAndEmptyFilesDoNotLoad) {
    ImageHolder image;
    EXPECT_FALSE(image->initWithImageFileFullPath(temp.file("none.png")));
    EXPECT_FALSE(image->initWithImageFileFullPath(temp.write("empty.png", "")));
    EXPECT_FALSE(image->initWithImageFile(temp.file("none.png")));
}

TEST_F(ImageSave, LoadsThroughTheSearchPaths) {
    ASSERT_TRUE(rgb->saveToFile(temp.file("found.png")));
    ImageHolder image;
    // The name given is already the path of the file, so the lookup must hand it back unchanged.
    ASSERT_TRUE(image->initWithImageFile(temp.file("found.png")));
    EXPECT_EQ(image->getFilePath(), temp.file("found.png"));
    EXPECT_EQ(pixelsOf(*image), pixelsOf(*rgb));
}

} // namespace
