// The decal composition, checked against values worked out by hand, and
// the bytes of the message that sends the decal list.

#include "classes/client/dialogsystem/workfunctions/game/color_menu_decals.h"

#include "classes/common/net_bit_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Texel = std::array<std::uint8_t, 4>;

// A square picture whose every texel has the given alphas (row by row) and
// colour 9, 9, 9, which the composition must ignore.
DecalPicture Picture(std::int32_t size, const std::vector<std::uint8_t>& alphas) {
    // The caller passes size * size alphas: the count isn't checked here, and width and height
    // both come from size.
    DecalPicture picture{size, size, {}};
    for (const std::uint8_t alpha : alphas) {
        picture.rgba.insert(picture.rgba.end(), {9, 9, 9, alpha});
    }
    return picture;
}

std::vector<std::uint8_t> Alphas(const DecalPicture& picture) {
    std::vector<std::uint8_t> alphas;
    // Alpha is the fourth byte of each RGBA texel, so the walk starts at 3 and steps by 4.
    for (std::size_t at = 3; at < picture.rgba.size(); at += 4) {
        alphas.push_back(picture.rgba[at]);
    }
    return alphas;
}

Texel At(const std::vector<std::uint8_t>& composite, std::int32_t x, std::int32_t y) {
    // Texels lie row by row with four bytes each, so x and y must be inside the texture; a column
    // past the right edge would read from the next row.
    const std::size_t at = (static_cast<std::size_t>(y) * decals::kTextureSize + static_cast<std::size_t>(x)) * 4;
    return {composite[at], composite[at + 1], composite[at + 2], composite[at + 3]};
}

ColorMenuEntry Entry(std::int32_t prototype, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::int16_t x,
                     std::int16_t y) {
    // Rotation, scale and source item keep their defaults; the message test below relies on these
    // being written as 0, 1 and an id that maps to 0.
    ColorMenuEntry entry;
    entry.prototypeId = prototype;
    entry.red = r;
    entry.green = g;
    entry.blue = b;
    entry.x = x;
    entry.y = y;
    return entry;
}

TEST(ColorMenuDecalsTest, ComposesOverlappingDecalsWithTheTintAsWorkedOutByHand) {
    const DecalPicture opaque = Picture(2, {255, 255, 255, 255});
    const DecalPicture half = Picture(2, {128, 128, 128, 128});
    // The 2x2 pictures cover (10..11, 20..21) and (11..12, 21..22), so (11, 21) is the one texel
    // they share.
    std::vector<ColorMenuEntry> entries = {Entry(1, 200, 100, 0, 10, 20), Entry(2, 0, 0, 200, 11, 21),
                                           Entry(0, 50, 50, 50, 0, 0)};
    // The lookup returns a picture even for prototype 0, so that entry must be skipped for its
    // prototype, not for lack of a picture. The expected values also pin the rounding: blended
    // green 49.8 is cut to 49 before the tint, and 49*150/255 = 28.8 is cut to 28, while tinting
    // 49.8 directly would give 29.
    const auto composite = decals::Compose(
        entries, [&](const ColorMenuEntry& e) { return e.prototypeId == 1 ? &opaque : &half; }, DecalTint{});

    // Only the first decal: (200, 100, 0, 255), then 200*150/255, 100*150/255
    // and the alpha ceiling 102.
    EXPECT_EQ(At(composite, 10, 20), (Texel{117, 58, 0, 102}));
    // Both: a = 128/255; red 200*(1-a) = 99.6, green 49.8, blue 200*a =
    // 100.4, alpha 255*(1-a) + 128*a = 191.25; then tinted.
    EXPECT_EQ(At(composite, 11, 21), (Texel{58, 28, 58, 102}));
    // Only the second on an empty texel: its colour and alpha, tinted.
    EXPECT_EQ(At(composite, 12, 22), (Texel{0, 0, 117, 102}));
    EXPECT_EQ(At(composite, 9, 20), (Texel{0, 0, 0, 0}));
    // The removed decal (prototype 0) drew nothing at its corner.
    EXPECT_EQ(At(composite, 0, 0), (Texel{0, 0, 0, 0}));
}

TEST(ColorMenuDecalsTest, ADecalAtTheEdgeIsClippedNotWrapped) {
    const DecalPicture opaque = Picture(2, {255, 255, 255, 255});
    std::vector<ColorMenuEntry> entries = {Entry(1, 255, 255, 255, 255, 0)};
    // A tint of all 255 leaves colour and alpha as they are, so only the placement is tested.
    const auto composite = decals::Compose(
        entries, [&](const ColorMenuEntry&) { return &opaque; }, DecalTint{255, 255, 255, 255});
    EXPECT_EQ(At(composite, 255, 0), (Texel{255, 255, 255, 255}));
    // The picture's second column falls at x = 256; written by plain offset without a column
    // check, its top texel would land here, at the start of the next row.
    EXPECT_EQ(At(composite, 0, 1), (Texel{0, 0, 0, 0}));
}

TEST(ColorMenuDecalsTest, AQuarterTurnIsClockwiseAndFourTurnsAreNone) {
    // Read as rows, 1 2 over 3 4 becomes 3 1 over 4 2.
    DecalPicture picture = Picture(2, {1, 2, 3, 4});
    decals::Rotate(picture, 1);
    EXPECT_EQ(Alphas(picture), (std::vector<std::uint8_t>{3, 1, 4, 2}));
    // Rotate works in place, so these three turns add to the first and complete the circle.
    decals::Rotate(picture, 3);
    EXPECT_EQ(Alphas(picture), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(ColorMenuDecalsTest, ThePositionIsClampedSoThatThePictureCanStillReachTheTexture) {
    // For a 32-texel picture both bounds are inclusive: -33 is raised to -32, while -32, -31 and
    // 256 stay.
    const struct {
        std::int16_t x, y;
        std::int16_t wantX, wantY;
    } cases[] = {{300, 300, 256, 256}, {-40, -33, -32, -32}, {-31, -32, -31, -32}, {256, 0, 256, 0}};
    for (const auto& c : cases) {
        ColorMenuEntry entry = Entry(1, 0, 0, 0, c.x, c.y);
        decals::ClampPosition(entry, 32, 32);
        EXPECT_EQ(entry.x, c.wantX) << c.x;
        EXPECT_EQ(entry.y, c.wantY) << c.y;
    }
}

TEST(ColorMenuDecalsTest, PictureNamesFollowTheIconUnderGameWithTheScale) {
    // The leading "textures/icons/" gives way to "game/", a name without it just gets "game/" in
    // front, and scale 1 adds no suffix.
    EXPECT_EQ(decals::PictureName("textures/icons/decals/star", 1), "game/decals/star");
    EXPECT_EQ(decals::PictureName("textures/icons/decals/star", 3), "game/decals/starx3");
    EXPECT_EQ(decals::PictureName("decals/star", 1), "game/decals/star");
}

TEST(ColorMenuDecalsTest, TheListGoesOutEntryByEntryWithTheSourceItemsServerId) {
    // The distinct bytes of the prototype show the byte order, and the negative x shows the sign:
    // -2 goes out as FF FE.
    ColorMenuEntry dropped = Entry(0x01020304, 5, 6, 7, -2, 3);
    dropped.rotation = 1;
    dropped.scale = 2;
    dropped.sourceItem = 9;
    // Unlike in the composition, a removed entry isn't skipped here: it takes its full 17 bytes in
    // the list.
    ColorMenuEntry removed = Entry(0, 0, 0, 0, 0, 0);
    NetBitStream stream;
    ASSERT_TRUE(decals::WriteApplyColors(stream, {dropped, removed},
                                         [](std::int32_t id) { return id == 9 ? 0xAABBCCDDu : 0u; }));
    const std::vector<std::uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    const std::vector<std::uint8_t> expected = {
        0xF4, 0x00, 0x02,                                                                      // id, two entries
        0x01, 0x02, 0x03, 0x04, 5, 6, 7, 0xFF, 0xFE, 0x00, 0x03, 1, 2, 0xAA, 0xBB, 0xCC, 0xDD, // dropped
        0,    0,    0,    0,    0, 0, 0, 0,    0,    0,    0,    0, 1, 0,    0,    0,    0};   // removed
    EXPECT_EQ(bytes, expected);

    NetBitStream empty;
    // An empty list is refused before anything is written, and with no entry there is no source
    // item to look up, so the null lookup does no harm.
    EXPECT_FALSE(decals::WriteApplyColors(empty, {}, nullptr));
    EXPECT_EQ(empty.GetNumberOfBitsUsed(), 0u);
}

} // namespace
