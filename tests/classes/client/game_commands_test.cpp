// The game group of the context commands on a client in the game: which
// commands the world-object menu would offer for the player's own robot,
// another pilot's robot, a robot of no player and a crate, and what the
// commands that act on the interface do.

#include "classes/client/game_commands.h"

#include "classes/entities/var_id.h"
#include "tests/classes/client/context_command_fixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using context_command_testing::ContextCommandTest;
using context_command_testing::FieldHeard;
using context_command_testing::FieldMessage;
using Names = std::vector<std::string>;

// These numbers match the Id attributes in LoadNations. Nations 2 and 3 are tied by a friend entry
// there, and nation 4 has none, so moving the pilot from 3 to 4 makes him unfriendly.
constexpr std::int32_t kPlayerNation = 2;
constexpr std::int32_t kFriendNation = 3;
constexpr std::int32_t kOtherNation = 4;

// SetUp builds one scene with a target of each sort. A test then changes a single circumstance and
// asks Offered which commands accept the target.
class GameCommandsTest : public ContextCommandTest {
public:
    void SetUp() override {
        // The base goes first: the lines below already use the client, the world and the player's
        // own robot it provides.
        ContextCommandTest::SetUp();
        // Robots are pilotable: a robot of a playing nation is a player's.
        GetPrototypeByIndex(InterfaceWorld::kRobotPrototype)->SetFlags(prototype_flag::kPilotable);
        LoadNations();
        own->SetParam(param_id::kNation, kPlayerNation, 0);
        pilot = &world.AddRobot(InterfaceWorld::CellCentre(6, 5), 6001);
        pilot->SetName("Vasya");
        pilot->SetParam(param_id::kNation, kFriendNation, 0);
        neutral = &world.AddRobot(InterfaceWorld::CellCentre(7, 5), 6002);
        neutral->SetParam(param_id::kNation, Active::kNeutralNationA, 0);
        // Stands well apart from the robots, which are around column 6 of row 5. The container
        // cases add a second crate at cell (5, 6) instead of moving this one.
        crate = &world.AddCrate(InterfaceWorld::CellCentre(20, 20), 6003);
        // With the panel shown, the own robot's menu comes out empty, so the cases start from a
        // hidden panel.
        client.GetOptions().controlsPanelShown = false;
    }

    // Nations 0 to 4; nation 2 counts nation 3 as a friend.
    void LoadNations() {
        tinyxml2::XMLDocument document;
        // The friend entry sits under nation 3 and refers to nation 2 by its Name, not its Id, so
        // renaming a nation here means changing both places.
        ASSERT_EQ(document.Parse(R"(<NationList><Nation Id="0" Name="n0"/><Nation Id="1" Name="n1"/>
            <Nation Id="2" Name="n2"/><Nation Id="3" Name="n3"><FriendList><Friend Name="n2"/></FriendList></Nation>
            <Nation Id="4" Name="n4"/></NationList>)"),
                  tinyxml2::XML_SUCCESS);
        client.worldManager->nations.Load(*document.RootElement());
    }

    // The cast is unchecked and holds while the player's entity is a hero. Premium time and the
    // auto toggles are set on this hero, the nation leader flag on the robot.
    Hero& PlayerHero() { return *static_cast<Hero*>(ui.GetPlayerEntity()); }

    // Names come out in the order the group lists its commands, and the cases compare whole
    // vectors, so reordering the group changes the expected lists too.
    Names Offered(const Entity& target) {
        Names names;
        for (CommandGame* command : Commands().GetCommands(CommandGame::kGameGroup)) {
            // The check does more than answer: it also keeps the target for a later Execute.
            if (command->CheckEntity(static_cast<std::int32_t>(target.GetId()))) {
                names.push_back(command->GetName());
            }
        }
        return names;
    }

    Robot* pilot = nullptr;
    Robot* neutral = nullptr;
    Active* crate = nullptr;
};

// The table is built before any fixture exists, so a case holds functions that take the running
// test rather than pointers to its robots.
struct OfferCase {
    const char* name;
    std::function<void(GameCommandsTest&)> arrange;
    std::function<const Entity&(GameCommandsTest&)> target;
    Names offered;
};

const Entity& OwnRobot(GameCommandsTest& t) {
    return *t.own;
}
const Entity& Pilot(GameCommandsTest& t) {
    return *t.pilot;
}
// For cases the plain scene already covers. An empty std::function would throw when called.
void Nothing(GameCommandsTest&) {}

const OfferCase kOfferCases[] = {
    {"OwnRobot",
     Nothing,
     OwnRobot,
     {"auto_aim_enable", "auto_fire_enable", "auto_collect_enable", "controls_panel_open"}},
    {"OwnRobotWithPremiumTime",
     [](GameCommandsTest& t) { t.PlayerHero().AddPremiumTime(60); },
     OwnRobot,
     {"auto_aim_enable", "auto_fire_enable", "auto_collect_enable", "auto_energy_enable", "auto_repair_enable",
      "controls_panel_open"}},
    {"AutoAimAndFireOn",
     [](GameCommandsTest& t) {
         // Each variable swaps its own command from enable to disable; auto_collect, left alone,
         // still offers enable.
         t.PlayerHero().MutableOwnVars().Set(vars::auto_aim, 1);
         t.PlayerHero().MutableOwnVars().Set(vars::auto_fire, 1);
     },
     OwnRobot,
     {"auto_aim_disable", "auto_fire_disable", "auto_collect_enable", "controls_panel_open"}},
    // The panel has the toggles and the stop button of its own.
    {"ControlsPanelShown",
     [](GameCommandsTest& t) {
         t.client.GetOptions().controlsPanelShown = true;
         // An attack under way would give stop_move something to stop, so the empty list shows
         // that the panel hides that command as well.
         t.ui.attackTargetId = t.pilot->GetId();
     },
     OwnRobot,
     {}},
    {"FollowingAnotherRobot",
     [](GameCommandsTest& t) { t.ui.followedObjectId = t.pilot->GetId(); },
     OwnRobot,
     {"auto_aim_enable", "auto_fire_enable", "auto_collect_enable", "stop_move", "controls_panel_open"}},
    {"WeaponInSlot19",
     [](GameCommandsTest& t) { t.world.AddWeapon(*t.own, 19, 7001); },
     OwnRobot,
     {"auto_aim_enable", "auto_fire_enable", "auto_collect_enable", "change_weapon_34", "controls_panel_open"}},
    {"ContainerInReach",
     [](GameCommandsTest& t) {
         // The same crate is in reach at 300 and out of reach at 100 in the next case, so the
         // radius alone decides whether attach_container appears.
         t.client.worldManager->rules.attachRadius = 300;
         t.world.AddCrate(InterfaceWorld::CellCentre(5, 6), 6004);
     },
     OwnRobot,
     {"auto_aim_enable", "auto_fire_enable", "attach_container", "auto_collect_enable", "controls_panel_open"}},
    {"ContainerOutOfReach",
     [](GameCommandsTest& t) {
         t.client.worldManager->rules.attachRadius = 100;
         t.world.AddCrate(InterfaceWorld::CellCentre(5, 6), 6004);
     },
     OwnRobot,
     {"auto_aim_enable", "auto_fire_enable", "auto_collect_enable", "controls_panel_open"}},
    {"FriendlyPilotNearBy", Nothing, Pilot, {"chat_private_message", "chat_reply", "chat_trade", "attack_to"}},
    {"FriendlyPilotWithPremiumTime",
     [](GameCommandsTest& t) { t.PlayerHero().AddPremiumTime(60); },
     Pilot,
     {"chat_private_message", "chat_reply", "chat_trade", "attack_to", "move_to"}},
    {"FriendlyPilot500UnitsAway",
     [](GameCommandsTest& t) {
         engine::Vec3 at = t.own->GetPosition();
         // Offsets of 300 and 400 give a straight distance of 500. Compared with the pilot near
         // by, chat_trade alone drops out.
         at.x += 300.0f;
         at.y += 400.0f;
         t.pilot->SetPosition(at, true);
     },
     Pilot,
     {"chat_private_message", "chat_reply", "attack_to"}},
    {"PilotOfAnUnfriendlyNation",
     [](GameCommandsTest& t) { t.pilot->SetParam(param_id::kNation, kOtherNation, 0); },
     Pilot,
     {"chat_private_message", "chat_reply", "attack_to"}},
    {"LeaderClicksPilotOfAnotherNation",
     [](GameCommandsTest& t) { t.own->MutableOwnVars().Set(vars::nation_leader, 1); },
     Pilot,
     {"chat_private_message", "chat_reply", "chat_trade", "attack_to", "nation_invite"}},
    {"LeaderClicksAnotherNationsGovernment",
     [](GameCommandsTest& t) {
         t.own->MutableOwnVars().Set(vars::nation_leader, 1);
         // The target's government flag takes nation_invite away again, though the player is still
         // a leader.
         t.pilot->MutableOwnVars().Set(vars::nation_gov, 1);
     },
     Pilot,
     {"chat_private_message", "chat_reply", "chat_trade", "attack_to"}},
    {"RobotOfNoPlayer", Nothing, [](GameCommandsTest& t) -> const Entity& { return *t.neutral; }, {"attack_to"}},
    {"Crate", Nothing, [](GameCommandsTest& t) -> const Entity& { return *t.crate; }, {"attack_to"}},
    {"OutsideTheGame",
     [](GameCommandsTest& t) { t.ui.player.inGameState = Interface::kNotInGame; },
     OwnRobot,
     {"attack_to"}},
};

// GoogleTest finds this by argument lookup and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.name;
}

class GameCommandsOffer : public GameCommandsTest, public testing::WithParamInterface<OfferCase> {};

TEST_P(GameCommandsOffer, TheMenuOffersWhatFitsTheClickedObject) {
    // The arrangement has to precede the query, since the checks read the state it sets.
    GetParam().arrange(*this);
    EXPECT_EQ(Offered(GetParam().target(*this)), GetParam().offered);
}

// Case names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Objects, GameCommandsOffer, testing::ValuesIn(kOfferCases),
                         [](const testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// What the commands that act on the interface and the chat field do with
// the target their check kept; the game group's "chat_reply" is another
// command than the chat group's.
TEST_F(GameCommandsTest, ExecutionActsOnTheCheckedTarget) {
    // Checks, then executes, as the menu's choice would. A refused check leaves the lambda before
    // Execute, but the calling test goes on.
    const auto run = [](const char* name, const Entity& target) {
        ASSERT_TRUE(
            Commands().Find(name, CommandGame::kGameGroup)->CheckEntity(static_cast<std::int32_t>(target.GetId())))
            << name;
        CommandsManager::Execute(name, CommandGame::kGameGroup);
    };
    run("chat_reply", *pilot);
    run("chat_private_message", *pilot);
    // Both texts are expected in the order the commands ran, built from the name SetUp gave the
    // pilot.
    EXPECT_EQ(FieldHeard(),
              (std::vector<FieldMessage>{{DialogMessage::SetText, "Vasya, "}, {DialogMessage::SetText, "/w Vasya "}}));

    run("attack_to", *pilot);
    EXPECT_EQ(ui.attackTargetId, pilot->GetId());
    // Runs while the attack is still on, because the command is offered when there is something to
    // stop. It clears the attack and the followed object together.
    run("stop_move", *own);
    EXPECT_EQ(ui.attackTargetId, 0u);
    EXPECT_EQ(ui.followedObjectId, 0u);

    // Without premium time move_to is not offered for the pilot, and the check inside run would
    // fail.
    PlayerHero().AddPremiumTime(60);
    run("move_to", *pilot);
    EXPECT_EQ(ui.followedObjectId, pilot->GetId());

    // Comes last because opening the panel withdraws the own robot's commands, this one included,
    // as the final expectation confirms.
    run("controls_panel_open", *own);
    EXPECT_TRUE(client.GetOptions().controlsPanelShown);
    EXPECT_FALSE(Commands()
                     .Find("controls_panel_open", CommandGame::kGameGroup)
                     ->CheckEntity(static_cast<std::int32_t>(own->GetId())));
}

} // namespace
