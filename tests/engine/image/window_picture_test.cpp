#include "engine/image/image.h"
#include "tests/support/temp_dir.h"
#include "tools/image_fixtures/image_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using image_fixtures::Bytes;
using testing_support::TempDirTest;

class WindowPictureTest : public TempDirTest {
protected:
    std::string writeFile(const std::string& name, const Bytes& bytes) {
        return temp.write(name, std::string(bytes.begin(), bytes.end()));
    }
};

constexpr int kPngRgba = 6;
constexpr int kPngRgb = 2;

TEST_F(WindowPictureTest, AnRgbaPictureComesOverPixelForPixel) {
    const Bytes pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::string path = writeFile("cursor.png", image_fixtures::png(3, 2, kPngRgba, 8, pixels));

    engine::WindowPicture picture;
    ASSERT_TRUE(engine::readWindowPicture(path, &picture));
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.pixels, std::vector<std::uint8_t>(pixels.begin(), pixels.end()));
}

// The window library reads four bytes a pixel: a picture of another layout or
// none at all is refused and the target is left as it was.
TEST_F(WindowPictureTest, PicturesThatAreNotRgbaAreRefused) {
    const std::string rgb = writeFile("icon.png", image_fixtures::png(2, 2, kPngRgb, 8, Bytes(12, 200)));
    const std::string cases[] = {rgb, temp.file("missing.png"), writeFile("junk.png", Bytes{1, 2, 3})};
    for (const std::string& path : cases) {
        engine::WindowPicture picture;
        picture.width = 7;
        EXPECT_FALSE(engine::readWindowPicture(path, &picture)) << path;
        EXPECT_EQ(picture.width, 7) << path;
        EXPECT_TRUE(picture.pixels.empty()) << path;
    }
}

} // namespace
