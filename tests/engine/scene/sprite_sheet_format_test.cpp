/*
 * Tests the parser that turns sheet dictionaries into frame records, without a window or texture.
 * A sheet's metadata gives the format number and texture size, and readSheetFrame uses both to
 * pick the keys of an entry and to normalise mesh coordinates. Small builders make the
 * dictionaries and metadata, and the tests compare the fields that come out. An entry that cannot
 * be read at all makes the parser return false, while a bad mesh costs only the mesh.
 */
#include "engine/scene/sprite_sheet_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace engine;

// Gives the braced key and value lists a fixed type, so the tables below can nest them inside a
// case.
ValueMap frameDict(std::initializer_list<std::pair<const std::string, Value>> entries) {
    return ValueMap(entries);
}

// The size matters only for meshes, whose texture coordinates are divided by it. The default of 32
// x 32 turns 16 into 0.5.
SheetMetadata metadataOf(std::int32_t format, const Size& size = Size(32, 32)) {
    SheetMetadata metadata;
    metadata.format = format;
    metadata.textureSize = size;
    return metadata;
}

void expectRectExactly(const Rect& rect, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(rect.origin.x, x);
    EXPECT_FLOAT_EQ(rect.origin.y, y);
    EXPECT_FLOAT_EQ(rect.size.width, w);
    EXPECT_FLOAT_EQ(rect.size.height, h);
}

TEST(SpriteSheetFormatTest, ReadsEachFormatsKeys) {
    struct Case {
        std::int32_t format;
        ValueMap dict;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
    };
    // Each row sets one trap. Format 0 takes numbers and numeric strings, and makes an original
    // width of -10 positive. Format 1 ignores "rotated", which format 2 obeys with the same
    // dictionary. Format 3 takes only the position from "textureRect" and the size from
    // "spriteSize", so the 99 x 99 must not show up.
    const std::vector<Case> cases = {
        {0,
         frameDict({{"x", Value(1.5f)},
                    {"y", Value("2")},
                    {"width", Value(8)},
                    {"height", Value(4)},
                    {"offsetX", Value(-1)},
                    {"offsetY", Value(3)},
                    {"originalWidth", Value(-10)},
                    {"originalHeight", Value(6)}}),
         Rect(1.5f, 2, 8, 4), false, Vec2(-1, 3), Size(10, 6)},
        {1,
         frameDict({{"frame", Value("{{1,2},{3,4}}")},
                    {"offset", Value("{5,-6}")},
                    {"sourceSize", Value("{7,8}")},
                    {"rotated", Value(true)}}),
         Rect(1, 2, 3, 4), false, Vec2(5, -6), Size(7, 8)},
        {2,
         frameDict({{"frame", Value("{{1,2},{3,4}}")},
                    {"offset", Value("{5,-6}")},
                    {"sourceSize", Value("{7,8}")},
                    {"rotated", Value(true)}}),
         Rect(1, 2, 3, 4), true, Vec2(5, -6), Size(7, 8)},
        {3,
         frameDict({{"spriteSize", Value("{3,4}")},
                    {"spriteOffset", Value("{1,1}")},
                    {"spriteSourceSize", Value("{9,9}")},
                    {"textureRect", Value("{{10,20},{99,99}}")},
                    {"textureRotated", Value(true)},
                    {"aliases", Value(ValueVector{Value("a"), Value("b")})}}),
         Rect(10, 20, 3, 4), true, Vec2(1, 1), Size(9, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        SheetFrame frame;
        ASSERT_TRUE(readSheetFrame("f", Value(c.dict), metadataOf(c.format), 1.0f, frame));
        expectRectExactly(frame.rectInPixels, c.rect.origin.x, c.rect.origin.y, c.rect.size.width, c.rect.size.height);
        EXPECT_EQ(frame.rotated, c.rotated);
        EXPECT_FLOAT_EQ(frame.offsetInPixels.x, c.offset.x);
        EXPECT_FLOAT_EQ(frame.offsetInPixels.y, c.offset.y);
        EXPECT_FLOAT_EQ(frame.originalSizeInPixels.width, c.original.width);
        EXPECT_FLOAT_EQ(frame.originalSizeInPixels.height, c.original.height);
        // None of the rows has mesh or anchor keys, so these have to stay unset whatever the
        // format.
        EXPECT_TRUE(frame.meshVertices.empty());
        EXPECT_FALSE(frame.hasAnchor);
    }
}

TEST(SpriteSheetFormatTest, TheLowestOriginalWidthTurnsPositive) {
    SheetFrame frame;
    // The lowest 32-bit integer, -2147483648, has no positive counterpart in its own type, and
    // negating it there would overflow. The sign has to be dropped in a wider or floating type to
    // arrive at 2147483648.
    const ValueMap dict = frameDict({{"originalWidth", Value(std::numeric_limits<std::int32_t>::min())}});
    ASSERT_TRUE(readSheetFrame("f", Value(dict), metadataOf(0), 1.0f, frame));
    EXPECT_FLOAT_EQ(frame.originalSizeInPixels.width, 2147483648.0f);
}

TEST(SpriteSheetFormatTest, AliasesAreReadFromFormatThreeOnly) {
    SheetFrame frame;
    const ValueMap dict = frameDict({{"aliases", Value(ValueVector{Value("a"), Value("b")})}});
    ASSERT_TRUE(readSheetFrame("f", Value(dict), metadataOf(3), 1.0f, frame));
    EXPECT_EQ(frame.aliases, (std::vector<std::string>{"a", "b"}));
}

TEST(SpriteSheetFormatTest, MissingKeysReadAsZeroAndBrokenEntriesAreSkipped) {
    SheetFrame frame;
    // An empty dictionary is still a valid entry and gives a zero rectangle. It differs from the
    // next two cases, a value that is no dictionary and a format number outside 0 to 3, which are
    // refused.
    ASSERT_TRUE(readSheetFrame("empty", Value(ValueMap()), metadataOf(2), 1.0f, frame));
    expectRectExactly(frame.rectInPixels, 0, 0, 0, 0);
    EXPECT_FALSE(readSheetFrame("text", Value("oops"), metadataOf(2), 1.0f, frame));
    EXPECT_FALSE(readSheetFrame("format 7", Value(ValueMap()), metadataOf(7), 1.0f, frame));
}

TEST(SpriteSheetFormatTest, MetadataDefaultsToFormatZero) {
    ValueMap sheet{{"frames", Value(ValueMap())}};
    // The sheet has no "metadata" yet, so the format falls back to 0. The same map gets its
    // metadata below to show that the values are then read from it.
    EXPECT_EQ(readSheetMetadata(sheet).format, 0);
    EXPECT_NE(getSheetFrames(sheet), nullptr);
    sheet["metadata"] =
        Value(ValueMap{{"format", Value(3)}, {"size", Value("{64,32}")}, {"pixelFormat", Value("RGBA4444")}});
    const SheetMetadata metadata = readSheetMetadata(sheet);
    EXPECT_EQ(metadata.format, 3);
    EXPECT_FLOAT_EQ(metadata.textureSize.width, 64);
    EXPECT_EQ(metadata.pixelFormat, "RGBA4444");
    // A "frames" value of the wrong type is treated like a missing one. Callers therefore have to
    // check the result for null before walking the frames.
    EXPECT_EQ(getSheetFrames(ValueMap{{"frames", Value("not a map")}}), nullptr);
    EXPECT_EQ(getSheetFrames(ValueMap()), nullptr);
}

// Builds a format 3 entry around the three lists under test. The frame is 8 x 8 at (16, 16) in the
// texture and was trimmed from a 12 x 12 picture. The anchor is there so that tests can see
// whether it survives a bad mesh.
ValueMap meshDict(const std::string& vertices, const std::string& uvs, const std::string& triangles) {
    return frameDict({{"spriteSize", Value("{8,8}")},
                      {"spriteSourceSize", Value("{12,12}")},
                      {"textureRect", Value("{{16,16},{8,8}}")},
                      {"vertices", Value(vertices)},
                      {"verticesUV", Value(uvs)},
                      {"triangles", Value(triangles)},
                      {"anchor", Value("{0.25,0.75}")}});
}

// Positions are flipped within the 12 pixel high source box and divided by the content scale of 2.
// The third vertex, (10, 10), thus lands at (5, 1). Texture coordinates are divided by the texture
// side and are not flipped: 16 / 32 = 0.5 and 24 / 32 = 0.75.
TEST(SpriteSheetFormatTest, BuildsAMeshFlippedIntoTheUntrimmedBox) {
    SheetFrame frame;
    const ValueMap dict = meshDict("2 2 10 2 10 10", "16 16 24 16 24 24", "0 1 2");
    ASSERT_TRUE(readSheetFrame("mesh", Value(dict), metadataOf(3), 2.0f, frame));
    ASSERT_EQ(frame.meshVertices.size(), 3u);
    EXPECT_EQ(frame.meshIndices, (std::vector<std::uint16_t>{0, 1, 2}));
    const TexturedVertex& first = frame.meshVertices[0];
    EXPECT_FLOAT_EQ(first.position.x, 1.0f); // 2 / content scale 2
    EXPECT_FLOAT_EQ(first.position.y, 5.0f); // (12 - 2) / 2
    EXPECT_FLOAT_EQ(first.texCoord.u, 0.5f);
    EXPECT_FLOAT_EQ(frame.meshVertices[2].texCoord.v, 0.75f);
    EXPECT_EQ(first.color.a, 255);
    // The mesh rectangle is the whole untrimmed box and stays in pixels. It is 12 wide even though
    // the positions were halved.
    expectRectExactly(frame.meshRect, 0, 0, 12, 12);
    EXPECT_TRUE(frame.hasAnchor);
    EXPECT_FLOAT_EQ(frame.anchor.x, 0.25f);
    EXPECT_FLOAT_EQ(frame.anchor.y, 0.75f);
}

// A mesh that does not hold together is dropped; the frame stays.
TEST(SpriteSheetFormatTest, DropsMeshesThatDoNotHoldTogether) {
    struct Case {
        const char* what;
        ValueMap dict;
        Size textureSize;
    };
    // Each row breaks one rule and keeps the rest valid. With three vertices the highest index is
    // 2, so 3 and -1 are out of range. Every vertex needs two position values and two texture
    // values, and indices come in threes. A zero texture size leaves nothing to divide the texture
    // coordinates by.
    const std::vector<Case> cases = {
        {"index past the vertices", meshDict("0 0 1 0 1 1", "0 0 1 0 1 1", "0 1 3"), Size(32, 32)},
        {"negative index", meshDict("0 0 1 0 1 1", "0 0 1 0 1 1", "0 -1 2"), Size(32, 32)},
        {"short verticesUV", meshDict("0 0 1 0 1 1", "0 0 1 0", "0 1 2"), Size(32, 32)},
        {"odd vertex values", meshDict("0 0 1 0 1", "0 0 1 0 1 1", "0 1 2"), Size(32, 32)},
        {"partial triangle", meshDict("0 0 1 0 1 1", "0 0 1 0 1 1", "0 1"), Size(32, 32)},
        {"no triangles", meshDict("0 0 1 0 1 1", "0 0 1 0 1 1", ""), Size(32, 32)},
        {"no vertices", meshDict("", "", "0 1 2"), Size(32, 32)},
        {"no texture size", meshDict("0 0 1 0 1 1", "0 0 1 0 1 1", "0 1 2"), Size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SheetFrame frame;
        // The call still has to succeed: both mesh arrays end up empty together, while the
        // rectangle and the anchor are read as usual. The frame can then be shown as a plain quad.
        ASSERT_TRUE(readSheetFrame("m", Value(c.dict), metadataOf(3, c.textureSize), 1.0f, frame));
        EXPECT_TRUE(frame.meshVertices.empty());
        EXPECT_TRUE(frame.meshIndices.empty());
        expectRectExactly(frame.rectInPixels, 16, 16, 8, 8);
        EXPECT_TRUE(frame.hasAnchor);
    }
}

} // namespace
