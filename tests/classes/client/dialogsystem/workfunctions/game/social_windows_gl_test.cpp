// The poll window, the quest log, the quest giver and the premium account
// window drawn in a window with the scripted world's data and read back: the
// first row of each list shows its text, the list below its last row stays
// empty, at the places the sample layouts give (read from the layout files
// here, not from the windows' code). The poll's own answer is typed into
// its field, an engine text field, and sent.

#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_get_quest.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_poll.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_premium_account.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_quests.h"
#include "classes/entities/var_id.h"
#include "classes/world/world_manager.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/social_windows_fixture.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"
#include "tools/scripted_world/scripted_world_scenario.h"

#include <GL/glew.h>
#include <tinyxml2.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::FakeGameServer;
using window_picture::kBackground;
using window_picture::kHeight;
using window_picture::kWidth;
using window_picture::LayoutRect;
using window_picture::LayoutRectOf;

// Per channel: text edges are blended with the background.
constexpr int kTextTolerance = 24;
// The glyphs of a row's text cover at least this many pixels of its top
// line; the rows' gap and the empty list none.
constexpr int kMinTextPixels = 20;
// The band of a row's first line that is read back, in interface units.
constexpr int kFirstLineHeight = 14;
// The band at the foot of a list, below any of the test's rows.
constexpr int kFootHeight = 40;

class SocialWindowsGlTest : public social_testing::SocialWindowsTest {
public:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "social windows test"));
        SocialWindowsTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The game screen's world view would paint over the windows.
        dialogs().CloseDialog("Game");
        dialogs().RemoveDeletedItems();
    }
    void TearDown() override {
        SocialWindowsTest::TearDown();
        testing_support::CloseDesktopView(view);
    }

    // Draws the dialogs as the client's frame does, over a cleared window,
    // and reads the window back, top row first.
    void DrawAndRead() {
        window_picture::DrawDialogs(dialogs(), kBackground[0] / 255.0f, kBackground[1] / 255.0f,
                                    kBackground[2] / 255.0f);
        window_picture::ReadWindow(kWidth, kHeight, pixels);
    }
    // Pixels of the rectangle (interface units, one a pixel here) that are
    // not the background.
    int Drawn(const LayoutRect& rect) const {
        int count = 0;
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            for (int x = rect.x; x < rect.x + rect.w; ++x) {
                const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
                for (std::size_t c = 0; c < kBackground.size(); ++c) {
                    if (std::abs(int(pixels[at + c]) - kBackground[c]) > kTextTolerance) {
                        ++count;
                        break;
                    }
                }
            }
        }
        return count;
    }
    // The list's first row shows text, its foot nothing.
    void ExpectListed(const std::string& file, const std::string& list) {
        SCOPED_TRACE(file + " " + list);
        const LayoutRect rect = LayoutRectOf(file, list);
        EXPECT_GE(Drawn({rect.x, rect.y, rect.w, kFirstLineHeight}), kMinTextPixels);
        EXPECT_EQ(Drawn({rect.x, rect.y + rect.h - kFootHeight, rect.w, kFootHeight}), 0);
    }

    engine::GLViewImpl* view = nullptr;
    std::vector<std::uint8_t> pixels;
};

// Each window with the scripted world's data: the poll (its categories,
// then its answers and votes), the quest log with the two quests taken, the
// quest giver with the two on offer, and the premium periods.
TEST_F(SocialWindowsGlTest, EachWindowShowsTheScriptedDataInItsLists) {
    using namespace scripted_world;
    ASSERT_TRUE(dialogs().OpenDialog(kPollDialog));
    Deliver(server_messages::PollList({{kPollTitle, kPollCategory}}, kPollListVersion));
    dialogs().Update();
    DrawAndRead();
    ExpectListed("poll.xml", "ContentList");
    ExpectListed("poll.xml", "Content");

    Select(List(kPollDialog, "ContentList"), kPollCategory);
    server_messages::PollDetails details;
    details.title = kPollTitle;
    details.description = kPollQuestion;
    for (const PollChoice& choice : kPollChoices) {
        details.answers.push_back({choice.text, choice.id, choice.votes, choice.votes});
    }
    Deliver(server_messages::PollDetailsMessage(details));
    dialogs().Update();
    DrawAndRead();
    ExpectListed("poll.xml", "ContentList");
    ExpectListed("poll.xml", "ContentListRang");
    dialogs().CloseDialog(kPollDialog);

    for (std::size_t i = 0; i < kQuestOffers.size(); ++i) {
        GiveQuest(static_cast<std::int32_t>(i), kQuestOffers[i].title, kQuestOffers[i].text);
    }
    ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
    dialogs().Update();
    DrawAndRead();
    ExpectListed("quests.xml", "QuestList");
    ExpectListed("quests.xml", "QuestDesc");
    dialogs().CloseDialog(kQuestsDialog);

    ASSERT_TRUE(dialogs().OpenDialog(kGetQuestDialog));
    std::vector<server_messages::QuestOffer> offers;
    for (const QuestOfferText& offer : kQuestOffers) {
        offers.push_back({offer.id, offer.title, offer.text});
    }
    Deliver(server_messages::QuestOffers(offers));
    List(kGetQuestDialog, "QuestList")->SetSelected(0);
    dialogs().Update();
    DrawAndRead();
    ExpectListed("loc_get_quests.xml", "QuestList");
    ExpectListed("loc_get_quests.xml", "QuestDesc");
    dialogs().CloseDialog(kGetQuestDialog);

    ASSERT_TRUE(dialogs().OpenDialog(kPremiumAccountDialog));
    dialogs().Update();
    DrawAndRead();
    ExpectListed("premium_account.xml", "List");
    ExpectListed("premium_account.xml", "ListPrice");
}

// An answer of one's own: typed into the field, sent as kind 3 with the
// bit clear, followed by the details' request; the field empties. An empty
// field takes the keyboard instead and sends nothing.
// A renamed row lays out at its new width, and the list laid out again
// keeps its selection and the quest's text.
TEST_F(SocialWindowsGlTest, ARenamedQuestRowLaysOutAtItsNewWidth) {
    ASSERT_NE(GiveQuest(0, "Scout the loop", "Walk round the loop.",
                        {{static_cast<std::int32_t>(ComputeVarId("quest_new")), 1}}),
              nullptr);
    ASSERT_TRUE(dialogs().OpenDialog(kQuestsDialog));
    auto* log = List(kQuestsDialog, "QuestList");
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->GetRows().size(), 1u);
    const DialogButton* row = log->GetRows()[0].button;
    const float markedWidth = row->GetRenderCache().width;
    ASSERT_GT(markedWidth, 0.0f);
    Quest* quest =
        dynamic_cast<Quest*>(client->worldManager->GetEntityByNetworkId(social_testing::kFirstQuestServerId));
    ASSERT_NE(quest, nullptr);
    quest->SetServerVar(ComputeVarId("quest_new"), 0, true);
    EXPECT_EQ(row->GetText(), "Scout the loop");
    EXPECT_GT(row->GetRenderCache().width, 0.0f);
    EXPECT_LT(row->GetRenderCache().width, markedWidth);
    EXPECT_TRUE(row->HasFlag(DialogItemFlag::Visible));
    EXPECT_EQ(log->GetSelected(), 0);
    EXPECT_EQ(Rows(List(kQuestsDialog, "QuestDesc")), (std::vector<std::string>{"Walk round the loop."}));
}

TEST_F(SocialWindowsGlTest, AnAnswerOfOnesOwnIsSentAndTheFieldEmpties) {
    ASSERT_TRUE(dialogs().OpenDialog(kPollDialog));
    Deliver(server_messages::PollList({{"Best map", "Maps"}}, 1));
    Select(List(kPollDialog, "ContentList"), "Maps");
    server_messages::PollDetails details;
    details.title = "Best map";
    details.version = 6;
    Deliver(server_messages::PollDetailsMessage(details));
    auto* field = dynamic_cast<DialogTextField*>(Find(kPollDialog, "AddAnswerText"));
    ASSERT_NE(field, nullptr);
    const std::size_t before = Requests().size();
    Click(Button(kPollDialog, "AddAnswer"));
    EXPECT_EQ(dialogs().GetFocusId(), field->Id);
    EXPECT_EQ(Requests().size(), before);

    field->SetTextFormat("%s", "my own map");
    Click(Button(kPollDialog, "AddAnswer"));
    NetBitStream answer;
    answer.WriteUInt8(243);
    answer.WriteUInt8(3);
    answer.WriteUInt32(ComputeVarId("Best map"));
    answer.WriteString("my own map");
    answer.WriteBit(false);
    const std::vector<FakeGameServer::Message> sent = Requests();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before], message_bytes::Of(answer));
    EXPECT_EQ(sent[before + 1], social_testing::PollDetailsRequest(ComputeVarId("Best map"), 6));
    EXPECT_EQ(field->GetText(), "");
    EXPECT_NE(dialogs().GetFocusId(), field->Id);
}

} // namespace
