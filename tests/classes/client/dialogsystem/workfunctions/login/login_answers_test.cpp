// The login screen's answers on a client without a network: the console and
// status lines they print (as key and arguments), the login state's flags,
// the hero list, the "-hero:" pick and the remembered login.

#include "classes/client/dialogsystem/workfunctions/login/login_answers.h"

#include "classes/client/client.h"
#include "classes/client/client_options.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/game_messages.h"
#include "classes/common/launcher_state.h"
#include "classes/common/net_bit_stream.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/user_default.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using DlgWrk::LoginTextArgs;
using engine::FileUtils;
using engine::UserDefault;
using Lines = std::vector<std::string>;

// "key|argument|argument": what a localisation that echoes its key and
// arguments would show.
std::string echo(const std::string& key, const LoginTextArgs& args) {
    std::string line = key;
    for (const DlgWrk::LoginTextArg& arg : args) {
        line += "|";
        // Numbers and strings end up in the same form, so the arguments {4, 10} after a key read
        // "|4|10".
        line += std::holds_alternative<std::string>(arg) ? std::get<std::string>(arg)
                                                         : std::to_string(std::get<std::int32_t>(arg));
    }
    return line;
}

// Builds one entry of an account's hero list. Kind comes before id in the arguments, and both are
// plain integers, so swapping them would still compile.
HeroListEntry hero(const std::string& name, std::uint8_t kind, std::uint32_t id, const std::string& text = "") {
    HeroListEntry entry;
    entry.name = name;
    entry.kind = kind;
    entry.heroId = id;
    entry.text = text;
    return entry;
}

// A client with settings and the remembered login in a temporary folder,
// its login screen recording what the answers print, and the fixture's
// Login dialog open with its hero list and Registration button.
class LoginAnswersTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        // The arguments belong to the process. They are replaced by a bare program name so that no
        // "-hero:" from outside changes what the answers do, and TearDown puts them back.
        savedArguments = GetProgramArguments();
        SetProgramArguments({"tarnhold"});
        // Both singletons are dropped before the writable path is set, so the next use builds them
        // anew and the settings land in the temporary folder instead of those of an earlier test.
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
        FileUtils::getInstance()->setWritablePath(temp.path() + "/");
        UserDefault::setUserDefaultFileName(UserDefault::kDefaultFileName);
        const std::string path = loginFile();
        // The path is captured by value, so the source does not depend on the fixture's members.
        // Fixed machine and user keys keep the test independent of the computer it runs on.
        SetRememberedLoginKeysSource([path] { return RememberedLoginKeys{path, "machine-a", "user-a"}; });
        // Created only after the folders, arguments and key source are in place, so that anything
        // it reads on construction comes from the test's own setup.
        client = std::make_unique<Client>();
        login = &client->dialogSystem->GetLoginMenuData().data;
        login->screen.consolePrint = [this](const std::string& key, const LoginTextArgs& args) {
            console.push_back(echo(key, args));
        };
        login->screen.statusPrint = [this](const std::string& key, const LoginTextArgs& args) {
            status.push_back(echo(key, args));
        };
        // Differs on purpose from the record's "pilot1" below, so a printed line shows which of
        // the two names it was built from: account code 2 prints "pilot1", hero code 3 prints
        // "typed-pilot".
        login->screen.loginNameText = [] { return std::string("typed-pilot"); };
        client->loginRecord.loginName = "pilot1";
        openLoginDialog();
    }
    void TearDown() override {
        // The dialogs and the client go first, while the singletons and the key source they may
        // use still exist. The login pointer dangles from the reset on.
        client->dialogSystem->CloseAllDialogs();
        client.reset();
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        SetRememberedLoginKeysSource(nullptr);
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
        SetProgramArguments(savedArguments);
    }

    // A failed ASSERT returns from this helper only. As it is SetUp's last step, nothing there
    // runs on afterwards, and the framework then leaves out the test body.
    void openLoginDialog() {
        DialogSystem& dialogs = *client->dialogSystem;
        savedSearchPaths = FileUtils::getInstance()->getGivenSearchPaths();
        FileUtils::getInstance()->setSearchPaths({TARNHOLD_FIXTURES_DIR "/"});
        dialogs.SetDialogsRootDir("ui/login_answers/");
        tinyxml2::XMLDocument group;
        ASSERT_EQ(group.LoadFile(TARNHOLD_FIXTURES_DIR "/ui/login_answers/dialogs.xml"), tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(group.FirstChildElement("DialogsInfo"), 0);
        ASSERT_TRUE(dialogs.OpenDialog("Login"));
        // The login data's item pointers are filled by hand from the fixture's tree. Each lookup
        // goes through the result of an earlier one, so the order of these lines matters and a
        // missing parent would be dereferenced as null.
        DialogItem* main = dialogs.GetDialogInfo("Login")->rootItem->FindChild("MainPanel");
        login->Registration = main->FindChild("Registration");
        login->HeroesPanel = main->FindChild("HeroesPanel");
        login->UserList = login->HeroesPanel->FindChild("UserList");
        login->Slider = login->UserList->FindChild("Slider");
        // This caption comes back as the argument of the status line "login_reg_help|Register" for
        // account code 2.
        login->Registration->AsText()->SetText("Register");
        // Counts clicks made by the code under test, since no test presses the button itself.
        login->Registration->SetHookEventFunc(DialogHook::ButtonClick,
                                              [this](DialogItem*, std::int32_t) { ++registrationClicks; });
    }

    // Every field but the hero list is filled, so any code can be tried and each expected line
    // traced to its source. The 1500 minutes split into 1 day, 1 hour and 0 minutes.
    LoginResponse accountAnswer(std::int32_t code) const {
        LoginResponse answer;
        answer.result = code;
        answer.versionMajor = 4;
        answer.versionMinor = 10;
        answer.text = "Account";
        answer.banMinutes = 1500;
        answer.banText = "cheating";
        return answer;
    }

    // The cast is unchecked and the pointer is dereferenced, so this needs the dialog open and
    // UserList found.
    DialogList& userList() const { return *static_cast<DialogList*>(login->UserList); }
    std::string loginFile() const { return temp.file(kRememberedLoginFileName); }

    std::unique_ptr<Client> client;
    // Points into the client's dialog system and is owned by it, so it is valid only as long as
    // the client.
    DlgWrk::MenuDataLogin::Data* login = nullptr;
    Lines console;
    Lines status;
    std::int32_t registrationClicks = 0;
    std::vector<std::string> savedArguments;
    std::vector<std::string> savedSearchPaths;
};

// --- message 50, code by code

struct AccountCase {
    // One row of the table: the answer's code, the exact lines expected on console and status, and
    // the state the login screen must be left in.
    std::int32_t code;
    Lines console;
    Lines status;
    bool registrationAllowedAfter; // it starts set
    std::int32_t registrationClicks;
};

TEST_F(LoginAnswersTest, EveryAccountAnswerPrintsItsLinesSetsItsFlagsAndStopsTheWait) {
    const Lines none;
    // Code 1 is the only one here that withdraws the registration, and code 2 the only one that
    // clicks the button. Code 1 prints no status line because this answer carries no heroes. Codes
    // without a text, and the out-of-range -1, must still end the wait.
    const std::vector<AccountCase> cases = {
        {0, {"LGN_RSP_VERSION_WRONG|4|10"}, none, true, 0},
        {1, {"LGN_RSP_HERO_EXIST|Account"}, none, false, 0},
        {2, {"LGN_RSP_HERO_NOT_EXIST|pilot1"}, {"login_reg_help|Register"}, true, 1},
        {3, {"LGN_RSP_HERO_NOT_EXIST|pilot1", "LGN_RSP_HERO_NOT_EXIST_REG_BAN"}, none, true, 0},
        {4, none, none, true, 0},
        {5, {"LGN_RSP_HERO_EMAIL_WRONG"}, none, true, 0},
        {6, none, none, true, 0},
        {7, none, none, true, 0},
        {8, none, none, true, 0},
        {9, none, none, true, 0},
        {10, {"LGN_RSP_HERO_PWD_WRONG"}, none, true, 0},
        {11, none, none, true, 0},
        {12, none, none, true, 0},
        {13, none, none, true, 0},
        {14, {"LGN_RSP_LOGIN_OK_BAN_ON_HOURS|1|1|0|cheating"}, none, true, 0},
        {15, none, none, true, 0},
        {16, {"LGN_RSP_LOGIN_NO_MONEY"}, none, true, 0},
        {17, none, none, true, 0},
        {18, none, none, true, 0},
        {19, none, none, true, 0},
        {20, none, none, true, 0},
        {-1, none, none, true, 0},
    };
    for (const AccountCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // One client serves all the codes, so lines, clicks and flags are reset before each one.
        // Otherwise the flag cleared by code 1 would leak into the rows after it.
        console.clear();
        status.clear();
        registrationClicks = 0;
        login->registrationAllowed = true;
        login->heroAccepted = false;
        // Set beforehand so that finding it false afterwards proves that the answer cleared it.
        login->waitingForAnswer = true;
        OnLoginResponse(*client, accountAnswer(c.code));
        EXPECT_EQ(console, c.console);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(login->registrationAllowed, c.registrationAllowedAfter);
        EXPECT_EQ(registrationClicks, c.registrationClicks);
        // Stays false even for code 13, which accepts a hero only when it arrives as a hero
        // answer.
        EXPECT_FALSE(login->heroAccepted);
        EXPECT_FALSE(login->waitingForAnswer);
    }
}

// --- messages 48 and 49, code by code

TEST_F(LoginAnswersTest, EveryHeroAnswerPrintsItsLinesAndOnlyCodeThirteenAcceptsTheHero) {
    // Code 3 names the typed login, not the record's. Code 14 comes with no ban fields set here,
    // and its line takes the form without a duration, with "-" standing in for the empty reason.
    const std::vector<std::pair<std::int32_t, Lines>> cases = {
        {0, {}},
        {1, {}},
        {2, {}},
        {3, {"LGN_RSP_HERO_NOT_EXIST|typed-pilot", "LGN_RSP_HERO_NOT_EXIST_REG_BAN"}},
        {4, {"LGN_RSP_HERO_NAME_WRONG"}},
        {5, {"LGN_RSP_HERO_EMAIL_WRONG"}},
        {6, {"LGN_RSP_HERO_NAME_EXIST"}},
        {7, {"LGN_RSP_HERO_LGN_NOT_EXIST"}},
        {8, {"LGN_RSP_HERO_LGN_EXIST"}},
        {9, {"LGN_RSP_HERO_BUSY"}},
        {10, {"LGN_RSP_HERO_PWD_WRONG"}},
        {11, {"LGN_RSP_HERO_CANT_CREATE"}},
        {12, {"LGN_RSP_PSWD_NOT_CHECKED"}},
        {13, {"LGN_RSP_LOGIN_OK|Westmark"}},
        {14, {"LGN_RSP_LOGIN_OK_BAN|-"}},
        {15, {}},
        {16, {}},
        {17, {}},
        {18, {"LGN_RSP_HERO_MANY_ONLINE"}},
        {19, {"LGN_RSP_HERO_MANY_ONLINE_PREMIUM"}},
        {20, {}},
    };
    for (const auto& [code, lines] : cases) {
        SCOPED_TRACE("code " + std::to_string(code));
        console.clear();
        login->heroAccepted = false;
        login->waitingForAnswer = true;
        LoginResponse answer;
        answer.result = code;
        answer.text = "Westmark";
        // Called directly, without OnLoginResponse around it. Printing the text leaves the wait
        // flag alone, which is why it is expected to be still set below, unlike in the account
        // test.
        LoginAnswer::ShowText(*client, answer);
        EXPECT_EQ(console, lines);
        EXPECT_EQ(login->heroAccepted, code == 13);
        EXPECT_TRUE(login->waitingForAnswer);
        EXPECT_TRUE(status.empty());
    }
}

// --- bans

TEST_F(LoginAnswersTest, ABanShowsDaysHoursAndMinutesOrOnlyTheReasonWithoutEnd) {
    // Minutes split by 1440 and then by 60: 1500 leaves 60 after one day, so 1 day, 1 hour, 0
    // minutes. A ban of 0 minutes still prints the timed form; only the kBanWithoutEnd value drops
    // the numbers.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {1500, "LGN_RSP_LOGIN_OK_BAN_ON_HOURS|1|1|0|cheating"},
        {59, "LGN_RSP_LOGIN_OK_BAN_ON_HOURS|0|0|59|cheating"},
        {1440, "LGN_RSP_LOGIN_OK_BAN_ON_HOURS|1|0|0|cheating"},
        {0, "LGN_RSP_LOGIN_OK_BAN_ON_HOURS|0|0|0|cheating"},
        {LoginResponse::kBanWithoutEnd, "LGN_RSP_LOGIN_OK_BAN|cheating"},
    };
    for (const auto& [minutes, line] : cases) {
        console.clear();
        LoginResponse answer = accountAnswer(14);
        answer.banMinutes = minutes;
        OnLoginResponse(*client, answer);
        EXPECT_EQ(console, Lines{line}) << minutes;
    }
}

// --- the hero list

TEST_F(LoginAnswersTest, AnAcceptedAccountListsItsHeroesEnabledWhenTheyCanBeChosen) {
    login->authorizationPanelOpen = true;
    LoginResponse answer = accountAnswer(1);
    // The three entries cover each kind once. The kind 2 entry can be chosen although its id is 0,
    // while the kind 1 entry with the same id is listed but disabled.
    answer.heroes = {hero("Ace Pilot", 0, 7, "level 3"), hero("Lost", 1, 0), hero("Newcomer", 2, 0, "new")};
    OnLoginResponse(*client, answer);
    const std::vector<DialogList::Row>& rows = userList().GetRows();
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::tuple<std::string, bool, std::int32_t, std::string>> expected = {
        {"Ace Pilot", true, 0, "level 3"}, {"Lost", false, 1, ""}, {"Newcomer", true, 2, "new"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [text, enabled, data, tooltip] = expected[i];
        EXPECT_EQ(rows[i].button->GetText(), text);
        EXPECT_EQ(rows[i].enabled, enabled) << text;
        EXPECT_EQ(rows[i].Data, data);
        // A row without a text may have no tooltip at all, so null is compared as an empty string.
        const std::string* tip = rows[i].button->GetToolTips();
        EXPECT_EQ(tip != nullptr ? *tip : std::string(), tooltip);
    }
    // A list with at least one hero must leave the panel shown; the next test covers the opposite.
    EXPECT_FALSE(login->HeroesPanel->HasFlag(DialogItemFlag::Suspended));
    EXPECT_EQ(status, Lines{"login_heroes_panel_status"});
    EXPECT_EQ(login->lastAnswer.heroes.size(), 3u);
    EXPECT_EQ(login->lastAnswer.text, "Account");
}

TEST_F(LoginAnswersTest, AnAccountWithoutHeroesHidesThePanelAndEmptiesTheList) {
    // The first answer fills the list so that the second has something to remove. An empty list on
    // a fresh dialog would prove nothing.
    LoginResponse first = accountAnswer(1);
    first.heroes = {hero("Ace", 0, 7)};
    OnLoginResponse(*client, first);
    ASSERT_EQ(userList().GetRows().size(), 1u);
    OnLoginResponse(*client, accountAnswer(1));
    EXPECT_TRUE(userList().GetRows().empty());
    EXPECT_TRUE(login->HeroesPanel->HasFlag(DialogItemFlag::Suspended));
}

TEST_F(LoginAnswersTest, AnswersAfterTheLoginDialogClosedTouchNoneOfItsItems) {
    client->dialogSystem->CloseDialog("Login");
    // Closing alone may leave the items waiting for deletion, so they are removed here, before any
    // answer could reach for them.
    client->dialogSystem->RemoveDeletedItems();
    LoginResponse accepted = accountAnswer(1);
    accepted.heroes = {hero("Ace", 0, 7)};
    OnLoginResponse(*client, accepted);
    OnLoginResponse(*client, accountAnswer(2));
    EXPECT_EQ(console, (Lines{"LGN_RSP_HERO_EXIST|Account", "LGN_RSP_HERO_NOT_EXIST|pilot1"}));
    // The lines are printed even without the dialog. The help line's argument is empty because
    // there is no button left to take the caption from.
    EXPECT_EQ(status, (Lines{"login_heroes_panel_status", "login_reg_help|"}));
    EXPECT_EQ(registrationClicks, 0);
    // The refusal of code 2 came last and carried no heroes, yet the one hero of the accepted
    // answer is still there: the refusal does not replace the stored answer.
    EXPECT_EQ(login->lastAnswer.heroes.size(), 1u);
}

// --- "-hero:"

TEST(WantedHeroTest, TheSwitchIsOneWholeArgumentAndOnlyItsFirstWordCounts) {
    // These tests have no fixture, so the process's arguments are saved here and restored at the
    // end by hand.
    const std::vector<std::string> saved = GetProgramArguments();
    // The name is lowered and cut at its first space, so "Ace Pilot" gives "ace". The switch must
    // begin its argument, which rules out "x-hero:ace" and the one inside "-config:", and an empty
    // name counts as no choice.
    const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
        {{"tarnhold"}, std::nullopt},
        {{"tarnhold", "-hero:"}, std::nullopt},
        {{"tarnhold", "-hero:ACE"}, "ace"},
        {{"tarnhold", "-hero:Ace Pilot"}, "ace"},
        {{"tarnhold", "-config:x", "-hero:Nova"}, "nova"},
        {{"tarnhold", "x-hero:ace"}, std::nullopt},
        {{"tarnhold", "-config:-hero:ace"}, std::nullopt},
    };
    for (const auto& [arguments, wanted] : cases) {
        SetProgramArguments(arguments);
        EXPECT_EQ(WantedHeroName(), wanted) << arguments.back();
    }
    SetProgramArguments(saved);
}

TEST(WantedHeroTest, TheFirstHeroWithAnIdWhoseFirstWordMatchesInAnyCaseIsChosen) {
    LoginResponse answer;
    // Looking for "ace" passes over the first two entries, whose names match but whose ids are 0,
    // and stops at "ACE Second" with id 9 before reaching id 11. Its kind of 1 does not matter.
    answer.heroes = {hero("Ace Pilot", 0, 0), hero("ace", 2, 0), hero("ACE Second", 1, 9), hero("Ace", 0, 11)};
    const HeroListEntry* found = FindWantedHero(answer, "ace");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->heroId, 9u);
    // "Pilot" occurs only as a second word, so it finds nothing.
    EXPECT_EQ(FindWantedHero(answer, "pilot"), nullptr);
}

TEST_F(LoginAnswersTest, AHeroPickedOnTheCommandLineIsRequestedInsteadOfListed) {
    LoginResponse answer = accountAnswer(1);
    answer.heroes = {hero("Ace Pilot", 0, 7), hero("Nova", 0, 8)};
    // The upper case differs from the hero's "Nova" to show that case is ignored on this path too.
    // TearDown restores the arguments.
    SetProgramArguments({"tarnhold", "-hero:NOVA"});
    OnLoginResponse(*client, answer);
    // An empty list and no status line show that the listing was left out altogether.
    EXPECT_TRUE(userList().GetRows().empty());
    EXPECT_TRUE(status.empty());

    // An empty name is no pick, so the same answer on the same client now lists both heroes.
    SetProgramArguments({"tarnhold", "-hero:"});
    OnLoginResponse(*client, answer);
    EXPECT_EQ(userList().GetRows().size(), 2u);
}

// --- the remembered login

TEST_F(LoginAnswersTest, AnAcceptedLoginIsRememberedOnlyWhenAskedAndForgottenWhenNot) {
    ClientOptions& options = client->GetOptions();
    client->loginRecord.proofBase = "0123456789abcdef0123456789abcdef";

    // With the flag set, acceptance stores the proof and the login name in the options and writes
    // the login file.
    client->loginRecord.remember = 1;
    OnLoginResponse(*client, accountAnswer(1));
    EXPECT_EQ(options.rememberedLoginProof, client->loginRecord.proofBase);
    // The name comes from the login field, not from the record's "pilot1".
    EXPECT_EQ(options.lastLoginName, "typed-pilot");
    EXPECT_EQ(UserDefault::getInstance()->getString("LastEmail", ""), "typed-pilot");
    EXPECT_TRUE(std::filesystem::exists(loginFile()));

    // Another proof with the flag clear keeps what is remembered.
    client->loginRecord.remember = 0;
    // The proof now differs from the remembered one, so this accepted login must not wipe what
    // another login left behind.
    client->loginRecord.proofBase = "ffffffffffffffffffffffffffffffff";
    // Code 13 goes through ShowText, the hero answer's path, so the rule for remembering is
    // checked there as well as on the account's path.
    LoginResponse hero = accountAnswer(13);
    LoginAnswer::ShowText(*client, hero);
    EXPECT_EQ(options.rememberedLoginProof, "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(std::filesystem::exists(loginFile()));

    // The same proof with the flag clear forgets it.
    client->loginRecord.proofBase = "0123456789abcdef0123456789abcdef";
    LoginAnswer::ShowText(*client, hero);
    EXPECT_TRUE(options.rememberedLoginProof.empty());
    EXPECT_FALSE(std::filesystem::exists(loginFile()));
}

// --- what the client's dispatch and interface reach

TEST_F(LoginAnswersTest, TheClientsDispatchAndInterfaceReachTheLoginScreen) {
    // Puts a message in the client's queue as if it had come from the network and dispatches it at
    // once, so its effects can be checked right after the call.
    const auto receive = [this](const NetBitStream& stream) {
        net::Packet packet;
        packet.data.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
        // The exact bit count is passed beside the bytes because the account message ends in a
        // single bit and so does not fill its last byte.
        packet.bitSize = static_cast<std::uint32_t>(stream.GetNumberOfBitsUsed());
        client->packetQueue.push_back(QueuedPacket::Make(packet));
        client->DispatchPackets();
    };
    login->waitingForAnswer = true;
    // As an account answer, code 13 prints nothing, so the cleared wait flag is its only visible
    // effect and it adds none of the three lines counted below.
    NetBitStream info; // the account answer of code 13, without a hero list
    info.WriteUInt8(MsgConnectionInfo);
    info.WriteUInt8(13);
    info.WriteUInt8(0);
    info.WriteUInt16(0);
    info.WriteBit(false);
    receive(info);
    EXPECT_FALSE(login->waitingForAnswer);

    NetBitStream accepted;
    accepted.WriteUInt8(MsgConnectionRequestAccepted);
    receive(accepted);
    EXPECT_TRUE(login->connected);
    // The same code given as a hero's answer does accept the hero and prints the second line.
    client->gameInterface.OnHeroLoginAnswer(13);
    EXPECT_TRUE(login->heroAccepted);
    client->gameInterface.GetServices().loginConsolePrintNoConnect("disconnect_reason_x");
    ASSERT_EQ(console.size(), 3u);
    EXPECT_EQ(console[0], "login_on_connect");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the argument open.
    EXPECT_EQ(console[1].rfind("LGN_RSP_LOGIN_OK|", 0), 0u);
    EXPECT_EQ(console[2].rfind("login_no_connect|", 0), 0u);
}

// --- filling a localized template

TEST(FormatLoginTextTest, PlaceholdersTakeTheArgumentsInOrderAndNeverReadMore) {
    // Longer than the limit of the result: 3000 characters go in and the first 2047 come out.
    const std::string longText(3000, 'x');
    // An argument's own type wins over the placeholder's, so "%s" takes the number 7 and "%d"
    // takes a string. Once the arguments run out, a placeholder stays as written, as do "%n" and
    // "%x" even with an argument to spare. Width, precision and alignment are kept: "%5s" pads
    // "ab" to "   ab" and "%-3d" turns 7 into "7  ".
    const std::vector<std::tuple<std::string, LoginTextArgs, std::string>> cases = {
        {"Version %d.%.2d", {4, 10}, "Version 4.10"},
        {"%d days %d h %d min: %s", {1, 1, 0, std::string("x")}, "1 days 1 h 0 min: x"},
        {"%s", {7}, "7"},
        {"%d", {std::string("text")}, "text"},
        {"%s and %s", {std::string("one")}, "one and %s"},
        {"100%% %n %x", {5}, "100% %n %x"},
        {"%5s|%-3d|", {std::string("ab"), 7}, "   ab|7  |"},
        {"%ld left", {3}, "3 left"},
        {"trailing %", {}, "trailing %"},
        {longText, {}, std::string(2047, 'x')},
    };
    for (const auto& [text, args, expected] : cases) {
        // The failure text is cut to 40 characters so that the 3000-character case does not flood
        // the output.
        EXPECT_EQ(FormatLoginText(text, args), expected) << text.substr(0, 40);
    }
}

} // namespace
