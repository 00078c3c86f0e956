// The robot painting window on the sample "PaintingRobot" layout, driven
// through the real dialog system by a client whose world holds the hero in
// its robot and a second robot; and its texts, which need no window.

#include "classes/client/dialogsystem/workfunctions/game/menu_painting_robot.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/robot.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/world/world_manager.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using testing_support::GameWorldPopulation;

// The root id of the sample layout.
constexpr std::int32_t kPaintingRootId = 6000;

// Red goes into the lowest byte and alpha into the highest: Rgba(1, 2, 3, 77) is 0x4D030201.
// Arguments must lie between 0 and 255, because nothing is masked and a larger value would spill
// into the next channel.
constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// ---- texts

struct HexCase {
    const char* text;
    bool accepted;
    // An accepted text replaces red, green and blue and leaves alpha at 77; a rejected one must
    // leave all four bytes as they were.
    std::uint32_t colour; // from Rgba(1, 2, 3, 77)
};

class PaintingHexTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(PaintingHexTest, TakesSixDigitsWithOrWithoutHashAndKeepsTheAlpha) {
    const HexCase& c = GetParam();
    // The four start bytes all differ, so a channel that is swapped or written by a rejected text
    // shows up in the comparison.
    std::uint32_t colour = Rgba(1, 2, 3, 77);
    EXPECT_EQ(painting::ParseHexColor(c.text, colour), c.accepted) << c.text;
    EXPECT_EQ(colour, c.colour) << c.text;
}

// Both cases of letters count as digits: 0a0B0c gives 10, 11, 12. "0x8000" and "-F8000" have the
// right length but contain a character that is no hex digit, which a general number parser might
// accept as a prefix or a sign.
INSTANTIATE_TEST_SUITE_P(
    Texts, PaintingHexTest,
    ::testing::Values(HexCase{"FF8000", true, Rgba(255, 128, 0, 77)}, HexCase{"#FF8000", true, Rgba(255, 128, 0, 77)},
                      HexCase{"0a0B0c", true, Rgba(10, 11, 12, 77)}, HexCase{"FF800", false, Rgba(1, 2, 3, 77)},
                      HexCase{"#FF80001", false, Rgba(1, 2, 3, 77)}, HexCase{"FF80000", false, Rgba(1, 2, 3, 77)},
                      HexCase{"FF80G0", false, Rgba(1, 2, 3, 77)}, HexCase{"0x8000", false, Rgba(1, 2, 3, 77)},
                      HexCase{"-F8000", false, Rgba(1, 2, 3, 77)}, HexCase{"", false, Rgba(1, 2, 3, 77)}));

TEST(PaintingTextTest, ChangeColorNamesTheKindAndAddsTheTargetAndAdministratorMarks) {
    const std::uint32_t colour = Rgba(255, 128, 0, 255);
    EXPECT_EQ(painting::ChangeColorText(painting::kMain, colour, false, false), "/changecolor main 255 128 0 255");
    EXPECT_EQ(painting::ChangeColorText(painting::kDeco1, colour, false, false), "/changecolor deco1 255 128 0 255");
    // The target mark is a trailing 1 and the administrator mark a second one after it. A lone 1
    // therefore means the target, which is why the administrator mark cannot stand without it.
    EXPECT_EQ(painting::ChangeColorText(painting::kName2, colour, true, false), "/changecolor name2 255 128 0 255 1");
    EXPECT_EQ(painting::ChangeColorText(painting::kPbr, colour, true, true), "/changecolor pbr 255 128 0 255 1 1");
    // The administrator mark only follows a target.
    EXPECT_EQ(painting::ChangeColorText(painting::kMetal, colour, false, true), "/changecolor metal 255 128 0 255");
    EXPECT_EQ(painting::ChangeColorText(painting::kNone, colour, false, false), "");
}

TEST(PaintingTextTest, TheTranslucentSwatchShowsEachKindsShareOfTheAlpha) {
    // The results fit a share of the alpha cut down to a whole number: 0.45 of 255 is 114.75 and
    // gives 114, and 0.1 of 255 is 25.5 and gives 25. Deco2 keeps three quarters of 200, emission
    // all of it.
    EXPECT_EQ(painting::SwatchOpacity(painting::kMain, 255), 114);
    EXPECT_EQ(painting::SwatchOpacity(painting::kMetal, 255), 25);
    EXPECT_EQ(painting::SwatchOpacity(painting::kDeco1, 255), 153);
    EXPECT_EQ(painting::SwatchOpacity(painting::kDeco2, 200), 150);
    EXPECT_EQ(painting::SwatchOpacity(painting::kEmission, 200), 200);
}

// ---- the window

class MenuPaintingRobotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside Start only returns from Start. The wrapper ends SetUp as well,
        // before the client pointer is used.
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {temp.path() + "/", TARNHOLD_DATA_DIR "/game/"}));
        SetEntityServices({});
        client->worldManager->Init();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client->worldManager, temp.path()));
        World& world = testing_support::AddCurrentWorld(*client->worldManager);
        population = testing_support::PopulateGameWorld(*client->worldManager, world);
        ASSERT_NE(population.robot, nullptr);
        ASSERT_NE(population.otherRobot, nullptr);
        client->gameInterface.player.heroServerId = GameWorldPopulation::kHeroServerId;
        client->gameInterface.OnEnterGame();
        // Both robots have applied their colours before a test begins, so the snapshots that tests
        // take of the drawn colours start from a settled state.
        for (Robot* robot : {population.robot, population.otherRobot}) {
            robot->ApplyColors();
        }
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, and the client may still be null then. Closing the
        // painting window writes colours back to the robots, so the dialogs must go while the
        // client and its world still exist.
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
            client->dialogSystem->RemoveDeletedItems();
        }
        layout.Finish(client);
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }

    DialogItem* Root() { return client->dialogSystem->FindItem(kPaintingRootId); }
    // Walks down from the root one child name at a time. Once a name is not found the result stays
    // null to the end, and it is null too when the window is not open.
    DialogItem* Path(std::initializer_list<const char*> names) {
        DialogItem* item = Root();
        for (const char* name : names) {
            item = item != nullptr ? item->FindChild(name) : nullptr;
        }
        return item;
    }
    // A failed assertion here ends only this helper; the calling test is marked as failed but
    // carries on with its next line.
    void Click(std::initializer_list<const char*> names) {
        DialogItem* item = Path(names);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->AsButton(), nullptr);
        item->AsButton()->Click(false);
    }
    // Positions run from 0 to 1 and stand for channel values from 0 to 255. The cast is unchecked,
    // so the layout must have a slider under that name.
    void Slide(const char* channel, float position) {
        DialogItem* item = Path({"Menu", "AllColor", channel, "Slider"});
        ASSERT_NE(item, nullptr);
        static_cast<DialogSlider*>(item)->SetPosition(position);
    }
    // The colours a robot is drawn with, and its two name colours.
    static std::array<std::uint32_t, 8> Colours(const Robot& robot) {
        // The drawn colours fill the array from index 0 and the name colours take 6 and 7. This
        // holds only while kPersonColorSlots is at most 6; with more, the name colours would
        // overwrite drawn ones.
        std::array<std::uint32_t, 8> all{};
        for (std::size_t slot = 0; slot < kPersonColorSlots; ++slot) {
            all[slot] = robot.GetCurrentColor(slot);
        }
        all[6] = robot.GetNameColor1();
        all[7] = robot.GetNameColor2();
        return all;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the layout
    // that was started on it.
    testing_support::TempDir temp;
    client_testing::SampleLayoutClient layout;
    // Null until Start sets it, which TearDown relies on.
    Client* client = nullptr;
    GameWorldPopulation population;
};

TEST_F(MenuPaintingRobotTest, OpensOnTheGivenKindWithTheRobotsColourAndPreviewsEachSlider) {
    // Set before the window opens, because opening is when the robot's colour is loaded into the
    // sliders.
    population.robot->SetMetalColor(Rgba(10, 20, 30, 40));
    ASSERT_TRUE(client->dialogSystem->OpenDialog("PaintingRobot", painting::kMetal));
    EXPECT_EQ(painting::CurrentKind(), painting::kMetal);
    EXPECT_EQ(painting::CurrentColor(), Rgba(10, 20, 30, 40));
    EXPECT_TRUE(Path({"Menu", "Change", "Metal"})->AsButton()->IsChecked());
    EXPECT_EQ(static_cast<DialogSlider*>(Path({"Menu", "AllColor", "B", "Slider"}))->GetPosition(), 30 / 255.0f);

    Slide("G", 1.0f);
    Slide("A", 0.5f);
    // Each slider replaces its own channel only: red 10 and blue 30 remain. Alpha at 0.5 is 127.5,
    // cut down to 127.
    EXPECT_EQ(painting::CurrentColor(), Rgba(10, 255, 30, 127));
    EXPECT_EQ(population.robot->GetCurrentColor(kColorSlotMetal), Rgba(10, 255, 30, 127));
    EXPECT_EQ(population.robot->GetCurrentColor(kColorSlotMain), 0u) << "only the chosen kind changes";
}

// A robot without a colour of a kind shows its shader's colour of that kind
// (its first stage's, channels above 1 as 255 and below 0 as 0); one with a
// colour of its own, or drawn with a texture, keeps what it has.
TEST_F(MenuPaintingRobotTest, AKindTheRobotHasNoColourForStartsFromItsShadersColour) {
    // Main becomes 127, 255, 0, 255 after clamping and cutting. Only pbr_ao is given among the PBR
    // values: 0.2 makes 51 in the second channel, and the others come out as 127, that is one
    // half.
    shader_Read("painting_default\n{\n{\ntex map white\ncolor main 0.5 1.5 -0.2 1\ncolor pbr_ao 0.2\n}\n}\n");
    const std::int32_t shader = shader_FindShader("painting_default");
    ASSERT_GT(shader, 0);
    Robot& robot = *population.robot;
    struct Case {
        const char* what;
        std::int32_t shaderHandle;
        std::int32_t kind;
        // Given to the robot as its main colour whatever kind the case opens; 0 means that it has
        // none.
        std::uint32_t own;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"main from the shader", shader, painting::kMain, 0, Rgba(127, 255, 0, 255)},
        {"PBR values from the shader", shader, painting::kPbr, 0, Rgba(127, 51, 127, 127)},
        {"deco2 the shader leaves at 0", shader, painting::kDeco2, 0, 0},
        {"its own main colour", shader, painting::kMain, Rgba(1, 2, 3, 4), Rgba(1, 2, 3, 4)},
        {"a texture has no colours", kShaderSlotCount, painting::kMain, 0, 0},
        {"no shader", 0, painting::kMain, 0, 0},
    };
    for (const Case& c : cases) {
        // The shader handle and the colours must be in place before the window opens, since the
        // start colour is worked out then. The PBR and deco2 colours are set to 0 so that those
        // kinds have no colour of their own.
        robot.GetRenderEntity().shaderHandle = c.shaderHandle;
        robot.SetMainColor(c.own);
        robot.SetPbrScale(0);
        robot.SetDeco2Color(0);
        ASSERT_TRUE(client->dialogSystem->OpenDialog("PaintingRobot", c.kind)) << c.what;
        EXPECT_EQ(painting::CurrentColor(), c.expected) << c.what;
        // Each case needs a newly opened window, so this one is closed and its items removed
        // before the next round.
        client->dialogSystem->CloseAllDialogs();
        client->dialogSystem->RemoveDeletedItems();
    }
}

TEST_F(MenuPaintingRobotTest, AChosenKindSwitchesTheHelpAndTheInfoText) {
    ASSERT_TRUE(client->dialogSystem->OpenDialog("PaintingRobot", painting::kMain));
    Click({"Menu", "Change", "Pbr"});
    EXPECT_EQ(painting::CurrentKind(), painting::kPbr);
    EXPECT_TRUE(Path({"Menu", "AllColor", "HelpPbr"})->HasFlag(DialogItemFlag::Visible));
    EXPECT_FALSE(Path({"Menu", "AllColor", "HelpRGB"})->HasFlag(DialogItemFlag::Visible));
    EXPECT_TRUE(Path({"Menu", "Info", "Pbr"})->HasFlag(DialogItemFlag::Visible));
    EXPECT_FALSE(Path({"Menu", "Info", "Main"})->HasFlag(DialogItemFlag::Visible));
    // Going back from PBR to an ordinary colour kind checks that the help texts are swapped in
    // both directions.
    Click({"Menu", "Change", "Deco2"});
    EXPECT_FALSE(Path({"Menu", "AllColor", "HelpPbr"})->HasFlag(DialogItemFlag::Visible));
    EXPECT_TRUE(Path({"Menu", "AllColor", "HelpRGB"})->HasFlag(DialogItemFlag::Visible));
}

TEST_F(MenuPaintingRobotTest, ARobotShowsAtMostOneNameColour) {
    ASSERT_TRUE(client->dialogSystem->OpenDialog("PaintingRobot", painting::kName1));
    Slide("R", 1.0f);
    EXPECT_EQ(population.robot->GetNameColor1(), Rgba(255, 0, 0, 0));
    Click({"Menu", "Change", "Name2"});
    Slide("B", 1.0f);
    EXPECT_EQ(population.robot->GetNameColor2(), Rgba(0, 0, 255, 0));
    EXPECT_EQ(population.robot->GetNameColor1(), 0u) << "a second colour clears the first";

    // Back to no colour: the other stays as it is.
    Click({"Menu", "Change", "Name1"});
    // The second name colour cleared the first, so choosing Name1 again loads 0.
    EXPECT_EQ(painting::CurrentColor(), 0u);
    // The preview now writes 0 to the first name colour. Only a colour other than 0 may clear the
    // other one, or merely trying this kind would wipe the second name colour.
    Slide("R", 0.0f);
    EXPECT_EQ(population.robot->GetNameColor2(), Rgba(0, 0, 255, 0));
}

TEST_F(MenuPaintingRobotTest, ClosingRestoresEveryRobotPreviewedAlsoInTargetMode) {
    // Taken before the window opens, so they hold the state that closing has to bring back, name
    // colours included.
    const auto ownBefore = Colours(*population.robot);
    const auto otherBefore = Colours(*population.otherRobot);
    ASSERT_TRUE(client->dialogSystem->OpenDialog("PaintingRobot", painting::kMain));
    Slide("R", 1.0f);
    Click({"Menu", "Change", "Name1"});
    Slide("G", 1.0f);

    // The other robot is selected first, so that target mode has a robot to work on as soon as it
    // is switched on.
    client->gameInterface.SelectObject(population.otherRobot->GetId());
    Click({"Menu", "SetTarget"});
    Click({"Menu", "Change", "Emission"});
    Slide("B", 1.0f);
    EXPECT_EQ(population.otherRobot->GetCurrentColor(kColorSlotEmission), Rgba(0, 0, 255, 0));
    // Turning to the target does not undo the preview on the hero's robot. Both robots are changed
    // at this point, so the window has to remember more than the one it is showing.
    EXPECT_NE(Colours(*population.robot), ownBefore);

    ASSERT_TRUE(client->dialogSystem->CloseDialog("PaintingRobot"));
    client->dialogSystem->RemoveDeletedItems();
    EXPECT_EQ(Colours(*population.robot), ownBefore);
    EXPECT_EQ(Colours(*population.otherRobot), otherBefore);
    // With the window closed no kind is chosen any more.
    EXPECT_EQ(painting::CurrentKind(), painting::kNone);
}

TEST_F(MenuPaintingRobotTest, InTargetModeAnotherSelectedRobotIsLoadedWithinOneUpdate) {
    population.otherRobot->SetDeco1Color(Rgba(9, 8, 7, 6));
    ASSERT_TRUE(client->dialogSystem->OpenDialog("PaintingRobot", painting::kDeco1));
    Click({"Menu", "SetTarget"});
    // The hero's robot has no deco1 colour, so the window opened with 0 and keeps it while target
    // mode finds nobody selected.
    EXPECT_EQ(painting::CurrentColor(), Rgba(0, 0, 0, 0)) << "no robot selected: the colour stays";

    client->gameInterface.SelectObject(population.otherRobot->GetId());
    // Selecting a robot does not click anything in the window; it is the update message that
    // notices the new selection. Sending one by hand shows that a single update is enough.
    client->dialogSystem->CallWorker(Root()->Id, DialogMessage::Update, 0, 0);
    EXPECT_EQ(painting::CurrentColor(), Rgba(9, 8, 7, 6));
}

} // namespace
