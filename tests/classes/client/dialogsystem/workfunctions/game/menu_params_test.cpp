// The hero and robot parameter windows on the sample layouts, with a client
// whose world holds the hero in its robot, connected to the scripted fake
// game server: what they show of the hero and the robot, the points the
// player spreads and the request 208 that Apply sends, the weapon-skill
// pages, and the slides through which the HUD opens, closes and swaps them.
// (The rename boxes hold engine text fields, which need a window: they are
// in menu_params_gl_test.cpp.)

#include "classes/client/client_requests.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_params_hero.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_params_robot.h"
#include "classes/common/command_buffer.h"
#include "classes/common/string_helper.h"
#include "classes/entities/hero.h"
#include "classes/entities/hero_levels.h"
#include "classes/entities/var_id.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/world/resource_list.h"
#include "engine/renderer/texture_2d.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using inventory_testing::FakeGameServer;

// The roots of the dialog paths: Item puts "::MainPanel::" behind them, so every path in the tests
// is given relative to the window's main panel.
constexpr const char* kHeroDialog = "ParamsHero";
constexpr const char* kRobotDialog = "ParamsRobot";
// SystemLines and both painting tests read this channel, so the refusals of the hero window and of
// the robot window are looked for in the same place.
constexpr std::int32_t kSystemChannel = 9;
// Enough update steps for any slide of the sample layouts.
constexpr int kSlideSteps = 200;

// Adds to the inventory fixture the access to the two windows by path. A test sets values on the
// hero or the robot, opens a dialog or calls Refresh, and then reads texts, flags and panel
// positions, or the requests that reached the fake server.
class MenuParamsTest : public inventory_testing::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the failure is asked for
        // here before the population is used.
        if (HasFatalFailure()) {
            return;
        }
        // The cast gives null when the population's hero is of another class. The ASSERT then ends
        // the set-up, and googletest does not run the test body, so the tests use `hero` without a
        // check.
        hero = dynamic_cast<Hero*>(population.hero);
        ASSERT_NE(hero, nullptr);
    }

    // For example "Skill::SkillHold" in the hero window becomes
    // "ParamsHero::MainPanel::Skill::SkillHold". The result can be null, and the callers have to
    // check it.
    DialogItem* Item(const char* dialog, const std::string& path) {
        return dialogs().FindItemByPath(std::string(dialog) + "::MainPanel::" + path);
    }
    // A missing item, or one that is no text, gives a marker with its path instead of an empty
    // string. A check against "" therefore cannot pass because of a wrong path.
    std::string TextOf(const char* dialog, const std::string& path) {
        DialogItem* item = Item(dialog, path);
        return item != nullptr && item->AsText() != nullptr ? item->AsText()->GetText() : "<none: " + path + ">";
    }
    DialogItem* Panel(const char* dialog) { return dialogs().FindItemByPath(std::string(dialog) + "::MainPanel"); }
    // Fills an open window again by a direct call of its worker, with no frame in between. The
    // dialog has to be open, because its root is dereferenced.
    void Refresh(const char* dialog) { dialogs().CallWorker(Root(dialog)->Id, DialogMessage::Refresh, 0, 0); }
    std::string HeroText(const std::string& path) { return TextOf(kHeroDialog, path); }
    std::string RobotText(const std::string& path) { return TextOf(kRobotDialog, path); }
    // The ASSERTs leave only this helper: when the button is missing the test is marked failed but
    // goes on with its next line.
    void Press(const char* dialog, const std::string& path) {
        DialogItem* item = Item(dialog, path);
        ASSERT_NE(item, nullptr) << path;
        ASSERT_NE(item->AsButton(), nullptr) << path;
        item->AsButton()->Click(false);
    }
    void PressHero(const std::string& path) { Press(kHeroDialog, path); }
    // Looks at the item's own flag and not at its parents'. A missing item counts as not shown.
    bool Shown(const char* dialog, const std::string& path) {
        DialogItem* item = Item(dialog, path);
        return item != nullptr && !item->HasFlag(DialogItemFlag::Suspended);
    }
    // Runs a fixed number of frames instead of watching the panel, so a slide that does not finish
    // shows up as a wrong position or a dialog in the wrong state.
    void Slide() {
        for (int i = 0; i < kSlideSteps; ++i) {
            Frame();
        }
    }
    DialogButton* HudButton(const char* name) {
        DialogItem* item = dialogs().FindItemByPath(std::string("Game::MimiMap::") + name);
        return item != nullptr ? item->AsButton() : nullptr;
    }
    // Expected texts go through the client's own lookup, so the tests depend on the keys and not
    // on the wording.
    std::string Text(const std::string& key) { return client->GetText(key); }
    // The system chat's lines, markup left out.
    std::vector<std::string> SystemLines() {
        std::vector<std::string> lines;
        for (const auto& message : ui().chatHistory.GetChannel(kSystemChannel)) {
            lines.push_back(DialogText::StripMarkup(message.text));
        }
        return lines;
    }
    // Builds the expected request byte for byte: the id 208, the mask of added points, one 16-bit
    // value for each of them, then the same for the removed points. No count is written, so the
    // caller must pass as many values as the mask has bits set.
    static FakeGameServer::Message ApplyParams(std::uint32_t addedMask, std::vector<std::uint16_t> added,
                                               std::uint32_t removedMask, std::vector<std::uint16_t> removed) {
        NetBitStream stream;
        stream.WriteUInt8(208);
        stream.WriteUInt32(addedMask);
        for (const std::uint16_t value : added) {
            stream.WriteUInt16(value);
        }
        stream.WriteUInt32(removedMask);
        for (const std::uint16_t value : removed) {
            stream.WriteUInt16(value);
        }
        return message_bytes::Of(stream);
    }
    void SetHeroVar(std::uint32_t id, std::int32_t value) { hero->SetServerVar(id, value, false); }

    // Points at the population's hero and does not own it.
    Hero* hero = nullptr;
};

// ----- texts that need no window

TEST(ParamsHeroTextTest, LevelsShowTheirProgressWhereThePlayerSeesIt) {
    // HeroLevelThreshold(n) is the experience at which level n+1 begins, so level 51 runs from
    // threshold 50 to threshold 51 and the mean of the two is 50.0 of its progress.
    const float halfway51 = (HeroLevelThreshold(50) + HeroLevelThreshold(51)) / 2.0f;
    // Both calls pass the experience at which the level begins, and the number is expected without
    // a bracket. A skill at the start of its level does show its zero progress, as the checks
    // below have it.
    EXPECT_EQ(params_hero::HeroLevelText(50, HeroLevelThreshold(49)), "50");
    EXPECT_EQ(params_hero::HeroLevelText(100, HeroLevelThreshold(99)), "100");
    EXPECT_EQ(params_hero::HeroLevelText(51, halfway51), "51(50.0^)");
    // Skills: below 42 (level 1) nothing; a level with three decimals.
    EXPECT_EQ(params_hero::SkillLevelText(41.0f), "");
    EXPECT_EQ(params_hero::SkillLevelText(42.0f), "2(0.000^)");
    // 152 lies 110 above the 42 at which level 2 begins. Reading that as half way puts the end of
    // the level at 262.
    EXPECT_EQ(params_hero::SkillLevelText(152.0f), "2(50.000^)");
    const float level105 = HeroLevelThresholdExtended(104);
    // Only the level is compared; the decimals behind the bracket are left open.
    EXPECT_EQ(params_hero::SkillLevelText(level105).rfind("105(", 0), 0u);
}

TEST(ParamsHeroTextTest, PremiumTimeCountsWholeDaysHoursOrMinutesUp) {
    // The argument is in minutes. 1500 is one day of 1440 and an hour more, which rounds up to 2
    // days, while exactly 1440 stays 1. The hours do the same at 61 and 60, and below 60 the
    // minutes stand as they are.
    EXPECT_EQ(params_hero::PremiumText(1500), "дней: 2");
    EXPECT_EQ(params_hero::PremiumText(1440), "дней: 1");
    EXPECT_EQ(params_hero::PremiumText(61), "часов: 2");
    EXPECT_EQ(params_hero::PremiumText(60), "часов: 1");
    EXPECT_EQ(params_hero::PremiumText(59), "минут: 59");
}

// ----- the hero window

TEST_F(MenuParamsTest, HeroWindowShowsTheHerosValues) {
    hero->SetParam(hero_param::kExperience, (HeroLevelThreshold(50) + HeroLevelThreshold(51)) / 2.0f, 0);
    hero->SetParam(hero_param::kFreePoints, 7, 0);
    hero->SetParam(hero_param::kMoney, 1234567, 0);
    hero->SetParam(hero_param::kPaidAmount, 4321, 0);
    // A negative grade is a ranger's, and the window shows its size without the sign: -3 reads
    // "/3".
    hero->SetParam(hero_param::kGrade, -3, 0);
    hero->AddPremiumTime(1500);
    SetHeroVar(vars::free_re_sp, 2);
    // The name carries something that looks like markup, and the window has to show it unchanged.
    // HeroText does not strip anything, so the comparison covers every character.
    robot().SetName("Ironclad <b>");

    // The values are set before the opening, so this part tests the first filling of the window,
    // with no Refresh.
    ASSERT_TRUE(dialogs().OpenDialog(kHeroDialog));
    EXPECT_EQ(HeroText("HeroLevel"), "51(50.0^)");
    EXPECT_EQ(HeroText("ParamsPoint"), "7");
    EXPECT_EQ(HeroText("ParamsPointFree"), "2");
    EXPECT_TRUE(Shown(kHeroDialog, "ParamsPointFreeImage"));
    EXPECT_EQ(HeroText("HeroMoney"), "1 234 567");
    EXPECT_EQ(HeroText("HeroMoneyEx"), "4 321");
    EXPECT_EQ(HeroText("HeroCrimeStatus"), Text("params_hero_status_ranger") + "/3");
    EXPECT_EQ(HeroText("HeroName"), "Ironclad <b>");
    EXPECT_EQ(HeroText("PremiumAccountExtend"), "дней: 2");
    EXPECT_TRUE(Shown(kHeroDialog, "PremiumAccount"));
    EXPECT_FALSE(Shown(kHeroDialog, "PremiumAccountBuy"));
    EXPECT_FALSE(Shown(kHeroDialog, "PremiumAccountNo"));
    // The nine attribute lines: without effects and pending points, the
    // hero's values alone.
    hero->SetParam(hero_param::kHold, 12, 0);
    // The window is already open and the parameter has changed since it was filled, so it must be
    // filled again before the text is read.
    Refresh(kHeroDialog);
    EXPECT_EQ(HeroText("Skill::SkillHold"), "12");
    // The HUD's button stands checked while the window is open.
    ASSERT_NE(HudButton("HeroParams"), nullptr);
    EXPECT_TRUE(HudButton("HeroParams")->IsChecked());
    dialogs().CloseDialog(kHeroDialog);
    // The button is released by the closing itself; no frame runs in between.
    EXPECT_FALSE(HudButton("HeroParams")->IsChecked());
}

TEST_F(MenuParamsTest, CrimeStatusFollowsTheCrimePoints) {
    // With a threshold of 5 the cases sit on its edge: 5 is still "crime" and 6 is the first
    // "pirate". Below zero is a ranger, and 0 is clean.
    client->worldManager->rules.gradeThreshold = 5;
    const struct {
        std::int32_t crime;
        const char* key;
        const char* shown;
    } cases[] = {{-4, "params_hero_status_ranger", "/4"},
                 {0, "params_hero_status_clean", "/0"},
                 {5, "params_hero_status_crime", "/5"},
                 {6, "params_hero_status_pirate", "/6"}};
    ASSERT_TRUE(dialogs().OpenDialog(kHeroDialog));
    for (const auto& c : cases) {
        hero->SetParam(hero_param::kGrade, static_cast<float>(c.crime), 0);
        Refresh(kHeroDialog);
        EXPECT_EQ(HeroText("HeroCrimeStatus"), Text(c.key) + c.shown) << c.crime;
    }
}

TEST_F(MenuParamsTest, WorldFifteenHidesTheBuyingItemsAndLeavesThePremiumAlone) {
    // The first opening is the comparison: in the fixture's own world, without premium time, both
    // buying items are visible. Only then does their absence in world 15 say something.
    ASSERT_TRUE(dialogs().OpenDialog(kHeroDialog));
    EXPECT_TRUE(Shown(kHeroDialog, "PremiumAccountBuy"));
    EXPECT_TRUE(Shown(kHeroDialog, "HeroMoneyEx"));
    dialogs().CloseDialog(kHeroDialog);
    // Clears away the closed window's items before the same dialog is opened again, so that the
    // paths below lead to the new ones.
    dialogs().RemoveDeletedItems();

    world->worldId = 15;
    // 61 minutes would read "часов: 2" in another world. The empty line expected below therefore
    // comes from the world and not from missing premium time.
    hero->AddPremiumTime(61);
    ASSERT_TRUE(dialogs().OpenDialog(kHeroDialog));
    EXPECT_FALSE(Shown(kHeroDialog, "PremiumAccountBuy"));
    EXPECT_FALSE(Shown(kHeroDialog, "HeroMoneyEx"));
    // The premium lines are not filled in that world.
    EXPECT_EQ(HeroText("PremiumAccountExtend"), "");
}

TEST_F(MenuParamsTest, ApplySendsTheAddedAndTheRemovedPointsOnce) {
    // Level 60 is past the level 50 that the shield and armour buttons ask for, so that limit
    // plays no part here.
    hero->SetParam(hero_param::kExperience, HeroLevelThreshold(59), 0); // level 60
    hero->SetParam(hero_param::kFreePoints, 5, 0);
    hero->SetParam(hero_param::kWeaponSkill, 40, 0);
    hero->SetParam(hero_param::kShieldSkill, 20, 0);
    SetHeroVar(vars::free_re_sp, 3);
    ASSERT_TRUE(dialogs().OpenDialog(kHeroDialog));

    // Apply with nothing pending sends nothing.
    PressHero("Apply");
    PressHero("SkillInc::SkillWeaponInc");
    PressHero("SkillInc::SkillWeaponInc");
    PressHero("SkillInc::SkillEnergyInc");
    PressHero("SkillDec::SkillEnergyDec"); // undoes the energy point
    PressHero("SkillDec::SkillShieldDec");
    // Of the 5 free points 2 went to the weapon skill, which leaves 3. The "+1" is the point taken
    // from the shield. The energy point was given and taken back, so it counts nowhere.
    EXPECT_EQ(HeroText("ParamsPoint"), "3+1");
    // The shield removal used one of the 3 free re-spec points. Taking back the pending energy
    // point used none.
    EXPECT_EQ(HeroText("ParamsPointFree"), "2");
    // The pending points show beside the value and the total after them.
    EXPECT_EQ(DialogText::StripMarkup(HeroText("Skill::SkillWeapon")), "40+2=42");
    EXPECT_EQ(DialogText::StripMarkup(HeroText("Skill::SkillShield")).substr(0, 5), "20-1=");
    // The preview is taken back once the window is filled.
    EXPECT_EQ(hero->GetParam(hero_param::kWeaponSkill), 40.0f);

    PressHero("Apply");
    PressHero("Apply");
    // One request for three presses of Apply: the first had nothing pending, and the second
    // cleared what the third would have sent. The weapon skill is the bit 0x8000 with 2 points,
    // the shield the bit 0x40000 with 1, and energy is in neither mask.
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{ApplyParams(0x8000, {2}, 0x40000, {1})}));
    // Apply does not change the hero itself. With the pending points gone, the window is back at
    // the hero's own 5 points and 40.
    EXPECT_EQ(HeroText("ParamsPoint"), "5");
    EXPECT_EQ(DialogText::StripMarkup(HeroText("Skill::SkillWeapon")), "40");
}

TEST_F(MenuParamsTest, ShieldAndArmourWaitForLevelFiftyAndRemovalsForRegls) {
    hero->SetParam(hero_param::kFreePoints, 5, 0);
    hero->SetParam(hero_param::kWeaponSkill, 30, 0);
    hero->SetParam(hero_param::kPaidAmount, 250, 0);
    // 250 regls at 100 each pay for two removals and leave 50, so the third press below has to be
    // refused.
    client->worldManager->rules.redistributePrice = 100;
    ASSERT_TRUE(dialogs().OpenDialog(kHeroDialog));
    // The refusals below rest on this level; a sample hero of level 50 or more would make them
    // meaningless.
    ASSERT_LT(hero->GetParam(hero_param::kLevel), 50.0f);

    PressHero("SkillInc::SkillShieldInc");
    PressHero("SkillInc::SkillArmourInc");
    EXPECT_EQ(HeroText("ParamsPoint"), "5");
    const std::vector<std::string> lines = SystemLines();
    ASSERT_EQ(lines.size(), 2u);
    char shieldLine[256];
    // The text goes in as an argument and not as the format, so its "%d" is copied as it stands
    // and can be replaced below.
    std::snprintf(shieldLine, sizeof shieldLine, "%s", Text("params_hero_used_shield_not_available_notif").c_str());
    std::string expected = shieldLine;
    // The text must contain "%d": without it find gives npos and replace throws std::out_of_range.
    expected.replace(expected.find("%d"), 2, "50");
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];

    // No free re-spec points: each removal costs 100 of the 250 regls.
    PressHero("SkillDec::SkillWeaponDec");
    PressHero("SkillDec::SkillWeaponDec");
    PressHero("SkillDec::SkillWeaponDec");
    EXPECT_EQ(DialogText::StripMarkup(HeroText("Skill::SkillWeapon")).substr(0, 5), "30-2=");
    // The two refusals of shield and armour come first, so the line about the regls is the third,
    // at index 2.
    ASSERT_EQ(SystemLines().size(), 3u);
    EXPECT_NE(SystemLines()[2].find("Не достаточно реглов"), std::string::npos);
    EXPECT_EQ(DialogText::StripMarkup(HeroText("HeroMoneyEx")), "50");
    EXPECT_NE(HeroText("HeroMoneyEx"), "50") << "shown in the colour of removals";
}

TEST_F(MenuParamsTest, AReSpecPricePastTheIntegerRangeNeitherWrapsNorMisshowsTheRegls) {
    // The server's price is a number like any other: a negative one makes
    // removals free, and the regls left run past the 32-bit range.
    hero->SetParam(hero_param::kWeaponSkill, 30, 0);
    hero->SetParam(hero_param::kPaidAmount, 0, 0);
    // Each removal adds 2 000 000 000 to the 0 regls. Three make 6 000 000 000, and the window is
    // expected to stop at 2 147 483 647, the largest 32-bit value, instead of wrapping.
    client->worldManager->rules.redistributePrice = -2000000000;
    ASSERT_TRUE(dialogs().OpenDialog(kHeroDialog));
    for (int press = 0; press < 3; ++press) {
        PressHero("SkillDec::SkillWeaponDec");
    }
    EXPECT_EQ(DialogText::StripMarkup(HeroText("Skill::SkillWeapon")).substr(0, 5), "30-3=");
    EXPECT_EQ(DialogText::StripMarkup(HeroText("HeroMoneyEx")), "2 147 483 647");
}

TEST_F(MenuParamsTest, WeaponSkillsListTheBestPairFirstAPageAtATime) {
    // The server sends a skill's experience as a 32-bit integer.
    const float level55 = HeroLevelThresholdExtended(54) + 1.0f;
    // Keeps the value below 2 147 483 647, so that the test uses an experience the server could
    // really send.
    ASSERT_LT(level55, 2.0e9f);
    hero->SetParamEx(0x400, level55, 0); // "rk" of group 9
    ASSERT_TRUE(dialogs().OpenDialog(kHeroDialog));
    // Reads the seven name rows anew at each call, so the same lambda serves every page.
    const auto names = [&] {
        std::vector<std::string> shown;
        for (int i = 0; i < 7; ++i) {
            shown.push_back(TextOf(kHeroDialog, "SkillTexts::ExpGroup::Row" + std::to_string(i)));
        }
        return shown;
    };
    const auto skill = [&](const char* suffix) { return Text(std::string("params_hero_skill_") + suffix); };
    // Only "rk" has experience, yet "rk_eng" stands above it: the two move to the top as a pair.
    EXPECT_EQ(names(), (std::vector<std::string>{skill("rk_eng"), skill("rk"), skill("mortar"), skill("bulletheavy"),
                                                 skill("missileeng"), skill("bulleteng"), skill("launchereng")}));
    const std::string level = DialogText::StripMarkup(HeroText("Skill::ExpGroup::Row1"));
    EXPECT_EQ(level.rfind("55(", 0), 0u) << level;
    // The level rows run beside the name rows with the same index. "rk_eng" has no experience, so
    // its level stays empty.
    EXPECT_EQ(HeroText("Skill::ExpGroup::Row0"), "");
    ASSERT_NE(Item(kHeroDialog, "SkillTexts::ExpGroup::Row1")->GetToolTips(), nullptr);
    EXPECT_EQ(*Item(kHeroDialog, "SkillTexts::ExpGroup::Row1")->GetToolTips(), Text("tooltip_params_hero_skill_rk"));

    PressHero("MoreSkillExp");
    EXPECT_EQ(names(), (std::vector<std::string>{skill("howitzereng"), skill("launcher"), skill("howitzer"),
                                                 skill("faser"), skill("empp"), skill("bullet"), skill("missile")}));
    // The two pages list 14 different skills, and the next press comes round to the first page
    // again.
    PressHero("MoreSkillExp");
    EXPECT_EQ(names()[0], skill("rk_eng"));
}

TEST_F(MenuParamsTest, TheHudsButtonsSlideTheWindowsInOutAndOverToEachOther) {
    DialogButton* heroButton = HudButton("HeroParams");
    DialogButton* robotButton = HudButton("RobotParams");
    ASSERT_NE(heroButton, nullptr);
    ASSERT_NE(robotButton, nullptr);

    heroButton->Click(false);
    ASSERT_TRUE(dialogs().IsDialogOpen(kHeroDialog));
    // This pointer serves only until the hero window closes further down; later checks ask for the
    // panel again.
    DialogItem* panel = Panel(kHeroDialog);
    // The dialog opens with the click, but its panel still has to travel to its resting place, X
    // 60 in the sample layout. The robot window rests at 420.
    EXPECT_NE(panel->X, 60) << "starts off the screen";
    Slide();
    EXPECT_EQ(panel->X, 60);

    // The robot button slides the hero window out and the robot window in.
    robotButton->Click(false);
    Slide();
    EXPECT_FALSE(dialogs().IsDialogOpen(kHeroDialog));
    ASSERT_TRUE(dialogs().IsDialogOpen(kRobotDialog));
    EXPECT_EQ(Panel(kRobotDialog)->X, 420);
    EXPECT_TRUE(robotButton->IsChecked());
    EXPECT_FALSE(heroButton->IsChecked());

    // And back.
    heroButton->Click(false);
    Slide();
    EXPECT_FALSE(dialogs().IsDialogOpen(kRobotDialog));
    ASSERT_TRUE(dialogs().IsDialogOpen(kHeroDialog));
    EXPECT_TRUE(heroButton->IsChecked());

    // A second toggle slides it out and closes it; a toggle while it slides
    // out brings it back.
    ToggleParamsHero();
    Frame();
    ToggleParamsHero();
    Slide();
    ASSERT_TRUE(dialogs().IsDialogOpen(kHeroDialog));
    EXPECT_EQ(Panel(kHeroDialog)->X, 60);
    ToggleParamsHero();
    Slide();
    EXPECT_FALSE(dialogs().IsDialogOpen(kHeroDialog));
    EXPECT_FALSE(heroButton->IsChecked());
}

TEST_F(MenuParamsTest, HeroWindowFollowsTheHerosChanges) {
    ASSERT_TRUE(dialogs().OpenDialog(kHeroDialog));
    // The open window's root is in the listener list; that is how the change made below can reach
    // it.
    EXPECT_TRUE(std::find(ui().listeners.itemIds.begin(), ui().listeners.itemIds.end(), Root(kHeroDialog)->Id) !=
                ui().listeners.itemIds.end());
    hero->SetParam(hero_param::kMoney, 900, 1);
    // No Refresh here: the changed money has to arrive through the hero's flush and the frame
    // after it.
    hero->FlushChanges();
    Frame();
    EXPECT_EQ(HeroText("HeroMoney"), "900");
    // The id is kept before the closing, since the root cannot be asked for it afterwards.
    const std::int32_t root = Root(kHeroDialog)->Id;
    dialogs().CloseDialog(kHeroDialog);
    EXPECT_TRUE(std::find(ui().listeners.itemIds.begin(), ui().listeners.itemIds.end(), root) ==
                ui().listeners.itemIds.end());
}

// ----- the robot window

TEST_F(MenuParamsTest, RobotWindowShowsTotalsAndTheSpeedBonuses) {
    ASSERT_TRUE(dialogs().OpenDialog(kRobotDialog));
    const float health = robot().GetStat(34, 0.0f, true);
    EXPECT_EQ(RobotText("Health"), IntToGroupedString(static_cast<std::int32_t>(health)));
    EXPECT_EQ(RobotText("Capacity").find('/'), std::string::npos);
    const RobotPrototype* prototype = robot().GetRobotPrototype();
    ASSERT_NE(prototype, nullptr);
    // The place in this array is the robot's case number, 0 to 3. The range is checked before
    // indexing, and any other number expects the text of "empty".
    const char* cases[] = {"robot_case_fighter", "robot_case_scout", "robot_case_trader", "robot_case_miner"};
    EXPECT_EQ(RobotText("Type"),
              Text(prototype->robotCase >= 0 && prototype->robotCase < 4 ? cases[prototype->robotCase] : "empty"));
    // Taken before the grade and the nation are changed, as the value that the two bonuses are
    // added to.
    const float speed = robot().GetStat(2, 0.0f, true);
    char plain[32];
    std::snprintf(plain, sizeof plain, "%.1f", speed);
    EXPECT_EQ(RobotText("Speed"), plain);

    // A ranger in a robot of nation 4: two "+1" and the speed two higher.
    hero->SetParam(hero_param::kGrade, -2, 0);
    robot().SetParam(param_id::kNation, 4, 0);
    Refresh(kRobotDialog);
    char faster[32];
    std::snprintf(faster, sizeof faster, "%.1f", speed + 2.0f);
    EXPECT_EQ(DialogText::StripMarkup(RobotText("Speed")), std::string("+1+1") + faster) << RobotText("Speed");
    // A robot kind past the four cases shows the text of "empty".
    const std::int32_t kind = prototype->robotCase;
    robot().GetRobotPrototype()->robotCase = 4;
    Refresh(kRobotDialog);
    EXPECT_EQ(RobotText("Type"), Text("empty"));
    robot().GetRobotPrototype()->robotCase = kind;
}

TEST_F(MenuParamsTest, PaintingNeedsAPaintableRobot) {
    // Runs whatever earlier steps left in the queue, before the button is pressed.
    cmd_ExecuteQueued();
    ASSERT_TRUE(dialogs().OpenDialog(kRobotDialog));
    Press(kRobotDialog, "OpenPainting");
    // The sample robot's picture has no colour mask: a line in the robot's
    // chat, and no command.
    bool said = false;
    for (const auto& message : ui().chatHistory.GetChannel(kSystemChannel)) {
        said = said || message.text.find(Text("client_chat_painting_robot_not_support")) != std::string::npos;
    }
    EXPECT_TRUE(said);
}

TEST_F(MenuParamsTest, APaintableRobotQueuesThePaintingMenu) {
    // A shader with a colour mask in its first stage, its textures loaded
    // by the test.
    engine::Texture2D mask;
    // Every texture name gets the same texture, reported as ready at once, so the shader does not
    // wait for loading.
    shader_SetTextureLoader([&mask](const std::string&, std::uint32_t) { return &mask; },
                            [](engine::Texture2D*) { return texture_state::kReady; });
    shader_Read("painted_robot { { tex map body tex color_mask body_mask } }");
    const std::int32_t handle = r_RegisterShader("painted_robot", 0);
    ASSERT_GT(handle, 0);
    // The robot is drawn with it: an entry of the client's shader list.
    tinyxml2::XMLDocument list;
    ASSERT_EQ(list.Parse("<Shaders><Resource Name=\"painted_robot\"/></Shaders>"), tinyxml2::XML_SUCCESS);
    ResourceList& shaders = client->GetResourceLists().shaders;
    shaders.LoadXml(list.RootElement());
    // Entries are counted from 1, so the one just added has the number Count(). The robot's
    // variable holds this list number, and the entry leads on to the renderer's handle.
    shaders.GetEntry(shaders.Count())->handle = handle;
    robot().SetServerVar(vars::object_shader, shaders.Count(), false);
    // A console that writes down what runs.
    std::vector<std::string> ran;
    const ConsoleCommandHandler record = [&ran] { ran.push_back(cmd_Argv(0) + " " + cmd_Args()); };
    // The lookup answers every command name with the same recorder and returns its address, so
    // `record` must live until the lookup is cleared below.
    SetConsoleCommandLookup([&record](const std::string&) { return &record; });
    cmd_ExecuteQueued();
    // Drops what older queued commands have just written, so that only those of the painting
    // button are compared.
    ran.clear();

    ASSERT_TRUE(dialogs().OpenDialog(kRobotDialog));
    Press(kRobotDialog, "OpenPainting");
    EXPECT_TRUE(ran.empty()) << "queued, not run at once";
    cmd_ExecuteQueued();
    // The order counts: first the click on the HUD's robot button, which toggles the robot window,
    // then the painting menu. The recorder only notes the two, so neither takes effect here.
    EXPECT_EQ(ran, (std::vector<std::string>{"ui click Game::RobotParams", "create_menu PaintingRobot"}));
    EXPECT_TRUE(ui().chatHistory.GetChannel(kSystemChannel).empty()) << "no refusal in the robot's chat";
    // From here the test takes back what it installed globally, before the local recorder and
    // texture that those hooks refer to go out of scope.
    SetConsoleCommandLookup({});
    robot().SetServerVar(vars::object_shader, 0, false);
    shader_FreeAll();
    shader_SetTextureLoader({}, {});
}

} // namespace
