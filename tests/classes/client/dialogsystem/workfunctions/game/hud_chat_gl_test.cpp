// The game screen's chat line in a window (its input field and its texts'
// heights need the window's labels), with the real client in the game
// against the scripted fake game server: what a typed line sends, how the
// input field steps through the sent lines, how the chat display keeps to
// its height, and which message box a text's height opens.

#include "classes/client/client_options.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_chat.h"
#include "classes/client/dialogsystem/workfunctions/hud_state.h"
#include "classes/client/message_box_request.h"
#include "classes/entities/robot.h"
#include "engine/core/ime_dispatcher.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/key_code.h"
#include "tests/classes/client/dialogsystem/workfunctions/login/game_entry_fixture.h"
#include "tests/classes/client/shown_chat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using game_entry::kMarkerRequest;
using testing_support::FakeGameServer;

// The first byte of a received message is its id, which ChatSent compares with this.
constexpr std::uint8_t kChatRequest = 203;
constexpr std::intptr_t kKeyUp = 28;
constexpr std::intptr_t kKeyDown = 29;
constexpr std::intptr_t kKeyEnter = 164;

// A chat message (203) as the server reads it.
struct SentChat {
    std::string text;
    std::int32_t channel = 0;
    bool operator==(const SentChat& other) const { return text == other.text && channel == other.channel; }
};

// GoogleTest uses this to print the messages when two lists differ.
std::ostream& operator<<(std::ostream& out, const SentChat& chat) {
    return out << "\"" << chat.text << "\" on " << chat.channel;
}

// Enters the game once per test and keeps the chat input field at hand. Tests drive the field
// through Key or the dialog system, then read the outcome in three places: the field's text, the
// interface's chat state, and what the fake server received.
class HudChatTest : public game_entry::GameEntryTest {
protected:
    void SetUp() override {
        GameEntryTest::SetUp();
        // The base SetUp may skip or fail, and the client cannot be relied on then. A return here
        // is enough, because GoogleTest does not run the test body in either case.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(EnterGame());
        ASSERT_TRUE(client->dialogSystem->IsDialogOpen("Game"));
        field = Hud().items.ChatInput->AsTextField();
        ASSERT_NE(field, nullptr);
        // Called for its side effect: it moves seen past whatever was sent while entering the
        // game.
        ChatSent();
    }

    DlgWrk::HudState& Hud() { return client->dialogSystem->GetGameMenuData().hud; }
    Interface& ui() { return client->gameInterface; }

    // The chat messages the server received since the last call: a marker
    // request sent now arrives after everything sent before it.
    std::vector<SentChat> ChatSent() {
        // Counted before the request goes out, so that an earlier marker is not taken for this
        // one.
        const std::size_t before = CountOf(kMarkerRequest);
        client->SendChangeWeapon34();
        const auto deadline = std::chrono::steady_clock::now() + game_entry::kWaitLimit;
        // Waits in short slices until the count grows or the limit passes. Running out of time is
        // no failure here; the messages that did arrive are read as usual.
        while (CountOf(kMarkerRequest) == before && std::chrono::steady_clock::now() < deadline) {
            server->WaitForMessage(kMarkerRequest, game_entry::kPollSlice);
        }
        std::vector<SentChat> chats;
        const auto received = server->Received();
        // Received gives the messages from the start of the connection, so reading begins at the
        // first one not yet looked at.
        for (std::size_t i = seen; i < received.size(); ++i) {
            if (received[i].empty() || received[i][0] != kChatRequest) {
                continue;
            }
            net::Packet packet;
            packet.data = received[i];
            packet.bitSize = static_cast<std::uint32_t>(packet.data.size() * 8);
            NetBitStream stream(packet);
            std::uint8_t id = 0;
            std::uint8_t channel = 0;
            SentChat chat;
            // The reads must follow the order on the wire: id, text, channel. The channel is read
            // as one byte and widened afterwards.
            stream.ReadUInt8(id);
            stream.ReadString(chat.text);
            stream.ReadUInt8(channel);
            chat.channel = channel;
            chats.push_back(chat);
        }
        seen = received.size();
        return chats;
    }
    // Hands the key straight to the field's worker, so the focus and the hot keys play no part.
    // The result tells whether the field handled it.
    std::int32_t Key(std::intptr_t code) {
        return client->dialogSystem->CallWorker(field->Id, DialogMessage::KeyDown, code, 0);
    }
    // Puts a line into the interface's chat directly, without the server.
    void Say(std::uint8_t channel, const std::string& text) {
        ChatMessage line(ChatMessage::kLine, channel, 0);
        line.text = text;
        ui().AddChatMessage(line);
    }

    // The dialogs a message box opens, as stand-ins (ids from 61000) that
    // note their names when they are created.
    static std::vector<std::string>& OpenedBoxes() {
        // Static because NoteBox is a plain function with no access to the fixture. The list
        // therefore outlives a single test and must be cleared before use.
        static std::vector<std::string> opened;
        return opened;
    }
    static std::int32_t NoteBox(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
        if (message == DialogMessage::Create) {
            OpenedBoxes().push_back(item->GetName());
        }
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // Writes one small layout file per name and then a table that maps each name to its file and
    // id, the same two parts a real dialog has. The worker is registered first, as the layouts
    // refer to it by name.
    void InstallMessageBoxes(const std::vector<std::string>& names) {
        client->dialogSystem->AddWorkFunction("Test_NoteBox", &NoteBox);
        const std::string folder = temp.path() + "/" + client->dialogSystem->GetDialogsRootDir();
        std::filesystem::create_directories(folder);
        // The test's folder is listed along with the game data, so that the layouts written below
        // can be found.
        engine::FileUtils::getInstance()->setSearchPaths({temp.path() + "/", TARNHOLD_DATA_DIR "/game/"});
        std::string table = "<DialogsInfo>";
        std::int32_t id = 61000;
        for (const std::string& name : names) {
            const std::string ids = std::to_string(id);
            table += "<" + name + " Id=\"" + ids + "\"><NameFileDialog Value=\"box_" + name + ".xml\"/></" + name + ">";
            // The stream is a temporary, so the file is closed and complete at the end of this
            // statement.
            std::ofstream(folder + "box_" + name + ".xml")
                << "<" << name << " Id=\"" << ids << "\" Name=\"" << name
                << "\" X=\"0\" Y=\"0\" W=\"10\" H=\"10\" Worker=\"Test_NoteBox\"/>";
            // Leaves room between the dialogs' ids: six names get 61000 to 66000.
            id += 1000;
        }
        table += "</DialogsInfo>";
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(table.c_str()), tinyxml2::XML_SUCCESS);
        client->dialogSystem->LoadDialogsInfo(document.FirstChildElement("DialogsInfo"), 0);
    }

    // Points at an item that belongs to the client's dialog system; the fixture does not own it.
    DialogTextField* field = nullptr;
    // The number of received messages that ChatSent has already gone through.
    std::size_t seen = 0;
};

TEST_F(HudChatTest, ATypedLineGoesOutOnItsChannelOrStaysOnTheClient) {
    Robot* other = population.otherRobot;
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->IsInteractive()) << "the other robot is another player's";
    // The private channel sends a line as a whisper command that names the target, so this is the
    // text expected at the server.
    const std::string whisper = "/w " + other->GetDisplayName() + " psst";
    const struct {
        const char* name;
        std::int32_t channel;
        bool targetSelected;
        const char* line;
        std::vector<SentChat> sent;
        std::int32_t channelAfter;
    } cases[] = {
        {"a plain line on the selected channel", 2, false, "hello", {{"hello", 2}}, 2},
        {"#3 with a word selects 3 and sends the rest", 2, false, "#3 word", {{" word", 3}}, 3},
        {"#3 alone only selects", 2, false, "#3", {}, 3},
        {"#7 has no channel: the rest goes on the current one", 2, false, "#7 word", {{" word", 2}}, 2},
        {"a private line without a target goes nowhere", 4, false, "psst", {}, 4},
        {"a private line to the selected robot", 4, true, "psst", {{whisper, 4}}, 4},
        {"a command on the private channel goes on 2", 4, false, "/who", {{"/who", 2}}, 4},
        {"the player's own slash command stays here", 2, false, "/calc 5 + 6", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Chosen anew for each case, because a line such as "#3" changes the channel for those
        // that follow.
        SelectChatChannel(c.channel);
        // An id of 0 means that nothing is selected, which is what keeps the first private line
        // from going out.
        ui().selectedObjectId = c.targetSelected ? other->GetId() : 0;
        // The line goes in as an argument, so a percent sign in it would not be read as a format.
        field->SetTextFormat("%s", c.line);
        EXPECT_EQ(Key(kKeyEnter), kWorkHandled);
        EXPECT_TRUE(field->GetText().empty());
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(ui().chatBox.sentLines.empty());
        EXPECT_EQ(ui().chatBox.sentLines.back().text, c.line) << "every line is recorded";
        // An empty list is a real check here: the marker reached the server and no chat message
        // came before it.
        EXPECT_EQ(ChatSent(), c.sent);
        EXPECT_EQ(client->dialogSystem->GetGameMenuData().data.chatChannel, c.channelAfter);
    }
    ui().selectedObjectId = 0;
    // The answer of the last case, /calc, shows up in the player's own chat, so that case has to
    // stay last in the table.
    EXPECT_EQ(ShownChatTexts(ui()).back(), "5+6=11.000000");
}

TEST_F(HudChatTest, TheInputFieldStepsThroughTheSentLinesAndTakesTextFromOutside) {
    // These commands are answered on the client, yet they are recorded like sent lines and so can
    // be stepped through.
    for (const char* line : {"/calc 1 + 1", "/calc 2 + 2"}) {
        field->SetTextFormat("%s", line);
        EXPECT_EQ(Key(kKeyEnter), kWorkHandled);
    }
    // Up goes from the newest line to the oldest and stays there. Down comes back to the newest,
    // then empties the field once, and a further Down changes nothing.
    const struct {
        std::intptr_t key;
        const char* text;
    } steps[] = {{kKeyUp, "/calc 2 + 2"},   {kKeyUp, "/calc 1 + 1"}, {kKeyUp, "/calc 1 + 1"},
                 {kKeyDown, "/calc 2 + 2"}, {kKeyDown, ""},          {kKeyDown, ""}};
    for (const auto& step : steps) {
        EXPECT_EQ(Key(step.key), kWorkHandled);
        EXPECT_EQ(field->GetText(), step.text) << step.key;
    }
    field->SetTextFormat("%s", "kept");
    Key(kKeyDown);
    EXPECT_EQ(field->GetText(), "kept") << "past the newest line the field keeps its text";

    // Text from outside (a quote, a chosen command file) maximises the chat
    // and takes the focus; an insert goes in at the cursor.
    MinimizeChat();
    // The worker gets the text as a bare address in an integer parameter, so the string must stay
    // alive through the call.
    const std::string quote = "\"quoted\"";
    client->dialogSystem->CallWorker(field->Id, DialogMessage::SetText, reinterpret_cast<std::intptr_t>(quote.c_str()),
                                     0);
    EXPECT_EQ(field->GetText(), quote);
    EXPECT_FALSE(client->dialogSystem->GetGameMenuData().data.smallChat);
    EXPECT_EQ(client->dialogSystem->GetFocusId(), field->Id);
    const std::string more = " and more";
    client->dialogSystem->CallWorker(field->Id, DialogMessage::InsertText,
                                     reinterpret_cast<std::intptr_t>(more.c_str()), 0);
    EXPECT_EQ(field->GetText(), quote + more);
}

// The small panel's items lie over the large one's input: hidden with their
// panel, they take no click.
TEST_F(HudChatTest, AClickOnTheInputFieldGivesItTheKeyboard) {
    // Takes the focus away first, so that the check at the end can only pass through the click.
    client->dialogSystem->SetFocus(0);
    // The window is the design's size: interface units are pixels.
    client->dialogSystem->OnMouseMove(field->X + field->W / 2, field->Y + field->H / 2);
    // Fails if another item lies above the field at this point, which tells a covered field apart
    // from a click that was not handled.
    EXPECT_EQ(client->dialogSystem->FindItemAtCursor(), field);
    client->dialogSystem->OnMouseButton(0, true);
    Frame();
    client->dialogSystem->OnMouseButton(0, false);
    Frame();
    EXPECT_EQ(client->dialogSystem->GetFocusId(), field->Id);
}

// Keys as the window gives them: through the dialog system, which offers
// them to the item with the focus first, and letters through the input
// method. Enter gives the chat line the keys; while it has them, letters go
// into it and none acts as a hot key (the map's key, the movement keys),
// and Enter sends the line.
TEST_F(HudChatTest, EnterGivesTheChatLineTheKeysAndLettersTypedThenAreNoHotKeys) {
    using key_testing::Code;
    using key_testing::Key;
    DialogSystem& dialogs = *client->dialogSystem;
    ClientOptions& options = client->GetOptions();
    // The keys are set here, so the test does not depend on the default key assignments.
    options.keyCodes[kKeyEditChat] = Code(Key::KEY_ENTER);
    options.keyCodes[kKeyMap] = Code(Key::KEY_M);
    const auto walking = [this] {
        const MoveKeyState& keys = ui().moveKeys;
        return keys.left || keys.right || keys.up || keys.down;
    };
    // One key stroke; `held` looks at the game while the key is down.
    const auto stroke = [&dialogs](Key key, const char* typed, const std::function<void()>& held) {
        // The order matters: key down, then the letter, then the look at the game, and the release
        // last. Walking can only be seen before the release.
        dialogs.OnKey(Code(key), 1);
        // Enter is passed without a text, so nothing goes to the input method for it.
        if (typed != nullptr) {
            engine::IMEDispatcher::getInstance()->dispatchInsertText(typed, std::strlen(typed));
        }
        held();
        dialogs.OnKey(Code(key), 0);
    };

    // Without the chat line having the keys, W walks and M opens the map.
    dialogs.SetFocus(0);
    stroke(Key::KEY_W, "w", [&] { EXPECT_TRUE(walking()) << "W walks"; });
    stroke(Key::KEY_M, "m", [] {});
    Frame();
    ASSERT_TRUE(dialogs.IsDialogOpen("GlobalMap")) << "M opens the map";
    // Closed again, so that the later check can only find the map open if a typed M opened it.
    dialogs.CloseDialog("GlobalMap");
    Frame();
    // The w and m typed so far had no field with the focus to go to.
    EXPECT_TRUE(field->GetText().empty());

    stroke(Key::KEY_ENTER, nullptr, [] {});
    ASSERT_EQ(dialogs.GetFocusId(), field->Id) << "Enter gives the chat line the keys";
    // The keys cover the map's key and the four movement letters; the space shows that it is typed
    // like a letter.
    const struct {
        Key key;
        const char* letter;
    } typed[] = {{Key::KEY_M, "m"}, {Key::KEY_A, "a"},     {Key::KEY_W, "w"},
                 {Key::KEY_D, "d"}, {Key::KEY_SPACE, " "}, {Key::KEY_S, "s"}};
    for (const auto& key : typed) {
        stroke(key.key, key.letter, [&] {
            // A frame passes with the key held, so a movement that starts only in the frame's
            // update would be noticed too.
            Frame();
            EXPECT_FALSE(walking()) << key.letter << " walks";
        });
        Frame();
    }
    EXPECT_EQ(field->GetText(), "mawd s");
    EXPECT_FALSE(dialogs.IsDialogOpen("GlobalMap")) << "M went into the line, not to the map";

    stroke(Key::KEY_ENTER, nullptr, [] {});
    EXPECT_TRUE(field->GetText().empty());
    // Read from the game's data, because the test does not choose a channel itself.
    const std::int32_t channel = dialogs.GetGameMenuData().data.chatChannel;
    EXPECT_EQ(ChatSent(), (std::vector<SentChat>{{"mawd s", channel}}));
}

TEST_F(HudChatTest, TheChatDisplayKeepsToItsHeightAndShowsTheNewestLine) {
    DialogText* display = Hud().items.ChatText->AsText();
    // The text may use the item's height less the border at the top and at the bottom.
    const float room = static_cast<float>(display->H - 2 * display->InnerBorderH);
    for (int i = 1; i <= 40; ++i) {
        Say(2, "line " + std::to_string(i));
        // Checked after each line, since the display could overflow for a moment and still end up
        // at the right height.
        EXPECT_LE(display->GetRenderCache().height, room) << i;
    }
    const std::string shown = DialogText::StripMarkup(display->GetText());
    EXPECT_NE(shown.find("line 40"), std::string::npos);
    EXPECT_EQ(shown.find("line 1\n"), std::string::npos);
    // Rules out a height of 0, with which the limit above would hold without any text laid out.
    EXPECT_GT(display->GetRenderCache().height, 0.0f);
}

TEST_F(HudChatTest, NoticesAndQuestionsTakeTheSmallestDialogTheirTextFits) {
    const std::vector<std::string> dialogs = {"NotifyMsgSmall",   "NotifyMsgMiddle",   "NotifyMsgBig",
                                              "QuestionMsgSmall", "QuestionMsgMiddle", "QuestionMsgBig"};
    InstallMessageBoxes(dialogs);
    const auto lines = [](int count) {
        std::string text = "line";
        for (int i = 1; i < count; ++i) {
            // Adds a backslash and an n as two characters, not a line break; the message box text
            // uses this form. A count of 1 gives just "line".
            text += "\\nline";
        }
        return text;
    };
    const struct {
        std::int32_t kind;
        int lines;
        const char* dialog;
    } cases[] = {
        {MessageBoxRequest::kNotice, 1, "NotifyMsgSmall"},      {MessageBoxRequest::kNotice, 5, "NotifyMsgMiddle"},
        {MessageBoxRequest::kNotice, 14, "NotifyMsgBig"},       {MessageBoxRequest::kQuestion, 1, "QuestionMsgSmall"},
        {MessageBoxRequest::kQuestion, 5, "QuestionMsgMiddle"}, {MessageBoxRequest::kQuestion, 14, "QuestionMsgBig"},
    };
    for (const auto& c : cases) {
        // The list is shared by the whole process, so what the previous case opened must go first.
        OpenedBoxes().clear();
        MessageBoxRequest request;
        request.kind = c.kind;
        request.text = lines(c.lines);
        MessageBoxRequest::Show(*client->dialogSystem, request);
        // Compares the whole list, so a second box opened along with the right one fails as well.
        EXPECT_EQ(OpenedBoxes(), std::vector<std::string>{c.dialog}) << c.kind << " with " << c.lines << " lines";
        // Closes the six by name, whichever was opened, so that the next case starts with no box
        // on the screen.
        for (const std::string& name : dialogs) {
            client->dialogSystem->CloseDialog(name.c_str());
        }
    }
}

} // namespace
