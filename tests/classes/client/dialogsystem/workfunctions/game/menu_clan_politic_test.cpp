// The clan politics window on the sample "ClanPolitic" layout: request 239
// at every redraw, update 147 sorted by the player's clan's relations, the
// three filters and the "/clanchrel" commands each sends, and the leader's
// buttons.

#include "classes/client/dialogsystem/workfunctions/game/menu_clan_politic.h"

#include "tests/classes/client/dialogsystem/workfunctions/game/clan_fixture.h"

namespace {

using clan_testing::ClanTest;
using clan_testing::FakeGameServer;
using clan_testing::kClanId;
using clan_testing::kPilot;
using clan_testing::Member;

constexpr const char* kPoliticDialog = kClanPoliticDialog;
// Command wraps the expected "/clanchrel" texts with this channel, so a command sent as chat on
// another channel fails the comparison.
constexpr std::uint8_t kCommandChannel = 2;
// GivePlayerClan lists this clan as the enemy and the next one as the ally. An id that is neither,
// such as 20 to 22 in the sample, sorts as neutral.
constexpr std::int32_t kWarClan = 11;
constexpr std::int32_t kUnionClan = 12;
// Or-ed onto the default flags of 1, so the neutral clan in the first test has flags 3.
constexpr std::int32_t kNeutralFlag = 2;
const FakeGameServer::Message kListRequest = {239};

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

// Writes the message id, a 32-bit count, then a name and a 32-bit id per entry. A negative count
// stands for the real number of entries; any other is written as given, so a test can announce
// 1000 entries and send two.
NetBitStream RelationList(const Entries& entries, std::int32_t count = -1) {
    NetBitStream stream;
    stream.WriteUInt8(MsgClanRelationList);
    stream.WriteInt32(count >= 0 ? count : static_cast<std::int32_t>(entries.size()));
    for (const auto& [name, id] : entries) {
        stream.WriteString(name);
        stream.WriteInt32(id);
    }
    return stream;
}

// Two clans of each relation, one name twice.
const Entries kSampleEntries = {{"Wolves", kWarClan}, {"Amber", 20},       {"Crows", kUnionClan}, {"Zeal", 21},
                                {"Amber", 22},        {"Bears", kWarClan}, {"Owls", kUnionClan}};

// Shared setup: a clan with one enemy and one ally, the window opened on it, and the expected form
// of its commands. Tests feed updates through Dispatch and read back rows, buttons and sent
// messages.
class MenuClanPoliticTest : public ClanTest {
public:
    // The leader mark goes to exactly one of the two members: to the player if leader is true,
    // otherwise to Boss.
    void GivePlayerClan(bool leader, std::int32_t flags = 1) {
        GiveClan(kClanId, "Iron Gate", {{"Boss", 40, !leader, true}, {kPilot, 30, leader, true}}, flags, {kWarClan},
                 {kUnionClan});
        JoinRobot(kClanId);
    }
    bool Open() { return dialogs().OpenDialog(kPoliticDialog); }
    // False for a missing button as well as an unchecked one, so only a true result shows that the
    // button exists.
    bool Checked(const char* name) {
        DialogButton* button = Button(kPoliticDialog, name);
        return button != nullptr && button->IsChecked();
    }
    // Opens the window on the sample list, then clears what it sent.
    void OpenOnSampleList(bool leader) {
        GivePlayerClan(leader);
        ASSERT_TRUE(Open());
        Dispatch(RelationList(kSampleEntries));
        // Taking the opening request here means that a later NewRequests holds just what the test
        // itself caused.
        ASSERT_EQ(NewRequests(), std::vector<FakeGameServer::Message>{kListRequest});
    }
    static FakeGameServer::Message Command(const std::string& text) { return Chat(text, kCommandChannel); }
};

TEST_F(MenuClanPoliticTest, OpeningAsksForTheClanListAndShowsTheLeadersButtons) {
    const struct {
        const char* what;
        bool leader;
        std::int32_t flags;
        bool war, peace, alliance, neutralMark;
    } cases[] = {
        {"a member", false, 1, false, false, false, false},
        {"the leader", true, 1, true, true, true, false},
        {"the leader of a neutral clan", true, 1 | kNeutralFlag, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clan is given anew before each opening, because the window picks its usable buttons
        // from the player's leadership and the clan's flags.
        GivePlayerClan(c.leader, c.flags);
        ASSERT_TRUE(Open());
        EXPECT_EQ(ShownText(kPoliticDialog, "ClanName"), "Iron Gate");
        // The neutral filter is the one in force on opening, which is why later tests see neutral
        // clans without a click.
        EXPECT_TRUE(Checked("ShowPiece"));
        EXPECT_EQ(IsUsable(kPoliticDialog, "DeclareWar"), c.war);
        EXPECT_EQ(IsUsable(kPoliticDialog, "MakePiece"), c.peace);
        EXPECT_EQ(IsUsable(kPoliticDialog, "MakeUnion"), c.alliance);
        EXPECT_EQ(IsShown(kPoliticDialog, "ClanNeutral"), c.neutralMark);
        EXPECT_EQ(NewRequests(), std::vector<FakeGameServer::Message>{kListRequest});
        dialogs().CloseDialog(kPoliticDialog);
        dialogs().RemoveDeletedItems();
    }

    // Without a clan nothing is asked and nothing shown.
    JoinRobot(0);
    // Clan number 0 means no clan; the window still opens, but empty.
    ASSERT_TRUE(Open());
    EXPECT_FALSE(IsShown(kPoliticDialog, "ClanName"));
    EXPECT_FALSE(IsShown(kPoliticDialog, "MakePiece"));
    EXPECT_TRUE(NewRequests().empty());
}

TEST_F(MenuClanPoliticTest, TheListIsSortedByRelationAndTheFiltersShowEachPart) {
    OpenOnSampleList(true);
    // Wolves and Bears share id 11 and both stay, since the map is keyed by name and not by id.
    EXPECT_EQ(clan_politic::Clans(clan_politic::kWar),
              (clan_politic::ClanMap{{"Bears", kWarClan}, {"Wolves", kWarClan}}));
    EXPECT_EQ(clan_politic::Clans(clan_politic::kUnion),
              (clan_politic::ClanMap{{"Crows", kUnionClan}, {"Owls", kUnionClan}}));
    EXPECT_EQ(clan_politic::Clans(clan_politic::kNeutral), (clan_politic::ClanMap{{"Amber", 22}, {"Zeal", 21}}))
        << "a name given twice keeps the later id";
    EXPECT_EQ(Rows(kPoliticDialog), (std::vector<std::string>{"Amber", "Zeal"}));

    // The order matters for the button text. The war filter doesn't touch it, so "Form union" in
    // the first case is what opening left; after the union case it would read "Break union".
    const struct {
        const char* button;
        std::vector<std::string> rows;
        std::int32_t relation;
        const char* unionText;
    } cases[] = {
        {"ShowWar", {"Bears", "Wolves"}, clan_politic::kWar, "Form union"},
        {"ShowUnion", {"Crows", "Owls"}, clan_politic::kUnion, "Break union"},
        {"ShowPiece", {"Amber", "Zeal"}, clan_politic::kNeutral, "Form union"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Click(kPoliticDialog, c.button);
        EXPECT_EQ(Rows(kPoliticDialog), c.rows);
        EXPECT_EQ(clan_politic::CurrentFilter(), c.relation);
        // Exactly one filter is checked at a time: the clicked one.
        for (const char* other : {"ShowWar", "ShowUnion", "ShowPiece"}) {
            EXPECT_EQ(Checked(other), std::string(other) == c.button) << other;
        }
        EXPECT_EQ(List(kPoliticDialog)->GetRows().front().Data, c.relation);
        EXPECT_EQ(ShownText(kPoliticDialog, "MakeUnion"), c.unionText);
    }
    // A row of the union list offers to break the union.
    Click(kPoliticDialog, "ShowUnion");
    Click(kPoliticDialog, "ShowPiece");
    EXPECT_EQ(ShownText(kPoliticDialog, "MakeUnion"), "Form union");
}

// Nine pairs of filter and button, of which five send a command. Sending one doesn't move the clan
// locally: Crows is still the first ally after its union_break, and the next case declares war on
// it.
TEST_F(MenuClanPoliticTest, EachFilterSendsOnlyTheCommandsItsRelationAllows) {
    OpenOnSampleList(true);
    const struct {
        const char* filter;
        const char* button;
        const char* command; // none: nothing goes
    } cases[] = {
        {"ShowWar", "MakePiece", "/clanchrel piece Bears"},
        {"ShowWar", "DeclareWar", nullptr},
        {"ShowWar", "MakeUnion", nullptr},
        {"ShowPiece", "DeclareWar", "/clanchrel war Amber"},
        {"ShowPiece", "MakeUnion", "/clanchrel union Amber"},
        {"ShowPiece", "MakePiece", nullptr},
        {"ShowUnion", "MakeUnion", "/clanchrel union_break Crows"},
        {"ShowUnion", "DeclareWar", "/clanchrel war Crows"},
        {"ShowUnion", "MakePiece", nullptr},
    };
    // Gathered over all cases and compared once, so an extra, missing or misplaced command in any
    // round fails the test.
    std::vector<FakeGameServer::Message> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filter << " " << c.button);
        Click(kPoliticDialog, c.filter);
        // This relies on the filter click dropping the selection, even when the same filter is
        // clicked again. Otherwise "MakeUnion" under "ShowPiece" would send its command twice, as
        // the round before left Amber selected.
        Click(kPoliticDialog, c.button); // no row selected: nothing
        SelectRow(kPoliticDialog, 0);
        Click(kPoliticDialog, c.button);
        if (c.command != nullptr) {
            expected.push_back(Command(c.command));
        }
    }
    EXPECT_EQ(NewRequests(), expected);
}

TEST_F(MenuClanPoliticTest, SelectingARowNamesTheUnionButtonAfterItsRelation) {
    OpenOnSampleList(true);
    Click(kPoliticDialog, "ShowUnion");
    Click(kPoliticDialog, "ShowPiece");
    ASSERT_EQ(ShownText(kPoliticDialog, "MakeUnion"), "Form union");
    Click(kPoliticDialog, "ShowUnion");
    Click(kPoliticDialog, "ShowWar");
    EXPECT_EQ(ShownText(kPoliticDialog, "MakeUnion"), "Break union") << "the war filter leaves the button as it was";
    // Row 1 of the war list is Wolves; the text now follows the row's own relation.
    SelectRow(kPoliticDialog, 1);
    EXPECT_EQ(ShownText(kPoliticDialog, "MakeUnion"), "Form union");
}

TEST_F(MenuClanPoliticTest, UpdatesReplaceTheListsOnlyWhileTheWindowIsOpen) {
    OpenOnSampleList(true);
    // A count of 0 empties all three.
    Dispatch(RelationList({}));
    for (auto relation : {clan_politic::kWar, clan_politic::kUnion, clan_politic::kNeutral}) {
        EXPECT_TRUE(clan_politic::Clans(relation).empty()) << relation;
    }
    EXPECT_TRUE(Rows(kPoliticDialog).empty());

    // A count beyond the entries keeps those that came whole.
    Dispatch(RelationList({{"Amber", 20}, {"Wolves", kWarClan}}, 1000));
    EXPECT_EQ(Rows(kPoliticDialog), std::vector<std::string>{"Amber"});
    EXPECT_EQ(clan_politic::Clans(clan_politic::kWar).size(), 1u);

    // Closed: the lists stay as they were.
    dialogs().CloseDialog(kPoliticDialog);
    dialogs().RemoveDeletedItems();
    Dispatch(RelationList(kSampleEntries));
    // Amber still has 20 from the short list; the sample would have made it 22 and added Zeal.
    EXPECT_EQ(clan_politic::Clans(clan_politic::kNeutral), (clan_politic::ClanMap{{"Amber", 20}}));

    // Open, but the robot out of its clan: the same.
    ASSERT_TRUE(Open());
    // The clan is left after opening, so the window is open and only the missing clan holds the
    // update back.
    JoinRobot(0);
    Dispatch(RelationList(kSampleEntries));
    EXPECT_TRUE(clan_politic::Clans(clan_politic::kNeutral).empty()) << "opening emptied them";
    EXPECT_TRUE(Rows(kPoliticDialog).empty());
    // A clan number past the integer range (the server's) is no clan either.
    robot().SetParam(param_id::kRobotClan, 4.0e9f, 1);
    robot().FlushChanges();
    Dispatch(RelationList(kSampleEntries));
    EXPECT_TRUE(clan_politic::Clans(clan_politic::kNeutral).empty());
}

// The change isn't patched into the lists; it leads to one fresh request. Id 20 is a neutral clan
// of the sample.
TEST_F(MenuClanPoliticTest, ARelationChangeAsksForTheListAgain) {
    OpenOnSampleList(true);
    NetBitStream changed;
    changed.WriteUInt8(MsgClanRelationChanged);
    changed.WriteInt32(20);
    changed.WriteUInt8(1);
    Dispatch(changed);
    EXPECT_EQ(NewRequests(), std::vector<FakeGameServer::Message>{kListRequest});
}

TEST_F(MenuClanPoliticTest, ADeletedClanLeavesTheWindowEmptyAndAsksNoMore) {
    OpenOnSampleList(true);
    NetBitStream deleted;
    deleted.WriteUInt8(MsgClanDeleted);
    deleted.WriteInt32(kClanId);
    Dispatch(deleted);
    // The deleted id is the player's own clan, so the window falls back to the same empty state as
    // opening without one, and its redraw sends no request.
    EXPECT_FALSE(IsShown(kPoliticDialog, "ClanName"));
    EXPECT_FALSE(IsShown(kPoliticDialog, "DeclareWar"));
    EXPECT_TRUE(Rows(kPoliticDialog).empty());
    EXPECT_TRUE(NewRequests().empty());
}

TEST_F(MenuClanPoliticTest, TheServersAnswerFillsTheListAndNamesAreShownAsText) {
    // The name starts with a single backslash, doubled here only for the C++ literal.
    const std::string markedUp = "\\c<255 0 0>Red";
    NetBitStream answer = RelationList({{markedUp, 30}, {"<?xml version=\"1.0\"?><Dialog/>", 31}});
    // Set before opening, because opening is what sends the request this answers.
    server.OnMessage(MsgRequestClanRelationList, std::vector<FakeGameServer::Message>{message_bytes::Of(answer)});
    GivePlayerClan(true);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(client_testing::RunClientUntil(
        *client, [&] { return List(kPoliticDialog)->GetRows().size() == 2; }, inventory_testing::kPollSlice, 0.0f,
        inventory_testing::kWaitLimit));
    // The XML-like name comes first, as "<" sorts before a backslash. Its button text carries an
    // added leading backslash.
    EXPECT_EQ(List(kPoliticDialog)->GetRows()[0].button->GetText(), "\\<?xml version=\"1.0\"?><Dialog/>");
    EXPECT_EQ(Rows(kPoliticDialog)[1], "c<255 0 0>Red");
    SelectRow(kPoliticDialog, 1);
    Click(kPoliticDialog, "DeclareWar");
    // The command carries the name as the server sent it, leading backslash included, not the form
    // shown in the row.
    EXPECT_EQ(NewRequests(),
              (std::vector<FakeGameServer::Message>{kListRequest, Command("/clanchrel war " + markedUp)}));
}

} // namespace
