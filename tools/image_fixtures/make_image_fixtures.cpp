// Writes one small file of every kind the image loader reads into a folder:
// the seed corpus of the loader's fuzzing target, and samples to look at.
//
//     make_image_fixtures <folder>

#include "tools/image_fixtures/image_fixtures.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using image_fixtures::Bytes;

// Builds tightly packed rows from the top, with the components of a pixel side by side. A sample
// is x * 32 + y * 16 + c * 64 modulo 256: the last byte of an 8 x 8 picture of 4 components is 224
// + 112 + 192 = 528, stored as 16.
Bytes gradient(int width, int height, int components) {
    Bytes pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                pixels.push_back(static_cast<std::uint8_t>((x * 32 + y * 16 + c * 64) & 0xFF));
            }
        }
    }
    return pixels;
}

std::vector<std::pair<std::string, Bytes>> samples() {
    using namespace image_fixtures;
    Bytes rgba = gradient(8, 8, 4);
    Bytes etc1 = etc1SolidBlock(8, 4, 2);
    // 0xF800 and 0x001F are full red and full blue in 5-6-5 bits. With c0 the larger number, index
    // 2 selects two thirds of c0 and one third of c1, so all 16 pixels get one interpolated
    // colour.
    Bytes dxt1 = dxt1Block(0xF800, 0x001F, 2);
    Bytes png8 = png(8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba);
    return {
        {"rgba.png", png8},
        {"grey.png", png(8, 8, PNG_COLOR_TYPE_GRAY, 8, gradient(8, 8, 1))},
        {"palette.png", png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {255, 0, 0, 0, 255, 0}, {128})},
        {"colour.jpg", jpeg(8, 8, 3, gradient(8, 8, 3))},
        {"grey.jpg", jpeg(8, 8, 1, gradient(8, 8, 1))},
        {"rgba.pvr", pvrV2(8, 8, 0x12, rgba, static_cast<std::uint32_t>(rgba.size()))},
        {"rgba3.pvr", pvrV3(pvrChannelForm("rgba", 8, 8, 8, 8), 8, 8, 1, 2, Bytes(8, 0), rgba)},
        {"etc1.pvr", pvrV3(6, 4, 4, 1, 0, {}, etc1)},
        {"etc1.pkm", pkm(4, 4, 4, 4, etc1)},
        {"dxt1.dds", dds("DXT1", 4, 4, 1, dxt1)},
        {"atc.ktx", ktx(0x8C92, 4, 4, 1, {dxt1})},
        {"rle.tga", tga(10, 2, 2, 24, 0x20, {0x83, 1, 2, 3})},
        {"png.gz", gzip(png8)},
        {"png.enz", enz(png8)},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_image_fixtures <folder>\n", stderr);
        return 2;
    }
    // The folder must already exist, since fopen creates no directories. The first file that fails
    // ends the run with 1, and the files written before it stay in place.
    for (const auto& [name, bytes] : samples()) {
        std::string path = std::string(argv[1]) + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            std::fprintf(stderr, "make_image_fixtures: cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(file);
    }
    return 0;
}
