#pragma once

#include "engine/image/image.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/temp_dir.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace texture_testing {

// An RGBA8888 picture whose pixels all differ, fully opaque so that what is
// drawn reads back unchanged whatever the blending.
inline std::vector<std::uint8_t> distinctPixels(int width, int height, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.push_back(static_cast<std::uint8_t>(seed + i * 37));
        pixels.push_back(static_cast<std::uint8_t>(255 - i * 11));
        pixels.push_back(static_cast<std::uint8_t>(i * 5 + 3));
        pixels.push_back(255);
    }
    return pixels;
}

// Writes the picture as a PNG file (without its alpha channel when rgb is
// set) and returns its path.
inline std::string writePng(const testing_support::TempDir& dir, const std::string& name, int width, int height,
                            const std::vector<std::uint8_t>& pixels, bool rgb = false) {
    auto* image = new engine::Image();
    image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), width, height, 8);
    const std::string path = dir.file(name);
    const bool saved = image->saveToFile(path, rgb);
    image->release();
    return saved ? path : "";
}

// Draws the texture over the whole view with the fixed pipeline,
// texture row 0 at the top, so that a picture reads back upright.
inline void drawFullViewQuad(std::uint32_t textureName, int viewWidth, int viewHeight) {
    engine::GLStateCache::useProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, viewWidth, viewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    engine::GLStateCache::bindTexture2D(textureName);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glFinish();
}

} // namespace texture_testing
