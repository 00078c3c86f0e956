#pragma once

#include "engine/core/autorelease_pool.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/sprite_frame_cache.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/sprite_sheets/sprite_sheet_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace sprite_testing {

// Enough frames for the file worker to read two small files; the loop ends
// as soon as the condition holds.
inline constexpr auto kLoadTimeout = std::chrono::seconds(20);

// A 64 x 64 window whose director has a GL view of the same size, the test
// sheets written into a fresh folder, and a fresh sprite-frame cache.
class SpriteGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        cache = engine::SpriteFrameCache::getInstance();
        texturePath = write("sheet.png", sprite_sheet_fixtures::texturePng());
        sheet2Path = dir.write("sheet2.plist", sprite_sheet_fixtures::format2Sheet("sheet.png"));
        sheet3Path = dir.write("sheet3.plist", sprite_sheet_fixtures::format3Sheet("sheet.png"));
    }

    void TearDown() override {
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        RendererGlTest::TearDown();
    }

    std::string write(const std::string& name, const sprite_sheet_fixtures::Bytes& bytes) {
        return dir.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Adds a sheet synchronously under its path, as the game does.
    void loadSheet(const std::string& plistPath) {
        engine::ValueMap sheet = engine::FileUtils::getInstance()->getValueMapFromFile(plistPath);
        cache->addSpriteFramesWithDictionary(sheet, texturePath, plistPath);
    }

    void loadBothSheets() {
        loadSheet(sheet2Path);
        loadSheet(sheet3Path);
    }

    // Sheet texts written as they stand, loaded under their path.
    void loadSheetText(const std::string& name, const std::string& text) { loadSheet(dir.write(name, text)); }

    // Runs frames (scheduler updates) until the condition holds or time is up.
    template <typename Condition>
    bool runFramesUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + kLoadTimeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            director->getScheduler()->update(0.0f);
            std::this_thread::yield();
        }
        return true;
    }

    // A texture of one colour, cached under the key.
    engine::Texture2D* solidTexture(const std::string& key, int width, int height) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 255);
        auto* image = new engine::Image();
        image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), width, height, 8);
        engine::Texture2D* texture = director->getTextureCache()->addImage(image, key, false);
        image->release();
        return texture;
    }

    testing_support::TempDir dir;
    engine::SpriteFrameCache* cache = nullptr;
    std::string texturePath;
    std::string sheet2Path;
    std::string sheet3Path;
};

} // namespace sprite_testing
