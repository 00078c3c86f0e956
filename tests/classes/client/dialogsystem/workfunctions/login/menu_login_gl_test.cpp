// The login screen on the sample "Login" layout, in an 800 x 600 window
// (the text fields hold their text in engine nodes), with the real client
// connected to the scripted fake game server on loopback: what the player
// types goes out as message 152 with the proof the server checks, the
// remembered login stands in for the password only where it may, and a
// closed port ends in the screen's own no-connection line. Frames are
// driven here; waits are bounded.

#include "classes/client/client_login.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/login/menu_login.h"
#include "tests/classes/client/dialogsystem/workfunctions/login/game_entry_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

using game_entry::GameEntryTest;
using game_entry::kChallenge;
using game_entry::kLoginRequest;
using game_entry::kMachineId;
using testing_support::FakeGameServer;

// The login name and proof of a received message 152.
struct SentLogin {
    std::string name;
    std::string proof;
};

// The fields are read in the order the message carries them: id byte, one version byte, two 16-bit
// version numbers, then name and proof as strings. A message with another id, or one that ends too
// soon, gives nullopt, so callers may try this on whatever the server received.
std::optional<SentLogin> ReadLogin(const FakeGameServer::Message& message) {
    NetBitStream stream(message.data(), message.size(), true);
    std::uint8_t id = 0;
    std::uint8_t major = 0;
    std::uint16_t middle = 0;
    std::uint16_t minor = 0;
    SentLogin sent;
    // The id is compared before the later reads, so a message of another kind is turned away at
    // its first byte and its remaining bytes are not taken for a name or proof.
    if (!stream.ReadByte(id) || id != kLoginRequest || !stream.ReadByte(major) || !stream.ReadUInt16(middle) ||
        !stream.ReadUInt16(minor) || !stream.ReadString(sent.name) || !stream.ReadString(sent.proof)) {
        return std::nullopt;
    }
    return sent;
}

// Adds to the shared game-entry fixture what the login form needs: reading the sent login back
// from the server, reading wrapped status texts, and computing the proof that a given password
// should lead to.
class LoginMenuTest : public GameEntryTest {
protected:
    DlgWrk::MenuDataLogin::Data& Data() { return LoginData(); }
    // Returns the first login in order of arrival. A second login on the same server would go
    // unseen, so a test that logs in repeatedly needs a new server for each round.
    std::optional<SentLogin> ReceivedLogin() const {
        for (const FakeGameServer::Message& message : server->Received()) {
            if (auto sent = ReadLogin(message)) {
                return sent;
            }
        }
        return std::nullopt;
    }
    // Drives no frames itself, so it suits a request that a click has already sent off. The result
    // of the wait is not looked at: after five seconds without the message the search below comes
    // back empty, and the caller's assertion reports it.
    std::optional<SentLogin> WaitForLogin() {
        server->WaitForMessage(kLoginRequest, std::chrono::milliseconds(5000));
        return ReceivedLogin();
    }
    // Runs frames until the login request has arrived.
    std::optional<SentLogin> WaitForLoginWhileRunning() {
        // For logins that the screen starts on its own, which need frames to get that far. If the
        // time runs out, the second search returns nullopt and the caller's assertion fails.
        RunUntil([&] { return ReceivedLogin().has_value(); });
        return ReceivedLogin();
    }
    std::string StatusText() { return UnwrappedText(Data().StatusLine); }
    // A text item's text; it wraps where its width ends: the breaks are
    // taken out.
    static std::string UnwrappedText(DialogItem* item) {
        // A null item, or one that is not a text, reads as an empty string, so a missing item
        // shows up as a failed comparison and not as a crash.
        DialogText* shown = item != nullptr ? item->AsText() : nullptr;
        std::string text = shown != nullptr ? shown->GetText() : std::string();
        // A break is the two characters backslash and n, not a line feed, hence the erase of two:
        // a text of ab, backslash, n, cd becomes abcd. The search starts over after each removal
        // until none is left.
        for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n")) {
            text.erase(at, 2);
        }
        return text;
    }
    std::string ProofFor(const std::string& proofBase) const { return MakeLoginProof(proofBase, kChallenge); }
    // Two steps: the MD5 of the password is joined with the client's constant and the machine id
    // into the proof base, and the base is then combined with the server's challenge. A remembered
    // login stores the base, so for it ProofFor alone is enough.
    std::string TypedProof(const std::string& password) const {
        return ProofFor(MakeProofBase(client->GetLoginProofConstant(), Md5HexOf(password), kMachineId));
    }
};

TEST_F(LoginMenuTest, TypedLoginNameAndPasswordGoOutWithTheirProof) {
    StartServer();
    ASSERT_TRUE(OpenUntilAccountPanel());
    // Blanks are dropped at both ends and inside as well, so " player 1 " has to arrive as
    // "player1".
    Type(Data().Login, " player 1 ");
    Type(Data().Password, "secret-pass");
    Click(Data().Enter);
    const std::optional<SentLogin> sent = WaitForLogin();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->name, "player1");
    EXPECT_EQ(sent->proof, TypedProof("secret-pass"));
    EXPECT_EQ(sent->proof.size(), 32u);
    EXPECT_TRUE(Data().waitingForAnswer);
}

TEST_F(LoginMenuTest, FromTheAccountToTheGame) {
    ScriptGameEntry();
    ASSERT_TRUE(LogInUntilHeroList());
    // The two row checks below index the list directly, so they rely on the scripted account
    // offering at least two heroes.
    DialogList* list = HeroList();
    EXPECT_TRUE(list->GetRows()[0].enabled);
    EXPECT_TRUE(list->GetRows()[1].enabled);
    EXPECT_FALSE(Data().waitingForAnswer);

    ASSERT_TRUE(ChooseFirstHeroUntilInGame());
    EXPECT_EQ(CountOf(MsgRequestLogin), 1u);
    for (const FakeGameServer::Message& message : server->Received()) {
        if (message[0] == MsgRequestLogin) {
            // The whole message is compared, not just its id, so a byte more or less after these
            // six fails the test too.
            EXPECT_EQ(message, (FakeGameServer::Message{MsgRequestLogin, 0, 0, 0, 0x13, 0x89}));
        }
    }
    EXPECT_EQ(CountOf(MsgRequestGameEnter), 1u);
    EXPECT_TRUE(client->dialogSystem->IsDialogOpen("Game"));
}

TEST_F(LoginMenuTest, HeroNamesAreCheckedAndWithoutAnAvatarNoHeroIsAskedFor) {
    // The last name passes the name rules and so gets as far as the avatar check; the others stop
    // before it. "abcdefghijklm" is one letter over the limit of twelve, and "Hero one" fails
    // because of its blank, not its length.
    const struct {
        const char* name;
        const char* heroName;
        const char* status;
    } cases[] = {
        {"empty", "", "Name your hero."},
        {"a blank inside", "Hero one", "Only letters a-z, A-Z, digits and _, at most 12."},
        {"thirteen letters", "abcdefghijklm", "Only letters a-z, A-Z, digits and _, at most 12."},
        {"valid, but the list offers no avatar", "Hero_1", "No avatar can be chosen now."},
    };
    StartServer();
    ASSERT_TRUE(OpenUntilAccountPanel());
    // No prototypes are loaded here, so the list must be empty. With an avatar in it the last case
    // would send a request instead of showing its status.
    ASSERT_TRUE(Data().avatars.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type(Data().NameHero, c.heroName);
        Click(Data().CreateHero);
        EXPECT_EQ(StatusText(), c.status);
    }
    EXPECT_EQ(CountOf(MsgRequestCreateHero), 0u);
}

TEST_F(LoginMenuTest, ANewHeroGoesOutWithItsAvatarAndTheRememberChoiceStays) {
    testing_support::TempDir temp;
    // The avatars come from the hero prototypes, so services, world manager and prototypes have to
    // be in place before the dialog opens.
    SetEntityServices({});
    client->worldManager->Init();
    ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client->worldManager, temp.path()));
    // Emptied before the opening, so the one avatar asserted below was put there by this opening
    // and the prototypes just loaded.
    Data().avatars.clear();
    StartServer();
    ASSERT_TRUE(OpenUntilAccountPanel());
    ASSERT_EQ(Data().avatars.size(), 1u);
    // Set to 1 so that a hero creation that resets the choice would be noticed by the check after
    // the message loop.
    client->loginRecord.remember = 1;
    Type(Data().NameHero, "Hero_1");
    Click(Data().CreateHero);
    ASSERT_TRUE(RunUntil([&] { return CountOf(MsgRequestCreateHero) == 1; }));
    for (const FakeGameServer::Message& message : server->Received()) {
        if (message[0] != MsgRequestCreateHero) {
            continue;
        }
        NetBitStream stream(message.data(), message.size(), true);
        std::uint8_t id = 0;
        std::string name;
        // Starts at a value other than the expected 0, so the comparison can pass only with the
        // byte taken from the message.
        std::uint8_t avatar = 0xFF;
        ASSERT_TRUE(stream.ReadByte(id) && stream.ReadString(name) && stream.ReadByte(avatar));
        EXPECT_EQ(name, "Hero_1");
        EXPECT_EQ(avatar, 0);
    }
    EXPECT_EQ(client->loginRecord.remember, 1);
    // The dialogs and the avatar list go first, since both were filled from the prototypes that
    // are unloaded next.
    client->dialogSystem->CloseAllDialogs();
    Data().avatars.clear();
    testing_support::UnloadSamplePrototypes();
    SetEntityServices({});
}

TEST_F(LoginMenuTest, ShortFieldsAreRefusedWithTheirStatusAndNothingIsSent) {
    // Lengths count after the blanks are gone: "ab cde" is six characters as typed but five as
    // checked. The cut sequence at the end of "player\xC3" empties the whole name, so it is
    // refused as too short and not shortened to "player".
    const struct {
        const char* name;
        const char* login;
        const char* password;
        const char* status;
    } cases[] = {
        {"five letters with a blank inside", "ab cde", "secret-pass", "The login name needs at least 6 characters."},
        {"password of five", "player1", "12345", "The password needs at least 6 characters."},
        {"invalid UTF-8 is empty", "player\xC3", "secret-pass", "The login name needs at least 6 characters."},
    };
    StartServer();
    ASSERT_TRUE(OpenUntilAccountPanel());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type(Data().Login, c.login);
        Type(Data().Password, c.password);
        Click(Data().Enter);
        EXPECT_EQ(StatusText(), c.status);
        EXPECT_FALSE(Data().waitingForAnswer);
    }
    EXPECT_FALSE(ReceivedLogin().has_value());
}

TEST_F(LoginMenuTest, TheRememberedProofStandsInOnlyForTheUntouchedPlaceholderOfTheRememberedName) {
    const std::string savedBase = "0123456789abcdef0123456789abcdef";
    const struct {
        const char* name;
        const char* login;    // null: as shown
        const char* password; // null: the placeholder left untouched
        bool savedUsed;
    } cases[] = {
        {"untouched: logs in after 51 without a click", nullptr, nullptr, true},
        {"another login name", "otherplayer", nullptr, false},
        {"an edited password", nullptr, "typed-pass", false},
        {"the placeholder typed again", nullptr, kSavedPasswordPlaceholder, false},
    };
    // Each round gets a closed screen, a dropped connection and a new server, so that
    // ReceivedLogin cannot find the login of the round before. Name and proof are set before the
    // dialog opens, because the opening fills the fields from them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->dialogSystem->CloseAllDialogs();
        client->Disconnect();
        NewServer();
        client->GetOptions().lastLoginName = "saveduser";
        client->GetOptions().rememberedLoginProof = savedBase;
        client->loginRecord.remember = 0;
        StartServer();
        ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
        ASSERT_NE(Data().Password, nullptr);
        EXPECT_EQ(Data().Password->AsTextField()->GetText(), kSavedPasswordPlaceholder);
        if (c.savedUsed) {
            // Nothing is typed or clicked: the screen logs in by itself.
            const std::optional<SentLogin> sent = WaitForLoginWhileRunning();
            ASSERT_TRUE(sent.has_value());
            EXPECT_EQ(sent->name, "saveduser");
            // The remembered base goes straight into the challenge step; no password is hashed on
            // this path.
            EXPECT_EQ(sent->proof, ProofFor(savedBase));
            continue;
        }
        // Edits before the panel opens count as the player's.
        if (c.login != nullptr) {
            Type(Data().Login, c.login);
        }
        if (c.password != nullptr) {
            // Typing the placeholder over itself would leave the same text in the field. Going
            // through "x", with a frame for the screen to take it in, makes the retyped
            // placeholder a real edit.
            Type(Data().Password, "x");
            Frame();
            Type(Data().Password, c.password);
        }
        const std::optional<SentLogin> sent = WaitForLoginWhileRunning();
        ASSERT_TRUE(sent.has_value());
        // With another login name and the password untouched, the placeholder itself is hashed
        // like a typed password. The remembered base must not go out under a different name.
        const std::string password = c.password != nullptr ? c.password : kSavedPasswordPlaceholder;
        EXPECT_EQ(sent->proof, TypedProof(password));
        EXPECT_NE(sent->proof, ProofFor(savedBase));
    }
}

// A remembered-login file that does not decrypt loads as no proof (the
// options' own tests show that): the screen then offers the remembered name
// with an empty password and logs in by nothing.
TEST_F(LoginMenuTest, WithoutARememberedProofThePasswordFieldStaysEmpty) {
    client->GetOptions().lastLoginName = "saveduser";
    // An empty proof means that none is remembered, although the name still is. The form must then
    // fill in the name and leave the password empty.
    client->GetOptions().rememberedLoginProof.clear();
    client->loginRecord.remember = 0;
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
    ASSERT_NE(Data().Password, nullptr);
    ASSERT_NE(Data().Login, nullptr);
    EXPECT_EQ(Data().Password->AsTextField()->GetText(), "");
    EXPECT_EQ(Data().Login->AsTextField()->GetText(), "saveduser");
    EXPECT_FALSE(Data().savedPasswordShown);
}

TEST_F(LoginMenuTest, AClosedPortEndsInTheScreensNoConnectionLine) {
    // A port that was just free: nothing listens there.
    ASSERT_TRUE(server->Start());
    // The port has to be read while the server still runs; after Stop the address built from it
    // leads nowhere.
    const std::uint16_t port = server->Port();
    server->Stop();
    client->SetServerAddress("127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
    const std::string line = "No connection to the server: ";
    // The display may wrap in the middle of the line, so the breaks are removed before the search.
    // It is a search and not a comparison because other text may stand around the line.
    EXPECT_TRUE(RunUntil([&] { return UnwrappedText(Data().ConsoleDisplay).find(line) != std::string::npos; }));
    EXPECT_TRUE(client->dialogSystem->IsDialogOpen("Login"));
}

} // namespace
