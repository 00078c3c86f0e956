#include "engine/image/nine_patch_image_parser.h"

#include "engine/image/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using engine::Image;
using engine::NinePatchImageParser;
using engine::Rect;

// A width x height RGBA picture, transparent except the marked pixels.
class Picture {
public:
    Picture(int width, int height) : width_(width), pixels_(static_cast<std::size_t>(width) * height * 4, 0) {}
    void mark(int x, int y, std::uint8_t alpha = 255) {
        pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4 + 3] = alpha;
    }
    Image* image(int height) const {
        auto* image = new Image();
        image->initWithRawData(pixels_.data(), 0, width_, height, 8);
        return image;
    }

private:
    int width_;
    std::vector<std::uint8_t> pixels_;
};

void expectRect(const Rect& rect, float x, float y, float width, float height) {
    EXPECT_FLOAT_EQ(rect.origin.x, x);
    EXPECT_FLOAT_EQ(rect.origin.y, y);
    EXPECT_FLOAT_EQ(rect.size.width, width);
    EXPECT_FLOAT_EQ(rect.size.height, height);
}

Rect parse(const Picture& picture, int height, const Rect& frame, bool rotated = false) {
    Image* image = picture.image(height);
    Rect insets = NinePatchImageParser(image, frame, rotated).parseCapInset();
    image->release();
    return insets;
}

// Top row marked in columns 3 to 6, left column in rows 2 to 7.
Picture tenByTen() {
    Picture picture(10, 10);
    for (int x = 3; x <= 6; ++x) {
        picture.mark(x, 0);
    }
    for (int y = 2; y <= 7; ++y) {
        picture.mark(0, y);
    }
    return picture;
}

TEST(NinePatchImageParser, ReadsTheMarkedRunsInPoints) {
    // The director's content scale factor is 1.
    expectRect(parse(tenByTen(), 10, Rect(0, 0, 10, 10)), 3, 2, 4, 6);
    Image* image = tenByTen().image(10);
    expectRect(NinePatchImageParser(image, Rect(0, 0, 10, 10), false).parseCapInset(2.0f), 1.5f, 1, 2, 3);
    image->release();
}

TEST(NinePatchImageParser, RotatedFramesSwapTheScans) {
    // Stored a quarter turn round: the horizontal scan runs along row 0 over
    // the frame's height, the vertical one down the column at x0 + height - 1.
    Picture picture(6, 8);
    for (int x = 1; x <= 2; ++x) {
        picture.mark(x, 0);
    }
    for (int y = 3; y <= 5; ++y) {
        picture.mark(5, y);
    }
    // Horizontal: start 1, end 3. Vertical: start 3, end 6.
    // (end2, frame height - end, end2 - start2, end - start).
    expectRect(parse(picture, 8, Rect(0, 0, 8, 6), true), 6, 6 - 3, 3, 2);
}

TEST(NinePatchImageParser, UnendedAndUnmarkedBorders) {
    // A marker that runs to the last pixel never ends: end stays 0.
    Picture toTheEdge(6, 6);
    for (int x = 2; x < 6; ++x) {
        toTheEdge.mark(x, 0);
    }
    expectRect(parse(toTheEdge, 6, Rect(0, 0, 6, 6)), 2, 0, -2, 0);
    // A uniform border of alpha 128 never changes.
    Picture grey(4, 4);
    for (int i = 0; i < 4; ++i) {
        grey.mark(i, 0, 128);
        grey.mark(0, i, 128);
    }
    expectRect(parse(grey, 4, Rect(0, 0, 4, 4)), 0, 0, 0, 0);
}

TEST(NinePatchImageParser, OnlyRgba8888ImagesCarryMarkers) {
    // An I8 image of the same bytes' size: nothing is read as alpha.
    auto* grey = new Image();
    std::vector<std::uint8_t> tga = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 8, 0};
    tga.resize(tga.size() + 16, 255);
    ASSERT_TRUE(grey->initWithImageData(tga.data(), static_cast<std::int32_t>(tga.size())));
    expectRect(NinePatchImageParser(grey, Rect(0, 0, 4, 4), false).parseCapInset(), 0, 0, 0, 0);
    grey->release();
}

TEST(NinePatchImageParser, FramesOutsideTheImageGiveNoInsets) {
    expectRect(parse(tenByTen(), 10, Rect(4, 4, 10, 10)), 0, 0, 0, 0);
    expectRect(parse(tenByTen(), 10, Rect(-1, 0, 5, 5)), 0, 0, 0, 0);
    expectRect(NinePatchImageParser(nullptr, Rect(0, 0, 1, 1), false).parseCapInset(), 0, 0, 0, 0);
}

TEST(NinePatchImageParser, RecognisesNinePatchNames) {
    EXPECT_TRUE(NinePatchImageParser::isNinePatchImage("a.9.png"));
    EXPECT_TRUE(NinePatchImageParser::isNinePatchImage("ui/button.9.png"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage(".9.png"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage("a.9.PNG"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage("a.png"));
}

} // namespace
