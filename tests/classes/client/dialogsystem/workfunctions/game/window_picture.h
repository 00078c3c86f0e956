#pragma once

// What the tests that draw windows on the sample layouts and read them back
// share: the dialogs drawn as the client's frame draws them, the window's
// pixels top row first, the layout's rectangles as the files give them, and
// the sample interface's sprite sheets.

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/sprite_sheet_manager.h"
#include "tests/classes/frame_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace window_picture {

// The desktop window the tests draw into (testing_support::OpenDesktopView),
// the size of the sample interface.
inline constexpr int kWidth = 800;
inline constexpr int kHeight = 600;

// A colour's red, green and blue, 0 to 255 each.
using Rgb = std::array<int, 3>;

// The grey the windows are drawn over, apart from their own colours.
inline constexpr Rgb kBackground{128, 128, 128};

// Per channel: Mesa rounds blended colours by one, and a picture's edge is
// filtered against its neighbours in the sprite sheet.
inline constexpr int kTolerance = 8;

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

// The rectangle of the named item in a sample layout file, searched under
// the named root element, or under the document's root without one.
inline LayoutRect LayoutRectOf(const std::string& file, const std::string& name, const char* root = nullptr) {
    tinyxml2::XMLDocument document;
    LayoutRect rect;
    const std::string path = std::string(TARNHOLD_DATA_DIR "/game/ui/dialogs/") + file;
    EXPECT_EQ(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
    const tinyxml2::XMLElement* top = root != nullptr ? document.FirstChildElement(root) : document.RootElement();
    EXPECT_TRUE(FindLayoutRect(top, name, rect)) << name << " is not in " << file;
    return rect;
}

// The sample interface's sprite sheets, read at once where the client's
// start reads them on the file worker.
inline bool LoadSpriteSheets() {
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

// Draws the dialogs as the client's frame does, over a window cleared to
// the colour (channels 0 to 1).
inline void DrawDialogs(DialogSystem& dialogs, float red, float green, float blue) {
    engine::Director* director = engine::Director::getInstance();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(frame_testing::DrawHook::create([&dialogs] { dialogs.Draw(); }));
    scene->onEnter();
    scene->render(director->getRenderer(), engine::Mat4::IDENTITY, nullptr);
    glFinish();
    scene->onExit();
}

// Reads the window back as RGBA, top row first (GL's rows go bottom up).
inline void ReadWindow(int width, int height, std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> bottomUp(std::size_t(width) * std::size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    pixels.resize(bottomUp.size());
    const std::size_t row = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::copy_n(bottomUp.begin() + std::ptrdiff_t(row * std::size_t(height - 1 - y)), row,
                    pixels.begin() + std::ptrdiff_t(row * std::size_t(y)));
    }
}

// Whether the pixel at (x, y) of a read-back window `width` pixels wide is
// within `tolerance` of `colour` in each of red, green and blue; a failure
// names the colour found.
inline ::testing::AssertionResult PixelNear(const std::vector<std::uint8_t>& pixels, int width, int x, int y,
                                            const std::array<int, 3>& colour, int tolerance) {
    const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    for (std::size_t c = 0; c < colour.size(); ++c) {
        if (std::abs(int(pixels[at + c]) - colour[c]) > tolerance) {
            return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is (" << int(pixels[at]) << ", "
                                                 << int(pixels[at + 1]) << ", " << int(pixels[at + 2]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace window_picture
