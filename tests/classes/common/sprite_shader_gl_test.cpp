/*
 * Drives a sprite shader over a small sheet and inspects the engine sprites it creates. The
 * fixture registers the sheet's frames with the engine and supplies the game clock; one test also
 * supplies the records that are loaded by index. Load turns names separated by semicolons into one
 * sprite each, and the calls for rectangle, offset and outline then change or copy those sprites,
 * so they follow Load. Time moves only when a test changes the fixture's clock value.
 */
#include "classes/common/sprite_shader.h"

#include "classes/common/dialog_services.h"
#include "classes/common/game_clock.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/renderer/quad_command.h"
#include "engine/scene/sprite.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tools/sprite_sheets/sprite_sheet_fixtures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>

namespace {

// Frames of the test sheet, in texture pixels (y down): "a" and "b" 8 x 8
// not rotated, "wide" 16 x 8 and "tall" 8 x 16 stored rotated.
constexpr const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>frames</key><dict>
<key>a</key><dict><key>frame</key><string>{{0,0},{8,8}}</string><key>offset</key><string>{0,0}</string>
  <key>rotated</key><false/><key>sourceSize</key><string>{8,8}</string></dict>
<key>b</key><dict><key>frame</key><string>{{24,0},{8,8}}</string><key>offset</key><string>{0,0}</string>
  <key>rotated</key><false/><key>sourceSize</key><string>{8,8}</string></dict>
<key>wide</key><dict><key>frame</key><string>{{8,0},{16,8}}</string><key>offset</key><string>{0,0}</string>
  <key>rotated</key><true/><key>sourceSize</key><string>{16,8}</string></dict>
<key>tall</key><dict><key>frame</key><string>{{0,8},{8,16}}</string><key>offset</key><string>{0,0}</string>
  <key>rotated</key><true/><key>sourceSize</key><string>{8,16}</string></dict>
</dict><key>metadata</key><dict><key>format</key><integer>2</integer>
<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>
)";

class SpriteShaderTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it has to be
        // checked before the rest relies on what the base prepares.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(64, 64);
        const auto png = sprite_sheet_fixtures::texturePng();
        const std::string texture = writeBytes("sheet.png", png);
        const std::string plist = temp.write("sheet.plist", kSheet);
        engine::ValueMap sheet = files->getValueMapFromFile(plist);
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(sheet, texture, plist);
        SetGameClockSource([this] { return nowMs; });
        // Taken after the clock source is in place, so that game time starts from nowMs.
        TakeStartUpTimeStamp();
    }

    void TearDown() override {
        // The services are a local object of one test and the clock source captured this fixture,
        // so both are taken out before they can dangle.
        SetDialogServices(nullptr);
        SetGameClockSource(nullptr);
        SpriteSheetManager::destroyInstance();
        FrameGlTest::TearDown();
    }

    std::int64_t nowMs = 5000;
};

TEST_F(SpriteShaderTest, LoadsOneFramePerNameWithASprite) {
    struct Case {
        const char* names;
        std::size_t frames;
    };
    SpriteShader shader;
    for (const Case& c :
         {Case{"a;;b;", 2}, Case{"a", 1}, Case{"missing", 0}, Case{"a;missing;b", 2}, Case{";", 0}, Case{"", 0}}) {
        // The same shader is loaded again and again, so each call must replace the earlier frames:
        // "a" after "a;;b;" leaves one frame, not three. Empty parts and unknown names are skipped
        // without stopping the rest.
        shader.Load(c.names);
        EXPECT_EQ(shader.GetFrameCount(), c.frames) << c.names;
    }
}

TEST_F(SpriteShaderTest, AdvancesOnlyWhenAskedAndStrictlyAfterThePeriod) {
    struct Case {
        std::int64_t afterMs;
        const char* expected;
    };
    // The period is 300 ms and must be exceeded: after 299 and 300 ms frame "a" still shows, after
    // 301 ms "b" does.
    for (const Case& c : {Case{299, "a"}, Case{300, "a"}, Case{301, "b"}}) {
        SpriteShader shader;
        shader.Load("a;b");
        // Each case has its own shader, so the clock and the start stamp go back to the same point
        // first.
        nowMs = 5000;
        TakeStartUpTimeStamp();
        ASSERT_EQ(shader.GetCurrentFrame(), shader.GetFrames()[0]);
        nowMs += c.afterMs;
        engine::Sprite* expected = std::string(c.expected) == "a" ? shader.GetFrames()[0] : shader.GetFrames()[1];
        EXPECT_EQ(shader.GetCurrentFrame(), expected) << c.afterMs << " ms";
    }
    // After the last frame the first comes again; one frame never changes.
    SpriteShader shader;
    shader.Load("a;b");
    nowMs = 5000;
    TakeStartUpTimeStamp();
    nowMs += 301;
    // The result is not needed but the call is: a frame advances only when asked for, and this
    // step to "b" is what the next call wraps round from.
    shader.GetCurrentFrame();
    nowMs += 301;
    EXPECT_EQ(shader.GetCurrentFrame(), shader.GetFrames()[0]);
    SpriteShader single;
    single.Load("a");
    nowMs += 10000;
    EXPECT_EQ(single.GetCurrentFrame(), single.GetFrames()[0]);
}

TEST_F(SpriteShaderTest, SetRectSizesAndPlacesTheFrames) {
    struct Case {
        const char* name;
        float x, y, width, height;
        bool round;
        float shownWidth, shownHeight, centreX, centreY;
    };
    // The view is 64 high: a top of y is 64 - y from the bottom.
    for (const Case& c :
         {Case{"Whole", 0, 0, 16, 8, true, 16, 8, 8, 60}, Case{"HalfPixelIsOne", 4, 4, 0.5f, 0.5f, true, 1, 1, 5, 60},
          Case{"ZeroIsZero", 4, 4, 0, 8, true, 0, 8, 4, 56}, Case{"Rounded", 10.4f, 0, 3, 2, true, 3, 2, 12, 63},
          Case{"Floored", 10.4f, 0, 3, 2, false, 3, 2, 11, 63}}) {
        SpriteShader shader;
        shader.Load("a");
        shader.SetRect(c.x, c.y, c.width, c.height, c.round);
        engine::Sprite* frame = shader.GetFrames()[0];
        // A size is reached by scaling, so the shown width is scale times content width: frame "a"
        // is 8 wide and needs a scale of 2 to show 16.
        EXPECT_FLOAT_EQ(frame->getScaleX() * frame->getContentSize().width, c.shownWidth) << c.name;
        EXPECT_FLOAT_EQ(frame->getScaleY() * frame->getContentSize().height, c.shownHeight) << c.name;
        EXPECT_FLOAT_EQ(frame->getPositionX(), c.centreX) << c.name;
        EXPECT_FLOAT_EQ(frame->getPositionY(), c.centreY) << c.name;
    }
}

// The four numbers are x, y, width and height within the frame, and the expected origins are in
// the sheet. "wide" is stored at (8, 0), so the swapped offsets give 8 + 2 = 10 and 0 + 1 = 1.
// "tall" takes up 16 x 8 at (0, 8), so its far corner is (16, 16), and the origin is 16 - 2 - 4 =
// 10 and 16 - 1 - 3 = 12. Numbers left out, as in "2", count as 0.
TEST_F(SpriteShaderTest, OffsetRectShowsAPartOfEachFrame) {
    struct Case {
        const char* frame;
        const char* offset;
        engine::Rect expected;
    };
    for (const Case& c :
         {Case{"a", "1 2 3 4", engine::Rect(1, 2, 3, 4)},
          // Stored rotated and at least as wide as high: the
          // offsets swap.
          Case{"wide", "1 2 3 4", engine::Rect(10, 1, 3, 4)},
          // Rotated and higher than wide: counted from the
          // far corner.
          Case{"tall", "1 2 3 4", engine::Rect(10, 12, 3, 4)}, Case{"a", "2", engine::Rect(2, 0, 0, 0)}}) {
        SpriteShader shader;
        shader.Load(c.frame);
        shader.SetOffsetRect(c.offset);
        engine::Sprite* sprite = shader.GetFrames()[0];
        const engine::Rect& rect = sprite->getTextureRect();
        EXPECT_FLOAT_EQ(rect.origin.x, c.expected.origin.x) << c.frame << " " << c.offset;
        EXPECT_FLOAT_EQ(rect.origin.y, c.expected.origin.y) << c.frame << " " << c.offset;
        EXPECT_FLOAT_EQ(rect.size.width, c.expected.size.width) << c.frame << " " << c.offset;
        EXPECT_FLOAT_EQ(rect.size.height, c.expected.size.height) << c.frame << " " << c.offset;
        EXPECT_FLOAT_EQ(sprite->getContentSize().width, c.expected.size.width) << c.frame;
    }
}

TEST_F(SpriteShaderTest, RecordsLoadByIndexWithTheirColourAndOffset) {
    // The record below points into this document, which therefore has to live until the last load
    // by index.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<Shader ColorARGB="128 255 0 0" OffsetRect="0 0 4 4"/>)"), tinyxml2::XML_SUCCESS);
    struct Records : DialogServices {
        // Only index 1 has a record; null stands for the others.
        const ShaderRecord* GetShaderRecord(std::int32_t n) const override { return n == 1 ? &record : nullptr; }
        ShaderRecord record;
    } services;
    services.record = ShaderRecord{"b;a", document.RootElement()};
    SetDialogServices(&services);

    SpriteShader shader;
    shader.Load("a");
    engine::Sprite* before = shader.GetFrames()[0];
    // An index without a record leaves the shader as it was. The same sprite pointer shows that
    // the frames were kept, not built again.
    for (std::int32_t outside : {0, 2, -1}) {
        shader.LoadByIndex(outside);
        ASSERT_EQ(shader.GetFrameCount(), 1u) << outside;
        EXPECT_EQ(shader.GetFrames()[0], before) << outside;
    }
    shader.LoadByIndex(1);
    ASSERT_EQ(shader.GetFrameCount(), 2u);
    for (engine::Sprite* frame : shader.GetFrames()) {
        // The colour is written alpha first, so "128 255 0 0" becomes opacity 128 and pure red.
        EXPECT_EQ(frame->getColor(), engine::Color3B(255, 0, 0));
        EXPECT_EQ(frame->getOpacity(), 128);
        EXPECT_FLOAT_EQ(frame->getTextureRect().size.width, 4.0f);
    }
}

TEST_F(SpriteShaderTest, OutlineCopiesEveryFrameBehindItAndOverlayGoesInFront) {
    SpriteShader shader;
    const ColorRGBA gold{255, 200, 0, 128};
    // Without frames the call has no effect at all: even the scale of 2 is not taken over.
    shader.ApplyOutline(1.1f, 1.3f, gold, 2.0f);
    EXPECT_TRUE(shader.GetOutline().empty()) << "no frames, no outline";
    EXPECT_EQ(shader.GetScale(), 1.0f);

    shader.Load("a;b");
    shader.SetRect(0, 0, 16, 16, true);
    // SetRect stretches the 8-pixel frame to 16, a scale of 2, and the shader scale of 2 doubles
    // this to 4. The copies build on that: 4 x 1.3 for black and 4 x 1.1 for the colour, so a
    // black edge shows round the coloured one.
    shader.ApplyOutline(1.1f, 1.3f, gold, 2.0f);
    // Two frames with two copies each, stored as black, then coloured, for each frame.
    ASSERT_EQ(shader.GetOutline().size(), 4u);
    EXPECT_EQ(shader.GetScale(), 2.0f);
    engine::Sprite* frame = shader.GetFrames()[0];
    EXPECT_FLOAT_EQ(frame->getScaleX(), 4.0f) << "frames follow the new scale";
    engine::Sprite* black = shader.GetOutline()[0];
    engine::Sprite* colored = shader.GetOutline()[1];
    EXPECT_EQ(black->getColor(), engine::Color3B(0, 0, 0));
    EXPECT_FLOAT_EQ(black->getScaleX(), 4.0f * 1.3f);
    EXPECT_EQ(colored->getColor(), engine::Color3B(255, 200, 0));
    EXPECT_EQ(colored->getOpacity(), 128);
    EXPECT_FLOAT_EQ(colored->getScaleX(), 4.0f * 1.1f);
    EXPECT_EQ(colored->getPosition().x, frame->getPosition().x);

    // The outline is built anew, not added to: two coloured copies remain of the four. A scale of
    // 0 keeps the present scale of 2.
    shader.ApplyOutline(1.1f, 0.0f, gold, 0.0f);
    EXPECT_EQ(shader.GetOutline().size(), 2u) << "no black copies without a black factor";
    EXPECT_EQ(shader.GetScale(), 2.0f);

    shader.SetOverlay("b", ColorRGBA{0, 0, 255, 255}, 0.5f);
    ASSERT_EQ(shader.GetOverlay().size(), 1u);
    // The overlay has its own factor on top of the frame's scale, here 4 x 0.5 = 2.
    EXPECT_FLOAT_EQ(shader.GetOverlay()[0]->getScaleX(), 4.0f * 0.5f);
    EXPECT_EQ(shader.GetOverlay()[0]->getOpacity(), 255);
    // An unknown name also removes the overlay that was there.
    shader.SetOverlay("missing", ColorRGBA{}, 1.0f);
    EXPECT_TRUE(shader.GetOverlay().empty());

    shader.Clear();
    EXPECT_EQ(shader.GetFrameCount(), 0u);
    EXPECT_TRUE(shader.GetOutline().empty());
    // Clear resets the scale as well, so the next frames do not inherit the outline's.
    EXPECT_EQ(shader.GetScale(), 1.0f);
}

TEST_F(SpriteShaderTest, QuadCommandOnlyWithAFrame) {
    SpriteShader shader;
    engine::QuadCommand command;
    // The result tells whether the command was filled: 0 without a frame, 1 with one.
    EXPECT_EQ(shader.FillQuadCommand(command), 0);
    EXPECT_EQ(shader.GetFrameSize().width, 0.0f);
    shader.Load("a");
    EXPECT_EQ(shader.FillQuadCommand(command), 1);
    EXPECT_EQ(shader.GetFrameSize().width, 8.0f);
}

} // namespace
