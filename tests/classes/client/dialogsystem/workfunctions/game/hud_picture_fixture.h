#pragma once

// The game screen drawn into the window and read back, with the real client
// in the game against the scripted fake game server: the window's pixels,
// the sample layout's rectangles as the file gives them (the window is the
// layout's own size, so nothing is aligned) and the interface's sprite
// sheets.

#include "classes/common/engine_helper.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/image/image.h"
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

inline constexpr int kWidth = 800;
inline constexpr int kHeight = 600;
// Per channel: the picture's edges are filtered against its neighbours in
// the sheet, and Mesa rounds blended colours by one.
inline constexpr int kTolerance = 8;

using Pixel = std::array<std::uint8_t, 4>;
using Rgb = std::array<std::uint8_t, 3>;

struct LayoutRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

inline bool FindLayoutRect(const tinyxml2::XMLElement* element, const std::string& name, LayoutRect& rect) {
    for (; element != nullptr; element = element->NextSiblingElement()) {
        const char* own = element->Attribute("Name");
        if (own != nullptr && name == own) {
            rect = {element->IntAttribute("X"), element->IntAttribute("Y"), element->IntAttribute("W"),
                    element->IntAttribute("H")};
            return true;
        }
        if (FindLayoutRect(element->FirstChildElement(), name, rect)) {
            return true;
        }
    }
    return false;
}

// The rectangle of the named item in a sample layout, as the file gives it.
inline LayoutRect LayoutRectOf(const std::string& name, const std::string& file = "game.xml",
                               const char* root = "Game") {
    tinyxml2::XMLDocument document;
    LayoutRect rect;
    const std::string path = std::string(TARNHOLD_DATA_DIR "/game/ui/dialogs/") + file;
    EXPECT_EQ(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_TRUE(FindLayoutRect(document.FirstChildElement(root), name, rect)) << name;
    return rect;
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
    void ReadWindow() {
        std::vector<std::uint8_t> bottomUp(std::size_t(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        pixels.resize(bottomUp.size());
        const std::size_t row = std::size_t(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y) {
            std::copy_n(bottomUp.begin() + std::ptrdiff_t(row * (kHeight - 1 - y)), row,
                        pixels.begin() + std::ptrdiff_t(row * y));
        }
    }
    // Interface coordinates: origin top-left, as the layout counts.
    Pixel At(int x, int y) const {
        const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
    // Draws the dialogs as the client's frame does, over a cleared window.
    void DrawFrame() {
        engine::Director* director = engine::Director::getInstance();
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(frame_testing::DrawHook::create([this] { client->dialogSystem->Draw(); }));
        scene->onEnter();
        scene->render(director->getRenderer(), engine::Mat4::IDENTITY, nullptr);
        glFinish();
        scene->onExit();
    }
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
    // The sample interface's sprite sheets, read at once where the client's
    // start reads them on the file worker.
    bool LoadSpriteSheets() {
        SpriteSheetManager* sheets = SpriteSheetManager::getInstance();
        if (!sheets->LoadList(SpriteSheetManager::kListFileName) || sheets->GetSheets().empty()) {
            return false;
        }
        for (const SpriteSheetManager::Sheet& sheet : sheets->GetSheets()) {
            engine::ValueMap dictionary = engine::FileUtils::getInstance()->getValueMapFromFile(sheet.plist);
            engine::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(dictionary, sheet.texturePath,
                                                                                   sheet.plist);
        }
        return true;
    }

    std::vector<std::uint8_t> pixels;
};

} // namespace hud_picture
