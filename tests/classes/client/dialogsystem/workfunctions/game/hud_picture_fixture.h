#pragma once

// The game screen drawn into the window and read back, with the real client
// in the game against the scripted fake game server: the window's pixels,
// the sample layout's rectangles as the file gives them (the window is the
// layout's own size, so nothing is aligned) and the interface's sprite
// sheets.

#include "classes/common/engine_helper.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/image/image.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/client/dialogsystem/workfunctions/login/game_entry_fixture.h"
#include "tests/classes/frame_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace hud_picture {

using window_picture::kHeight;
using window_picture::kTolerance;
using window_picture::kWidth;
using window_picture::LayoutRect;

using Pixel = std::array<std::uint8_t, 4>;
// A colour as the window's pixels hold it.
using Rgb = std::array<std::uint8_t, 3>;

// The rectangle of the named item in a sample layout, as the file gives it.
inline LayoutRect LayoutRectOf(const std::string& name, const std::string& file = "game.xml",
                               const char* root = "Game") {
    return window_picture::LayoutRectOf(file, name, root);
}

inline bool Near(const Pixel& pixel, const Rgb& colour) {
    for (std::size_t c = 0; c < colour.size(); ++c) {
        if (std::abs(int(pixel[c]) - int(colour[c])) > kTolerance) {
            return false;
        }
    }
    return true;
}

class HudPictureTest : public game_entry::GameEntryTest {
protected:
    void TearDown() override {
        SpriteSheetManager::destroyInstance();
        GameEntryTest::TearDown();
        // It keeps the renderer of the window just closed.
        EngineHelper::destroyInstance();
    }
    // Reads the whole window back, top row first.
    void ReadWindow() { window_picture::ReadWindow(kWidth, kHeight, pixels); }
    // Interface coordinates: origin top-left, as the layout counts.
    Pixel At(int x, int y) const {
        const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
    // Draws the dialogs as the client's frame does, over a cleared window.
    void DrawFrame() { window_picture::DrawDialogs(*client->dialogSystem, 0.0f, 0.0f, 0.0f); }
    void DrawAndRead() {
        DrawFrame();
        ReadWindow();
    }
    void SavePng(const std::string& path) {
        auto* image = new engine::Image();
        EXPECT_TRUE(
            image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), kWidth, kHeight, 8));
        // Colour only, as the window shows it: the world pass leaves alpha 0
        // behind it, which would make the picture look empty.
        EXPECT_TRUE(image->saveToFile(path, true)) << path;
        image->release();
    }
    bool LoadSpriteSheets() { return window_picture::LoadSpriteSheets(); }

    std::vector<std::uint8_t> pixels;
};

} // namespace hud_picture
