// Paints the update scene's 1920 x 1080 background and writes it as the C++
// source that embeds it (the game_update library's update_background_image.cpp,
// written by its build), and
// optionally as a .jpg file to look at. The picture is smooth on purpose: a
// night sky gradient, a glow on the horizon and two ridges, which JPEG keeps
// well under the program's 100 KB budget for it.
#include "classes/update/update_background_image.h"
#include "tools/image_fixtures/image_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using image_fixtures::Bytes;

constexpr int kWidth = update_background::kImageWidth;
constexpr int kHeight = update_background::kImageHeight;
constexpr int kComponents = 3;
constexpr int kJpegQuality = 80;
constexpr std::size_t kMaxJpegBytes = 100 * 1024;

struct Colour {
    float r, g, b;
};

Colour mix(const Colour& a, const Colour& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Height of a ridge above the bottom at column x, in pixels.
float ridge(float x, float base, float amplitude, float phase) {
    return base + amplitude * (0.6f * std::sin(x * 0.0031f + phase) + 0.3f * std::sin(x * 0.0077f + 2.0f * phase) +
                               0.1f * std::sin(x * 0.019f + 3.0f * phase));
}

Colour skyAt(int x, int y) {
    const Colour zenith{8, 12, 34};
    const Colour horizon{46, 58, 96};
    const Colour glow{196, 120, 72};
    float height = static_cast<float>(kHeight - y) / kHeight; // 0 at the bottom
    Colour sky = mix(horizon, zenith, height * 1.4f);
    float dx = (x - kWidth * 0.62f) / kWidth;
    float dy = (height - 0.28f) * 1.6f;
    float glowStrength = std::exp(-(dx * dx + dy * dy) * 18.0f);
    return mix(sky, glow, glowStrength * 0.7f);
}

Bytes paint() {
    Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight * kComponents);
    const Colour farRidge{28, 30, 52};
    const Colour nearRidge{12, 12, 22};
    for (int y = 0; y < kHeight; ++y) {
        float above = static_cast<float>(kHeight - y);
        for (int x = 0; x < kWidth; ++x) {
            Colour colour = skyAt(x, y);
            float fx = static_cast<float>(x);
            if (above < ridge(fx, 300.0f, 90.0f, 0.7f)) {
                colour = farRidge;
            }
            if (above < ridge(fx, 170.0f, 70.0f, 2.3f)) {
                colour = nearRidge;
            }
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * kComponents];
            pixel[0] = static_cast<std::uint8_t>(colour.r);
            pixel[1] = static_cast<std::uint8_t>(colour.g);
            pixel[2] = static_cast<std::uint8_t>(colour.b);
        }
    }
    return pixels;
}

const image_fixtures::EmbeddedPicture kEmbedding = {"tools/update_background (make_update_background)",
                                                    "The update scene's background as JPEG bytes.",
                                                    "classes/update/update_background_image.h",
                                                    "update_background",
                                                    "kJpeg",
                                                    "kJpegBytes"};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: make_update_background <update_background_image.cpp> [<image.jpg>]\n", stderr);
        return 2;
    }
    Bytes jpeg = image_fixtures::jpeg(kWidth, kHeight, kComponents, paint(), kJpegQuality);
    if (jpeg.empty() || jpeg.size() >= kMaxJpegBytes) {
        std::fprintf(stderr, "make_update_background: the picture takes %zu bytes\n", jpeg.size());
        return 1;
    }
    std::string source = image_fixtures::embeddingSource(jpeg, kEmbedding);
    if (!image_fixtures::writeFile(argv[1], source.data(), source.size())) {
        std::fprintf(stderr, "make_update_background: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3 && !image_fixtures::writeFile(argv[2], jpeg.data(), jpeg.size())) {
        std::fprintf(stderr, "make_update_background: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
