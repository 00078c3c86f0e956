// One picture of the game screen over the world, with the real client in the
// game against the scripted fake game server: the robot at half its hit
// points and standing in a safe zone. The hit-point bar and the safe-zone
// indicator are read back at the places the sample layout gives them (read
// from the layout file here, not from the screen's code), and the whole
// picture is kept as a PNG beside the test program for a person to look at.

#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/entities/item.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/zones.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/hud_picture_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using hud_picture::HudPictureTest;
using hud_picture::Near;
using window_picture::LayoutRect;

constexpr float kSlideSettleSeconds = 0.2f;
constexpr int kSlideSettleFrames = 40; // 8 s of world time: every slide has ended
// The sample interface's first picture is plain white; the test tints it.
constexpr std::int32_t kWhitePicture = 1;
constexpr std::array<std::uint8_t, 3> kBarColour{220, 40, 40};
constexpr std::array<std::uint8_t, 3> kZoneColour{40, 200, 60};

class HudScreenshotTest : public HudPictureTest {
protected:
    // A plain tinted picture on an item the sample layout leaves bare.
    void Dress(const std::string& name, const std::array<std::uint8_t, 3>& colour) {
        DialogItem* item = client->dialogSystem->FindItemByPath("Game::" + name);
        if (item == nullptr) {
            item = client->dialogSystem->FindItemByPath("Game::Zones::" + name);
        }
        ASSERT_NE(item, nullptr) << name;
        auto* image = static_cast<DialogImage*>(item);
        image->SetShader(kWhitePicture);
        image->GetSprite().SetColor(colour[0], colour[1], colour[2]);
    }
};

TEST_F(HudScreenshotTest, HalfHitPointsAndTheSafeZoneIndicator) {
    ASSERT_TRUE(EnterGame());
    ASSERT_TRUE(LoadSpriteSheets());
    Robot* robot = population.robot;
    ASSERT_NE(robot, nullptr);
    const float maxHitPoints = robot->GetStat(stat_id::kMaxHitPoints, 0.0f, true);
    ASSERT_GT(maxHitPoints, 0.0f);
    robot->SetParam(param_id::kHitPoints, maxHitPoints / 2.0f, 0);
    // A safe zone around the robot: Zone01 is to slide in.
    const engine::Vec3 at = robot->GetPosition();
    const int x = static_cast<int>(at.x);
    const int y = static_cast<int>(at.y);
    tinyxml2::XMLDocument zones;
    const std::string xml = "<Zones><Zone Type=\"None\" Id=\"1\" Safe=\"1\" X1=\"" + std::to_string(x - 2000) +
                            "\" Y1=\"" + std::to_string(y - 2000) + "\" X2=\"" + std::to_string(x + 2000) + "\" Y2=\"" +
                            std::to_string(y + 2000) + "\"/></Zones>";
    ASSERT_EQ(zones.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    client->worldManager->GetCurrentWorld()->zones.Load(zones.RootElement());
    Dress("RobotHP", kBarColour);
    Dress("Zone01", kZoneColour);
    Dress("Zone02", kZoneColour);
    for (int i = 0; i < kSlideSettleFrames; ++i) {
        Frame(kSlideSettleSeconds);
    }
    DrawFrame();
    ReadWindow();
    SavePng(TARNHOLD_SCREENSHOT_DIR "/hud_screenshot.png");

    // The bar: about half of its width from the left in its colour, the rest
    // not; read along its middle row.
    const LayoutRect bar = hud_picture::LayoutRectOf("RobotHP");
    const int middle = bar.y + bar.h / 2;
    int filled = 0;
    for (int column = bar.x; column < bar.x + bar.w; ++column) {
        filled += Near(At(column, middle), kBarColour) ? 1 : 0;
    }
    EXPECT_NEAR(filled, bar.w / 2, 3);
    EXPECT_TRUE(Near(At(bar.x + 2, middle), kBarColour));
    EXPECT_TRUE(Near(At(bar.x + bar.w / 2 - 4, middle), kBarColour));
    EXPECT_FALSE(Near(At(bar.x + bar.w / 2 + 4, middle), kBarColour));
    EXPECT_FALSE(Near(At(bar.x + bar.w - 2, middle), kBarColour));

    // The safe-zone indicator has slid in to its place; the player-versus-
    // player one, dressed the same, stays out of sight.
    const LayoutRect safe = hud_picture::LayoutRectOf("Zone01");
    EXPECT_TRUE(Near(At(safe.x + safe.w / 2, safe.y + safe.h / 2), kZoneColour));
    const LayoutRect pvp = hud_picture::LayoutRectOf("Zone02");
    EXPECT_FALSE(Near(At(pvp.x + pvp.w / 2, pvp.y + pvp.h / 2), kZoneColour));
}

// The first weapon's panel: the reload bar 60 % along (10 of the sample
// weapon's 25 reload steps to go), the magazine bar half full (15 of 30
// rounds), and of the three lamps only the first, whose weapon is armed and
// loaded; the second's weapon is still reloading, the third slot is empty.
TEST_F(HudScreenshotTest, TheFirstWeaponsBarsAndLampsShowItsReloadMagazineAndArmedWeapons) {
    constexpr std::array<std::uint8_t, 3> kReloadColour{220, 40, 40};
    constexpr std::array<std::uint8_t, 3> kMagazineColour{40, 40, 220};
    constexpr std::array<std::uint8_t, 3> kLampColour{40, 200, 60};
    // A modifier that takes a weapon's spread off 1, which arms it.
    constexpr std::int32_t kArmingModifier = 1703;
    ASSERT_TRUE(EnterGame());
    ASSERT_TRUE(LoadSpriteSheets());
    Robot* robot = population.robot;
    Item* weapon = AsItem(population.weapon1);
    ASSERT_NE(robot, nullptr);
    ASSERT_NE(weapon, nullptr);
    auto arming = std::make_unique<ModifierPrototype>();
    arming->SetId(kArmingModifier);
    arming->effects = {{stat_id::kSpread, EffectRecord::kSet, 0.0f}};
    PrototypesManager::Instance().Store(std::move(arming));
    const auto lampWeapon = [&](std::int32_t slot, std::uint16_t cooldown) {
        EntityPrototype* prototype =
            client->worldManager->GetPrototypeByIndex(testing_support::GameWorldPopulation::kWeaponPrototype);
        Item* item = AsItem(client->worldManager->GetCurrentWorld()->CreateEntity(*prototype, 0));
        ASSERT_NE(item, nullptr);
        item->AddModifier(kArmingModifier, 1);
        robot->AttachToSlot(SlotRecord{kSlotKindInstalled, slot, 0, robot->GetId()}, *item);
        item->SetCooldown(cooldown);
    };
    const DlgWrk::WeaponPanel& panel = client->dialogSystem->GetGameMenuData().hud.items.weapons[0];
    for (const auto& [item, colour] :
         {std::pair{panel.Reload, kReloadColour}, std::pair{panel.Ammunition, kMagazineColour},
          std::pair{panel.ReloadLamps[0], kLampColour}, std::pair{panel.ReloadLamps[1], kLampColour},
          std::pair{panel.ReloadLamps[2], kLampColour}}) {
        ASSERT_NE(item, nullptr);
        auto* image = static_cast<DialogImage*>(item);
        image->SetShader(kWhitePicture);
        image->GetSprite().SetColor(colour[0], colour[1], colour[2]);
    }
    for (int i = 0; i < kSlideSettleFrames; ++i) {
        Frame(kSlideSettleSeconds);
    }
    // Set after the world's steps, which count reloads down; the screen's
    // update alone takes no world time.
    lampWeapon(18, 0);
    lampWeapon(24, 5);
    weapon->SetCooldown(10);
    weapon->SetAmmo(15);
    client->dialogSystem->Update();
    DrawFrame();
    ReadWindow();
    SavePng(TARNHOLD_SCREENSHOT_DIR "/hud_weapons.png");

    // Filled from the left to their share, read along their middle rows.
    const auto filledShare = [this](const LayoutRect& bar, const std::array<std::uint8_t, 3>& colour) {
        int filled = 0;
        for (int column = bar.x; column < bar.x + bar.w; ++column) {
            filled += Near(At(column, bar.y + bar.h / 2), colour) ? 1 : 0;
        }
        return filled;
    };
    const LayoutRect reload = hud_picture::LayoutRectOf("Reload");
    EXPECT_NEAR(filledShare(reload, kReloadColour), reload.w * 6 / 10, 2);
    EXPECT_TRUE(Near(At(reload.x + 1, reload.y + reload.h / 2), kReloadColour));
    const LayoutRect magazine = hud_picture::LayoutRectOf("Ammunition");
    EXPECT_NEAR(filledShare(magazine, kMagazineColour), magazine.w / 2, 2);
    const char* const lamps[] = {"ReloadLamp1", "ReloadLamp2", "ReloadLamp3"};
    const bool lit[] = {true, false, false};
    for (std::size_t i = 0; i < 3; ++i) {
        const LayoutRect lamp = hud_picture::LayoutRectOf(lamps[i]);
        EXPECT_EQ(Near(At(lamp.x + lamp.w / 2, lamp.y + lamp.h / 2), kLampColour), lit[i]) << lamps[i];
    }
}

} // namespace
