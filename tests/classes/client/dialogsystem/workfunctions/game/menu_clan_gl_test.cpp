// The clan windows in a window, on the sample layouts, with the scripted
// world's clan: the player founds it (the scripted world's answer to "/cc"
// dispatched by the client), and the server of the test answers the clan
// list request with the scripted world's list. Both windows are drawn and
// read back: the clan's name and the rows show in their layout colours
// inside the rectangles the layout files give. The clan name field, an
// engine text field, is tried here as well.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_clan_main.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_clan_politic.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/clan_fixture.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"
#include "tools/scripted_world/scripted_world.h"

#include <GL/glew.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace {

using clan_testing::FakeGameServer;
using window_picture::kHeight;
using window_picture::kWidth;
using window_picture::LayoutRect;
using window_picture::LayoutRectOf;
using window_picture::Rgb;

constexpr std::uint8_t kClanChannel = 5;
// The colours the sample layouts give the clan's name and the rows, and
// the offline members' colour of the English texts; the background the
// test clears to.
constexpr Rgb kNameColour{255, 217, 51};
constexpr Rgb kRowColour{140, 217, 255};
constexpr Rgb kOfflineColour{150, 150, 150};
constexpr Rgb kBlackBackground{0, 0, 0};
// Glyph edges blend with the background; their cores keep the colour.
constexpr int kGlyphTolerance = 40;
constexpr int kLeastGlyphPixels = 3;

class MenuClanGlTest : public clan_testing::ClanTest {
public:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "clan windows test"));
        ClanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The game screen would paint over the windows.
        dialogs().CloseDialog("Game");
        dialogs().RemoveDeletedItems();
        server.OnMessage(MsgRequestClanRelationList, scripted_world::ScriptedWorld::ListClans());
    }
    void TearDown() override {
        ClanTest::TearDown();
        testing_support::CloseDesktopView(view);
    }

    // The scripted world's answer to founding "Tarnfolk".
    void FoundScriptedClan() {
        for (const FakeGameServer::Message& message : scripted_world::ScriptedWorld::FoundClan("Tarnfolk")) {
            net::Packet packet;
            packet.data.assign(message.begin(), message.end());
            packet.bitSize = static_cast<std::uint32_t>(message.size() * 8);
            client->packetQueue.push_back(QueuedPacket::Make(packet));
        }
        client->DispatchPackets();
    }

    // Row `index` of a dialog's list as it stands (rows take the height of
    // their text); past the last row, a rectangle of the last row's height
    // below it.
    LayoutRect RowRect(const char* dialog, int index) {
        const std::vector<DialogList::Row>& rows = List(dialog)->GetRows();
        if (rows.empty()) {
            ADD_FAILURE() << dialog << " has no rows";
            return {};
        }
        const std::size_t at = std::min(static_cast<std::size_t>(index), rows.size() - 1);
        const DialogButton& row = *rows[at].button;
        const int below = index - static_cast<int>(at);
        return {row.X, row.Y + below * row.H, row.W, row.H};
    }

    // Draws the dialogs as the client's frame does and reads the window
    // back, top row first.
    void DrawAndRead() {
        window_picture::DrawDialogs(dialogs(), kBlackBackground[0] / 255.0f, kBlackBackground[1] / 255.0f,
                                    kBlackBackground[2] / 255.0f);
        window_picture::ReadWindow(kWidth, kHeight, pixels);
    }
    // How many pixels of the rectangle show the colour.
    int CountIn(const LayoutRect& rect, const Rgb& colour) const {
        int count = 0;
        for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.h, kHeight); ++y) {
            for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.w, kWidth); ++x) {
                const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
                bool near = true;
                for (std::size_t c = 0; c < colour.size(); ++c) {
                    near = near && std::abs(int(pixels[at + c]) - colour[c]) <= kGlyphTolerance;
                }
                count += near ? 1 : 0;
            }
        }
        return count;
    }

    engine::GLViewImpl* view = nullptr;
    std::vector<std::uint8_t> pixels;
};

TEST_F(MenuClanGlTest, TheClanWindowShowsTheFoundedClanAndItsMembers) {
    FoundScriptedClan();
    ASSERT_TRUE(dialogs().OpenDialog(kClanMainDialog));
    ASSERT_TRUE(clan_window::IsLeader());
    Frame();
    DrawAndRead();
    const char* layout = "clan_main.xml";
    EXPECT_GE(CountIn(LayoutRectOf(layout, "ClanName"), kNameColour), kLeastGlyphPixels) << "the clan's name";
    // The founder online, then the two away members.
    const LayoutRect founder = RowRect(kClanMainDialog, 0);
    const LayoutRect away = RowRect(kClanMainDialog, 1);
    const LayoutRect recruit = RowRect(kClanMainDialog, 2);
    EXPECT_GE(CountIn(founder, kRowColour), kLeastGlyphPixels);
    EXPECT_EQ(CountIn(founder, kOfflineColour), 0);
    EXPECT_GE(CountIn(away, kOfflineColour), kLeastGlyphPixels);
    EXPECT_GE(CountIn(recruit, kOfflineColour), kLeastGlyphPixels);
    const LayoutRect beyond = RowRect(kClanMainDialog, 3);
    EXPECT_EQ(CountIn(beyond, kRowColour) + CountIn(beyond, kOfflineColour), 0) << "three members, three rows";
    EXPECT_EQ(CountIn(LayoutRectOf(layout, "ClanList"), kNameColour), 0);
}

TEST_F(MenuClanGlTest, ThePoliticsWindowShowsTheScriptedClanList) {
    FoundScriptedClan();
    ASSERT_TRUE(dialogs().OpenDialog(kClanPoliticDialog));
    EXPECT_EQ(NewRequests(), std::vector<FakeGameServer::Message>{{239}});
    ASSERT_TRUE(client_testing::RunClientUntil(
        *client, [&] { return List(kClanPoliticDialog)->GetRows().size() == 3; }, inventory_testing::kPollSlice, 0.0f,
        inventory_testing::kWaitLimit));
    EXPECT_EQ(Rows(kClanPoliticDialog), (std::vector<std::string>{"Iron Gate", "Loop Watch", "Red Dust"}));
    Frame();
    DrawAndRead();
    const char* layout = "clan_politic.xml";
    EXPECT_GE(CountIn(LayoutRectOf(layout, "ClanName"), kNameColour), kLeastGlyphPixels);
    for (int row = 0; row < 3; ++row) {
        EXPECT_GE(CountIn(RowRect(kClanPoliticDialog, row), kRowColour), kLeastGlyphPixels) << "row " << row;
    }
    EXPECT_EQ(CountIn(RowRect(kClanPoliticDialog, 3), kRowColour), 0);
}

TEST_F(MenuClanGlTest, FoundingSendsOnlyAValidName) {
    SetHero(10, 5000);
    ASSERT_TRUE(dialogs().OpenDialog(kClanMainDialog));
    auto* field = static_cast<DialogTextField*>(Find(kClanMainDialog, "EnterClanName"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(IsUsable(kClanMainDialog, "CreateClan"));
    const std::string refusal = "A clan name has 2 to 20 Latin letters, digits or signs and no blanks.";
    const struct {
        const char* name;
        bool sent;
    } cases[] = {
        {"A", false},
        {"Abcdefghij0123456789X", false},
        {"Iron Gate", false},
        {"Iron/Gate", false},
        {"\xd0\x9a\xd0\xbb\xd0\xb0\xd0\xbd", false},
        {"Ab", true},
        {"Abcdefghij0123456789", true},
    };
    std::vector<FakeGameServer::Message> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->SetTextFormat("%s", c.name);
        dialogs().SetFocus(0);
        const std::size_t before = ChatTexts().size();
        Click(kClanMainDialog, "CreateClan");
        const std::vector<ShownChatLine> shown = ShownChat(ui(), before);
        if (c.sent) {
            expected.push_back(Chat(std::string("/cc ") + c.name, kClanChannel));
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, refusal);
            EXPECT_EQ(shown[0].channel, kClanChannel);
            EXPECT_EQ(dialogs().GetFocusId(), field->Id) << "the field takes the focus back";
        }
    }
    EXPECT_EQ(NewRequests(), expected);
}

} // namespace
