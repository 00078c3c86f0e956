// The marker quad of the visible system: the dialog shader record 5 (the
// robot label's health-bar background) fitted to a rectangle and drawn
// through the command AddQuad fills, checked by the pixels it covers.

#include "classes/client/visible_system.h"

#include "classes/common/dialog_services.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/sprite_frame_cache.h"
#include "tests/classes/client/flat_sheet_colour.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tools/sample_data/sample_data.h"

#include <gtest/gtest.h>

namespace {

using frame_testing::Pixel;
using testing_support::kBlack;

constexpr int kSide = 64;
constexpr Pixel kQuadColour{30, 200, 90, 255};

// The records of the dialog system: record 5 is the sheet's flat block.
struct MarkerRecords : DialogServices {
    const ShaderRecord* GetShaderRecord(std::int32_t n) const override {
        return n == VisibleSystem::kMarkerShaderIndex ? &record : nullptr;
    }
    ShaderRecord record{"begin/background", nullptr};
};

class VisibleSystemQuadTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kSide, kSide);
        const sample_data::Sheet sheet = sample_data::beginSheet(kFlatSheetColour);
        const std::string texture = writeBytes("begin.png", sheet.texturePng);
        const std::string plist = temp.write("begin.plist", sheet.plist);
        engine::ValueMap frames = files->getValueMapFromFile(plist);
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(frames, texture, plist);
        SetDialogServices(&records);
    }
    void TearDown() override {
        SetDialogServices(nullptr);
        SpriteSheetManager::destroyInstance();
        FrameGlTest::TearDown();
    }

    // The window's pixel at (x, y) from its top-left corner.
    Pixel TopLeftPixel(int x, int y) const { return readPixel(x, kSide - 1 - y); }

    MarkerRecords records;
};

TEST_F(VisibleSystemQuadTest, TheMarkerFillsTheRectangleItIsGiven) {
    VisibleSystem system;
    engine::QuadCommand command;
    // x 8 to 40, y 16 to 40, from the top-left corner.
    system.AddQuad(8.0f, 16.0f, 32.0f, 24.0f, command);
    ASSERT_EQ(system.markerSprite.GetFrameCount(), 1u);
    drawFrame([&] { director->getRenderer()->addCommand(&command); });
    const struct {
        int x, y;
        Pixel expected;
    } pixels[] = {
        {24, 28, kQuadColour}, {8, 16, kQuadColour}, {39, 39, kQuadColour}, {7, 28, kBlack},
        {40, 28, kBlack},      {24, 15, kBlack},     {24, 40, kBlack},
    };
    for (const auto& p : pixels) {
        EXPECT_EQ(TopLeftPixel(p.x, p.y), p.expected) << p.x << "," << p.y;
    }
    // A second quad takes the loaded marker to its own place.
    engine::QuadCommand second;
    system.AddQuad(48.0f, 0.0f, 8.0f, 8.0f, second);
    EXPECT_EQ(system.markerSprite.GetFrameCount(), 1u);
    drawFrame([&] { director->getRenderer()->addCommand(&second); });
    EXPECT_EQ(TopLeftPixel(52, 4), kQuadColour);
    EXPECT_EQ(TopLeftPixel(24, 28), kBlack);
}

} // namespace
