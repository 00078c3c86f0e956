// The poll window on the sample layout: its three levels, the answers'
// orders and marks, the votes and the re-request on the client's clock,
// against the scripted fake game server; and the reader of update 250.

#include "classes/client/dialogsystem/workfunctions/game/menu_poll.h"

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/social_windows_fixture.h"

namespace {

using server_messages::PollAnswer;
using server_messages::PollDetails;
using server_messages::PollEntry;
using social_testing::PollDetailsRequest;
using social_testing::PollListRequest;
using testing_support::FakeGameServer;

constexpr const char* kBestMap = "Best map";

class MenuPollTest : public social_testing::SocialWindowsTest {
protected:
    DlgWrk::MenuDataPollMain& Data() { return *DlgWrk::MenuDataPollMain::instance; }
    DialogList* Answers() { return List(kPollDialog, "ContentList"); }
    DialogList* Votes() { return List(kPollDialog, "ContentListRang"); }
    std::vector<std::string> Content() { return Rows(List(kPollDialog, "Content")); }

    void OpenWithList() {
        ASSERT_TRUE(dialogs().OpenDialog(kPollDialog));
        Deliver(server_messages::PollList(
            {{kBestMap, "Maps"}, {"Worst map", "Maps"}, {"Next war", "War"}, {"Lower case", "maps"}}, 17));
    }
    // The details of "Best map" in mode `mode`, answers with votes 5, 9, 5.
    static PollDetails BestMap(std::uint8_t mode) {
        PollDetails details;
        details.title = kBestMap;
        details.description = "Which map?";
        details.mode = mode;
        details.answers = {{"desert", 1, 50, 5, true, false}, {"canyon", 2, 90, 9, false, true}, {"bay", 3, 10, 5}};
        details.version = 4;
        return details;
    }
    void OpenBestMap(std::uint8_t mode) {
        OpenWithList();
        Select(Answers(), "Maps");
        Select(Answers(), kBestMap);
        Deliver(server_messages::PollDetailsMessage(BestMap(mode)));
    }
};

TEST_F(MenuPollTest, OpeningAsksForTheListAndShowsItsCategoriesInByteOrder) {
    OpenWithList();
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{PollListRequest(0)}));
    EXPECT_EQ(Rows(Answers()), (std::vector<std::string>{"Maps", "War", "maps"})) << "case makes two categories";
    EXPECT_EQ(Content(), (std::vector<std::string>{"Выберите категорию голосования"}));
    EXPECT_TRUE(Rows(Votes()).empty());
    for (const char* hidden : {"PagePrev", "AddAnswer", "Poll", "AddAnswerText"}) {
        EXPECT_FALSE(Shown(Find(kPollDialog, hidden))) << hidden;
    }
    EXPECT_TRUE(Button("Game", "Poll")->IsChecked());
    dialogs().CloseDialog(kPollDialog);
    EXPECT_FALSE(Button("Game", "Poll")->IsChecked());
}

TEST_F(MenuPollTest, ChoosingAPollAsksForItsDetailsAndBackGoesUpOneLevelAtATime) {
    OpenWithList();
    Select(Answers(), "Maps");
    EXPECT_EQ(Rows(Answers()), (std::vector<std::string>{kBestMap, "Worst map"}));
    EXPECT_EQ(Content(), (std::vector<std::string>{"Выберите голосование"}));
    EXPECT_TRUE(Shown(Find(kPollDialog, "PagePrev")));
    Select(Answers(), kBestMap);
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{PollListRequest(0),
                                                                PollDetailsRequest(ComputeVarId(kBestMap), 0)}));
    EXPECT_EQ(Rows(Answers()), (std::vector<std::string>{kBestMap, "Worst map"})) << "shown when they arrive";

    Deliver(server_messages::PollDetailsMessage(BestMap(0)));
    EXPECT_EQ(Find(kPollDialog, "Caption")->AsText()->GetText(), "Maps/Best map");
    EXPECT_EQ(Content(), (std::vector<std::string>{"Which map?"}));
    for (const char* shown : {"PagePrev", "AddAnswer", "Poll", "AddAnswerText"}) {
        EXPECT_TRUE(Shown(Find(kPollDialog, shown))) << shown;
    }
    Click(Button(kPollDialog, "PagePrev"));
    EXPECT_EQ(Rows(Answers()), (std::vector<std::string>{kBestMap, "Worst map"}));
    Click(Button(kPollDialog, "PagePrev"));
    EXPECT_EQ(Rows(Answers()), (std::vector<std::string>{"Maps", "War", "maps"}));
    EXPECT_EQ(Find(kPollDialog, "Caption")->AsText()->GetText(), "/");
}

// The header rows sort: "варианты" by text, "голоса" by the shown count;
// mode 1 shows count A and mark A, the others count B and mark B.
TEST_F(MenuPollTest, AnswersSortByTextOrByVotesWithTheModesCountsAndMarks) {
    const struct {
        std::uint8_t mode;
        std::vector<std::string> byText;
        std::vector<std::string> byTextVotes;
        std::vector<std::string> byVotes;
        std::vector<std::string> byVotesVotes;
    } cases[] = {
        {0,
         {"варианты", "bay", "[x] canyon", "desert"},
         {"голоса", "5", "9", "5"},
         {"варианты", "[x] canyon", "desert", "bay"},
         {"голоса", "9", "5", "5"}},
        {1,
         {"варианты", "bay", "canyon", "[x] desert"},
         {"голоса", "10", "90", "50"},
         {"варианты", "canyon", "[x] desert", "bay"},
         {"голоса", "90", "50", "10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        OpenBestMap(c.mode);
        EXPECT_EQ(Rows(Answers()), c.byText);
        EXPECT_EQ(Rows(Votes()), c.byTextVotes);
        Votes()->SetSelected(0);
        EXPECT_EQ(Rows(Answers()), c.byVotes);
        EXPECT_EQ(Rows(Votes()), c.byVotesVotes);
        EXPECT_EQ(Votes()->GetSelected(), -1);
        Answers()->SetSelected(0);
        EXPECT_EQ(Rows(Answers()), c.byText);
        // Each count's row is as high as its answer's.
        for (std::size_t i = 0; i < Answers()->GetRows().size(); ++i) {
            EXPECT_EQ(Votes()->GetRows()[i].button->H, Answers()->GetRows()[i].button->H) << i;
        }
        dialogs().CloseDialog(kPollDialog);
        dialogs().RemoveDeletedItems();
    }
}

// A vote names the answer by its id, in mode 1 by its text, with the bit
// of a held Alt key; then the details are asked for again.
TEST_F(MenuPollTest, AVoteSendsTheAnswerAndAsksForTheDetailsAgain) {
    const std::uint32_t poll = ComputeVarId(kBestMap);
    const struct {
        std::uint8_t mode;
        bool alt;
    } cases[] = {{0, false}, {0, true}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.alt);
        OpenBestMap(c.mode);
        const std::size_t before = Requests().size();
        dialogs().SetKeyDown(DialogKey::LeftAlt, c.alt);
        Select(Answers(), c.mode == 1 ? "canyon" : "[x] canyon");
        Click(Button(kPollDialog, "Poll"));
        dialogs().SetKeyDown(DialogKey::LeftAlt, false);
        NetBitStream vote;
        vote.WriteUInt8(243);
        vote.WriteUInt8(c.mode == 1 ? 3 : 2);
        vote.WriteUInt32(poll);
        if (c.mode == 1) {
            vote.WriteString("canyon");
        } else {
            vote.WriteUInt32(2);
        }
        vote.WriteBit(c.alt);
        const std::vector<FakeGameServer::Message> sent = Requests();
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_EQ(sent[before], message_bytes::Of(vote));
        EXPECT_EQ(sent[before + 1], PollDetailsRequest(poll, 4));
        EXPECT_EQ(Answers()->GetSelected(), -1);
        dialogs().CloseDialog(kPollDialog);
        dialogs().RemoveDeletedItems();
    }
}

TEST_F(MenuPollTest, NothingIsVotedWithoutAnAnswerSelected) {
    OpenBestMap(0);
    const std::size_t before = Requests().size();
    Click(Button(kPollDialog, "Poll"));
    Answers()->SetSelected(0); // the header sorts, it is no answer
    Click(Button(kPollDialog, "Poll"));
    EXPECT_EQ(Requests().size(), before);
}

// The window asks again once more than 10 s of the client's clock have
// passed since the first update or the last time it asked: for the list
// with its version, or in the details for them.
TEST_F(MenuPollTest, TheWindowAsksAgainAfterTenSecondsOfTheClientClock) {
    OpenWithList();
    Data().timerStarted = false;
    Frame(); // the first update starts the clock
    nowMs += 10000;
    Frame();
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{PollListRequest(0)}));
    nowMs += 1;
    Frame();
    Frame();
    EXPECT_EQ(Requests().back(), PollListRequest(17));
    EXPECT_EQ(Requests().size(), 2u);

    Select(Answers(), "Maps");
    Select(Answers(), kBestMap);
    Deliver(server_messages::PollDetailsMessage(BestMap(0)));
    nowMs += 10001;
    Frame();
    EXPECT_EQ(Requests().back(), PollDetailsRequest(ComputeVarId(kBestMap), 4));
}

// What the description adds: each named value in green, the owners.
TEST_F(MenuPollTest, TheDescriptionListsTheNamedValuesAndTheOwners) {
    PollDetails details = BestMap(0);
    details.variables = {{7, 12}};
    details.names = {{7, "Votes so far"}};
    details.ownersFlag = true;
    details.owners = {"Alice", "Bob"};
    OpenWithList();
    Select(Answers(), "Maps");
    Deliver(server_messages::PollDetailsMessage(details));
    EXPECT_EQ(Content(), (std::vector<std::string>{"Which map?\\n\\c<100 255 100>Votes so far:\\b 12"
                                                   "\\nВладельцы:  Alice  Bob"}));
}

// Texts of the server are shown as they stand, even where they read as a
// layout: no item is built from them.
TEST_F(MenuPollTest, TheServersTextsAreShownAsText) {
    const std::string layout =
        R"(<?xml version="1.0"?><Item><Button Name="Injected" X="0" Y="0" W="800" H="600"/></Item>)";
    ASSERT_TRUE(dialogs().OpenDialog(kPollDialog));
    Deliver(server_messages::PollList({{layout, layout}}, 1));
    const auto shownAsText = [this] {
        // The row's text is the layout's, wrapped where it is too long.
        const std::vector<std::string> rows = Rows(Answers());
        return rows.size() == 1 && rows[0].starts_with("<?xml") && rows[0].find("Injected") != std::string::npos;
    };
    EXPECT_TRUE(shownAsText());
    Answers()->SetSelected(0);
    EXPECT_TRUE(shownAsText());
    EXPECT_EQ(Find(kPollDialog, "Injected"), nullptr);
    EXPECT_EQ(Find(kPollDialog, "Caption")->AsText()->GetText().rfind("<?xml", 0), 0u)
        << "the category stands in the caption as text";
}

// Update 250 replaces the kept list or details; a message cut short, or of
// an unknown kind, changes nothing.
TEST_F(MenuPollTest, TheReaderReplacesWhatItReadsAndKeepsItWhenCutShort) {
    Deliver(server_messages::PollList({{"A", "x"}, {"B", "y"}}, 3));
    ASSERT_EQ(Data().entries.size(), 2u);
    EXPECT_EQ(Data().listVersion, 3);

    std::vector<std::uint8_t> cut = server_messages::PollList({{"C", "z"}}, 4);
    cut.pop_back();
    const std::vector<std::uint8_t> unknown = {250, 9, 0, 0};
    for (const std::vector<std::uint8_t>& kept : {cut, unknown}) {
        Deliver(kept);
        EXPECT_EQ(Data().entries.size(), 2u);
        EXPECT_EQ(Data().listVersion, 3);
    }
    Deliver(server_messages::PollList({}, 5));
    EXPECT_TRUE(Data().entries.empty()) << "a list without entries empties it";
    EXPECT_EQ(Data().listVersion, 5);

    std::vector<std::uint8_t> cutDetails = server_messages::PollDetailsMessage(BestMap(1));
    cutDetails.resize(cutDetails.size() - 3);
    Deliver(cutDetails);
    EXPECT_TRUE(Data().title.empty());
    Deliver(server_messages::PollDetailsMessage(BestMap(1)));
    EXPECT_EQ(Data().title, kBestMap);
    EXPECT_EQ(Data().details.pollId, static_cast<std::int32_t>(ComputeVarId(kBestMap)));
    EXPECT_EQ(Data().details.answers.size(), 3u);
    EXPECT_EQ(Data().details.version, 4);
}

} // namespace
