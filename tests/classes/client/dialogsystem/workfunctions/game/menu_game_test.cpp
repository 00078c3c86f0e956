// The game screen on the sample "Game" and "InGame" layouts, driven through
// the real dialog system by a client whose world holds the hero in its
// robot, entered into the game directly (no network). The windows the
// screen opens are stand-in layouts of the test's own.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_chat.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_invitations.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_game.h"
#include "classes/client/dialogsystem/workfunctions/game/weapon_items.h"
#include "classes/client/game_messages.h"
#include "classes/common/game_camera.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/core/event_keyboard.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/key_code.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/classes/client/shown_chat.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/scripted_world/fake_game_server.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using key_testing::Code;
using key_testing::Key;
using testing_support::GameWorldPopulation;

constexpr std::int32_t kFirstStandInId = 60000;
constexpr std::int32_t kStandInIdStep = 1000;

// The windows the game screen opens and closes, as empty stand-ins.
const char* const kStandIns[] = {"InvCargo",  "InvInst",    "Location",    "InGameClip", "RobotDeath",
                                 "GlobalMap", "ParamsHero", "ParamsRobot", "Quests",     "Help"};

// Enters a real client into the game without a server and leaves the game screen open for the
// test. Its helpers send messages to the screen's root, feed in server packets and shape the
// robot's surroundings; derived fixtures hook in before the game is entered.
class MenuGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {temp.path() + "/", TARNHOLD_DATA_DIR "/game/"}));
        // Must come before OnEnterGame(), because the game screen opens InvCargo while it is being
        // created and finds it through the table installed here.
        InstallStandIns();
        SetEntityServices({});
        client->worldManager->Init();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client->worldManager, temp.path()));
        world = &testing_support::AddCurrentWorld(*client->worldManager);
        population = testing_support::PopulateGameWorld(*client->worldManager, *world);
        ASSERT_NE(population.robot, nullptr);
        // Runs when the world is populated but the game not yet entered, so a derived fixture can
        // connect the client first.
        BeforeEnterGame();
        ui().player.heroServerId = GameWorldPopulation::kHeroServerId;
        ui().OnEnterGame();
        // Send(), Items() and most tests work on the open screen, so SetUp stops here when the
        // game was not entered or the root is missing.
        ASSERT_EQ(ui().IsInGame(), Interface::kInGame);
        ASSERT_NE(Game().gameRoot, nullptr);
    }
    // What a fixture does before the game is entered (connect).
    virtual void BeforeEnterGame() {}
    // Runs even when SetUp failed, hence the null check. The screen and its observers are taken
    // down while world and client still exist.
    void TearDown() override {
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
            client->dialogSystem->RemoveDeletedItems();
        }
        layout.Finish(client);
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }

    void InstallStandIns() {
        std::string table = "<DialogsInfo>";
        std::int32_t id = kFirstStandInId;
        // The files go under the temporary folder, the first of the two data folders given to
        // layout.Start(), in the subfolder where the dialog system looks for layouts.
        const std::string folder = temp.path() + "/" + client->dialogSystem->GetDialogsRootDir();
        std::filesystem::create_directories(folder);
        for (const char* name : kStandIns) {
            const std::string ids = std::to_string(id);
            const std::string file = std::string("stand_in_") + name + ".xml";
            // Adds one table entry that ties a window name to its id and file, for example
            // InvCargo to 60000 and stand_in_InvCargo.xml. The layout file written next has to
            // carry the same id.
            table +=
                std::string("<") + name + " Id=\"" + ids + "\"><NameFileDialog Value=\"" + file + "\"/></" + name + ">";
            // The stream is a temporary and is closed at the end of this statement, so the file is
            // complete before a window is opened from it.
            std::ofstream(folder + file) << "<" << name << " Id=\"" << ids << "\" X=\"0\" Y=\"0\" W=\"10\" H=\"10\"/>";
            id += kStandInIdStep;
        }
        table += "</DialogsInfo>";
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(table.c_str()), tinyxml2::XML_SUCCESS);
        client->dialogSystem->LoadDialogsInfo(document.FirstChildElement("DialogsInfo"), 0);
    }

    Interface& ui() { return client->gameInterface; }
    DlgWrk::MenuDataGameMain& Game() { return client->dialogSystem->GetGameMenuData(); }
    DlgWrk::HudItems& Items() { return Game().hud.items; }
    // Needs an open game screen: after the "Game" dialog is closed gameRoot is null and must not
    // be used through this helper.
    std::int32_t Send(std::uint32_t message, std::intptr_t param1 = 0, std::intptr_t param2 = 0) {
        return client->dialogSystem->CallWorker(Game().gameRoot->Id, message, param1, param2);
    }
    // One update message counts as one frame. Animations and bars move on only when a test calls
    // this, which keeps the tests independent of real time.
    void Frame() { Send(DialogMessage::Update); }
    std::int32_t Press(std::int32_t keyCode) { return Send(DialogMessage::KeyDown, keyCode); }
    bool Open(const char* name) { return client->dialogSystem->IsDialogOpen(name); }
    // A null item counts as not visible, so a negative check alone does not prove that the item
    // exists. Only the item's own flag is read, not that of its parents.
    static bool Visible(const DialogItem* item) { return item != nullptr && item->HasFlag(DialogItemFlag::Visible); }
    // The cast is unchecked, so this may be given progress bars only.
    static float Bar(DialogItem* item) { return static_cast<DialogProgress*>(item)->GetValue(); }
    Hero& TheHero() { return static_cast<Hero&>(*population.hero); }
    // The server's message, dispatched as the frame does.
    void Receive(const NetBitStream& stream) {
        // The bit count is passed along with the bytes because a message can end inside a byte.
        // The packet is queued and dispatched in the same call, so its effects are there when this
        // returns.
        net::Packet packet;
        packet.data.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
        packet.bitSize = static_cast<std::uint32_t>(stream.GetNumberOfBitsUsed());
        client->packetQueue.push_back(QueuedPacket::Make(packet));
        client->DispatchPackets();
    }
    // Message 106: the result notice of a code, without variables, sent
    // by the player's robot.
    void ReceiveNotice(std::uint8_t code) {
        // The write order and widths are the message's format and must match what the client
        // reads. ReceiveInvitationNotice writes the same layout with a kind and a name in place of
        // the zero and the empty string.
        NetBitStream stream;
        stream.WriteUInt8(MsgChatMessage);
        stream.WriteInt32(GameWorldPopulation::kRobotServerId);
        stream.WriteUInt8(ChatMessage::kResultNotice);
        stream.WriteUInt8(0);
        stream.WriteBit(false);
        stream.WriteUInt8(code);
        stream.WriteUInt8(0);
        stream.WriteInt32(0);
        stream.WriteInt32(0);
        stream.WriteString("");
        Receive(stream);
    }

    // The centre of the robot's passability cell and the cell's flags.
    engine::Vec3 RobotCellCentre() {
        // Goes from the position to the cell and back, so the result is the cell's centre and not
        // the robot's own position within the cell.
        const engine::Vec3 at = population.robot->GetPosition();
        return world->passability.CellCenter(world->passability.PositionToCell(at.x, at.y));
    }
    // Hands out the world's own cell, not a copy: writing to it changes what the screen sees next,
    // so a test has to put the former value back. The robot must stand inside the grid, since the
    // cell pointer is not checked.
    std::uint16_t& RobotCell() {
        const engine::Vec3 at = population.robot->GetPosition();
        return *world->passability.GetCell(world->passability.PositionToCell(at.x, at.y));
    }
    // Zones from XML, each "%s" replaced by a rectangle holding the robot's
    // cell centre.
    void LoadZones(const std::vector<std::string>& zoneAttributes) {
        const engine::Vec3 centre = RobotCellCentre();
        // The cast drops the fraction, a shift of less than one unit; the margin of 10 on each
        // side keeps the centre inside the rectangle.
        const auto x = static_cast<std::int32_t>(centre.x);
        const auto y = static_cast<std::int32_t>(centre.y);
        std::string xml = "<Zones>";
        std::int32_t id = 1;
        for (const std::string& attributes : zoneAttributes) {
            // Callers pass just the distinguishing attributes. Id, type and rectangle are added
            // here, so the zones of one call cover the same area, and their order in the vector is
            // their order in the list.
            xml += "<Zone Type=\"None\" Id=\"" + std::to_string(id++) + "\" " + attributes + " X1=\"" +
                   std::to_string(x - 10) + "\" Y1=\"" + std::to_string(y - 10) + "\" X2=\"" + std::to_string(x + 10) +
                   "\" Y2=\"" + std::to_string(y + 10) + "\"/>";
        }
        xml += "</Zones>";
        // Parsing again discards the former document's elements, so the world has to load the new
        // ones right after. The document is a member and thus outlives this call.
        zonesDocument.Parse(xml.c_str());
        world->zones.Load(zonesDocument.FirstChildElement("Zones"));
    }
    // Reads the state from UserData, where 1 means shown, and not from the visible flag or
    // position, which lag behind while an indicator slides. The order is safe, pvp, no-teleport,
    // no-enter, crime, no-recharge and the last cell bit.
    std::array<bool, 7> ZonesShown() {
        std::array<bool, 7> shown{};
        for (std::size_t i = 0; i < shown.size(); ++i) {
            shown[i] = Items().Zone[i]->UserData == 1;
        }
        return shown;
    }

    client_testing::SampleLayoutClient layout;
    testing_support::TempDir temp;
    Client* client = nullptr;
    World* world = nullptr;
    GameWorldPopulation population;
    tinyxml2::XMLDocument zonesDocument;
};

// ----- Create and Destroy

TEST_F(MenuGameTest, CreateFindsTheItemsAndSetsTheStartValues) {
    DlgWrk::HudItems& items = Items();
    // For the rows the item with the highest index is checked, such as Sel[4], Zone[6] and
    // Info[3], so a row that was found too short shows up.
    for (DialogItem* item : {items.ToolTips,
                             items.ZoneName,
                             items.CameraText,
                             items.RobotHP,
                             items.RobotEnrg,
                             items.ExpProgress,
                             items.MimiMap,
                             items.MapCompas,
                             items.OpenWorldMap,
                             items.Insure,
                             items.HeroParams,
                             items.RobotParams,
                             items.MiniMapMaximize,
                             items.OpenInvCrg,
                             items.TestMode,
                             items.ControlsPanel,
                             items.AutoFire,
                             items.AutoTarget,
                             items.ToolsPanel,
                             items.CommandsPanel,
                             items.ActionGroup,
                             items.Action,
                             items.Chat,
                             items.ChatSmall,
                             items.ChatInput,
                             items.Minimize,
                             items.Maximize,
                             items.BulletsSelect,
                             items.Sel[4],
                             items.Zone[6],
                             items.Info[3],
                             items.weapons[0].Weapon,
                             items.weapons[1].ReloadLamps[2]}) {
        EXPECT_NE(item, nullptr);
    }
    // The two panels' items of one name are told apart by their panel.
    EXPECT_NE(items.weapons[0].Reload, items.weapons[1].Reload);
    // Both weapon panels hold items of the same names, so a search from the root would give the
    // first match twice; the parent shows that the second panel was searched by itself.
    EXPECT_EQ(items.weapons[1].Reload->GetParent(), items.weapons[1].panel);

    const DlgWrk::HudState& hud = Game().hud;
    EXPECT_EQ(hud.selectorSlot, DlgWrk::HudState::kNoSelector);
    EXPECT_FALSE(Visible(items.BulletsSelect));
    EXPECT_NE(hud.heroObserver, nullptr);
    EXPECT_NE(hud.robotObserver, nullptr);
    EXPECT_NE(hud.worldObserver, nullptr);
    EXPECT_EQ(hud.robotObserver->GetSubject(), population.robot);
    // The menu data keeps ids beside the pointers; closing the screen has to reset both.
    EXPECT_EQ(Game().data.gameRootId, Game().gameRoot->Id);
    EXPECT_EQ(client->dialogSystem->GetHudWorldView()->GetName(), "WorldView");
    EXPECT_EQ(Visible(items.ControlsPanel), client->GetOptions().controlsPanelShown);
    EXPECT_FALSE(Visible(items.QueryPanel));
    // The button carries the id of its panel in UserData, which links the two without a table.
    EXPECT_EQ(items.QueryOpen->UserData, items.QueryPanel->Id);
    EXPECT_EQ(Visible(items.Chat), !Game().data.smallChat);
    // chatDisplayId names the text of whichever chat panel is in use, so it has to change together
    // with smallChat.
    EXPECT_EQ(Game().data.chatDisplayId, Game().data.smallChat ? items.ChatSmallText->Id : items.ChatText->Id);
    EXPECT_EQ(Game().data.cameraCaptionId, items.CameraText->Id);
    EXPECT_TRUE(Open("InvCargo"));
    // The indicators start hidden, slid out by the layout's offset.
    EXPECT_EQ(items.Zone[0]->UserData, 0);
    // The indicator's place in the layout is 610; hidden, it stands away from there by the
    // animation's start offset.
    EXPECT_EQ(items.Zone[0]->X, 610 + Game().data.zones[0].DeltaXPosInit);

    // Closing must leave nothing that points to the screen. From here on the menu data is read
    // afresh, and the items found earlier are not touched.
    client->dialogSystem->CloseDialog("Game");
    EXPECT_EQ(Game().gameRoot, nullptr);
    EXPECT_EQ(Game().data.gameRootId, 0);
    EXPECT_EQ(Game().hud.robotObserver, nullptr);
    EXPECT_EQ(Game().hud.heroObserver, nullptr);
    EXPECT_EQ(Game().hud.worldObserver, nullptr);
    EXPECT_EQ(Game().hud.musicId, 0);
}

TEST_F(MenuGameTest, AServerAddressWithAPortMarksATestServer) {
    const struct {
        const char* address;
        bool marked;
    } cases[] = {{"127.0.0.1:60000", true}, {"game.example", false}};
    for (const auto& c : cases) {
        // The mark is worked out while the screen is created, so the address is set first and the
        // screen is closed and opened again for each case.
        client->SetServerAddress(c.address);
        client->dialogSystem->CloseDialog("Game");
        ASSERT_TRUE(client->dialogSystem->OpenDialog("Game"));
        EXPECT_EQ(Visible(Items().TestMode), c.marked) << c.address;
    }
}

TEST_F(MenuGameTest, ARobotInsideALocationOpensTheLocationScreen) {
    const struct {
        const char* name;
        bool byReopening; // else by the robot's holder-changed event
    } cases[] = {{"when the screen opens", true}, {"when the robot enters", false}};
    // Kept so that each case can put the robot back into the world before the next one starts.
    const SlotRecord free = population.robot->GetSlot();
    for (const auto& c : cases) {
        // The case before leaves the Location window open and the state at kInLocation; both are
        // reset, otherwise the second case would pass without doing anything.
        client->dialogSystem->CloseDialog("Location");
        ui().player.inGameState = Interface::kInGame;
        SlotRecord inside = free;
        // A robot whose holder is another entity counts as inside it; the crate serves as the
        // location here.
        inside.holder = population.crate->GetId();
        population.robot->SetSlot(inside);
        if (c.byReopening) {
            client->dialogSystem->CloseDialog("Game");
            ASSERT_TRUE(client->dialogSystem->OpenDialog("Game"));
        } else {
            // The test raises the holder-changed event itself, to reach the screen by its observer
            // instead of by its creation.
            population.robot->Notify(5, ToNotifyWord(population.robot), 0);
        }
        EXPECT_TRUE(Open("Location")) << c.name;
        EXPECT_EQ(ui().player.inGameState, Interface::kInLocation) << c.name;
        population.robot->SetSlot(free);
    }
    ui().player.inGameState = Interface::kInGame;
}

TEST_F(MenuGameTest, OutsideTheGameOnlyDestroyIsHandled) {
    ui().player.inGameState = Interface::kNotInGame;
    TheHero().SetParam(64, 152.0f, 0);
    // Level 2 with 152 experience would fill half of the bar in the game; the bar staying at 0
    // shows that the update was not handled.
    TheHero().SetParam(param_id::kLevel, 2.0f, 0);
    Frame();
    EXPECT_FLOAT_EQ(Bar(Items().ExpProgress), 0.0f);
    // A may-drop request climbs to nobody and is not answered 0 here.
    EXPECT_NE(Send(DialogMessage::Command, 4, 0), 0);
    // Destroy has to work in this state too, or the observers would outlive the screen.
    client->dialogSystem->CloseDialog("Game");
    EXPECT_EQ(Game().hud.robotObserver, nullptr);
    ui().player.inGameState = Interface::kInGame;
}

TEST_F(MenuGameTest, NothingCanBeDroppedOntoTheScreen) {
    // The same request is not answered 0 while the player is outside the game, so this 0 comes
    // from the screen's own refusal.
    EXPECT_EQ(Send(DialogMessage::Command, 4, 0), 0);
}

// ----- bars

TEST_F(MenuGameTest, HitPointsKeepASliverAndAMissingMaximumShowsNoNumber) {
    // The maximum is read from the robot's stats instead of being written down, so the cases stay
    // fractions of whatever the sample robot has.
    const float maxHitPoints = population.robot->GetStat(kStatMaxHitPoints, 0.0f, true);
    ASSERT_GT(maxHitPoints, 99.0f);
    const struct {
        const char* name;
        float hitPoints;
        float shown;
    } cases[] = {
        {"full", maxHitPoints, 1.0f},
        {"half", maxHitPoints * 0.5f, 0.5f},
        {"a hundredth shows the sliver", maxHitPoints * 0.01f, 0.05f},
        {"none shows the sliver", 0.0f, 0.05f},
    };
    // The bar never falls below 0.05 while the maximum is known: one hundredth of the hit points
    // and none at all both show 0.05, and half shows 0.5.
    for (const auto& c : cases) {
        population.robot->SetParam(param_id::kHitPoints, c.hitPoints, 0);
        Frame();
        EXPECT_NEAR(Bar(Items().RobotHP), c.shown, 1e-4f) << c.name;
    }
    // The sample robot carries no accumulator: its maximum energy is 0.
    ASSERT_EQ(population.robot->GetStat(33, 0.0f, true), 0.0f);
    const float energy = Bar(Items().RobotEnrg);
    EXPECT_FALSE(std::isnan(energy));
    EXPECT_EQ(energy, 0.0f);
}

TEST_F(MenuGameTest, TheLevelBarShowsThePartOfTheLevelEarned) {
    // Level 1 ends at 42 experience, level 2 at 262, level 10 at 112486.
    const struct {
        const char* name;
        float level;
        float experience;
        float shown;
    } cases[] = {
        {"level 2, half way", 2.0f, 152.0f, 0.5f},
        {"level 0 counts as 1", 0.0f, 21.0f, 0.5f},
        {"level 1 at its start", 1.0f, 0.0f, 0.0f},
        // Level 100 ends at the end mark: any experience is a tiny part.
        {"level 150 counts as 100", 150.0f, 152.0f, 0.0f},
        {"negative experience", 10.0f, -500.0f, 0.0f},
        {"experience below the level steps down the table", 10.0f, 152.0f, 110.0f / 112444.0f},
    };
    // The share is the experience above the level's start divided by the level's span: (152 - 42)
    // / (262 - 42) = 0.5. Level 0 counts as 1 and gives 21 / 42. At level 10 with 152 the start
    // steps down to 42 but the end stays at 112486, hence 110 / 112444.
    for (const auto& c : cases) {
        // Experience first: the hero takes the level it gives, which the
        // server's level then overrides.
        TheHero().SetParam(64, c.experience, 0);
        TheHero().SetParam(param_id::kLevel, c.level, 0);
        Frame();
        const float shown = Bar(Items().ExpProgress);
        EXPECT_FALSE(std::isnan(shown)) << c.name;
        EXPECT_NEAR(shown, c.shown, 1e-4f) << c.name;
    }
}

// ----- indicators

TEST_F(MenuGameTest, EachZoneIndicatorFollowsItsZoneElseItsCellBit) {
    // A zone that has the attribute decides, even when it is disabled, and the cell bit counts
    // only without such a zone. Among several zones the later one decides for no-teleport, while
    // an enabled pvp zone wins even over a later disabled one.
    const struct {
        const char* name;
        std::vector<std::string> zones;
        std::uint16_t cellBits;
        std::array<bool, 7> shown;
    } cases[] = {
        {"nothing", {}, 0, {}},
        {"safe zone", {"Safe=\"1\""}, 0, {true, false, false, false, false, false, false}},
        {"safe cell", {}, 0x08, {true, false, false, false, false, false, false}},
        {"a disabled safe zone hides the safe cell", {"Safe=\"1\" Enable=\"0\""}, 0x08, {}},
        {"pvp cell", {}, 0x10, {false, true, false, false, false, false, false}},
        {"an enabled pvp zone wins over a disabled one",
         {"Pvp=\"1\"", "Pvp=\"1\" Enable=\"0\""},
         0,
         {false, true, false, false, false, false, false}},
        {"no-teleport cell", {}, 0x20, {false, false, true, false, false, false, false}},
        {"no-enter cell", {}, 0x40, {false, false, false, true, false, false, false}},
        {"crime zone", {"ConstCrime=\"1\""}, 0, {false, false, false, false, true, false, false}},
        {"no-recharge zone", {"NoRecharge=\"1\""}, 0, {false, false, false, false, false, true, false}},
        {"the last cell bit", {}, 0x80, {false, false, false, false, false, false, true}},
        {"the later zone decides", {"NoTeleport=\"1\"", "NoTeleport=\"1\" Enable=\"0\""}, 0x20, {}},
    };
    // The loop writes into the world's own cell, so its first value is kept and put back at the
    // end.
    const std::uint16_t original = RobotCell();
    for (const auto& c : cases) {
        LoadZones(c.zones);
        // The mask clears bits 3 to 7, the ones tested here, and leaves the cell's other flags
        // alone; then the bits of this case are set.
        RobotCell() = static_cast<std::uint16_t>((original & ~0xF8u) | c.cellBits);
        Frame();
        EXPECT_EQ(ZonesShown(), c.shown) << c.name;
    }
    RobotCell() = original;
}

TEST_F(MenuGameTest, IndicatorsStartAFrameOnlyWhenTheirStateChangesAndALocationEndsThemAll) {
    LoadZones({"Safe=\"1\"", "ConstCrime=\"1\""});
    Frame();
    MenuAnimation& safe = Game().data.zones[0];
    // The name of the running frame tells the direction: "Begin" slides an indicator in, "End"
    // slides it out, and an empty name means that nothing runs.
    EXPECT_EQ(safe.RunningFrameName(), "Begin");
    Frame();
    EXPECT_EQ(ZonesShown()[0], true);

    // Inside a location every shown indicator goes.
    ui().player.inGameState = Interface::kInLocation;
    Frame();
    EXPECT_EQ(ZonesShown(), (std::array<bool, 7>{}));
    EXPECT_EQ(safe.RunningFrameName(), "End");
    EXPECT_EQ(Game().data.zones[4].RunningFrameName(), "End");
    // A zone that never showed starts nothing.
    EXPECT_EQ(Game().data.zones[1].RunningFrameName(), "");
    ui().player.inGameState = Interface::kInGame;
}

TEST_F(MenuGameTest, InformationIndicatorsFollowTheRulesAndTheSky) {
    // A reference to the live rules, so each case changes what the next frame reads, and the
    // values are set back after the loop.
    GameEntrySettings& rules = client->worldManager->rules;
    const struct {
        const char* name;
        std::uint8_t multiplier;
        bool fullParams;
        bool skyListFlag;
        std::array<std::int32_t, 4> shown; // InfoXExp2, InfoXExp3, InfoAnomaly, InfoMaxParams
    } cases[] = {
        {"plain", 1, false, true, {0, 0, 0, 0}},
        {"double", 2, false, true, {1, 0, 0, 0}},
        {"triple and full", 3, true, true, {0, 1, 0, 1}},
        {"anomaly sky", 1, false, false, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        rules.expMultiplier = c.multiplier;
        rules.fullParams = c.fullParams;
        // The anomaly sign has the opposite sense of this flag: it shows while the flag is false.
        ui().sky.listFlag = c.skyListFlag;
        Frame();
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(Items().Info[i]->UserData, c.shown[i]) << c.name << " " << i;
        }
    }
    rules.expMultiplier = 1;
    rules.fullParams = false;
    ui().sky.listFlag = true;
}

// ----- keys

TEST_F(MenuGameTest, ControlWithTheChatKeyMinimisesTheChat) {
    client->GetOptions().keyCodes[kKeyEditChat] = Code(Key::KEY_ENTER);
    // Set by hand so that the test begins with the large chat whatever the options say.
    Game().data.smallChat = false;
    client->dialogSystem->SetKeyDown(DialogKey::LeftCtrl, true);
    // The binding is the main Enter key but the keypad's is pressed: the two have to count as the
    // same key.
    EXPECT_EQ(Press(Code(Key::KEY_KP_ENTER)), kWorkHandled);
    // Released before the next press, which would otherwise minimise the chat again instead of
    // opening it.
    client->dialogSystem->SetKeyDown(DialogKey::LeftCtrl, false);
    EXPECT_TRUE(Game().data.smallChat);
    EXPECT_TRUE(Visible(Items().ChatSmall));
    EXPECT_FALSE(Visible(Items().Chat));
    EXPECT_EQ(Game().data.chatDisplayId, Items().ChatSmallText->Id);
    // The chat key alone brings the large chat back with the keyboard focus
    // in its input.
    EXPECT_EQ(Press(Code(Key::KEY_ENTER)), kWorkHandled);
    EXPECT_FALSE(Game().data.smallChat);
    EXPECT_TRUE(Visible(Items().Chat));
    EXPECT_EQ(client->dialogSystem->GetFocusId(), Items().ChatInput->Id);
}

TEST_F(MenuGameTest, TheWheelOverTheScreenStepsTheCameraDistance) {
    // The camera distance is reached by free functions and not through the client, so it would
    // carry over into later tests if it were not restored.
    const float saved = GetCameraDistance();
    // The middle of the range leaves room on both sides, so the limits do not cut the step of 20.
    const float start = (GetCameraDistanceMin() + GetCameraDistanceMax()) / 2.0f;
    ResetCameraDistance(start);
    // The dialog system's wheel messages carry their step count, 1.
    EXPECT_EQ(Send(DialogMessage::WheelUp, 1), kWorkHandled);
    EXPECT_FLOAT_EQ(GetCameraDistance(), start + 20.0f);
    EXPECT_EQ(Send(DialogMessage::WheelDown, 1), kWorkHandled);
    EXPECT_FLOAT_EQ(GetCameraDistance(), start);
    ResetCameraDistance(saved);
}

TEST_F(MenuGameTest, EscapeSwitchesTheClipMenuForTheInGameMenu) {
    ASSERT_TRUE(client->dialogSystem->OpenDialog("InGameClip"));
    // With the clip menu open, Escape does two things in one press: it closes that menu and opens
    // the in-game menu.
    EXPECT_EQ(Press(Code(Key::KEY_ESCAPE)), kWorkHandled);
    EXPECT_FALSE(Open("InGameClip"));
    EXPECT_TRUE(Open("InGame"));
    // Pressed again, the open menu stays open.
    EXPECT_EQ(Press(Code(Key::KEY_ESCAPE)), kWorkHandled);
    EXPECT_TRUE(Open("InGame"));
}

TEST_F(MenuGameTest, ModifiersBlockTheWindowBindings) {
    // The binding is set here, so the test does not depend on the key that the options hold by
    // default.
    client->GetOptions().keyCodes[kKeyMap] = Code(Key::KEY_M);
    const struct {
        const char* name;
        std::int32_t modifier; // 0 none
        bool opens;
    } cases[] = {
        {"shift", DialogKey::LeftShift, false},
        {"control", DialogKey::RightCtrl, false},
        {"alt", DialogKey::LeftAlt, false},
        {"none", 0, true},
    };
    // The case without a modifier has to stay last. It opens the map and nothing closes it again,
    // so a blocked case after it would find the window open.
    for (const auto& c : cases) {
        if (c.modifier != 0) {
            client->dialogSystem->SetKeyDown(c.modifier, true);
        }
        Press(Code(Key::KEY_M));
        if (c.modifier != 0) {
            client->dialogSystem->SetKeyDown(c.modifier, false);
        }
        EXPECT_EQ(Open("GlobalMap"), c.opens) << c.name;
    }
}

// ----- tooltips and long presses

TEST_F(MenuGameTest, TooltipsFillTheirNumbersIntoTheLocalizedTexts) {
    const float maxHitPoints = population.robot->GetStat(kStatMaxHitPoints, 0.0f, true);
    population.robot->SetParam(param_id::kHitPoints, maxHitPoints * 0.5f, 0);
    TheHero().SetParam(64, 152.0f, 0);
    TheHero().SetParam(param_id::kLevel, 2.0f, 0);
    Frame();
    // The expected numbers are cut to whole points, not rounded, as the tooltip shows them.
    const std::string half = std::to_string(static_cast<int>(maxHitPoints * 0.5f));
    const std::string full = std::to_string(static_cast<int>(maxHitPoints));
    const struct {
        const char* name;
        DialogItem* hovered;
        std::int32_t answer;
        std::string text;
    } cases[] = {
        // The screen opened the cargo when it was made.
        {"cargo open", Items().OpenInvCrg, 1, "Close the cargo"},
        {"hit points", Items().RobotHP, 1, "Hit points: " + half + " / " + full},
        {"experience", Items().ExpProgress, 1, "Experience: 50.0%"},
        {"action without one", Items().Action, 1, ""},
        {"anything else", Items().MapImage, 0, ""},
    };
    // The zone name's text item serves merely as a place for the answer; the request carries a
    // pointer to the text to fill.
    DialogText* text = Items().ZoneName->AsText();
    for (const auto& c : cases) {
        // Emptied each time, so a text left over from the case before cannot pass for an answer.
        text->SetText("");
        EXPECT_EQ(Send(DialogMessage::ToolTipsRequest, reinterpret_cast<std::intptr_t>(text), c.hovered->Id), c.answer)
            << c.name;
        // The answer and the text are separate: the action button without an action is answered 1
        // with an empty text, while an item without a tooltip is answered 0.
        EXPECT_EQ(text->GetText(), c.text) << c.name;
    }
}

TEST_F(MenuGameTest, ALongPressOnAutoTargetTogglesTheAttackRadius) {
    // A reference to the option itself, so it follows the toggles; `before` is a copy. The second
    // press puts the option back.
    bool& shown = client->GetOptions().showAttackRadius;
    const bool before = shown;
    EXPECT_EQ(Send(DialogMessage::ChildNotify, DialogMessage::LeftHold, Items().AutoTarget->Id), kWorkHandled);
    EXPECT_EQ(shown, !before);
    EXPECT_EQ(Send(DialogMessage::ChildNotify, DialogMessage::LeftHold, Items().AutoTarget->Id), kWorkHandled);
    EXPECT_EQ(shown, before);
}

// ----- observers

TEST_F(MenuGameTest, ARobotDestroyedWhileObservedGetsANewObserver) {
    Robot* old = population.robot;
    // The hero has moved to the other robot when its old one goes: the new
    // one is watched at once.
    SlotRecord seat = static_cast<Active*>(population.hero)->GetSlot();
    seat.holder = population.otherRobot->GetId();
    static_cast<Active*>(population.hero)->SetSlot(seat);
    world->RemoveEntity(*old);
    ASSERT_NE(Game().hud.robotObserver, nullptr);
    EXPECT_EQ(Game().hud.robotObserver->GetSubject(), population.otherRobot);

    // A robot that goes while the hero still sits in it is not watched
    // again during its own destruction; Refresh watches the next one.
    world->RemoveEntity(*population.otherRobot);
    EXPECT_EQ(Game().hud.robotObserver, nullptr);
    EXPECT_EQ(population.otherRobot->ObserverCount(), 0u);
    population.otherRobot = nullptr;
}

TEST_F(MenuGameTest, TheHeroAndWorldObserversGoWithTheirSubjects) {
    world->RemoveEntity(*population.hero);
    EXPECT_EQ(Game().hud.heroObserver, nullptr);
    // The hero's robot is no longer the player's: nothing watches a robot
    // taken from nobody.
    Send(DialogMessage::Refresh);
    // The world itself still stands, so its observer has to stay on it through the hero's removal
    // and the refresh.
    EXPECT_EQ(Game().hud.worldObserver->GetSubject(), world);
}

TEST_F(MenuGameTest, AFreePointChangeFlashesHeroParamsWhileTheHeroWindowIsShut) {
    // A free-point change flashes HeroParams while the hero window is shut.
    DialogButton* heroParams = Items().HeroParams->AsButton();
    // Marking only collects the change; the flush delivers it to the observers, so both calls are
    // needed before the button can react.
    population.hero->MarkChanged(0x100);
    population.hero->FlushChanges();
    EXPECT_TRUE(heroParams->IsFlashing());
    // Stopped by hand, so that flashing seen after the second change could come only from that
    // change.
    heroParams->StopFlashing();
    ASSERT_TRUE(client->dialogSystem->OpenDialog("ParamsHero"));
    population.hero->MarkChanged(0x100);
    population.hero->FlushChanges();
    EXPECT_FALSE(heroParams->IsFlashing());
}

TEST_F(MenuGameTest, ANewQuestFlashesTheQuestsButtonWhileTheQuestLogIsShut) {
    constexpr std::uint8_t kNewQuestNotice = 22;
    DialogButton* quests = Items().Quests->AsButton();
    ASSERT_NE(quests, nullptr);
    ReceiveNotice(kNewQuestNotice);
    EXPECT_TRUE(quests->IsFlashing());
    // Clears the first notice's effect; with the quest log open the second notice must not start
    // the flashing again.
    quests->StopFlashing();
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Quests"));
    ReceiveNotice(kNewQuestNotice);
    EXPECT_FALSE(quests->IsFlashing());
}

TEST_F(MenuGameTest, TheServersHeartbeatRestartsTheScreensSilence) {
    // The largest value of the field cannot come from the clock during the test, so a match
    // afterwards proves that the heartbeat wrote it.
    Game().hud.lastHeartbeatMs = 0xFFFFFFFFu; // no world time the test reaches
    NetBitStream heartbeat;
    heartbeat.WriteUInt8(MsgServerHeartbeat);
    Receive(heartbeat);
    EXPECT_EQ(Game().hud.lastHeartbeatMs, static_cast<std::uint32_t>(client->GetWorldClock().steppedTimeMs));
}

TEST_F(MenuGameTest, ChangesOfTheHerosAutomaticModesAreAnnounced) {
    const struct {
        const char* name;
        std::uint32_t variable;
        std::int32_t value;
        const char* line; // null: none
    } cases[] = {
        {"auto fire on", vars::auto_fire, 1, "Auto fire on"},
        {"auto repair off", vars::auto_repair, 0, "Auto repair off"},
        {"auto aim on", vars::auto_aim, 5, "Auto aim on"},
        {"another variable", vars::auto_aim + 1, 1, nullptr},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison sees just the line that this notice produced.
        ui().chatBox.lines.clear();
        population.hero->Notify(kEventServerVarChanged, c.variable, static_cast<NotifyWord>(c.value));
        const std::vector<std::string> lines = ShownChatTexts(ui());
        if (c.line != nullptr) {
            EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.name;
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
        }
    }
}

// ----- what other windows call

TEST_F(MenuGameTest, TheTimedCaptionShowsItsTextAndGoesAfterItsTime) {
    // A duration of 0 gives the caption 1000 ms, as the stored duration shows.
    ShowTimedCaption("game_test_mode", 0);
    DialogText* caption = Items().CameraText->AsText();
    EXPECT_TRUE(Visible(caption));
    EXPECT_EQ(caption->GetText(), "Test server");
    // The clock moves on only when the client is stepped, so the time read after the call equals
    // the one the caption was started with.
    const std::int64_t now = client->GetWorldClock().clientTimeMs;
    EXPECT_EQ(Game().data.captionDurationMs, 1000);
    EXPECT_EQ(Game().data.captionEndMs, now + 1000);
    Frame();
    EXPECT_TRUE(Visible(caption));
    // Past its end the next frame hides it.
    Game().data.captionEndMs = now - 1;
    Frame();
    EXPECT_FALSE(Visible(caption));
    EXPECT_EQ(Game().data.captionEndMs, 0);
}

TEST_F(MenuGameTest, OpeningOneParametersWindowClosesTheOther) {
    const struct {
        const char* name;
        // These are the plain functions that a parameters window calls when it opens; each one
        // closes the other window and sets both buttons of the game screen.
        void (*call)();
        const char* closed;
        bool heroChecked;
    } cases[] = {
        {"hero window opens", &CloseParamsRobot, "ParamsRobot", true},
        {"robot window opens", &CloseParamsHero, "ParamsHero", false},
    };
    DialogButton* hero = Items().HeroParams->AsButton();
    DialogButton* robot = Items().RobotParams->AsButton();
    for (const auto& c : cases) {
        ASSERT_TRUE(client->dialogSystem->OpenDialog(c.closed));
        // Both buttons flash beforehand, so the check below shows that the call stops the flashing
        // of the window being opened.
        hero->StartFlashing();
        robot->StartFlashing();
        c.call();
        EXPECT_FALSE(Open(c.closed)) << c.name;
        EXPECT_EQ(hero->IsChecked(), c.heroChecked) << c.name;
        EXPECT_EQ(robot->IsChecked(), !c.heroChecked) << c.name;
        EXPECT_EQ(c.heroChecked ? hero->IsFlashing() : robot->IsFlashing(), false) << c.name;
    }
}

// ----- the in-game menu

// The console's flag decides, not F12's of the dialog system.
TEST_F(MenuGameTest, TheInGameMenuOffersTheInterfaceWhileItIsHidden) {
    DialogSystem& dialogs = *client->dialogSystem;
    // Goes to hidden and back again, so the buttons are seen to change in both directions on the
    // same open menu.
    for (bool hidden : {false, true, false}) {
        client->GetInterface().interfaceHidden = hidden ? 1 : 0;
        // Set to the opposite of the console's flag, so that a menu reading the wrong one of the
        // two would fail in each round.
        dialogs.interfaceHidden = !hidden;
        if (!dialogs.IsDialogOpen("InGame")) {
            ASSERT_TRUE(dialogs.OpenDialog("InGame"));
        }
        DialogItem* root = dialogs.GetDialogInfo("InGame")->rootItem;
        // The menu chooses between the two buttons in its update, so one has to run after the
        // flags have changed.
        dialogs.CallWorker(root->Id, DialogMessage::Update, 0, 0);
        EXPECT_EQ(Visible(root->FindChild("ShowUI")), hidden);
        EXPECT_EQ(Visible(root->FindChild("Options")), !hidden);
    }
    client->GetInterface().interfaceHidden = 0;
    dialogs.interfaceHidden = false;
}

} // namespace

// ----- the tools panel and invitations, connected: the answers reach the
// scripted fake game server

namespace {

// A chat message (203) as the server reads it.
struct SentChannelChat {
    std::string text;
    std::int32_t channel = 0;
    // Lets whole vectors be compared with EXPECT_EQ; the stream operator below makes gtest print a
    // readable line when they differ.
    bool operator==(const SentChannelChat& other) const { return text == other.text && channel == other.channel; }
};

std::ostream& operator<<(std::ostream& out, const SentChannelChat& chat) {
    return out << "\"" << chat.text << "\" on " << chat.channel;
}

// Repeats the base fixture with a client that is connected to a local fake server, so a test can
// check what a click really sends. Server messages still come in through Receive(), straight into
// the client's queue.
class HudConnectedTest : public MenuGameTest {
protected:
    static constexpr auto kWaitLimit = std::chrono::seconds(20);
    static constexpr auto kPollSlice = std::chrono::milliseconds(10);
    static constexpr float kFrameSeconds = 0.02f;
    // A request that marks a place in the stream (weapon change 3/4).
    static constexpr std::uint8_t kMarkerRequest = 198;
    static constexpr std::uint8_t kChatRequest = 203;

    // Connect() blocks its thread until the connection is settled, while this thread keeps
    // stepping the client so that packets move. Both have to run at the same time, or neither
    // would finish.
    void BeforeEnterGame() override {
        ASSERT_TRUE(server.Start());
        client->SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        // Written by the login thread and read here, hence atomic.
        std::atomic<bool> connected{false};
        std::thread login([&] { connected = client->Connect(); });
        const bool accepted = client_testing::RunClientUntil(
            *client, [&] { return client->GetConnectionState() == Client::kConnectionAccepted; }, kPollSlice,
            kFrameSeconds, kWaitLimit);
        // Joined before the assertions: a failing ASSERT returns at once, and destroying a thread
        // that was not joined would end the whole program. The thread also uses locals of this
        // function by reference.
        login.join();
        ASSERT_TRUE(connected);
        ASSERT_TRUE(accepted);
        ASSERT_TRUE(server.WaitForClients(1));
        // Sets the state by hand, in place of the exchange with the server that normally follows
        // an accepted connection.
        client->connectionState = Client::kInGame;
    }
    // The connection is ended on the client's side first, then the server is stopped, and only
    // then does the base fixture finish the client.
    void TearDown() override {
        client->Disconnect();
        server.Stop();
        MenuGameTest::TearDown();
    }

    // The chat messages the server received since the last call: a marker
    // request sent now arrives after everything sent before it.
    std::vector<SentChannelChat> ChatSent() {
        // Counted before the marker is sent; a marker that arrived quickly would otherwise be
        // included already and the loop would wait for another.
        const std::size_t before = Count(kMarkerRequest);
        client->SendChangeWeapon34();
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        // Markers of former calls stay in the server's list, so the loop waits for their number to
        // grow rather than for one to be present. After 20 seconds it gives up and the messages
        // received so far are returned.
        while (Count(kMarkerRequest) == before && std::chrono::steady_clock::now() < deadline) {
            server.WaitForMessage(kMarkerRequest, kPollSlice);
        }
        std::vector<SentChannelChat> chats;
        const auto received = server.Received();
        // Starts after the messages that an earlier call has gone through, so the result holds
        // nothing twice.
        for (std::size_t i = seen; i < received.size(); ++i) {
            // The first byte of a message is its id; empty messages are skipped before that byte
            // is read.
            if (received[i].empty() || received[i][0] != kChatRequest) {
                continue;
            }
            net::Packet packet;
            packet.data = received[i];
            // Only whole bytes are known here, so the size may include padding bits at the end.
            // The reads below stop after the channel and do not reach them.
            packet.bitSize = static_cast<std::uint32_t>(packet.data.size() * 8);
            NetBitStream stream(packet);
            std::uint8_t id = 0;
            std::uint8_t channel = 0;
            SentChannelChat chat;
            stream.ReadUInt8(id);
            stream.ReadString(chat.text);
            stream.ReadUInt8(channel);
            chat.channel = channel;
            chats.push_back(chat);
        }
        // Moves past messages of other ids too, and Requests() shares this mark. What one call
        // skips, a later call does not find.
        seen = received.size();
        return chats;
    }
    // Counts over everything received since the server started, regardless of `seen`.
    std::size_t Count(std::uint8_t id) const {
        std::size_t count = 0;
        for (const auto& message : server.Received()) {
            count += !message.empty() && message[0] == id ? 1 : 0;
        }
        return count;
    }

    // Notice 29 (an invitation) or 34 (its time ran out) of a kind.
    void ReceiveInvitationNotice(std::uint8_t code, std::int32_t kind, const std::string& name) {
        NetBitStream stream;
        stream.WriteUInt8(MsgChatMessage);
        stream.WriteInt32(GameWorldPopulation::kRobotServerId);
        stream.WriteUInt8(ChatMessage::kResultNotice);
        stream.WriteUInt8(0);
        stream.WriteBit(false);
        stream.WriteUInt8(code);
        stream.WriteUInt8(0);
        // The kind takes the place of the first number in the notice, and the text at the end is
        // the inviter's name.
        stream.WriteInt32(kind);
        stream.WriteInt32(0);
        stream.WriteString(name);
        Receive(stream);
    }
    // Frames until the commands panel's slide has ended.
    void FinishSlide() {
        // The limit of 500 frames keeps a slide that never ends from hanging the test; the
        // assertion after the loop then reports it.
        for (int frame = 0; frame < 500 && !Game().data.commands.RunningFrameName().empty(); ++frame) {
            Frame();
        }
        ASSERT_TRUE(Game().data.commands.RunningFrameName().empty());
    }
    void ClickButton(DialogItem* item) {
        ASSERT_NE(item, nullptr);
        item->AsButton()->Click(false);
    }
    DialogButton* Tab(DlgWrk::InvitationPage page) { return Items().invitationTabs[page]->AsButton(); }
    // The page's text without the line breaks of its wrapping.
    std::string PageText(DlgWrk::InvitationPage page) {
        std::string text = Items().invitationTexts[page]->AsText()->GetText();
        // The line break in these texts is two characters, a backslash and an n, so two are
        // erased. The search goes on from the same place because the rest of the text has moved
        // up.
        for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at)) {
            text.erase(at, 2);
        }
        return text;
    }

    testing_support::FakeGameServer server;
    std::size_t seen = 0;
};

} // namespace

TEST_F(HudConnectedTest, AnInvitationFlashesUntilItsPageIsShownAndItsButtonSendsTheAnswer) {
    const struct {
        const char* name;
        std::int32_t kind;
        DlgWrk::InvitationPage page;
        // The number the screen keeps for the page on show. Clan invitation, peace and union share
        // one page and one number, 2, and the nation page has 5, so it is not the index of the
        // case.
        std::int32_t shownNumber;
        const char* text;
        bool accept;
        const char* answer;
    } cases[] = {
        {"party, accepted", 0, DlgWrk::kPartyPage, 0, "Bob invites you to a party", true, "/a"},
        {"trade, refused", 1, DlgWrk::kTradePage, 1, "Bob offers you a trade", false, "/tr"},
        {"clan, accepted", 2, DlgWrk::kClanPage, 2, "Bob invites you to a clan", true, "/ca"},
        {"clan peace, refused", 3, DlgWrk::kClanPage, 2, "Bob offers your clan peace", false, "/ccrr"},
        {"clan union, accepted", 4, DlgWrk::kClanPage, 2, "Bob offers your clan a union", true, "/cuc"},
        {"nation, refused", 5, DlgWrk::kNationPage, 5, "Bob invites you to a nation", false, "/nr"},
    };
    client->worldManager->steps = 40;
    // Called for its side effect: it moves the mark past the messages sent while connecting and
    // entering the game.
    ChatSent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveInvitationNotice(29, c.kind, "Bob");
        EXPECT_EQ(PageText(c.page), c.text);
        EXPECT_TRUE(Items().QueryOpen->AsButton()->IsFlashing());
        EXPECT_TRUE(Tab(c.page)->IsFlashing());
        // Opening the invitation panel shows the newest invitation's page.
        ClickButton(Items().QueryOpen);
        // Opening takes effect at once; the slide that follows is not waited for before the page
        // is checked.
        EXPECT_EQ(Game().hud.openPanel, Items().QueryPanel);
        EXPECT_TRUE(Visible(Items().QueryPanel));
        EXPECT_TRUE(Tab(c.page)->IsChecked());
        EXPECT_TRUE(Visible(Items().invitationPages[c.page]));
        EXPECT_EQ(Game().hud.shownInvitationPage, c.shownNumber);
        ClickButton(c.accept ? Items().Accept : Items().Break);
        // The answer goes out as an ordinary chat command on channel 2, so the list must hold this
        // one line.
        EXPECT_EQ(ChatSent(), (std::vector<SentChannelChat>{{c.answer, 2}}));
        // Zero in the text item's UserData means that no invitation is pending on that page; the
        // text changes as well, but the tab stays chosen.
        EXPECT_EQ(Items().invitationTexts[c.page]->UserData, 0);
        EXPECT_NE(PageText(c.page), c.text);
        EXPECT_TRUE(Tab(c.page)->IsChecked());
        // A second answer finds nothing pending.
        ClickButton(Items().Accept);
        EXPECT_TRUE(ChatSent().empty());
        // The panel slides out again.
        ClickButton(Items().QueryOpen);
        FinishSlide();
        EXPECT_EQ(Game().hud.openPanel, nullptr);
        EXPECT_FALSE(Visible(Items().QueryPanel));
        // Ends flashing that may be left, so the next case sees what its own notice starts.
        Items().QueryOpen->AsButton()->StopFlashing();
    }
}

TEST_F(HudConnectedTest, AClanPeaceInvitationReplacesAPendingClanInvitationAndItsAnswers) {
    ShowInvitationQuery(kInvitationClan, "Ann");
    // The clan kinds share one page and one pair of answer texts, so the later invitation takes
    // the place of the earlier one. Accepting must then answer Bob's peace offer and not Ann's
    // invitation.
    ShowInvitationQuery(kInvitationClanPeace, "Bob");
    EXPECT_EQ(PageText(DlgWrk::kClanPage), "Bob offers your clan peace");
    EXPECT_EQ(Game().hud.clanAcceptText, "/ccrc");
    EXPECT_EQ(Game().hud.clanRefuseText, "/ccrr");
    ChatSent();
    ClickButton(Items().QueryOpen);
    ClickButton(Items().Accept);
    EXPECT_EQ(ChatSent(), (std::vector<SentChannelChat>{{"/ccrc", 2}}));
    // Cleared with the answer, so a second click has no command left to send.
    EXPECT_TRUE(Game().hud.clanAcceptText.empty());
}

TEST_F(HudConnectedTest, TheServersTimeoutAndTheWorldsLifetimeClearAnInvitation) {
    // The server's notice that the trade ran out.
    ReceiveInvitationNotice(29, kInvitationTrade, "Bob");
    ASSERT_NE(Items().invitationTexts[DlgWrk::kTradePage]->UserData, 0);
    ReceiveInvitationNotice(34, kInvitationTrade, "Bob");
    EXPECT_EQ(Items().invitationTexts[DlgWrk::kTradePage]->UserData, 0);
    EXPECT_EQ(PageText(DlgWrk::kTradePage), "No trade offer");
    // No other invitation is pending, so the button that opens the panel has nothing left to
    // announce.
    EXPECT_FALSE(Items().QueryOpen->AsButton()->IsFlashing());

    // The lifetimes count only while the invitation panel is open.
    GameEntrySettings& rules = client->worldManager->rules;
    // Party and trade may wait 10 world steps, nation and clan 20. Both invitations below arrive
    // at step 100, so they run out at 111 and 121.
    rules.tradePartyQuerySteps = 10;
    rules.nationClanQuerySteps = 20;
    client->worldManager->steps = 100;
    ShowInvitationQuery(kInvitationParty, "Ann");
    ShowInvitationQuery(kInvitationNation, "Ann");
    // Far beyond both lifetimes, so only the closed panel keeps the invitations alive in this
    // frame.
    client->worldManager->steps = 200;
    Frame();
    EXPECT_NE(Items().invitationTexts[DlgWrk::kPartyPage]->UserData, 0) << "the panel is closed";
    ClickButton(Items().QueryOpen);
    // Set back before the next frame. Otherwise the open panel would see step 200 and clear both
    // invitations at once.
    client->worldManager->steps = 110;
    Frame();
    EXPECT_NE(Items().invitationTexts[DlgWrk::kPartyPage]->UserData, 0) << "10 steps are no more than 10";
    client->worldManager->steps = 111;
    Frame();
    EXPECT_EQ(Items().invitationTexts[DlgWrk::kPartyPage]->UserData, 0);
    // At step 111 the nation invitation is 11 steps old and still within its 20.
    EXPECT_NE(Items().invitationTexts[DlgWrk::kNationPage]->UserData, 0);
    // Now 21 steps have passed since step 100, one more than the limit.
    client->worldManager->steps = 121;
    Frame();
    EXPECT_EQ(Items().invitationTexts[DlgWrk::kNationPage]->UserData, 0);
    EXPECT_TRUE(ChatSent().empty()) << "an expired invitation sends no answer";
}

TEST_F(MenuGameTest, TheCommandsPanelSlidesOutBeforeTheNextOneSlidesIn) {
    DlgWrk::HudItems& items = Items();
    // Returns whether the slide really ended, so the ASSERT around the call stops the test if 500
    // frames were not enough.
    const auto slideEnds = [this] {
        for (int frame = 0; frame < 500 && !Game().data.commands.RunningFrameName().empty(); ++frame) {
            Frame();
        }
        return Game().data.commands.RunningFrameName().empty();
    };
    items.ClanOpen->AsButton()->Click(false);
    EXPECT_EQ(Game().hud.openPanel, items.ClanPanel);
    EXPECT_TRUE(Visible(items.ClanPanel));
    EXPECT_TRUE(items.ClanOpen->AsButton()->IsChecked());
    ASSERT_TRUE(slideEnds());
    EXPECT_EQ(items.CommandsPanel->Y, 440) << "slid in";

    // Another button: the open panel slides out, then the new one in.
    items.PartyOpen->AsButton()->Click(false);
    // The new panel is only noted at first. The buttons change their checked state with the click,
    // but openPanel changes after the old panel has slid out.
    EXPECT_EQ(Game().hud.nextPanel, items.PartyPanel);
    EXPECT_FALSE(items.ClanOpen->AsButton()->IsChecked());
    EXPECT_TRUE(items.PartyOpen->AsButton()->IsChecked());
    EXPECT_EQ(Game().data.commands.RunningFrameName(), "End");
    // Waits for the moment of exchange: the frame called "Begin" belongs to the new panel's slide,
    // so by then the old panel is hidden and the new one open.
    for (int frame = 0; frame < 500 && Game().data.commands.RunningFrameName() != "Begin"; ++frame) {
        Frame();
    }
    EXPECT_EQ(Game().hud.openPanel, items.PartyPanel);
    EXPECT_TRUE(Visible(items.PartyPanel));
    EXPECT_FALSE(Visible(items.ClanPanel));
    ASSERT_TRUE(slideEnds());

    // The open panel's own button: it slides out and none is open.
    items.PartyOpen->AsButton()->Click(false);
    // No next panel is noted, which makes this slide a plain closing. The open panel stays set
    // until the slide is over.
    EXPECT_EQ(Game().hud.nextPanel, nullptr);
    EXPECT_FALSE(items.PartyOpen->AsButton()->IsChecked());
    ASSERT_TRUE(slideEnds());
    EXPECT_EQ(Game().hud.openPanel, nullptr);
    EXPECT_FALSE(Visible(items.PartyPanel));
}

// ----- the chat line

TEST_F(MenuGameTest, ChatLinesShowWhereTheirChannelIsLetThroughElseTheirFilterFlashesOnce) {
    DialogText* display = Items().ChatText->AsText();
    // The display holds its lines with markup, so that is stripped before the search for the plain
    // text.
    const auto shownInDisplay = [&](const std::string& text) {
        return DialogText::StripMarkup(display->GetText()).find(text) != std::string::npos;
    };
    // Builds a line as a player's message on a channel and hands it over as if it had arrived,
    // without going through a packet.
    const auto say = [&](std::uint8_t channel, const std::string& text) {
        ChatMessage line(ChatMessage::kLine, channel, 0);
        line.text = text;
        ui().AddChatMessage(line);
    };
    say(2, "on the general channel");
    EXPECT_TRUE(shownInDisplay("on the general channel"));
    ASSERT_FALSE(ui().chatHistory.GetChannel(2).empty());
    // Both stores are checked: the history keeps lines by channel, while the chat box keeps one
    // list for the display.
    EXPECT_EQ(ui().chatHistory.GetChannel(2).back().text, ui().chatBox.lines.back().text);
    // Channel 0 takes the box's last bit, which the filters let through.
    say(0, "on channel zero");
    // A channel n uses bit n - 1 of the mask, so channel 7 has bit 6. Channel 0 would fall below
    // the first bit and takes bit 31.
    EXPECT_EQ(ui().chatBox.lines.back().channelBits, static_cast<std::int32_t>(0x80000000u));
    EXPECT_TRUE(shownInDisplay("on channel zero"));

    // Channel 7 is filtered out at the start: the line is kept, not shown,
    // and its filter button flashes, once until it is clicked.
    DialogButton* filter7 = Items().FlagsChannel[6]->AsButton();
    EXPECT_FALSE(filter7->IsChecked());
    say(7, "on channel seven");
    EXPECT_FALSE(shownInDisplay("on channel seven"));
    EXPECT_EQ(ShownChat(ui()).back().text, "on channel seven");
    EXPECT_EQ(ui().chatHistory.GetChannel(7).size(), 1u);
    EXPECT_TRUE(filter7->IsFlashing());
    // Ends the flashing without a click. The screen still remembers that channel 7 has news, so
    // the next line must not start it again.
    filter7->StopFlashing();
    say(7, "again on seven");
    EXPECT_FALSE(filter7->IsFlashing());

    // Its button lets the channel through and shows its lines; a second
    // click filters it out again.
    filter7->Click(false);
    // The click clears that memory, so a later line on a filtered channel could flash the button
    // again.
    EXPECT_EQ(Game().hud.newMessages[6], 0);
    EXPECT_NE(ui().chatBox.channelMask & (1 << 6), 0);
    EXPECT_TRUE(filter7->IsChecked());
    // This line arrived while the channel was filtered out. That it appears now shows that the
    // display is filled again from the stored lines when a filter changes.
    EXPECT_TRUE(shownInDisplay("on channel seven"));
    filter7->Click(false);
    EXPECT_EQ(ui().chatBox.channelMask & (1 << 6), 0);
    EXPECT_FALSE(filter7->IsChecked());
    EXPECT_FALSE(shownInDisplay("on channel seven"));
    EXPECT_TRUE(shownInDisplay("on the general channel"));
}

TEST_F(MenuGameTest, TheChatPanelsChannelChoiceAndNotificationButtonDoWhatTheySay) {
    DlgWrk::HudItems& items = Items();
    // A channel button selects its channel and gives the input the focus.
    const std::int32_t worldView = Game().gameRoot->Id + 1;
    client->dialogSystem->SetFocus(worldView);
    items.SelectChannel[4]->AsButton()->Click(false);
    // The buttons count from 0 and the channels from 1, so button 4 selects channel 5.
    EXPECT_EQ(Game().data.chatChannel, 5);
    for (std::size_t i = 0; i < items.SelectChannel.size(); ++i) {
        // The row may have gaps where the layout has no button for a channel, so empty places are
        // skipped.
        if (items.SelectChannel[i] != nullptr) {
            EXPECT_EQ(items.SelectChannel[i]->AsButton()->IsChecked(), i == 4) << i;
        }
    }
    EXPECT_EQ(client->dialogSystem->GetFocusId(), items.ChatInput->Id);

    // Minimize hands the focus back and shows the small panel's display.
    ChatMessage line(ChatMessage::kLine, 2, 0);
    line.text = "kept across panels";
    ui().AddChatMessage(line);
    items.Minimize->AsButton()->Click(false);
    EXPECT_TRUE(Game().data.smallChat);
    EXPECT_TRUE(Visible(items.ChatSmall));
    // Each panel goes with its items, which lie over each other.
    EXPECT_TRUE(Visible(items.ChatSmallText));
    EXPECT_FALSE(Visible(items.ChatInput));
    EXPECT_EQ(client->dialogSystem->GetFocusId(), worldView);
    // Only the display in use holds text; the one that is left is emptied, and the lines move over
    // to the other.
    EXPECT_TRUE(items.ChatText->AsText()->GetText().empty());
    EXPECT_NE(DialogText::StripMarkup(items.ChatSmallText->AsText()->GetText()).find("kept across panels"),
              std::string::npos);
    items.Maximize->AsButton()->Click(false);
    EXPECT_FALSE(Game().data.smallChat);
    EXPECT_TRUE(Visible(items.ChatInput));
    EXPECT_FALSE(Visible(items.ChatSmallText));
    EXPECT_TRUE(items.ChatSmallText->AsText()->GetText().empty());
    EXPECT_EQ(Game().data.chatDisplayId, items.ChatText->Id);

    // The notification button follows the option it toggles.
    const bool before = client->GetOptions().systemNotifications;
    items.ChangeNotification->AsButton()->Click(false);
    EXPECT_NE(client->GetOptions().systemNotifications, before);
    // The button shows the option's new value, which is the opposite of `before`; the second click
    // restores the option.
    EXPECT_EQ(items.ChangeNotification->AsButton()->IsChecked(), !before);
    items.ChangeNotification->AsButton()->Click(false);
    EXPECT_EQ(client->GetOptions().systemNotifications, before);
}

// ----- weapon panels, ammunition selector and weapon slots

namespace {

// Ammunition boxes of the test's own: two kinds that fit the sample weapon
// (ammunition type 0), one that does not.
constexpr std::int32_t kAmmunitionA = 1700;
constexpr std::int32_t kAmmunitionB = 1701;
// Has ammunition type 3, while the sample weapon takes type 0, so neither the selector nor the
// ammunition bar may use it.
constexpr std::int32_t kOtherAmmunition = 1702;
constexpr std::int32_t kBoxSize = 50;
// The sample weapon's own magazine. It differs from the box size of 50, so a bar measured against
// the wrong one gives a different value.
constexpr std::int32_t kSampleMagazine = 30;
// The sample weapon reloads in 1000 ms: 25 world steps.
constexpr float kSampleReloadSteps = 25.0f;
constexpr std::int32_t kGeneralList = 0;
// As an index in the general list this appends the item instead of choosing a place.
constexpr std::int32_t kAtTheEnd = -1;

// A modifier that takes a weapon's spread off 1, which arms it.
constexpr std::int32_t kArmingModifier = 1703;

void StoreArmingModifier() {
    auto prototype = std::make_unique<ModifierPrototype>();
    prototype->SetId(kArmingModifier);
    prototype->SetName("test_arming");
    // Uses kSet, so the spread becomes exactly 0 whatever the weapon had before, and not a sum.
    prototype->effects = {{stat_id::kSpread, EffectRecord::kSet, 0.0f}};
    PrototypesManager::Instance().Store(std::move(prototype));
}

void StoreAmmunitionPrototype(std::int32_t id, std::int32_t ammunitionType) {
    auto prototype = std::make_unique<ItemPrototype>();
    prototype->SetId(id);
    prototype->SetName("test_ammunition");
    prototype->itemClass = item_class::kAmmunition;
    // For an ammunition item the same block fields have another use than for a weapon: weaponKind
    // holds the ammunition type it fits and capacity the size of a full box.
    prototype->block.weaponKind = ammunitionType;
    prototype->block.capacity = kBoxSize;
    PrototypesManager::Instance().Store(std::move(prototype));
}

// What the game screen's weapon parts need: ammunition prototypes and a way
// to hand the robot items.
template <class Base>
class WeaponsFixture : public Base {
protected:
    // The base goes first, because it sets up the client, the world and the sample prototypes that
    // these are added to. The base is a template parameter so that the same helpers serve both the
    // plain and the connected fixture.
    void SetUp() override {
        Base::SetUp();
        StoreAmmunitionPrototype(kAmmunitionA, 0);
        StoreAmmunitionPrototype(kAmmunitionB, 0);
        StoreAmmunitionPrototype(kOtherAmmunition, 3);
        StoreArmingModifier();
    }

    // An item of a prototype, with a server id, put into the robot's list
    // of `kind` (1 slots, 0 the general list) at `index` (-1: the end).
    Item* Give(std::int32_t prototypeId, std::int32_t serverId, std::int32_t kind, std::int32_t index) {
        // Members of the base are reached through `this->`, because the compiler does not look up
        // plain names in a base class that depends on a template parameter.
        EntityPrototype* prototype = this->client->worldManager->GetPrototypeByIndex(prototypeId);
        Item* item = prototype != nullptr ? AsItem(this->world->CreateEntity(*prototype, 0)) : nullptr;
        if (item == nullptr) {
            // A function that returns a value cannot use the fatal assertions of gtest, so the
            // failure is recorded and null returned. The callers use the result unchecked.
            ADD_FAILURE() << "no item of " << prototypeId;
            return nullptr;
        }
        item->SetServerId(serverId);
        this->client->worldManager->SetEntityNetworkId(serverId, item);
        // The item is described first and attached last, so the robot receives it with its server
        // id already known.
        SlotRecord record;
        record.kind = kind;
        record.index = index;
        record.holder = this->population.robot->GetId();
        this->population.robot->AttachToSlot(record, *item);
        return item;
    }
    Item* Weapon1() { return AsItem(this->population.weapon1); }
    Item* Weapon2() { return AsItem(this->population.weapon2); }
    const DlgWrk::WeaponPanel& Panel(std::size_t index) { return this->Items().weapons[index]; }
    // Reads the prototype id that each selector entry offers, with 0 for an empty one. Index 2 is
    // the middle, the entry that will be loaded.
    std::array<std::int32_t, 5> Entries() {
        std::array<std::int32_t, 5> entries{};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i] = this->Items().Sel[i]->UserData;
        }
        return entries;
    }
    // Takes the key from the client's options, so the tests follow the bindings in use instead of
    // fixed keys.
    std::int32_t Key(KeyBindingIndex binding) { return this->client->GetOptions().keyCodes[binding]; }
    // Uses the stepped world time that the selector is measured with, cut to the same 32 bits.
    std::uint32_t WorldMs() const { return static_cast<std::uint32_t>(this->client->GetWorldClock().steppedTimeMs); }
};

using HudWeaponPanelsTest = WeaponsFixture<MenuGameTest>;

} // namespace

// The reload bar fills as the cooldown falls: 10 of 25 steps left gives 1 - 0.4 = 0.6. The
// magazine bar is 15 / 30 = 0.5, and with a box of 50 holding 10 it becomes 0.2.
TEST_F(HudWeaponPanelsTest, ThePanelsShowReloadMagazineAndTheLampsOfArmedLoadedWeapons) {
    Weapon1()->SetCooldown(10);
    Weapon1()->SetAmmo(15);
    population.robot->DetachFromSlot(*Weapon2());
    Frame();
    EXPECT_FLOAT_EQ(Bar(Panel(0).Reload), 1.0f - 10.0f / kSampleReloadSteps);
    EXPECT_FLOAT_EQ(Bar(Panel(0).Ammunition), 15.0f / kSampleMagazine);
    EXPECT_TRUE(Visible(Panel(0).Info));
    // An empty weapon slot: empty bars, no Info.
    EXPECT_FLOAT_EQ(Bar(Panel(1).Reload), 0.0f);
    EXPECT_FLOAT_EQ(Bar(Panel(1).Ammunition), 0.0f);
    EXPECT_FALSE(Visible(Panel(1).Info));

    // A fitting box in the ammunition slot is measured against its own
    // size; one of another type leaves the weapon's magazine in charge.
    Item* box = Give(kAmmunitionA, 5301, kSlotKindInstalled, 14);
    box->SetAmmo(10);
    Frame();
    EXPECT_FLOAT_EQ(Bar(Panel(0).Ammunition), 10.0f / kBoxSize);
    population.robot->DetachFromSlot(*box);
    // The 40 rounds of the wrong type must not count, so the bar returns to the weapon's 15 of 30.
    Give(kOtherAmmunition, 5302, kSlotKindInstalled, 14)->SetAmmo(40);
    Frame();
    EXPECT_FLOAT_EQ(Bar(Panel(0).Ammunition), 15.0f / kSampleMagazine);

    // The lamps: the first weapon's extra slots 18, 24 and 40 light while
    // their weapon is armed and loaded; 19, 25 and 41 are the second's.
    for (DialogItem* lamp : Panel(0).ReloadLamps) {
        EXPECT_FALSE(Visible(lamp));
    }
    // Puts one more sample weapon into an extra slot and sets the two conditions of a lamp
    // separately: a cooldown of 0 and a spread taken off 1.
    const auto lampWeapon = [this](std::int32_t serverId, std::int32_t slot, std::uint16_t cooldown, bool armed) {
        Item* weapon = Give(GameWorldPopulation::kWeaponPrototype, serverId, kSlotKindInstalled, slot);
        weapon->SetCooldown(cooldown);
        if (armed) {
            weapon->AddModifier(kArmingModifier, 1);
        }
    };
    lampWeapon(5401, 18, 0, true);
    lampWeapon(5402, 24, 3, true);
    lampWeapon(5403, 40, 0, false);
    // Slot 41 belongs to the second panel, so its last lamp lights although the first panel's last
    // lamp stays dark.
    lampWeapon(5404, 41, 0, true);
    Frame();
    EXPECT_TRUE(Visible(Panel(0).ReloadLamps[0]));
    EXPECT_FALSE(Visible(Panel(0).ReloadLamps[1])) << "still reloading";
    EXPECT_FALSE(Visible(Panel(0).ReloadLamps[2])) << "a spread of 1 is not armed";
    EXPECT_TRUE(Visible(Panel(1).ReloadLamps[2]));
}

TEST_F(HudWeaponPanelsTest, TheSelectorOffersTheFittingKindsAndStepsThemTowardsTheChosenEntry) {
    // The kinds are given out of order, with B before A, so the ascending order of the entries
    // shows that the selector sorts them.
    Give(kOtherAmmunition, 5303, kGeneralList, kAtTheEnd);
    Give(kAmmunitionB, 5302, kGeneralList, kAtTheEnd);
    Give(kAmmunitionA, 5304, kGeneralList, kAtTheEnd);
    // The first press opens the selector without choosing anything; the presses after it move the
    // entries.
    EXPECT_EQ(Press(Key(kKeyNextBullets1)), kWorkHandled);
    EXPECT_TRUE(Visible(Items().BulletsSelect));
    EXPECT_EQ(Game().hud.selectorSlot, 8);
    EXPECT_EQ(Game().hud.selectorTimeMs, WorldMs());
    // Nothing loaded: the chosen entry (2) stays empty, the kinds follow it
    // in ascending order.
    EXPECT_EQ(Entries(), (std::array<std::int32_t, 5>{0, 0, 0, kAmmunitionA, kAmmunitionB}));
    // The result fits a ring of five entries that moves up one place with each press: kind A goes
    // from index 3 to 4, 0, 1 and then 2. Four presses forward are thus the same as one back.
    for (int press = 0; press < 4; ++press) {
        Press(Key(kKeyNextBullets1));
    }
    EXPECT_EQ(Entries()[2], kAmmunitionA);
    // The selector is applied only once a second of world time has passed
    // without a change.
    Game().hud.selectorTimeMs = WorldMs() - 1000;
    Frame();
    EXPECT_EQ(Game().hud.selectorSlot, 8);

    // A weapon without any fitting kind opens nothing: the first selector
    // stays open.
    population.robot->DetachFromSlot(*Weapon2());
    // The second weapon's selector has its own key under the WASD control scheme, so the binding
    // is picked by the scheme in use.
    const bool wasd = client->GetOptions().controlScheme == ClientOptions::kControlWasd;
    Press(Key(wasd ? kKeyNextBullets2Wasd : kKeyNextBullets2));
    EXPECT_EQ(Game().hud.selectorSlot, 8);
    EXPECT_TRUE(Visible(Items().BulletsSelect));
    Game().hud.selectorTimeMs = WorldMs() - 1001;
    Frame();
    EXPECT_EQ(Game().hud.selectorSlot, DlgWrk::HudState::kNoSelector);
    EXPECT_FALSE(Visible(Items().BulletsSelect));
}

TEST_F(HudWeaponPanelsTest, ClosingTheScreenLeavesNoObserverOfTheWeaponSlotsBehind) {
    DialogItem* weapon = Panel(0).Weapon;
    EXPECT_TRUE(WeaponItemObserves(weapon));
    // Taken while the screen is open. The count includes observers that do not belong to the
    // screen, so the test compares a difference and not a fixed number.
    const std::size_t watching = population.robot->ObserverCount();
    client->dialogSystem->CloseDialog("Game");
    // The observers are counted only after the items of the closed screen have been taken away.
    client->dialogSystem->RemoveDeletedItems();
    EXPECT_FALSE(WeaponItemObserves(weapon));
    // The screen's own observer and both weapon slots' are gone.
    EXPECT_EQ(population.robot->ObserverCount(), watching - 3);
}

TEST_F(HudWeaponPanelsTest, AWeaponSlotShowsItsWeaponAndDescribesIt) {
    std::vector<DialogItem*> children;
    client->dialogSystem->GetChildren(Panel(0).Weapon->Id, children);
    ASSERT_FALSE(children.empty());
    // The first child of a weapon slot is the picture of the weapon; its UserData holds the entity
    // id of what it shows, or 0.
    DialogItem* image = children.front();
    EXPECT_EQ(image->UserData, static_cast<std::int32_t>(Weapon1()->GetId()));

    // The image hands the question to its slot, which describes the weapon.
    DialogText* text = Items().ZoneName->AsText();
    text->SetText("");
    EXPECT_EQ(client->dialogSystem->CallWorker(image->Id, DialogMessage::ToolTipsRequest,
                                               reinterpret_cast<std::intptr_t>(text), image->Id),
              kWorkHandled);
    EXPECT_FALSE(text->GetText().empty());

    // The weapon leaves: the image is emptied and the slot describes
    // nothing.
    population.robot->DetachFromSlot(*Weapon1());
    // No frame runs between the removal and this check, so the slot reacts to the robot's notice
    // itself and not to an update.
    EXPECT_EQ(image->UserData, 0);
    text->SetText("");
    // Asks the slot directly this time. An empty slot answers 0 and leaves the text alone.
    EXPECT_EQ(client->dialogSystem->CallWorker(Panel(0).Weapon->Id, DialogMessage::ToolTipsRequest,
                                               reinterpret_cast<std::intptr_t>(text), Panel(0).Weapon->Id),
              0);
    EXPECT_TRUE(text->GetText().empty());
}

// ----- the context action button

TEST_F(MenuGameTest, TheActionGroupSlidesInForAnActionAndOutWhenNoneIsLeft) {
    DialogItem* group = Items().ActionGroup;
    // The hidden position is read before the first frame, as the place the group has to return to
    // at the end.
    const std::int32_t hidden = group->Y;
    // The action's text without the line breaks of its wrapping.
    const auto actionText = [this] {
        std::string text = Items().ActionText->AsText()->GetText();
        for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at)) {
            text.erase(at, 2);
        }
        return text;
    };
    // The slide moves one step a frame: the game's own clock, not real time.
    const auto slide = [this] {
        for (int frame = 0; frame < 500 && !Game().data.action.RunningFrameName().empty(); ++frame) {
            Frame();
        }
        return Game().data.action.RunningFrameName().empty();
    };
    Frame();
    EXPECT_EQ(Game().hud.actionKind, 0);
    EXPECT_EQ(group->Y, hidden) << "no action: the group stays out";

    client->GetOptions().freeUnmount = true;
    // Selecting the other robot offers an action as long as the freeUnmount option is set; both
    // are needed for kind 11.
    ui().selectedObjectId = population.otherRobot->GetId();
    Frame();
    EXPECT_EQ(Game().hud.actionKind, 11);
    EXPECT_EQ(Game().data.action.RunningFrameName(), "Begin");
    EXPECT_EQ(actionText(), "Unmount");
    ASSERT_TRUE(slide());
    const std::int32_t shown = group->Y;
    // Y grows downwards, so the group has moved up by 240 units to come into view.
    EXPECT_EQ(hidden - shown, 240);

    // One action straight to another: the group stays, the text changes.
    population.robot->SetHeadState(2, 10000);
    Frame();
    EXPECT_EQ(Game().hud.actionKind, 4);
    // No animation may start when one action replaces another; the group would otherwise slide out
    // and in again.
    EXPECT_TRUE(Game().data.action.RunningFrameName().empty());
    EXPECT_EQ(actionText(), "Stop extracting");
    EXPECT_EQ(group->Y, shown);
    DialogText* text = Items().ZoneName->AsText();
    EXPECT_EQ(Send(DialogMessage::ToolTipsRequest, reinterpret_cast<std::intptr_t>(text), Items().Action->Id), 1);
    // The tooltip has a text of its own, longer than the one on the button.
    EXPECT_EQ(text->GetText(), "Stop the extraction");

    population.robot->SetHeadState(0, 0);
    // Both causes have to go: with the robot still selected, the end of the extraction would bring
    // the unmount action back.
    ui().selectedObjectId = 0;
    Frame();
    EXPECT_EQ(Game().hud.actionKind, 0);
    EXPECT_EQ(Game().data.action.RunningFrameName(), "End");
    ASSERT_TRUE(slide());
    EXPECT_EQ(group->Y, hidden);
}

// ----- the requests of the selector and the action button, as the server
// receives them

namespace {

// Joins the weapon helpers with the connected client and compares requests byte by byte, including
// the id in the first byte.
class HudRequestsTest : public WeaponsFixture<HudConnectedTest> {
protected:
    // The messages of `id` the server received since the last call, in
    // order: a marker request sent now arrives after everything before it.
    std::vector<std::vector<std::uint8_t>> Requests(std::uint8_t id) {
        // Works like ChatSent() and moves the same mark. Requests of a different id that came in
        // since the last call are passed over for good, so each kind has to be asked for right
        // after the step that sends it.
        const std::size_t before = Count(kMarkerRequest);
        client->SendChangeWeapon34();
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (Count(kMarkerRequest) == before && std::chrono::steady_clock::now() < deadline) {
            server.WaitForMessage(kMarkerRequest, kPollSlice);
        }
        std::vector<std::vector<std::uint8_t>> found;
        const auto received = server.Received();
        for (std::size_t i = seen; i < received.size(); ++i) {
            if (!received[i].empty() && received[i][0] == id) {
                found.push_back(received[i]);
            }
        }
        seen = received.size();
        return found;
    }
    // Gives the whole bytes of a stream, a partly used last byte included, which is the form in
    // which the server stores a message.
    static std::vector<std::uint8_t> Bytes(const NetBitStream& stream) {
        return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
    }
    // Request 218: the target owner, place kind, slot index + 1 (0: any),
    // the item and the amount.
    static std::vector<std::uint8_t> Move(std::uint32_t owner, std::uint8_t kind, std::uint16_t indexPlusOne,
                                          std::uint32_t item) {
        NetBitStream stream;
        stream.WriteUInt8(218);
        stream.WriteUInt32(owner);
        stream.WriteUInt8(kind);
        // The wire value is the index plus one, which leaves 0 free for "anywhere": slot 14 is
        // written as 15.
        stream.WriteUInt16(indexPlusOne);
        stream.WriteUInt32(item);
        // The amount is fixed at 1, so the comparison holds for moves of a single item only.
        stream.WriteUInt32(1);
        return Bytes(stream);
    }
};

} // namespace

TEST_F(HudRequestsTest, TheChosenKindIsLoadedWithTwoMovesInOrder) {
    constexpr std::uint32_t kRobot = GameWorldPopulation::kRobotServerId;
    Give(kAmmunitionA, 5301, kSlotKindInstalled, 14);
    Give(kOtherAmmunition, 5303, kGeneralList, kAtTheEnd);
    Give(kAmmunitionB, 5302, kGeneralList, kAtTheEnd);
    // Drops whatever was sent before, so the later checks see the selector's requests alone.
    Requests(218);
    // The loaded kind A is chosen at first; four presses bring B there.
    Press(Key(kKeyNextBullets1));
    // With a kind loaded, that kind starts in the middle, and the other fitting kind follows it.
    // The ammunition of type 3 in the general list does not appear.
    EXPECT_EQ(Entries(), (std::array<std::int32_t, 5>{0, 0, kAmmunitionA, kAmmunitionB, 0}));
    for (int press = 0; press < 4; ++press) {
        Press(Key(kKeyNextBullets1));
    }
    ASSERT_EQ(Entries()[2], kAmmunitionB);
    EXPECT_TRUE(Requests(218).empty()) << "nothing goes while the selector changes";

    // Moves the last change more than a second into the past, so the next frame applies the choice
    // without waiting.
    Game().hud.selectorTimeMs = WorldMs() - 1001;
    Frame();
    // The loaded box goes to the general list (anywhere), then the first
    // box of kind B into the ammunition slot 14.
    EXPECT_EQ(Requests(218),
              (std::vector<std::vector<std::uint8_t>>{Move(kRobot, 0, 0, 5301), Move(kRobot, 1, 15, 5302)}));
    EXPECT_EQ(Game().hud.selectorSlot, DlgWrk::HudState::kNoSelector);
}

TEST_F(HudRequestsTest, TheOtherWeaponsKeyAppliesTheOpenSelectorAtOnce) {
    constexpr std::uint32_t kRobot = GameWorldPopulation::kRobotServerId;
    Give(kAmmunitionA, 5301, kSlotKindInstalled, 14);
    Give(kAmmunitionB, 5302, kGeneralList, kAtTheEnd);
    Requests(218);
    // The first press opens the selector with A in the middle and the next two move it on, which
    // brings an empty entry there.
    Press(Key(kKeyNextBullets1));
    Press(Key(kKeyNextBullets1));
    Press(Key(kKeyNextBullets1));
    ASSERT_EQ(Entries()[2], 0);
    // An empty chosen entry only unloads; the second weapon's selector
    // opens with the same kinds. Its key is the one of the control scheme.
    const bool wasd = client->GetOptions().controlScheme == ClientOptions::kControlWasd;
    Press(Key(wasd ? kKeyNextBullets2Wasd : kKeyNextBullets2));
    // The request is already there without a pause or a frame: pressing the other weapon's key
    // applies the first selector's choice. An empty choice sends the unloading move and no second
    // one.
    EXPECT_EQ(Requests(218), (std::vector<std::vector<std::uint8_t>>{Move(kRobot, 0, 0, 5301)}));
    EXPECT_EQ(Game().hud.selectorSlot, 9);
}

TEST_F(HudRequestsTest, TheActionButtonsClicksSendTheirRequests) {
    // Here too the result is thrown away, to move the mark past what entering the game has sent.
    Requests(240);
    client->GetOptions().freeUnmount = true;
    ui().selectedObjectId = population.otherRobot->GetId();
    Frame();
    ASSERT_EQ(Game().hud.actionKind, 11);
    Items().Action->AsButton()->Click(false);
    NetBitStream interact;
    interact.WriteUInt8(240);
    // The selection holds the client's own entity id, but the request has to carry the server id
    // of the same robot.
    interact.WriteUInt32(GameWorldPopulation::kOtherRobotServerId);
    EXPECT_EQ(Requests(240), (std::vector<std::vector<std::uint8_t>>{Bytes(interact)}));

    // The Action key clicks the button: extracting, it cancels.
    population.robot->SetHeadState(2, 10000);
    Frame();
    ASSERT_EQ(Game().hud.actionKind, 4);
    Press(Key(kKeyAction));
    // Cancelling the extraction has no parameters, so the message is its id byte alone.
    EXPECT_EQ(Requests(236), (std::vector<std::vector<std::uint8_t>>{{236}}));

    // Held inside a location with no other action: leaving asks for
    // location 0.
    population.robot->SetHeadState(0, 0);
    ui().selectedObjectId = 0;
    SlotRecord inside = population.robot->GetSlot();
    // The robot is held by the crate, which counts as being inside a location; no other action is
    // left, so the button offers leaving, kind 2.
    inside.holder = population.crate->GetId();
    population.robot->SetSlot(inside);
    Frame();
    ASSERT_EQ(Game().hud.actionKind, 2);
    Items().Action->AsButton()->Click(false);
    // The id is followed by location 0 as four zero bytes.
    EXPECT_EQ(Requests(204), (std::vector<std::vector<std::uint8_t>>{{204, 0, 0, 0, 0}}));
}
