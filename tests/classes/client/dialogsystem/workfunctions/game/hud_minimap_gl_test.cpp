// The minimap in a window, with the real client in the game against the
// scripted fake game server: robots of four relations and a quest mark at
// known places around the player's robot, the camera turned, and each
// marker read back where the world's geometry puts it. The expected places
// come from the sample world's radius, the layout's MapView rectangle and
// the camera's axes, not from the minimap's code. Minimising the panel
// takes its markers and its buttons away.

#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_minimap.h"
#include "classes/client/dialogsystem/workfunctions/hud_state.h"
#include "classes/entities/active.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/hud_picture_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using hud_picture::HudPictureTest;
using hud_picture::Near;
using hud_picture::Pixel;
using testing_support::GameWorldPopulation;
using window_picture::LayoutRect;

// The sample world spans -4096..4096; the whole world is 1024 interface
// units wide on the minimap.
constexpr float kSampleRadius = 4096.0f;
constexpr float kScale = 1024.0f / (2.0f * kSampleRadius);
constexpr float kYawDegrees = 30.0f;
constexpr float kPitchDegrees = -35.0f;
constexpr std::int32_t kOwnColour = 0x3366AAFF;
constexpr std::int32_t kOtherColour = 0x11CC22FF;
// The "MapView" colours of the sample ClientRenderSettings.xml.
constexpr hud_picture::Rgb kTeam{120, 220, 120};
constexpr hud_picture::Rgb kPirate{230, 30, 30};
constexpr hud_picture::Rgb kMonster{255, 200, 80};
constexpr hud_picture::Rgb kQuest{255, 255, 0};
constexpr hud_picture::Rgb kPlayerMy{80, 255, 80};
constexpr hud_picture::Rgb kParty{90, 200, 255};
constexpr std::int32_t kQuestMark = 4;
constexpr std::uint16_t kHiddenCellBit = 0x8000;
// Long enough for the markers' rebuild, ten times a second of world time.
constexpr int kMarkerSettleFrames = 4;
constexpr float kMarkerSettleSeconds = 0.1f;

// A place on the ground given by how far ahead of the camera and how far to
// its right it lies from the player's robot.
struct Offset {
    float ahead = 0.0f;
    float right = 0.0f;
};

class HudMinimapTest : public HudPictureTest {
protected:
    void SetUp() override {
        HudPictureTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(EnterGame());
        ASSERT_TRUE(LoadSpriteSheets());
        // The robots compare their colours with the player's robot, which the
        // interface tells them.
        client->gameInterface.InstallEntityServices();
        // The markers' pictures come from the sheets, read only now.
        client->InitVisibleSystem();
        world = client->worldManager->GetCurrentWorld();
        ASSERT_NE(world, nullptr);
        ASSERT_EQ(world->terrain.worldRadius, static_cast<std::int32_t>(kSampleRadius));
        robot = population.robot;
        ASSERT_NE(robot, nullptr);
        robot->SetServerVar(vars::color_rgba, kOwnColour, false);
        // The population's second robot stays out of the minimap's reach.
        population.otherRobot->SetPosition(engine::Vec3(3500.0f, 3500.0f, 0.0f), true);
        TurnCamera(kYawDegrees);
        const LayoutRect view = hud_picture::LayoutRectOf("MapView");
        centreX = static_cast<float>(view.x) + static_cast<float>(view.w) / 2.0f;
        centreY = static_cast<float>(view.y) + static_cast<float>(view.h) / 2.0f;
    }

    // The camera turned by `yaw` from +x towards +y and looking down.
    void TurnCamera(float yaw) {
        const float a = yaw * std::numbers::pi_v<float> / 180.0f;
        const float p = kPitchDegrees * std::numbers::pi_v<float> / 180.0f;
        GameCamera& camera = client->gameInterface.camera;
        camera.forward = engine::Vec3(std::cos(a) * std::cos(p), std::sin(a) * std::cos(p), std::sin(p));
        camera.right = engine::Vec3(std::sin(a), -std::cos(a), 0.0f);
        camera.up = camera.right.cross(camera.forward);
        yawDegrees = yaw;
    }
    // The world point at the offset from the player's robot.
    engine::Vec3 WorldAt(const Offset& offset) const {
        const float a = yawDegrees * std::numbers::pi_v<float> / 180.0f;
        const engine::Vec3 at = robot->GetPosition();
        return {at.x + offset.ahead * std::cos(a) + offset.right * std::sin(a),
                at.y + offset.ahead * std::sin(a) - offset.right * std::cos(a), 0.0f};
    }
    // Where the minimap shows it: ahead is up, right is right.
    int ScreenX(const Offset& offset) const { return static_cast<int>(std::lround(centreX + kScale * offset.right)); }
    int ScreenY(const Offset& offset) const { return static_cast<int>(std::lround(centreY - kScale * offset.ahead)); }

    // An active of the prototype entered into the world at the offset.
    Active* AddActive(std::int32_t prototypeId, const Offset& offset) {
        EntityPrototype* prototype = client->worldManager->GetPrototypeByIndex(prototypeId);
        EXPECT_NE(prototype, nullptr) << prototypeId;
        Entity* made = prototype != nullptr ? world->CreateEntity(*prototype, 0) : nullptr;
        EXPECT_NE(made, nullptr) << prototypeId;
        if (made == nullptr) {
            return nullptr;
        }
        auto* added = static_cast<Active*>(made);
        added->SetPosition(WorldAt(offset), true);
        added->EnterWorld();
        return added;
    }
    // A robot of the given colour (0: none); a neutral one is no player's.
    Robot* AddRobot(const Offset& offset, std::int32_t colour, bool neutral = false) {
        auto* added = static_cast<Robot*>(AddActive(GameWorldPopulation::kRobotPrototype, offset));
        if (added == nullptr) {
            return nullptr;
        }
        if (colour != 0) {
            added->SetServerVar(vars::color_rgba, colour, false);
        }
        if (neutral) {
            added->SetParam(param_id::kNation, static_cast<float>(Active::kNeutralNationA), 0);
        }
        return added;
    }
    void Settle() {
        for (int i = 0; i < kMarkerSettleFrames; ++i) {
            Frame(kMarkerSettleSeconds);
        }
        DrawAndRead();
    }
    void ExpectMarker(const Offset& offset, const hud_picture::Rgb& colour, const char* what) {
        const Pixel pixel = At(ScreenX(offset), ScreenY(offset));
        EXPECT_TRUE(Near(pixel, colour)) << what << " at (" << ScreenX(offset) << ", " << ScreenY(offset)
                                         << "): " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
    }
    bool Shows(const Offset& offset, const hud_picture::Rgb& colour) const {
        return Near(At(ScreenX(offset), ScreenY(offset)), colour);
    }
    // Marks the passability cell under the robot with bit 15.
    void OnHiddenCell(Robot* standing) {
        const engine::Vec3 at = standing->GetPosition();
        std::uint16_t* cell = world->passability.CellAt(at.x, at.y);
        ASSERT_NE(cell, nullptr);
        *cell |= kHiddenCellBit;
    }
    DlgWrk::HudItems& Items() { return client->dialogSystem->GetGameMenuData().hud.items; }

    World* world = nullptr;
    Robot* robot = nullptr;
    float yawDegrees = 0.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
};

const Offset kTeamAt{320.0f, 0.0f};
const Offset kPirateAt{0.0f, 400.0f};
const Offset kMonsterAt{-240.0f, -320.0f};
const Offset kQuestAt{160.0f, 240.0f};
const Offset kColourlessAt{-320.0f, 160.0f};

TEST_F(HudMinimapTest, MarkersStandWhereTheWorldPutsThemTurnedWithTheCamera) {
    AddRobot(kTeamAt, kOwnColour);
    AddRobot(kPirateAt, kOtherColour);
    AddRobot(kMonsterAt, 0, true);
    AddRobot(kColourlessAt, 0);
    const engine::Vec3 quest = WorldAt(kQuestAt);
    world->marks.push_back({kQuestMark, "", static_cast<std::int32_t>(std::lround(quest.x)),
                            static_cast<std::int32_t>(std::lround(quest.y))});
    // A mark of another type is no quest and shows nothing.
    const Offset plainMarkAt{-160.0f, 240.0f};
    const engine::Vec3 plain = WorldAt(plainMarkAt);
    world->marks.push_back({1, "", static_cast<std::int32_t>(plain.x), static_cast<std::int32_t>(plain.y)});
    Settle();
    SavePng(TARNHOLD_SCREENSHOT_DIR "/hud_minimap.png");

    ExpectMarker(kTeamAt, kTeam, "the robot of the player's colour");
    ExpectMarker(kPirateAt, kPirate, "the robot of another colour");
    ExpectMarker(kMonsterAt, kMonster, "the neutral robot");
    ExpectMarker(kColourlessAt, kPirate, "a player's robot without a colour");
    ExpectMarker(kQuestAt, kQuest, "the quest mark");
    for (const hud_picture::Rgb& colour : {kTeam, kPirate, kMonster, kQuest, kPlayerMy}) {
        EXPECT_FALSE(Shows(plainMarkAt, colour)) << "the mark of type 1";
    }
    ExpectMarker({0.0f, 0.0f}, kPlayerMy, "the player's arrow, over the robot's own marker");

    // The camera turns a quarter further: every marker turns with it.
    TurnCamera(kYawDegrees + 90.0f);
    Settle();
    // The camera turned left: what was ahead now lies to the right, what
    // was to the right now behind.
    ExpectMarker({0.0f, kTeamAt.ahead}, kTeam, "the first robot after the turn");
    ExpectMarker({-kPirateAt.right, 0.0f}, kPirate, "the second robot after the turn");
}

TEST_F(HudMinimapTest, AMarkerBeyondTheMapViewIsNotCutAtItsEdge) {
    const LayoutRect view = hud_picture::LayoutRectOf("MapView");
    // Just outside the item's top edge: nothing shows on the edge row.
    const float beyond = (static_cast<float>(view.h) / 2.0f + 2.0f) / kScale;
    AddRobot({beyond, 0.0f}, kOtherColour);
    Settle();
    for (int x = static_cast<int>(centreX) - 4; x <= static_cast<int>(centreX) + 4; ++x) {
        EXPECT_FALSE(Near(At(x, view.y), kPirate)) << x;
    }
}

// A suspended panel's items keep flags of their own: the minimised minimap
// must take its markers and its buttons along, and give them back.
TEST_F(HudMinimapTest, MinimisingTakesTheMarkersAndButtonsAwayAndMaximisingBringsThemBack) {
    AddRobot(kTeamAt, kOwnColour);
    Settle();
    ExpectMarker(kTeamAt, kTeam, "before minimising");

    DialogItem* worldMap = Items().OpenWorldMap;
    ASSERT_NE(worldMap, nullptr);
    Items().MiniMapMinimize->AsButton()->Click(false);
    EXPECT_TRUE(client->dialogSystem->GetGameMenuData().data.minimapMinimised);
    Settle();
    const Pixel pixel = At(ScreenX(kTeamAt), ScreenY(kTeamAt));
    EXPECT_FALSE(Near(pixel, kTeam)) << "the marker of a minimised map";
    client->dialogSystem->OnMouseMove(static_cast<float>(worldMap->X + worldMap->W / 2),
                                      static_cast<float>(worldMap->Y + worldMap->H / 2));
    EXPECT_NE(client->dialogSystem->FindItemAtCursor(), worldMap) << "a hidden button takes the mouse";

    Items().MiniMapMaximize->AsButton()->Click(false);
    EXPECT_FALSE(client->dialogSystem->GetGameMenuData().data.minimapMinimised);
    Settle();
    ExpectMarker(kTeamAt, kTeam, "after maximising");
    client->dialogSystem->OnMouseMove(static_cast<float>(worldMap->X + worldMap->W / 2),
                                      static_cast<float>(worldMap->Y + worldMap->H / 2));
    EXPECT_EQ(client->dialogSystem->FindItemAtCursor(), worldMap);
}

// A robot on a bit-15 cell shows only to a robot of the kind that sees
// there, or within 800 units of a player's robot on such a cell itself.
TEST_F(HudMinimapTest, RobotsOnHiddenCellsShowOnlyToThoseWhoMaySeeThem) {
    const Offset farAt{600.0f, 600.0f};   // 849 units away
    const Offset nearAt{400.0f, -400.0f}; // 566 units away
    OnHiddenCell(AddRobot(farAt, kOtherColour));
    OnHiddenCell(AddRobot(nearAt, kOtherColour));
    Settle();
    EXPECT_FALSE(Shows(farAt, kPirate));
    EXPECT_FALSE(Shows(nearAt, kPirate)) << "near, but the player's robot is on an open cell";

    OnHiddenCell(robot);
    Settle();
    EXPECT_FALSE(Shows(farAt, kPirate));
    EXPECT_TRUE(Shows(nearAt, kPirate)) << "near, and the player's robot is on such a cell too";

    InterfaceServices services = client->gameInterface.GetServices();
    services.robotKind = [](const Robot&) { return 1; };
    client->gameInterface.SetServices(services);
    Settle();
    EXPECT_TRUE(Shows(farAt, kPirate)) << "the player's robot's kind sees there";
}

TEST_F(HudMinimapTest, APartyMarkWinsOverTheRobotsColour) {
    Robot* member = AddRobot(kTeamAt, kOwnColour);
    AddRobot(kPirateAt, kOtherColour);
    InterfaceServices services = client->gameInterface.GetServices();
    services.markerRelations.hasPartyMark = [member](const Entity& entity) { return &entity == member; };
    client->gameInterface.SetServices(services);
    Settle();
    ExpectMarker(kTeamAt, kParty, "the party member of the player's colour");
    ExpectMarker(kPirateAt, kPirate, "the robot outside the party");
}

TEST_F(HudMinimapTest, ThePlayersRobotInsideALocationShowsNoMarkers) {
    AddRobot(kTeamAt, kOwnColour);
    Settle();
    ExpectMarker(kTeamAt, kTeam, "in the open world");
    // The robot enters a location: it is held.
    Robot* location = AddRobot({3000.0f, 3000.0f}, 0);
    ASSERT_NE(location, nullptr);
    SlotRecord inside = robot->GetSlot();
    inside.holder = location->GetId();
    robot->SetSlot(inside);
    DrawAndRead();
    EXPECT_FALSE(Near(At(ScreenX(kTeamAt), ScreenY(kTeamAt)), kTeam));
    EXPECT_FALSE(Near(At(static_cast<int>(centreX), static_cast<int>(centreY)), kPlayerMy));
}

} // namespace

namespace {

// A layout drawn for the full map picture is fitted to the panel, and the
// picture is the world's map (the sample world has no "_mini" version).
TEST_F(HudMinimapTest, AFullSizePictureIsFittedAndTheWorldsMapIsShown) {
    DialogImage* picture = Items().MapImage->AsImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetShaderRecordCopy().name, world->globalMapPath);
    EXPECT_NE(picture->GetSprite().GetCurrentFrame(), nullptr) << "the generated map picture";
    const LayoutRect layout = hud_picture::LayoutRectOf("MapImage");
    picture->W = 1024;
    SetUpMinimapPicture();
    EXPECT_EQ(picture->X, layout.x - 13);
    EXPECT_EQ(picture->Y, layout.y - 14);
    EXPECT_EQ(picture->W, 156);
    EXPECT_EQ(picture->H, 156);
    // Fitted once: a picture of another width stays as it is.
    SetUpMinimapPicture();
    EXPECT_EQ(picture->X, layout.x - 13);
}

} // namespace
