// The chat option menu on the sample layout ("ChatOption" of data/): the
// entries it builds for the commands that accept a run, where it stands
// (centred on the cursor, lifted onto an entry for an even count, kept
// inside the visible area) and what its entries and presses do.

#include "classes/client/dialogsystem/workfunctions/chat_option_menu.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/common/command_buffer.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kDialog = "ChatOption";
// The sample layout's "Prototype": the size of one entry.
constexpr std::int32_t kEntryW = 180;
constexpr std::int32_t kEntryH = 22;

std::string ReadDataFile(const std::string& relative) {
    std::ifstream file(std::string(TARNHOLD_DATA_DIR) + "/game/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ChatOptionMenuGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(800, 600);
        dialogs = std::make_unique<FontDialogs>();
        ASSERT_TRUE(dialogs->UseDejaVuSans()) << "fonts-dejavu-core is needed";
        dialogs->SetWindowSize(800.0f, 600.0f);
        dialogs->AddWorkFunction("Menu_ChatOption", &Menu_ChatOption);
        // The sample layout and its entries' style, as the game reads them.
        temp.write("ui/dialogs/chat_option.xml", ReadDataFile("ui/dialogs/chat_option.xml"));
        tinyxml2::XMLDocument ui;
        ASSERT_EQ(ui.Parse(ReadDataFile("ui/ui.xml").c_str()), tinyxml2::XML_SUCCESS);
        ASSERT_NE(ui.FirstChildElement("Styles"), nullptr);
        dialogs->LoadStyles(ui.FirstChildElement("Styles"));
        tinyxml2::XMLDocument info;
        ASSERT_EQ(info.Parse(R"(<DialogsInfo><ChatOption Id="8800"><NameFileDialog Value="chat_option.xml"/>
                                </ChatOption></DialogsInfo>)"),
                  tinyxml2::XML_SUCCESS);
        dialogs->LoadDialogsInfo(info.FirstChildElement("DialogsInfo"), 0);

        DialogClientServices services;
        services.acceptingChatCommands = [this](DialogText& text, std::int32_t run) {
            asked.emplace_back(&text, run);
            return accepting;
        };
        dialogs->SetClientServices(std::move(services));
        pressed = std::make_unique<DialogText>(dialogs.get());
    }
    void TearDown() override {
        if (dialogs != nullptr) {
            dialogs->CloseAllDialogs();
        }
        pressed.reset();
        dialogs.reset();
        FrameGlTest::TearDown();
    }

    // A long press at (x, y) on run 3 of the pressed text: the dialog opens,
    // then its entries are built.
    bool Open(float x, float y) {
        dialogs->logicalX = x;
        dialogs->logicalY = y;
        EXPECT_TRUE(dialogs->OpenDialog(kDialog));
        return OpenChatOptionMenu(pressed.get(), 3);
    }
    DialogItem* Root() { return dialogs->GetDialogInfo(kDialog)->rootItem; }
    DialogItem* Menu() { return Root()->FindChild("DynamicMenu"); }
    std::vector<DialogItem*> Entries() {
        std::vector<DialogItem*> entries;
        dialogs->GetChildren(Menu()->Id, entries);
        return entries;
    }
    void Accept(std::size_t count) {
        accepting.clear();
        for (std::size_t i = 0; i < count; ++i) {
            accepting.push_back({"command_" + std::to_string(i), "Title " + std::to_string(i)});
        }
    }

    std::unique_ptr<FontDialogs> dialogs;
    std::unique_ptr<DialogText> pressed;
    std::vector<ChatCommandEntry> accepting;
    std::vector<std::pair<DialogText*, std::int32_t>> asked;
};

// Three entries stacked from the menu's top, 2 units apart, each the
// prototype's size, each running its command; the menu's centre is the
// cursor.
TEST_F(ChatOptionMenuGlTest, EntriesStackUnderEachOtherCentredOnTheCursor) {
    accepting = {{"chat_reply", "Reply"}, {"chat_copy", "Player's \"copy\" & <paste>"}, {"text_open_url", "Open"}};
    ASSERT_TRUE(Open(400.0f, 300.0f));
    EXPECT_EQ(asked, (std::vector<std::pair<DialogText*, std::int32_t>>{{pressed.get(), 3}}));

    const std::int32_t height = 3 * kEntryH + 2 * 2;
    DialogItem* menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->W, kEntryW);
    EXPECT_EQ(menu->H, height);
    EXPECT_EQ(menu->X, 400 - kEntryW / 2);
    EXPECT_EQ(menu->Y, 300 - height / 2);
    const std::vector<DialogItem*> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(accepting[i].name);
        DialogButton* button = entries[i]->AsButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->X, menu->X);
        EXPECT_EQ(button->Y, menu->Y + static_cast<std::int32_t>(i) * (kEntryH + 2));
        EXPECT_EQ(button->W, kEntryW);
        EXPECT_EQ(button->H, kEntryH);
        EXPECT_EQ(button->GetText(), accepting[i].title);
        ASSERT_NE(button->GetCommand(), nullptr);
        EXPECT_EQ(*button->GetCommand(), "delete_menu ChatOption; command_chat " + accepting[i].name + ";");
        EXPECT_TRUE(button->HasFlag(DialogItemFlag::HoverAlways));
    }
}

// Where the menu of n entries stands for a press at a cursor: centred, an
// even count lifted by 20 onto an entry, and kept 5 units inside an edge
// it would cross.
TEST_F(ChatOptionMenuGlTest, TheMenuStaysInsideTheVisibleArea) {
    const struct {
        const char* name;
        float x;
        float y;
        std::size_t count;
        std::int32_t menuX;
        std::int32_t menuY;
    } cases[] = {
        {"one entry in the middle", 400.0f, 300.0f, 1, 310, 289},
        {"two entries: lifted onto one", 400.0f, 300.0f, 2, 310, 300 - 23 - 20},
        {"near the right edge", 790.0f, 300.0f, 1, 800 - kEntryW - 5, 289},
        {"near the left edge", 3.0f, 300.0f, 1, 5, 289},
        {"near the top", 400.0f, 2.0f, 1, 310, 5},
        {"near the bottom", 400.0f, 598.0f, 1, 310, 600 - kEntryH - 5},
        {"in the bottom right corner", 799.5f, 599.5f, 3, 800 - kEntryW - 5, 600 - 70 - 5},
    };
    for (const auto& c : cases) {
        Accept(c.count);
        ASSERT_TRUE(Open(c.x, c.y)) << c.name;
        ASSERT_NE(Menu(), nullptr) << c.name;
        EXPECT_EQ(Menu()->X, c.menuX) << c.name;
        EXPECT_EQ(Menu()->Y, c.menuY) << c.name;
        EXPECT_EQ(Entries().front()->X, c.menuX) << c.name;
        EXPECT_EQ(Entries().front()->Y, c.menuY) << c.name;
        dialogs->CloseDialog(kDialog);
        dialogs->RemoveDeletedItems();
    }
}

TEST_F(ChatOptionMenuGlTest, ARunNoCommandAcceptsBuildsNoEntry) {
    accepting.clear();
    EXPECT_FALSE(Open(400.0f, 300.0f));
    ASSERT_NE(Menu(), nullptr);
    EXPECT_TRUE(Entries().empty());
}

// An entry's click closes the menu and runs the chat command by its name;
// any other left press or release reported inside the menu closes it.
TEST_F(ChatOptionMenuGlTest, AnEntryRunsItsCommandAndAnyPressInsideCloses) {
    accepting = {{"chat_reply", "Reply"}};
    ASSERT_TRUE(Open(400.0f, 300.0f));
    std::vector<std::string> ran;
    const ConsoleCommandHandler record = [&ran] { ran.push_back(cmd_Argv(0) + " " + cmd_Argv(1)); };
    SetConsoleCommandLookup([&record](const std::string&) { return &record; });
    Entries().front()->AsButton()->Click(false);
    cmd_ExecuteQueued();
    SetConsoleCommandLookup(nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"delete_menu ChatOption", "command_chat chat_reply"}));

    for (const std::uint32_t press : {DialogMessage::LeftDown, DialogMessage::LeftUp}) {
        ASSERT_TRUE(Open(400.0f, 300.0f));
        dialogs->CallWorker(Root()->Id, DialogMessage::ChildNotify, press, Menu()->Id);
        EXPECT_FALSE(dialogs->IsDialogOpen(kDialog)) << press;
        dialogs->RemoveDeletedItems();
    }
}

} // namespace
