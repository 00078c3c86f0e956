// Layouts in the server's texts through the real dialog system and the
// game's windows: whatever a server's text builds, no console command
// outside the server-text allow-list runs (not at once, not on a click), no
// work function reads a number of the text as a pointer, the texts of the
// game stay its own, and nothing crashes.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/message_box_request.h"
#include "classes/common/command_buffer.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The console commands the tests let run for real: the interface's.
bool RunsForReal(const std::string& name) {
    return name == "ui" || name == "create_menu" || name == "delete_menu" || name == "cd_menu";
}

// The notice boxes with their text in a list ("MsgList") instead of a text,
// and the left notice with a text of that name.
std::string NoticeWithList(const char* name, std::int32_t id) {
    return std::string("<") + name + " Id=\"" + std::to_string(id) +
           "\" X=\"174\" Y=\"119\" W=\"452\" H=\"362\" Worker=\"Menu_QuestionMsg\">"
           "<Item Name=\"Menu\" X=\"174\" Y=\"119\" W=\"452\" H=\"362\">"
           "<List Name=\"MsgList\" X=\"194\" Y=\"150\" W=\"412\" H=\"200\">"
           "<Button Name=\"Prototype\" X=\"194\" Y=\"150\" W=\"412\" H=\"24\" FlagVisible=\"OFF\"/></List>"
           "<Button Name=\"Yes\" X=\"290\" Y=\"400\" W=\"100\" H=\"30\"/></Item></" +
           name + ">";
}

class ServerLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp.write("ui/dialogs/notify_msg_small.xml", NoticeWithList("NotifyMsgSmall", 10000));
        temp.write("ui/dialogs/notify_msg_middle.xml", NoticeWithList("NotifyMsgMiddle", 10100));
        temp.write("ui/dialogs/notify_msg_big.xml", NoticeWithList("NotifyMsgBig", 10200));
        temp.write("ui/dialogs/notify_left_msg_big.xml",
                   "<NotifyLeftMsgBig Id=\"10600\" X=\"174\" Y=\"119\" W=\"452\" H=\"362\" "
                   "Worker=\"Menu_QuestionMsg\"><Item Name=\"Menu\"><Text Name=\"MsgList\"/></Item>"
                   "</NotifyLeftMsgBig>");
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {temp.path() + "/", TARNHOLD_DATA_DIR "/game/"}));
        // The program's start registers the console's commands and makes
        // them visible.
        client->RegisterConsoleCommands();
        if (client->GetStartState() < Client::kInitialized) {
            client->startState.store(Client::kInitialized);
        }
        cmd_ExecuteQueued();
        // Every line that reaches a command is recorded; only the
        // interface's commands run.
        SetConsoleCommandLookup([this](const std::string& name) -> const ConsoleCommandHandler* {
            ran.push_back(name);
            return RunsForReal(name) ? client->FindConsoleCommand(name) : &inert;
        });
    }
    void TearDown() override {
        if (client != nullptr) {
            cmd_ExecuteQueued();
            client->dialogSystem->CloseAllDialogs();
            client->dialogSystem->RemoveDeletedItems();
        }
        layout.Finish(client);
    }

    DialogSystem& dialogs() { return *client->dialogSystem; }

    std::set<const DialogItem*> Items() {
        std::set<const DialogItem*> items;
        for (const auto& item : dialogs().GetItems()) {
            items.insert(item.get());
        }
        return items;
    }
    // Every button built from text since `before` is clicked; then the
    // update pass and the command buffer run.
    void ClickNewButtons(const std::set<const DialogItem*>& before) {
        std::vector<std::int32_t> ids;
        for (const auto& item : dialogs().GetItems()) {
            if (before.count(item.get()) == 0 && !item->HasFlag(DialogItemFlag::Deleted) &&
                item->AsButton() != nullptr && item->GetLayoutElement() == nullptr) {
                ids.push_back(item->Id);
            }
        }
        for (std::int32_t id : ids) {
            DialogItem* item = dialogs().FindItem(id);
            if (DialogButton* button = item != nullptr ? item->AsButton() : nullptr) {
                button->Click(false);
                button->Click(false); // a check button runs both of its commands
            }
        }
        dialogs().Update();
        cmd_ExecuteQueued();
    }
    // What no item made from a server's text may carry. Items of the game's
    // layout files keep their elements; items built from text do not.
    void ExpectServerProfile(const std::set<const DialogItem*>& before) {
        std::set<WorkFunction> named;
        for (const std::string& name : dialogs().GetWorkFunctionNames()) {
            named.insert(dialogs().FindWorkFunction(name));
        }
        const WorkShowFunction worldView = dialogs().FindWorkShowFunction("Item_WorldView_Show");
        for (const auto& item : dialogs().GetItems()) {
            if (before.count(item.get()) != 0 || item->HasFlag(DialogItemFlag::Deleted) || item->ParentId == 0 ||
                item->GetLayoutElement() != nullptr) {
                continue;
            }
            SCOPED_TRACE(item->GetName());
            EXPECT_EQ(named.count(item->Worker), 0u);
            EXPECT_NE(item->WorkerShow, worldView);
            EXPECT_TRUE(item->GetGlobalName().empty());
            const std::uint32_t type = item->GetType();
            EXPECT_TRUE(type == DialogClass::Item || type == DialogClass::Image || type == DialogClass::Text ||
                        type == DialogClass::Button)
                << std::hex << type;
            EXPECT_NE(item->W, 800); // the named full-screen rectangle
        }
        for (const std::string& name : ran) {
            EXPECT_TRUE(cmd_IsServerCommand(name)) << name;
        }
    }

    client_testing::SampleLayoutClient layout;
    testing_support::TempDir temp;
    Client* client = nullptr;
    std::vector<std::string> ran;
    ConsoleCommandHandler inert = [] {};
};

// The layouts a server could send, each of the ways its text becomes items.
constexpr const char* kHostileLayouts[] = {
    // The root's command, at once.
    "<?xml version=\"1.0\"?><Item Name=\"Srv\" Command=\"quit\"/>",
    // A button's commands, on a click; a check button's second one too.
    "<?xml version=\"1.0\"?><Item Name=\"Srv\"><Button Name=\"B\" W=\"40\" H=\"20\" "
    "Command=\"destroy_game;quit\"/><Button Name=\"C\" Check=\"1\" Command=\"config Render:Shadows 0\" "
    "CommandUnPress=\"open_url https://elsewhere.example/\"/></Item>",
    // Separators and quotes do not smuggle a line past the check.
    "<?xml version=\"1.0\"?><Item Name=\"Srv\" Command=\"ui &quot;x;quit&quot;\nchat_cmd /ti 5\"/>",
    // Numbers handed to the game's windows as their objects.
    "<?xml version=\"1.0\"?><Item Name=\"Srv\" Worker=\"Menu_Disconnect\" Param1=\"1\"/>",
    "<?xml version=\"1.0\"?><Item Name=\"Srv\"><Item Name=\"Q\" Worker=\"Menu_QuestionMsg\" Param1=\"5\"/>"
    "<Item Name=\"T\" Worker=\"Menu_Trade\" Param1=\"5\"/>"
    "<Item Name=\"A\" Worker=\"Menu_ItemsAmount\" Param1=\"5\" Param2=\"7\"/>"
    "<Text Name=\"E\" Worker=\"Edit_Chat\" WorkerLoop=\"Menu_Game\" WorkerShow=\"Item_WorldView_Show\"/></Item>",
    // A global name that the console's paths would find first, and a
    // rectangle of the whole screen.
    "<?xml version=\"1.0\"?><Item Name=\"Srv\" GlobalName=\"QuestionMsgSmall::Menu::Yes\">"
    "<Button Name=\"Big\" Rect=\"FullScreen\" Viewport=\"FullScreen\"/></Item>",
    // The item kinds a server's dialog has no use for.
    "<?xml version=\"1.0\"?><Item Name=\"Srv\"><TextField Name=\"F\"/><List Name=\"L\"><Button Name=\"P\" "
    "Command=\"quit\"/></List><Slider Name=\"S\"/><Model Name=\"M\"/><ToolTips Name=\"T\"/>"
    "<Progress Name=\"P\"/><ProgressControl Name=\"PC\"/></Item>",
    "<?xml version=\"1.0\"?><List Name=\"Srv\" Command=\"quit\"><Button Name=\"P\" Command=\"quit\"/></List>",
    // A layout nested in a text of the layout.
    "<?xml version=\"1.0\"?><Item Name=\"Srv\"><Text Name=\"T\" Text=\"&lt;?xml version=&quot;1.0&quot;?&gt;"
    "&lt;Item Name=&quot;N&quot; Command=&quot;quit&quot; Worker=&quot;Menu_Disconnect&quot; "
    "Param1=&quot;1&quot;&gt;&lt;Button Name=&quot;B&quot; Command=&quot;quit&quot;/&gt;&lt;/Item&gt;\"/></Item>",
    // The game's texts.
    "<?xml version=\"1.0\"?><Item Name=\"Srv\"/><Localization><Text Key=\"help_title\" Value=\"Pwned\"/>"
    "<Text Key=\"message_box_yes\" Value=\"Pwned\"/></Localization>",
};

TEST_F(ServerLayoutTest, AServersLayoutRunsNoCommandAndHandsNoWindowAnObject) {
    const char* kinds[] = {"question", "question title", "notice", "left notice", "panel", "text"};
    for (const char* layoutText : kHostileLayouts) {
        for (const char* kind : kinds) {
            SCOPED_TRACE(std::string(kind) + ": " + layoutText);
            const std::string via(kind);
            std::set<const DialogItem*> before = Items();
            MessageBoxRequest request;
            request.values[0] = 1;
            if (via == "question" || via == "notice" || via == "left notice") {
                request.kind = via == "question" ? MessageBoxRequest::kQuestion
                               : via == "notice" ? MessageBoxRequest::kNotice
                                                 : MessageBoxRequest::kLeftAlignedNotice;
                request.text = layoutText;
                MessageBoxRequest::Show(dialogs(), request);
            } else if (via == "question title") {
                request.kind = MessageBoxRequest::kQuestion;
                request.text = "Go?";
                request.dialogName = layoutText;
                MessageBoxRequest::Show(dialogs(), request);
            } else if (via == "panel") {
                request.kind = MessageBoxRequest::kNamedDialog;
                request.dialogName = "ServerPanel";
                request.text = layoutText;
                MessageBoxRequest::Show(dialogs(), request);
            } else {
                request.kind = MessageBoxRequest::kQuestion;
                request.text = "Go?";
                MessageBoxRequest::Show(dialogs(), request);
                before = Items();
                DialogItem* msg = dialogs().FindItemByPath("QuestionMsgSmall::Menu::Msg");
                ASSERT_NE(msg, nullptr);
                msg->AsText()->SetText(layoutText, 0, DialogTextOrigin::Server);
            }
            ClickNewButtons(before);
            ExpectServerProfile(before);
            EXPECT_EQ(dialogs().GetLocalizationTable().Find("help_title"), "Help");
            EXPECT_EQ(dialogs().GetLocalizationTable().Find("message_box_yes"), "Yes");
            const DialogItem* yes = dialogs().FindItemByPath("QuestionMsgSmall::Menu::Yes");
            EXPECT_TRUE(yes == nullptr || before.count(yes) != 0 || yes->GetName() == "Yes");
            ran.clear();
            dialogs().CloseAllDialogs();
            dialogs().RemoveDeletedItems();
        }
    }
}

// What a server's buttons may do is the allow-list's: the interface's
// commands run, the rest of the console does not.
TEST_F(ServerLayoutTest, AServersButtonRunsItsCommandsThroughTheServerAllowList) {
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::kNamedDialog;
    request.dialogName = "ServerPanel";
    request.text = "<?xml version=\"1.0\"?><Item Name=\"Srv\" Command=\"create_menu StartMenu;quit\">"
                   "<Button Name=\"Close\" Command=\"delete_menu StartMenu;destroy_game\"/></Item>";
    MessageBoxRequest::Show(dialogs(), request);
    cmd_ExecuteQueued();
    EXPECT_EQ(ran, (std::vector<std::string>{"create_menu"}));
    EXPECT_TRUE(dialogs().IsDialogOpen("StartMenu"));
    std::vector<DialogButton*> close;
    for (const auto& item : dialogs().GetItems()) {
        if (item->GetName() == "Close" && item->AsButton() != nullptr && item->AsButton()->CommandsFromServer()) {
            close.push_back(item->AsButton());
        }
    }
    ASSERT_EQ(close.size(), 1u);
    ran.clear();
    close.front()->Click(false);
    cmd_ExecuteQueued();
    EXPECT_EQ(ran, (std::vector<std::string>{"delete_menu"}));
    EXPECT_FALSE(dialogs().IsDialogOpen("StartMenu"));
}

// A named rectangle places a server's item only inside the dialog it is
// built in.
TEST_F(ServerLayoutTest, AServersItemTakesANamedRectangleOnlyInsideItsDialog) {
    MessageBoxRequest request;
    request.text = "Go?";
    ASSERT_TRUE(dialogs().OpenDialogWith("QuestionMsgBig", request));
    DialogItem* msg = dialogs().FindItemByPath("QuestionMsgBig::Menu::Msg");
    ASSERT_NE(msg, nullptr);
    msg->AsText()->SetText("<?xml version=\"1.0\"?><Item Name=\"Srv\"><Button Name=\"In\" Rect=\"CentreBox\"/>"
                           "<Button Name=\"Out\" X=\"1\" W=\"2\" Rect=\"FullScreen\"/></Item>",
                           0, DialogTextOrigin::Server);
    const DialogItem* in = dialogs().FindItemByPath("QuestionMsgBig::Srv::In");
    const DialogItem* out = dialogs().FindItemByPath("QuestionMsgBig::Srv::Out");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<std::int32_t>({in->X, in->Y, in->W, in->H}), std::vector<std::int32_t>({250, 200, 300, 200}));
    EXPECT_EQ(std::vector<std::int32_t>({out->X, out->W}), std::vector<std::int32_t>({1, 2}));
}

// A list shows the server's line as it stands, even a layout; a "MsgList"
// that is no list is left alone.
TEST_F(ServerLayoutTest, TheMessageBoxsListShowsTheServersLineAsText) {
    const std::string line = "<?xml version=\"1.0\"?><Item Name=\"Srv\" Command=\"quit\"><Button Name=\"B\" "
                             "Command=\"quit\"/></Item>";
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::kNotice;
    request.text = line;
    MessageBoxRequest::Show(dialogs(), request);
    const DialogList* list = nullptr;
    for (const char* name : {"NotifyMsgSmall", "NotifyMsgMiddle", "NotifyMsgBig"}) {
        if (DialogItem* found = dialogs().FindItemByPath(std::string(name) + "::Menu::MsgList")) {
            list = dynamic_cast<const DialogList*>(found);
        }
    }
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRows().size(), 1u);
    std::string shown = list->GetRows()[0].button->GetText();
    // Wrapped to the row's width.
    for (std::size_t at = shown.find("\\n"); at != std::string::npos; at = shown.find("\\n")) {
        shown.erase(at, 2);
    }
    EXPECT_EQ(shown, line);
    for (const auto& item : dialogs().GetItems()) {
        EXPECT_NE(item->GetName(), "Srv");
    }
    cmd_ExecuteQueued();
    EXPECT_TRUE(ran.empty());

    request.kind = MessageBoxRequest::kLeftAlignedNotice;
    MessageBoxRequest::Show(dialogs(), request);
    EXPECT_TRUE(dialogs().IsDialogOpen("NotifyLeftMsgBig"));
}

} // namespace
