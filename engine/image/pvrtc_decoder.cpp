/*
 * Turns PVRTC data into RGBA bytes. The blocks are first unpacked from their twiddled order into a
 * row-major array, because a pixel depends on more than its own block: it blends the colours of
 * four blocks and may read the modulation of adjacent ones. Each pixel then gets two blended
 * colours and a weight that mixes them, and the scale left by the blending is divided out in one
 * rounding at the end. Block lookups wrap round the edges, so the image behaves as a repeating
 * tile.
 */
#include "engine/image/pvrtc_decoder.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

constexpr std::uint32_t kBlockHigh = 4;
constexpr std::uint32_t kBlockWide2bpp = 8;
constexpr std::uint32_t kBlockWide4bpp = 4;
constexpr std::uint32_t kMinBlocks = 2;
constexpr int kFullModulation = 8;
constexpr int kMaxColour = 31;
constexpr int kMaxAlpha = 15;
// The 2-bit modulation values as eighths of colour B.
constexpr int kModulationWeights[4] = {0, 3, 5, 8};
// In punch-through mode, values 1 and 2 both mean half; 2 is transparent.
constexpr int kPunchThroughWeights[4] = {0, 4, 4, 8};
constexpr std::uint32_t kPunchThroughValue = 2;
// 2 bpp interpolated mode: bit 0 picks one-direction filling, bit 20 which one.
constexpr std::uint32_t kOneDirectionBit = 1u << 0;
constexpr std::uint32_t kVerticalBit = 1u << 20;

struct Colour {
    int r;
    int g;
    int b;
    int a;
};

// One block unpacked: its two colours (5-bit RGB, 4-bit alpha), the
// modulation word and the mode flag.
struct Block {
    Colour a;
    Colour b;
    std::uint32_t modulation;
    bool modeFlag;
};

// A view of the unpacked blocks. It does not own them, so the vector must outlive it.
struct Grid {
    const std::vector<Block>* blocks;
    std::uint32_t blocksWide;
    std::uint32_t blocksHigh;
    std::uint32_t blockWide;
    bool is2bpp;

    const Block& at(int x, int y) const {
        // The remainder of a negative value is not positive in C++, so n is added before the
        // second remainder: with 4 blocks, -1 gives (-1 + 4) % 4 = 3, the last block.
        auto wrap = [](int value, std::uint32_t count) {
            int n = static_cast<int>(count);
            return static_cast<std::uint32_t>(((value % n) + n) % n);
        };
        return (*blocks)[wrap(y, blocksHigh) * blocksWide + wrap(x, blocksWide)];
    }
};

std::uint32_t readWord(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

// Repeats the top bit at the bottom so that the full 5-bit range is reached: 15 gives 31, 8 gives
// 17 and 0 stays 0.
int expand4To5(std::uint32_t value) {
    return static_cast<int>((value << 1) | (value >> 3));
}

int expand3To5(std::uint32_t value) {
    return static_cast<int>((value << 2) | (value >> 1));
}

// Three stored bits become an even 4-bit value, so the largest is 14, just below the 15 of opaque
// colours.
int translucentAlpha(std::uint32_t half) {
    return static_cast<int>(((half >> 12) & 0x7) << 1);
}

// Colour B: the upper half of the colour word.
Colour unpackColourB(std::uint32_t half) {
    // Bit 15 set means opaque with 5 bits a channel; clear, each channel drops to 4 bits to make
    // room for alpha.
    if (half & 0x8000) {
        return {static_cast<int>((half >> 10) & 0x1F), static_cast<int>((half >> 5) & 0x1F),
                static_cast<int>(half & 0x1F), kMaxAlpha};
    }
    return {expand4To5((half >> 8) & 0xF), expand4To5((half >> 4) & 0xF), expand4To5(half & 0xF),
            translucentAlpha(half)};
}

// Colour A: the lower half, whose bit 0 is the mode flag.
Colour unpackColourA(std::uint32_t half) {
    // Blue has one bit fewer than in colour B, 4 when opaque and 3 when translucent, because the
    // flag takes the lowest bit.
    if (half & 0x8000) {
        return {static_cast<int>((half >> 10) & 0x1F), static_cast<int>((half >> 5) & 0x1F),
                expand4To5((half >> 1) & 0xF), kMaxAlpha};
    }
    return {expand4To5((half >> 8) & 0xF), expand4To5((half >> 4) & 0xF), expand3To5((half >> 1) & 0x7),
            translucentAlpha(half)};
}

std::vector<Block> unpackBlocks(const std::uint8_t* data, std::uint32_t blocksWide, std::uint32_t blocksHigh) {
    std::vector<Block> blocks(static_cast<std::size_t>(blocksWide) * blocksHigh);
    for (std::uint32_t y = 0; y < blocksHigh; ++y) {
        for (std::uint32_t x = 0; x < blocksWide; ++x) {
            // The source offset is twiddled, the destination row-major. Within a block the
            // modulation word comes first and the colour word second.
            const std::uint8_t* block = data + pvrtcTwiddleIndex(x, y, blocksWide, blocksHigh) * kPvrtcBlockBytes;
            std::uint32_t colours = readWord(block + 4);
            blocks[y * blocksWide + x] = {unpackColourA(colours & 0xFFFF), unpackColourB(colours >> 16),
                                          readWord(block), (colours & 1) != 0};
        }
    }
    return blocks;
}

struct Modulation {
    int weight;
    bool punchThrough;
};

// The weight a block's data gives the pixel at (x, y) inside it, read as a
// directly stored value (every pixel at 4 bpp, the checkerboard at 2 bpp).
int storedWeight(const Block& block, std::uint32_t x, std::uint32_t y, const Grid& grid) {
    if (!grid.is2bpp) {
        return kModulationWeights[(block.modulation >> (2 * (y * kBlockWide4bpp + x))) & 0x3];
    }
    if (!block.modeFlag) {
        return ((block.modulation >> (y * kBlockWide2bpp + x)) & 1) ? kFullModulation : 0;
    }
    // Sixteen 2-bit values serve 32 pixels: halving the pixel number gives both pixels of a
    // horizontal pair the same value, and in this mode callers ask only for the one whose x + y is
    // even.
    return kModulationWeights[(block.modulation >> (2 * ((y * kBlockWide2bpp + x) / 2))) & 0x3];
}

// Takes image coordinates that may lie one pixel outside the grid. Negative ones go to block -1
// explicitly, because -1 / 8 would give 0; the grid then wraps the block. The weight is read by
// the mode of the block it lies in, which can differ from that of the pixel being filled.
int storedWeightAt(const Grid& grid, int px, int py) {
    int bx = px >= 0 ? px / static_cast<int>(grid.blockWide) : -1;
    int by = py >= 0 ? py / static_cast<int>(kBlockHigh) : -1;
    const Block& block = grid.at(bx, by);
    auto local = [](int value, std::uint32_t size) {
        int n = static_cast<int>(size);
        return static_cast<std::uint32_t>(((value % n) + n) % n);
    };
    return storedWeight(block, local(px, grid.blockWide), local(py, kBlockHigh), grid);
}

// 2 bpp interpolated mode: pixels off the checkerboard average their stored
// neighbours, in both directions or in the one the block's flags choose.
int filledWeight(const Grid& grid, const Block& block, int px, int py) {
    // One step flips the parity of x + y, and block sides are even, so all four neighbours lie on
    // the checkerboard, across block edges too.
    int left = storedWeightAt(grid, px - 1, py);
    int right = storedWeightAt(grid, px + 1, py);
    int up = storedWeightAt(grid, px, py - 1);
    int down = storedWeightAt(grid, px, py + 1);
    if ((block.modulation & kOneDirectionBit) == 0) {
        // Adding half the divisor rounds to nearest: 8, 8, 5 and 3 give 26 / 4 = 6.
        return (left + right + up + down + 2) / 4;
    }
    if (block.modulation & kVerticalBit) {
        return (up + down + 1) / 2;
    }
    return (left + right + 1) / 2;
}

Modulation modulationAt(const Grid& grid, int px, int py) {
    const Block& block = grid.at(px / static_cast<int>(grid.blockWide), py / static_cast<int>(kBlockHigh));
    std::uint32_t x = static_cast<std::uint32_t>(px) % grid.blockWide;
    std::uint32_t y = static_cast<std::uint32_t>(py) % kBlockHigh;
    // Punch-through must be caught here, since storedWeight ignores the flag at 4 bpp and would
    // apply the ordinary weights.
    if (!grid.is2bpp && block.modeFlag) {
        std::uint32_t value = (block.modulation >> (2 * (y * kBlockWide4bpp + x))) & 0x3;
        return {kPunchThroughWeights[value], value == kPunchThroughValue};
    }
    if (grid.is2bpp && block.modeFlag && ((x ^ y) & 1) != 0) {
        return {filledWeight(grid, block, px, py), false};
    }
    return {storedWeight(block, x, y, grid), false};
}

// Bilinear blend of colours A and B of the four blocks whose centres
// surround the pixel; each colour comes out scaled by the grid's block area.
void interpolateColours(const Grid& grid, int px, int py, Colour& a, Colour& b) {
    const int wide = static_cast<int>(grid.blockWide);
    const int high = static_cast<int>(kBlockHigh);
    // Measures from block centres instead of corners, so that bx and by name the upper left of the
    // four surrounding blocks.
    int sx = px - wide / 2;
    int sy = py - high / 2;
    // This division rounds down, not towards zero: at 4 bpp, px = 0 gives sx = -2, bx = -5 / 4 =
    // -1 and fx = 2, which keeps fx within 0..wide - 1.
    int bx = sx >= 0 ? sx / wide : (sx - wide + 1) / wide;
    int by = sy >= 0 ? sy / high : (sy - high + 1) / high;
    int fx = sx - bx * wide;
    int fy = sy - by * high;
    const Block* corners[4] = {&grid.at(bx, by), &grid.at(bx + 1, by), &grid.at(bx, by + 1), &grid.at(bx + 1, by + 1)};
    // The weights add up to wide * high, 16 at 4 bpp and 32 at 2 bpp; decodePixel counts this area
    // into its maxima.
    const int weights[4] = {(wide - fx) * (high - fy), fx * (high - fy), (wide - fx) * fy, fx * fy};
    a = {0, 0, 0, 0};
    b = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        a.r += corners[i]->a.r * weights[i];
        a.g += corners[i]->a.g * weights[i];
        a.b += corners[i]->a.b * weights[i];
        a.a += corners[i]->a.a * weights[i];
        b.r += corners[i]->b.r * weights[i];
        b.g += corners[i]->b.g * weights[i];
        b.b += corners[i]->b.b * weights[i];
        b.a += corners[i]->b.a * weights[i];
    }
}

// Mixes the two interpolated values by the modulation weight and scales the
// result to 0..255, rounding to nearest.
std::uint8_t mixChannel(int a, int b, int weight, int maximum) {
    int mixed = a * (kFullModulation - weight) + b * weight;
    return static_cast<std::uint8_t>((mixed * 255 + maximum / 2) / maximum);
}

void decodePixel(const Grid& grid, int px, int py, std::uint8_t* out) {
    Colour a;
    Colour b;
    interpolateColours(grid, px, py, a, b);
    Modulation modulation = modulationAt(grid, px, py);
    const int area = static_cast<int>(grid.blockWide * kBlockHigh);
    // The largest mix possible, 31 * 16 * 8 = 3968 at 4 bpp, so a full channel maps to 255. At 2
    // bpp it is 7936, and 7936 * 255 still fits a 32-bit int.
    const int colourMax = kMaxColour * area * kFullModulation;
    const int alphaMax = kMaxAlpha * area * kFullModulation;
    out[0] = mixChannel(a.r, b.r, modulation.weight, colourMax);
    out[1] = mixChannel(a.g, b.g, modulation.weight, colourMax);
    out[2] = mixChannel(a.b, b.b, modulation.weight, colourMax);
    // Punch-through clears alpha only; the colour channels keep their half-way mix.
    out[3] = modulation.punchThrough ? 0 : mixChannel(a.a, b.a, modulation.weight, alphaMax);
}

bool isPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

std::uint32_t pvrtcBlocksWide(std::uint32_t width, bool is2bpp) {
    return std::max(width / (is2bpp ? kBlockWide2bpp : kBlockWide4bpp), kMinBlocks);
}

std::uint32_t pvrtcBlocksHigh(std::uint32_t height) {
    return std::max(height / kBlockHigh, kMinBlocks);
}

std::size_t pvrtcEncodedDataSize(std::uint32_t width, std::uint32_t height, bool is2bpp) {
    return std::size_t{pvrtcBlocksWide(width, is2bpp)} * pvrtcBlocksHigh(height) * kPvrtcBlockBytes;
}

// Tests block counts, not pixel sizes, so a 4 x 4 level passes through the minimum of two blocks
// each way.
bool pvrtcCanDecode(std::uint32_t width, std::uint32_t height, bool is2bpp) {
    return isPowerOfTwo(pvrtcBlocksWide(width, is2bpp)) && isPowerOfTwo(pvrtcBlocksHigh(height));
}

std::uint32_t pvrtcTwiddleIndex(std::uint32_t x, std::uint32_t y, std::uint32_t blocksWide, std::uint32_t blocksHigh) {
    std::uint32_t smaller = std::min(blocksWide, blocksHigh);
    std::uint32_t index = 0;
    std::uint32_t shift = 0;
    // Block (5, 2) in a grid 8 wide and 4 high: x bit 0 sets 2 and y bit 1 sets 4, then the rest
    // of x, 5 >> 2 = 1, is added above as 1 << 4, giving 22. With power-of-two counts each index
    // stays below the number of blocks.
    for (std::uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift) {
        if (y & bit) {
            index |= 1u << (2 * shift);
        }
        if (x & bit) {
            index |= 1u << (2 * shift + 1);
        }
    }
    std::uint32_t larger = blocksWide > blocksHigh ? x : y;
    return index | ((larger >> shift) << (2 * shift));
}

void pvrtcDecompressBlocks(const std::uint8_t* data, bool is2bpp, std::uint32_t width, std::uint32_t height,
                           std::uint8_t* output) {
    const std::uint32_t blocksWide = pvrtcBlocksWide(width, is2bpp);
    const std::uint32_t blocksHigh = pvrtcBlocksHigh(height);
    const std::vector<Block> blocks = unpackBlocks(data, blocksWide, blocksHigh);
    const Grid grid{&blocks, blocksWide, blocksHigh, is2bpp ? kBlockWide2bpp : kBlockWide4bpp, is2bpp};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            decodePixel(grid, static_cast<int>(x), static_cast<int>(y), output + (std::size_t{y} * width + x) * 4);
        }
    }
}

void pvrtcDecompress(const std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::uint8_t* output,
                     bool is2bpp) {
    pvrtcDecompressBlocks(data, is2bpp, width, height, output);
}

} // namespace engine
