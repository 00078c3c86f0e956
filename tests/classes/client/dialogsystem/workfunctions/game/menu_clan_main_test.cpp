// The clan window on the sample "ClanMain" layout: the founding costs
// without a clan, the members and the buttons of the player's role in one,
// the questions and the commands they send on the clan channel, the icon
// file's checks and request 229, and the redraws the server's clan updates
// cause. The name field is an engine text field: founding is tried in the
// GL program.

#include "classes/client/dialogsystem/workfunctions/game/menu_clan_main.h"

#include "engine/image/image.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/clan_fixture.h"

#include <zlib.h>

#include <cstring>

namespace {

using clan_testing::ClanTest;
using clan_testing::FakeGameServer;
using clan_testing::kClanId;
using clan_testing::kPilot;
using clan_testing::Member;

constexpr const char* kMainDialog = kClanMainDialog;
constexpr std::uint8_t kClanChannel = 5;

// Puts every test on the same founding rule, level 10 and 5000 money, and on a sample clan whose
// leader can be swapped. The tests change the hero, the robot or the clan records and then read
// the window back through the helpers of the base class.
class MenuClanMainTest : public ClanTest {
public:
    void SetUp() override {
        ClanTest::SetUp();
        // A fatal failure in the base's SetUp ends only that function, so without this check the
        // lines below would go on with a client that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        // Founding a clan: level 10 and 5000 money.
        auto requirement = std::make_unique<GameRequirement>();
        requirement->reqLevel = 10;
        requirement->reqAmount = 5000;
        GameEntrySettings& rules = client->worldManager->rules;
        // The founding rule is set at index 1, so the list must hold two entries before the move;
        // index 0 is not filled here.
        rules.requirements.resize(2);
        rules.requirements[1] = std::move(requirement);
    }
    // The leader "Boss", the player and three more members.
    void GiveSampleClan(bool playerLeads) {
        // Each member is a name, a number, whether it leads and whether it is online. The order
        // given differs from the order shown, and Pilot One and Early share the number 30, so both
        // the sorting and its tie rule are put to the test. Exactly one of Boss and the player
        // leads.
        GiveClan(kClanId, "Iron Gate",
                 {{"Quiet", 5, false, false},
                  {kPilot, 30, playerLeads, true},
                  {"Boss", 40, !playerLeads, true},
                  {"Early", 30, false, true},
                  {"Away", 50, false, false}});
        // The robot joins last, because its observer redraws an open window at once and the clan's
        // record must be there by then.
        JoinRobot(kClanId);
    }
    bool Open() { return dialogs().OpenDialog(kMainDialog); }
    // Sends the refresh message straight to the window's worker, for tests that change the clan
    // records and want a redraw that does not hang on an observer.
    void Refresh() { dialogs().CallWorker(Root(kMainDialog)->Id, DialogMessage::Refresh, 0, 0); }
};

TEST_F(MenuClanMainTest, WithoutAClanTheListTellsWhatFoundingNeeds) {
    // Each unmet requirement adds its own line, level before money, and the money line names what
    // is lacking: with 4000 of 5000 it asks for 1000 more. Level 12 passes, so that case has no
    // level line, while level 1 with no money gets both.
    const struct {
        std::int32_t level;
        std::int32_t money;
        std::vector<std::string> rows;
        bool canFound;
    } cases[] = {
        {10,
         5000,
         {"Founding a clan costs 5000 money and needs level 10.", "You can found a clan.",
          "Type its name: 2 to 20 letters, digits or signs, no blanks."},
         true},
        {9,
         9000,
         {"Founding a clan costs 5000 money and needs level 10.", "You cannot found a clan yet.",
          "Your level is too low."},
         false},
        {12,
         4000,
         {"Founding a clan costs 5000 money and needs level 10.", "You cannot found a clan yet.",
          "You need 1000 more money."},
         false},
        {1,
         0,
         {"Founding a clan costs 5000 money and needs level 10.", "You cannot found a clan yet.",
          "Your level is too low.", "You need 5000 more money."},
         false},
    };
    ASSERT_TRUE(Open());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", money " << c.money);
        // The hero's observer redraws the open window.
        SetHero(c.level, c.money);
        EXPECT_EQ(Rows(kMainDialog), c.rows);
        EXPECT_EQ(IsUsable(kMainDialog, "CreateClan"), c.canFound);
        // The name field and the clan name's text take turns: the field shows only when founding
        // is possible, otherwise the text reads "No clan".
        EXPECT_EQ(IsShown(kMainDialog, "EnterClanName"), c.canFound);
        EXPECT_EQ(IsShown(kMainDialog, "ClanName"), !c.canFound);
        if (!c.canFound) {
            EXPECT_EQ(ShownText(kMainDialog, "ClanName"), "No clan");
        }
        for (const char* button : {"LeaveClan", "DestroyClan", "ExpelClan", "ChangeLeaderClan", "SetIconClan"}) {
            EXPECT_FALSE(IsShown(kMainDialog, button)) << button;
        }
    }
    // The colours: the unmet requirement in the bad colour, the met one in
    // the good.
    const std::string good = Text("clan_create_color_good");
    const std::string bad = Text("clan_create_color_bad");
    SetHero(12, 4000);
    // The text is taken from the row's button because Rows gives it without the colour marks this
    // check is about.
    const std::string row = List(kMainDialog)->GetRows()[0].button->GetText();
    // Searching for the colour together with the words proves that the bad colour stands directly
    // before the money part. At level 12 with 4000 money only the level is met, and the row names
    // it second, so the good colour must follow.
    const std::size_t money = row.find(bad + "5000 money");
    const std::size_t level = row.find(good);
    EXPECT_NE(money, std::string::npos) << row;
    EXPECT_NE(level, std::string::npos) << row;
    EXPECT_LT(money, level) << row;
}

TEST_F(MenuClanMainTest, AClanIdWithoutARecordOrWithoutThePlayerShowsTheNoClanView) {
    SetHero(20, 9000);
    JoinRobot(kClanId); // no clan record of this id
    ASSERT_TRUE(Open());
    EXPECT_TRUE(IsShown(kMainDialog, "CreateClan"));
    // Now the record exists, but its only member is Boss. Membership goes by the robot's name, so
    // the player still counts as having no clan, and Boss's leader mark does not make the player a
    // leader.
    GiveClan(kClanId, "Iron Gate", {{"Boss", 40, true, true}});
    Refresh();
    EXPECT_TRUE(IsShown(kMainDialog, "CreateClan")) << "the clan has no member of the robot's name";
    EXPECT_FALSE(clan_window::IsLeader());
}

// Being online outranks the number: Away has the highest number, 50, yet stands below Pilot One
// with 30. Within the online group the order is 40, 30, 30, and within the offline group 50, 5.
TEST_F(MenuClanMainTest, TheClanViewListsOnlineThenOfflineMembersHighestNumberFirst) {
    GiveSampleClan(false);
    ASSERT_TRUE(Open());
    EXPECT_EQ(ShownText(kMainDialog, "ClanName"), "Iron Gate");
    // Equal numbers: the later listed first.
    EXPECT_EQ(Rows(kMainDialog),
              (std::vector<std::string>{"Boss (leader)/40", "Early/30", "Pilot One/30", "Away/50", "Quiet/5"}));
    // A member leaves; the leader's buttons stay hidden.
    EXPECT_TRUE(IsUsable(kMainDialog, "LeaveClan"));
    for (const char* button :
         {"CreateClan", "EnterClanName", "DestroyClan", "ExpelClan", "ChangeLeaderClan", "SetIconClan"}) {
        EXPECT_FALSE(IsShown(kMainDialog, button)) << button;
    }
    // The offline rows carry the offline colour.
    EXPECT_EQ(List(kMainDialog)->GetRows()[3].button->GetText(), "\\c<150 150 150>Away\\b/50");
}

TEST_F(MenuClanMainTest, TheLeaderMayExpelAndHandOverOnlyForAnotherMembersRow) {
    GiveSampleClan(true);
    ASSERT_TRUE(Open());
    // The row numbers below depend on this order: row 2 is the player's own, rows 0 and 1 are the
    // other online members, rows 3 and 4 the offline ones. If it does not hold, the rest would
    // test the wrong rows, so the test stops here.
    ASSERT_EQ(Rows(kMainDialog)[2], "Pilot One (leader)/30");
    EXPECT_TRUE(IsUsable(kMainDialog, "DestroyClan"));
    EXPECT_TRUE(IsUsable(kMainDialog, "SetIconClan"));
    EXPECT_FALSE(IsShown(kMainDialog, "LeaveClan"));
    // The player's own row comes between others, so the buttons must become usable again after
    // having been disabled. Row 4 is an offline member, who may be expelled or given the lead as
    // well.
    const struct {
        std::int32_t row;
        bool usable;
    } cases[] = {{0, true}, {2, false}, {4, true}, {1, true}};
    for (const auto& c : cases) {
        SelectRow(kMainDialog, c.row);
        for (const char* button : {"ExpelClan", "ChangeLeaderClan"}) {
            EXPECT_TRUE(IsShown(kMainDialog, button)) << button << " row " << c.row;
            EXPECT_EQ(IsUsable(kMainDialog, button), c.usable) << button << " row " << c.row;
        }
    }
    // A redraw drops the selection.
    Refresh();
    // Losing the selection disables the button but does not hide it; hiding depends on the
    // player's role alone.
    EXPECT_FALSE(IsUsable(kMainDialog, "ExpelClan"));
    EXPECT_TRUE(IsShown(kMainDialog, "ExpelClan"));
}

// Every question is asked twice, answered first with no and then with yes, yet only one command
// per question is expected. A command sent on the click itself or after a no would make the list
// of requests too long.
TEST_F(MenuClanMainTest, QuestionsSendTheirCommandOnTheClanChannelOnlyWhenAnsweredYes) {
    GiveSampleClan(true);
    ASSERT_TRUE(Open());
    SelectRow(kMainDialog, 0); // Boss
    const struct {
        const char* button;
        const char* question;
        const char* command;
    } cases[] = {
        {"DestroyClan", "Dissolve the clan?", "/cd"},
        {"ExpelClan", "Expel Boss from the clan?", "/cx Boss"},
        {"ChangeLeaderClan", "Make Boss the clan's leader?", "/ccl Boss"},
    };
    std::vector<FakeGameServer::Message> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_FALSE(IsShown(kMainDialog, "AskConfirm"));
        Click(kMainDialog, c.button);
        EXPECT_TRUE(IsShown(kMainDialog, "AskConfirm"));
        EXPECT_EQ(ShownText(kMainDialog, "AskText"), c.question);
        // The command is fixed when the question opens and waits there for the answer; a no
        // empties it. Boss has to stay selected through all three rounds, since the second and
        // third commands carry his name.
        EXPECT_EQ(clan_window::PendingCommand(), c.command);
        Click(kMainDialog, "AskNo");
        EXPECT_FALSE(IsShown(kMainDialog, "AskConfirm"));
        EXPECT_EQ(clan_window::PendingCommand(), "");
        Click(kMainDialog, c.button);
        Click(kMainDialog, "AskYes");
        EXPECT_FALSE(IsShown(kMainDialog, "AskConfirm"));
        expected.push_back(Chat(c.command, kClanChannel));
    }
    // A leader cannot ask to leave; a plain member can.
    Click(kMainDialog, "LeaveClan");
    // No question is open here, so the yes has nothing to send and the requests stay at the three
    // from the loop.
    Click(kMainDialog, "AskYes");
    EXPECT_EQ(Requests(), expected);

    GiveSampleClan(false);
    // The clan is given again under the same id, now led by Boss. The refresh makes the open
    // window take up the player's new role before the next click.
    Refresh();
    Click(kMainDialog, "LeaveClan");
    EXPECT_EQ(ShownText(kMainDialog, "AskText"), "Leave the clan?");
    Click(kMainDialog, "AskYes");
    Click(kMainDialog, "DestroyClan"); // hidden for a member, and refused
    Click(kMainDialog, "AskYes");
    expected.push_back(Chat("/ce", kClanChannel));
    // Requests returns everything sent since the start of the test, so the list keeps the leader's
    // three commands and gains only the "/ce".
    EXPECT_EQ(Requests(), expected);
}

TEST_F(MenuClanMainTest, TheServersClanUpdatesRedrawTheOpenWindow) {
    SetHero(20, 9000);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(IsShown(kMainDialog, "CreateClan"));

    // The robot joins a clan: its observer redraws into the clan view.
    GiveSampleClan(false);
    EXPECT_EQ(ShownText(kMainDialog, "ClanName"), "Iron Gate");
    EXPECT_EQ(Rows(kMainDialog).size(), 5u);

    // A member added (136) reaches the hero's observers.
    NetBitStream added;
    added.WriteUInt8(MsgClanMemberAdded);
    added.WriteInt32(kClanId);
    added.WriteString("Newcomer");
    added.WriteInt32(60);
    // The first bit is the leader mark and the second the online mark: the newcomer appears
    // without "(leader)" and, with 60 against Boss's 40, at the head of the online members.
    added.WriteBit(false);
    added.WriteBit(true);
    Dispatch(added);
    EXPECT_EQ(Rows(kMainDialog).front(), "Newcomer/60");

    // The clan deleted (143): its observer redraws, once, into the no-clan
    // view, though the robot still names the clan until its own update.
    NetBitStream deleted;
    deleted.WriteUInt8(MsgClanDeleted);
    deleted.WriteInt32(kClanId);
    Dispatch(deleted);
    EXPECT_TRUE(IsShown(kMainDialog, "CreateClan"));
    // The robot still carries the clan's id, so a second redraw must again find no record and keep
    // the no-clan view. Only then does the robot's own update set the id to 0.
    Refresh();
    EXPECT_TRUE(IsShown(kMainDialog, "CreateClan"));
    JoinRobot(0);
    EXPECT_TRUE(IsShown(kMainDialog, "CreateClan"));
    EXPECT_EQ(Rows(kMainDialog).front(), "Founding a clan costs 5000 money and needs level 10.");
}

TEST_F(MenuClanMainTest, NamesFromTheServerAreShownAsText) {
    // Markup and a layout in text form, as a clan and a member name.
    const std::string clanName = "\\c<255 0 0>Red\\b";
    const std::string memberName = "<?xml version=\"1.0\"?><Dialog/>";
    GiveClan(kClanId, clanName, {{kPilot, 1, true, true}, {memberName, 9, false, true}});
    JoinRobot(kClanId);
    ASSERT_TRUE(Open());
    const DialogText* name = Find(kMainDialog, "ClanName")->AsText();
    // Only the backslashes are dropped, which leaves the rest of the colour mark as ordinary
    // characters.
    EXPECT_EQ(name->GetText(), "c<255 0 0>Redb") << "no colour taken from the name";
    // The member with the odd name has number 9 against the player's 1, so it is in row 0. Once
    // the markup is stripped, the name must come out whole.
    const DialogButton* row = List(kMainDialog)->GetRows()[0].button;
    EXPECT_EQ(DialogText::StripMarkup(row->GetText()), memberName + "/9");

    // The command keeps the name as it came.
    SelectRow(kMainDialog, 0);
    Click(kMainDialog, "ExpelClan");
    EXPECT_EQ(clan_window::PendingCommand(), "/cx " + memberName);
}

// ----- the icon

// A PNG of width x height, written by the engine, grown to `size` bytes
// (when larger) by a private ancillary chunk before its end.
std::vector<std::uint8_t> MakePng(const std::string& folder, std::int32_t width, std::int32_t height,
                                  std::size_t size = 0) {
    auto* image = new engine::Image();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 200);
    image->initWithRawData(rgba.data(), static_cast<std::int32_t>(rgba.size()), width, height, 8);
    const std::string path = folder + "/icon.png";
    const bool saved = image->saveToFile(path, false);
    image->release();
    std::vector<std::uint8_t> bytes;
    if (!saved) {
        ADD_FAILURE() << "no PNG written";
        return bytes;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    std::fclose(file);
    // The closing chunk of a PNG carries no data, so it is always 12 bytes: four each for length,
    // name and checksum. The padding chunk needs the same 12 bytes around its payload.
    constexpr std::size_t kEndChunk = 12; // length, "IEND", CRC
    constexpr std::size_t kChunkFrame = 12;
    if (size == 0) {
        return bytes;
    }
    // The smallest possible growth is an empty chunk of 12 bytes. Anything less would make the
    // unsigned subtraction below wrap round to a huge payload.
    if (size < bytes.size() + kChunkFrame) {
        ADD_FAILURE() << "a " << width << " x " << height << " PNG takes " << bytes.size() << " bytes already";
        return bytes;
    }
    // For example, a 500-byte picture grown to 16384 bytes needs a payload of 16384 - 500 - 12 =
    // 15872 bytes, written high byte first as 0, 0, 62, 0. The length counts the payload only, not
    // the name or the checksum.
    const std::size_t payload = size - bytes.size() - kChunkFrame;
    std::vector<std::uint8_t> chunk = {static_cast<std::uint8_t>(payload >> 24),
                                       static_cast<std::uint8_t>(payload >> 16),
                                       static_cast<std::uint8_t>(payload >> 8),
                                       static_cast<std::uint8_t>(payload),
                                       'p',
                                       'a',
                                       'D',
                                       'd'};
    chunk.resize(chunk.size() + payload, 0);
    // A PNG chunk's checksum covers its name and data but not the length, so the first four bytes
    // are skipped.
    const uLong crc = crc32(0L, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift : {24, 16, 8, 0}) {
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    // The closing chunk must remain the last one in the file, so the padding goes in just before
    // its 12 bytes.
    bytes.insert(bytes.end() - static_cast<std::ptrdiff_t>(kEndChunk), chunk.begin(), chunk.end());
    return bytes;
}

// The picture is 32 x 32, the size an icon must have, so its format is the only reason left to
// refuse it.
std::vector<std::uint8_t> MakeJpeg(const std::string& folder) {
    auto* image = new engine::Image();
    std::vector<std::uint8_t> rgba(32 * 32 * 4, 90);
    image->initWithRawData(rgba.data(), static_cast<std::int32_t>(rgba.size()), 32, 32, 8);
    const std::string path = folder + "/icon.jpg";
    image->saveToFile(path, true);
    image->release();
    std::vector<std::uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "no JPEG written";
        return bytes;
    }
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    std::fclose(file);
    return bytes;
}

std::vector<std::uint8_t> Gzipped(const std::vector<std::uint8_t>& bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer. The output buffer
    // is sized from deflateBound plus a margin, so a single call with Z_FINISH can complete the
    // stream.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&stream, bytes.size()) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Builds the answer of the file chooser. An empty path means the player cancelled; a path without
// data means the file could not be read.
Tarnhold::Platform::GetFileOpenDataOut Chosen(const std::vector<std::uint8_t>& bytes, const char* path = "/x.png") {
    Tarnhold::Platform::GetFileOpenDataOut result;
    result.path = path;
    if (!bytes.empty()) {
        result.data.copy(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    return result;
}

// Request 229 is its id, the file's size in four bytes, high byte first, and then the file
// unchanged. For 16384 bytes the size reads 0, 0, 64, 0.
FakeGameServer::Message IconRequest(const std::vector<std::uint8_t>& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    FakeGameServer::Message message = {229, static_cast<std::uint8_t>(size >> 24),
                                       static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8),
                                       static_cast<std::uint8_t>(size)};
    message.insert(message.end(), bytes.begin(), bytes.end());
    return message;
}

TEST_F(MenuClanMainTest, TheIconFileIsCheckedBeforeAnythingIsSent) {
    const std::vector<std::uint8_t> largest = MakePng(temp.path(), 32, 32, 16384);
    ASSERT_EQ(largest.size(), 16384u);
    const std::vector<std::uint8_t> small = MakePng(temp.path(), 32, 32);
    // The limit is 16384 bytes inclusive: one more is refused, though 16385 / 1024 still prints as
    // 16.00 KB. The gzipped case wraps a picture that is accepted on its own, so the check must
    // look at the bytes as they are in the file.
    const struct {
        const char* what;
        Tarnhold::Platform::GetFileOpenDataOut chosen;
        const char* message; // none: the file is sent
    } cases[] = {
        {"cancelled", Chosen({}, ""), nullptr},
        {"unreadable", Chosen({}), "The icon file could not be read."},
        {"one byte too large", Chosen(MakePng(temp.path(), 32, 32, 16385)),
         "The icon file is too large: 16.00 KB (at most 16 KB)."},
        {"a JPEG", Chosen(MakeJpeg(temp.path())), "The icon file is not a PNG picture."},
        {"a gzipped PNG", Chosen(Gzipped(small)), "The icon file is not a PNG picture."},
        {"not a picture", Chosen({'P', 'N', 'G', 0, 1, 2}), "The icon file is not a PNG picture."},
        {"64 x 32", Chosen(MakePng(temp.path(), 64, 32)), "The icon is 64 x 32 pixels; it must be 32 x 32."},
        {"32 x 31", Chosen(MakePng(temp.path(), 32, 31)), "The icon is 32 x 31 pixels; it must be 32 x 32."},
        {"the largest", Chosen(largest), nullptr},
        {"a small one", Chosen(small), nullptr},
    };
    std::vector<std::string> messages;
    for (const auto& c : cases) {
        const std::size_t before = ChatTexts().size();
        clan_window::IconChosen(c.chosen);
        const std::vector<std::string> shown = ShownChatTexts(ui(), before);
        if (c.message != nullptr) {
            EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.what;
        } else {
            EXPECT_TRUE(shown.empty()) << c.what;
        }
    }
    // A cancelled choice shows no message either, but it must send nothing. Of the three silent
    // cases only the last two appear here, in table order.
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{IconRequest(largest), IconRequest(small)}));
}

TEST_F(MenuClanMainTest, TheIconChooserAsksForPngFilesFromThePicturesFolder) {
    const Tarnhold::Platform::GetFileOpenDataIn request = clan_window::BuildIconFileRequest();
    EXPECT_EQ(request.title, "Choose the clan icon");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].mask, "*.png");
    EXPECT_EQ(request.filters[0].description, "PNG pictures (32 x 32)");
    // The icon check works on the chosen file's bytes, so the chooser has to deliver them along
    // with the path.
    EXPECT_TRUE(request.readContents);
    EXPECT_EQ(request.initialFolder, Tarnhold::Platform::getInstance()->getPicturesFolder());
    ASSERT_TRUE(request.callback);
}

TEST(ClanNameTest, NamesOfTwoToTwentyAllowedBytes) {
    // Length is counted in bytes. The Cyrillic name has 8 bytes and would fit, so it is its
    // letters that are refused. The 24 allowed signs are too long for one name and are therefore
    // tried again as 16 and 8, which shows that each is accepted.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"Ab", true},
        {"Abcdefghij0123456789", true},
        {"A", false},
        {"Abcdefghij0123456789X", false},
        {"Iron Gate", false},
        {"Iron/Gate", false},
        {"\xd0\x9a\xd0\xbb\xd0\xb0\xd0\xbd", false}, // Cyrillic
        {"!#$()*+,-.:;<=>?@[]_{|}~", false},         // every sign, but 24 bytes
        {"!#$()*+,-.:;<=>?", true},
        {"@[]_{|}~", true},
        {"a\"b", false},
        {"a%b", false},
        {"a'b", false},
        {"a\\b", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clan_window::IsValidClanName(c.name), c.valid) << c.name;
    }
}

} // namespace
