// The global map window in a window, with the real client in the game
// against the scripted fake game server: the zoom's limits, the grid read
// back at the tenths of the picture, the cell named under the cursor, the
// tooltip naming the party's units by their looks, and the request of the
// party's places (222) every 50 updates, as the server receives it.

#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_global_map.h"
#include "classes/client/game_messages.h"
#include "classes/client/game_update_records.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/hud_picture_fixture.h"
#include "tests/classes/client/dialogsystem/workfunctions/login/game_entry_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using game_entry::kMarkerRequest;
using hud_picture::HudPictureTest;
using hud_picture::Near;
using testing_support::FakeGameServer;
using window_picture::LayoutRect;

// The sample layout's grid colour: (0.792, 0.905, 0.925) in bytes.
constexpr hud_picture::Rgb kGridColour{202, 231, 236};

class GlobalMapTest : public HudPictureTest {
protected:
    void SetUp() override {
        HudPictureTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(EnterGame());
        ASSERT_TRUE(LoadSpriteSheets());
        client->InitVisibleSystem();
        ASSERT_TRUE(client->dialogSystem->OpenDialog("GlobalMap"));
        view = client->dialogSystem->FindItemByPath("GlobalMap::GlobalMapView");
        ASSERT_NE(view, nullptr);
        image = view->FindChild("MapImage")->AsImage();
        ASSERT_NE(image, nullptr);
        Frame();
    }

    std::int32_t Send(std::uint32_t message, std::intptr_t param1 = 0, std::intptr_t param2 = 0) {
        return client->dialogSystem->CallWorker(view->Id, message, param1, param2);
    }
    // The requests the server received since the start, after a marker
    // request sent now has arrived behind them.
    std::vector<FakeGameServer::Message> ReceivedWith(std::uint8_t id) {
        const std::size_t before = CountOf(kMarkerRequest);
        client->SendChangeWeapon34();
        const auto deadline = std::chrono::steady_clock::now() + game_entry::kWaitLimit;
        while (CountOf(kMarkerRequest) == before && std::chrono::steady_clock::now() < deadline) {
            server->WaitForMessage(kMarkerRequest, game_entry::kPollSlice);
        }
        std::vector<FakeGameServer::Message> found;
        for (const FakeGameServer::Message& message : server->Received()) {
            if (!message.empty() && message[0] == id) {
                found.push_back(message);
            }
        }
        return found;
    }
    // Where the picture stands on the screen once the view has drawn it.
    DialogRectF Shown() {
        DrawAndRead();
        return image->GetScreenRect();
    }
    bool GridNear(int x, int y) const {
        for (int dx = -1; dx <= 1; ++dx) {
            if (Near(At(x + dx, y), kGridColour)) {
                return true;
            }
        }
        return false;
    }

    DialogItem* view = nullptr;
    DialogImage* image = nullptr;
};

TEST_F(GlobalMapTest, TheWheelZoomsBetween512And4096) {
    ASSERT_EQ(image->W, global_map::kMinWidth);
    const std::int32_t zoomedIn[] = {1024, 2048, 4096, 4096};
    for (std::int32_t width : zoomedIn) {
        EXPECT_EQ(Send(DialogMessage::WheelDown), 1);
        EXPECT_EQ(image->W, width);
        EXPECT_EQ(image->H, width);
    }
    const std::int32_t zoomedOut[] = {2048, 1024, 512, 512};
    for (std::int32_t width : zoomedOut) {
        EXPECT_EQ(Send(DialogMessage::WheelUp), 1);
        EXPECT_EQ(image->W, width);
    }
    // Only the smallest width stops the zoom out: one more still halves.
    image->W = 513;
    image->H = 513;
    Send(DialogMessage::WheelUp);
    EXPECT_EQ(image->W, 256);
}

TEST_F(GlobalMapTest, TheGridStandsAtTheTenthsOfThePictureBetweenTheLimits) {
    const LayoutRect clip = hud_picture::LayoutRectOf("GlobalMapView", "global_map.xml", "GlobalMap");
    const int row = clip.y + 5;
    const auto expectLines = [&](bool drawn, const char* what) {
        const DialogRectF r = Shown();
        int inside = 0;
        for (int i = 1; i < 10; ++i) {
            const int x = static_cast<int>(r.x + r.w * static_cast<float>(i) / 10.0f);
            if (x <= clip.x + 1 || x >= clip.x + clip.w - 1) {
                continue; // cut by the window
            }
            ++inside;
            EXPECT_EQ(GridNear(x, row), drawn) << what << ": line " << i << " at " << x;
            // Halfway between two lines there is none.
            const int between = static_cast<int>(r.x + r.w * (static_cast<float>(i) + 0.5f) / 10.0f);
            if (between > clip.x + 1 && between < clip.x + clip.w - 1) {
                EXPECT_FALSE(GridNear(between, row)) << what << ": between " << i << " and " << i + 1;
            }
        }
        EXPECT_GT(inside, 0) << what;
    };
    expectLines(false, "512 wide");
    Send(DialogMessage::WheelDown);
    expectLines(true, "1024 wide");
    Send(DialogMessage::WheelDown);
    Send(DialogMessage::WheelDown);
    expectLines(false, "4096 wide");
}

TEST_F(GlobalMapTest, TheCellUnderTheCursorIsNamedByItsRowLetterAndColumn) {
    Send(DialogMessage::WheelDown);
    const DialogRectF r = Shown();
    DialogText* coordinate = view->FindChild("Coordinate")->AsText();
    ASSERT_NE(coordinate, nullptr);
    // Row 3 (the third label, "C"), column 4, counted from 1.
    const float x = r.x + r.w * 0.35f;
    const float y = r.y + r.h * 0.25f;
    client->dialogSystem->OnMouseMove(static_cast<std::int32_t>(x) - 1, static_cast<std::int32_t>(y) - 1);
    client->dialogSystem->OnMouseMove(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    EXPECT_EQ(DialogText::StripMarkup(coordinate->GetText()), "[C:4]");
    EXPECT_EQ(coordinate->X, image->X + 3 + 3 * image->W / 10);
    EXPECT_EQ(coordinate->Y, image->Y + 3 + 2 * image->H / 10);
}

TEST_F(GlobalMapTest, DraggingMovesThePictureWithTheMouseUntilTheButtonIsUp) {
    Send(DialogMessage::WheelDown);
    const DialogRectF before = Shown();
    const std::int32_t x = static_cast<std::int32_t>(before.x + before.w / 2.0f);
    const std::int32_t y = static_cast<std::int32_t>(before.y + before.h / 2.0f);
    client->dialogSystem->OnMouseMove(x, y);
    client->dialogSystem->OnMouseButton(0, true);
    client->dialogSystem->OnMouseMove(x - 40, y - 30);
    const DialogRectF dragged = Shown();
    EXPECT_FLOAT_EQ(dragged.x, before.x - 40.0f);
    EXPECT_FLOAT_EQ(dragged.y, before.y - 30.0f);
    client->dialogSystem->OnMouseButton(0, false);
    client->dialogSystem->OnMouseMove(x - 60, y - 30);
    EXPECT_FLOAT_EQ(Shown().x, dragged.x) << "a move without the button";
}

TEST_F(GlobalMapTest, TheTooltipNamesTheUnitUnderTheCursorInTheColourOfItsKind) {
    PartyMember ranger;
    ranger.name = "Scout";
    ranger.kindValue = 0;
    ranger.position = static_cast<std::int32_t>(population.robot->GetParam(param_id::kNation));
    ranger.firstValue = 1200;
    ranger.secondValue = -800;
    client->gameInterface.partyList = {ranger};
    const DialogRectF r = Shown();
    const global_map::MapPoint p = global_map::WorldToMap(1200.0f, -800.0f, image->W, image->H, 4096);
    client->dialogSystem->OnMouseMove(static_cast<std::int32_t>(r.x + p.x), static_cast<std::int32_t>(r.y + p.y));
    DialogText* words = client->dialogSystem->FindItemByPath("GlobalMap::GlobalMapView::ToolTips::Words")->AsText();
    ASSERT_NE(words, nullptr);
    words->ClearText();
    EXPECT_EQ(Send(DialogMessage::ToolTipsRequest, reinterpret_cast<std::intptr_t>(words), view->Id), 1);
    EXPECT_EQ(DialogText::StripMarkup(words->GetText()), "Scout");
    EXPECT_NE(words->GetText(), "Scout") << "the name in its kind's colour";
    // Away from every unit and mark the view has nothing to say.
    client->dialogSystem->OnMouseMove(static_cast<std::int32_t>(r.x + p.x) + 20, static_cast<std::int32_t>(r.y + p.y));
    words->ClearText();
    Send(DialogMessage::ToolTipsRequest, reinterpret_cast<std::intptr_t>(words), view->Id);
    EXPECT_EQ(DialogText::StripMarkup(words->GetText()), "");
}

// The party's places are asked for at the first update after the view is
// made, then every 50th: a lone id byte each time.
TEST_F(GlobalMapTest, ThePartysPlacesAreAskedForEvery50Updates) {
    // A view made anew counts its updates from its making; the updates are
    // driven one by one here.
    client->dialogSystem->CloseDialog("GlobalMap");
    client->dialogSystem->Update();
    ASSERT_TRUE(client->dialogSystem->OpenDialog("GlobalMap"));
    const std::size_t before = ReceivedWith(MsgRequestPartyPosition).size();
    client->dialogSystem->Update();
    std::vector<FakeGameServer::Message> sent = ReceivedWith(MsgRequestPartyPosition);
    ASSERT_EQ(sent.size(), before + 1) << "the first update";
    EXPECT_EQ(sent.back(), FakeGameServer::Message{222});
    for (int i = 1; i < 50; ++i) {
        client->dialogSystem->Update();
    }
    EXPECT_EQ(ReceivedWith(MsgRequestPartyPosition).size(), before + 1) << "the 50th update";
    client->dialogSystem->Update();
    sent = ReceivedWith(MsgRequestPartyPosition);
    ASSERT_EQ(sent.size(), before + 2) << "the 51st update";
    EXPECT_EQ(sent.back(), FakeGameServer::Message{222});
    // Closed, the window asks no more.
    client->dialogSystem->CloseDialog("GlobalMap");
    for (int i = 0; i < 60; ++i) {
        client->dialogSystem->Update();
    }
    EXPECT_EQ(ReceivedWith(MsgRequestPartyPosition).size(), before + 2);
}

} // namespace
