/*
 * Builds tiny TGA files in memory and checks the status, row order and pixel bytes that the loader
 * reports for them. Each case joins a header to literal pixel or packet bytes, loads the result
 * and compares it with values worked out by hand. Malformed and truncated input must still yield a
 * record, with an error status and no pixels. Successful loads are expected bottom row first, with
 * blue and red swapped for 24 and 32 bit pixels.
 */
#include "engine/image/tga_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Width and height are stored low byte first, so a height of -2 becomes FE FF, which is -2 again
// when read as a signed 16-bit value. Fields not set here stay zero, which means no image ID and
// no colour map: pixel data follows the header directly.
Bytes tgaHeader(std::uint8_t type, int width, int height, std::uint8_t depth, std::uint8_t descriptor = 0) {
    Bytes header(engine::kTgaHeaderBytes, 0);
    header[2] = type;
    header[12] = static_cast<std::uint8_t>(width & 0xFF);
    header[13] = static_cast<std::uint8_t>((width >> 8) & 0xFF);
    header[14] = static_cast<std::uint8_t>(height & 0xFF);
    header[15] = static_cast<std::uint8_t>((height >> 8) & 0xFF);
    header[16] = depth;
    header[17] = descriptor;
    return header;
}

Bytes withPixels(Bytes header, const Bytes& pixels) {
    header.insert(header.end(), pixels.begin(), pixels.end());
    return header;
}

std::unique_ptr<engine::TgaImageInfo> load(const Bytes& bytes) {
    return engine::loadTgaFromBuffer(bytes.data(), bytes.size());
}

// Call it only after the status has been checked, since a failed load leaves imageData null. The
// size comes from the record itself: 2 x 2 at depth 24 copies 12 bytes.
Bytes pixelsOf(const engine::TgaImageInfo& info) {
    std::size_t size = static_cast<std::size_t>(info.width) * info.height * (info.pixelDepth / 8);
    return Bytes(info.imageData, info.imageData + size);
}

TEST(TgaReader, NullBufferGivesNoRecord) {
    EXPECT_EQ(engine::loadTgaFromBuffer(nullptr, 10), nullptr);
}

struct StatusCase {
    const char* name;
    Bytes bytes;
    std::int32_t status;
};

TEST(TgaReader, RefusesMalformedHeaders) {
    // Exactly the pixel data a 2 x 2 image at 24 bits needs, so the size and depth cases that use
    // it are not simply short of data.
    const Bytes twoByTwo24(12, 0x11);
    const std::vector<StatusCase> cases = {
        {"17 bytes", Bytes(17, 0), engine::kTgaBadHeader},
        {"2 bytes", Bytes(2, 0), engine::kTgaBadHeader},
        {"colour-mapped", tgaHeader(1, 2, 2, 24), engine::kTgaColourMapped},
        {"type 11", tgaHeader(11, 2, 2, 24), engine::kTgaUnsupportedType},
        {"zero width", withPixels(tgaHeader(2, 0, 2, 24), twoByTwo24), engine::kTgaBadHeader},
        {"negative height", withPixels(tgaHeader(2, 2, -2, 24), twoByTwo24), engine::kTgaBadHeader},
        {"depth 15", withPixels(tgaHeader(2, 2, 2, 15), twoByTwo24), engine::kTgaBadHeader},
        {"depth 40", withPixels(tgaHeader(2, 2, 2, 40), Bytes(20, 0)), engine::kTgaBadHeader},
        {"depth 0", withPixels(tgaHeader(3, 2, 2, 0), twoByTwo24), engine::kTgaBadHeader},
        {"one byte short", withPixels(tgaHeader(2, 2, 2, 24), Bytes(11, 0)), engine::kTgaTruncatedData},
        {"huge size, no data", tgaHeader(2, 32767, 32767, 32), engine::kTgaTruncatedData},
        {"huge run-length, little data", withPixels(tgaHeader(10, 32767, 32767, 32), Bytes(8, 0xFF)),
         engine::kTgaTruncatedData},
    };
    for (const StatusCase& c : cases) {
        auto info = load(c.bytes);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->status, c.status) << c.name;
        EXPECT_EQ(info->imageData, nullptr) << c.name;
    }
}

TEST(TgaReader, ReadsTrueColourAsRgbBottomRowFirst) {
    // Two rows of two BGR pixels, stored bottom row first (descriptor 0).
    Bytes file = withPixels(tgaHeader(2, 2, 2, 24), {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10});
    ASSERT_EQ(file.size(), 30u);
    auto info = load(file);
    ASSERT_EQ(info->status, engine::kTgaOk);
    EXPECT_EQ(info->flipped, 0);
    EXPECT_EQ(pixelsOf(*info), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// Descriptor bit 0x20 marks a top-left origin. With one pixel per row, the last stored row (23,
// 22, 21, 24) must come out first, as 21, 22, 23, 24, and flipped reads 0 because the rows are
// already reordered.
TEST(TgaReader, ReversesRowsOfTopLeftOriginFiles) {
    Bytes file = withPixels(tgaHeader(2, 1, 3, 32, 0x20), {3, 2, 1, 4, 13, 12, 11, 14, 23, 22, 21, 24});
    auto info = load(file);
    ASSERT_EQ(info->status, engine::kTgaOk);
    EXPECT_EQ(info->flipped, 0);
    EXPECT_EQ(pixelsOf(*info), (Bytes{21, 22, 23, 24, 11, 12, 13, 14, 1, 2, 3, 4}));
}

TEST(TgaReader, KeepsOneAndTwoBytePixelsAsStored) {
    auto grey = load(withPixels(tgaHeader(3, 3, 1, 8), {10, 20, 30}));
    ASSERT_EQ(grey->status, engine::kTgaOk);
    EXPECT_EQ(pixelsOf(*grey), (Bytes{10, 20, 30}));
    auto sixteen = load(withPixels(tgaHeader(2, 2, 1, 16), {0x1F, 0x80, 0xE0, 0x03}));
    ASSERT_EQ(sixteen->status, engine::kTgaOk);
    EXPECT_EQ(pixelsOf(*sixteen), (Bytes{0x1F, 0x80, 0xE0, 0x03}));
}

// A packet byte with its high bit set is a run, and the low seven bits hold the count less one:
// 0x83 repeats four pixels, 0x01 introduces two raw ones. At width 3 the run also crosses into the
// second row.
TEST(TgaReader, ExpandsRunAndRawPackets) {
    // A run of four (1, 2, 3) pixels, then a raw packet of two.
    Bytes file = withPixels(tgaHeader(10, 3, 2, 24), {0x83, 1, 2, 3, 0x01, 7, 8, 9, 4, 5, 6});
    auto info = load(file);
    ASSERT_EQ(info->status, engine::kTgaOk);
    EXPECT_EQ(pixelsOf(*info), (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 9, 8, 7, 6, 5, 4}));
}

// 0xFF announces 128 pixels where the image has room for two; the surplus is dropped and the load
// still succeeds.
TEST(TgaReader, ClipsARunThatPassesTheLastPixel) {
    auto info = load(withPixels(tgaHeader(10, 2, 1, 8), {0xFF, 42}));
    ASSERT_EQ(info->status, engine::kTgaOk);
    EXPECT_EQ(pixelsOf(*info), (Bytes{42, 42}));
}

TEST(TgaReader, FailsWhenPacketsRunOut) {
    const std::vector<Bytes> truncated = {
        withPixels(tgaHeader(10, 2, 2, 24), {0x81, 1, 2, 3}),    // two of four pixels
        withPixels(tgaHeader(10, 2, 2, 24), {0x83, 1, 2}),       // run pixel cut short
        withPixels(tgaHeader(10, 2, 2, 24), {0x03, 1, 2, 3, 4}), // raw packet cut short
    };
    for (const Bytes& file : truncated) {
        auto info = load(file);
        EXPECT_EQ(info->status, engine::kTgaTruncatedData);
        EXPECT_EQ(info->imageData, nullptr);
    }
}

// Taking the pixels clears the record's pointer and makes the caller their owner, who releases
// them with free, not delete.
TEST(TgaReader, HandsThePixelsOver) {
    auto info = load(withPixels(tgaHeader(3, 1, 1, 8), {99}));
    std::uint8_t* pixels = info->takeImageData();
    EXPECT_EQ(info->imageData, nullptr);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 99);
    std::free(pixels);
}

} // namespace
