// Paints the launcher's eight icons (the game's own and one per menu tool)
// as 64 x 64 PNG files named as the shortcuts name them, into the folder
// given: a robot's head on a rounded plate, the plate's colour telling the
// tools apart.
#include "classes/shell_shortcuts.h"
#include "tools/image_fixtures/image_fixtures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using image_fixtures::Bytes;

constexpr int kSize = kLauncherIconPixels;
constexpr int kComponents = 4;
constexpr int kColourTypeRgba = 6;
constexpr int kBitDepth = 8;
constexpr float kCornerRadius = 12.0f;

struct Colour {
    unsigned char r, g, b;
};

// Plate colours by icon index.
constexpr std::array<Colour, kLauncherIconCount> kPlates = {{
    {40, 96, 160},  // the game
    {170, 50, 50},  // uninstall
    {200, 140, 40}, // repair
    {50, 140, 90},  // website
    {120, 80, 160}, // reset settings
    {60, 150, 170}, // screenshots
    {90, 110, 60},  // knowledge base
    {190, 160, 40}, // buy
}};

bool insideRoundedSquare(float x, float y) {
    float cx = std::clamp(x, kCornerRadius, kSize - kCornerRadius);
    float cy = std::clamp(y, kCornerRadius, kSize - kCornerRadius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kCornerRadius * kCornerRadius;
}

bool inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

void put(Bytes& pixels, int x, int y, Colour colour, unsigned char alpha) {
    std::size_t at = (static_cast<std::size_t>(y) * kSize + x) * kComponents;
    pixels[at] = colour.r;
    pixels[at + 1] = colour.g;
    pixels[at + 2] = colour.b;
    pixels[at + 3] = alpha;
}

Bytes paint(Colour plate) {
    Bytes pixels(static_cast<std::size_t>(kSize) * kSize * kComponents, 0);
    const Colour metal{200, 205, 215};
    const Colour eye{255, 230, 90};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            float fx = static_cast<float>(x) + 0.5f;
            float fy = static_cast<float>(y) + 0.5f;
            if (!insideRoundedSquare(fx, fy)) {
                continue;
            }
            Colour colour = plate;
            if (inside(x, y, 16, 18, 48, 46) || inside(x, y, 30, 10, 34, 18)) {
                colour = metal; // head and antenna
            }
            if (inside(x, y, 21, 26, 29, 32) || inside(x, y, 35, 26, 43, 32)) {
                colour = eye;
            }
            if (inside(x, y, 24, 38, 40, 41)) {
                colour = plate; // mouth slot
            }
            put(pixels, x, y, colour, 255);
        }
    }
    return pixels;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_launcher_icons <folder>\n");
        return 2;
    }
    for (int index = 0; index < kLauncherIconCount; ++index) {
        Bytes file = image_fixtures::png(kSize, kSize, kColourTypeRgba, kBitDepth, paint(kPlates[index]));
        std::string path = std::string(argv[1]) + "/" + kLauncherIconNames[index] + ".png";
        if (!image_fixtures::writeFile(path.c_str(), file.data(), file.size())) {
            std::fprintf(stderr, "make_launcher_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
