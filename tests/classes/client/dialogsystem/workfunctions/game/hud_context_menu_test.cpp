// A robot's context menu built at the cursor from the game commands, and
// the bot control menu's orders and remembered placement, on the sample
// layouts with the client in the game and connected to the scripted fake
// game server.

#include "classes/client/commands_manager.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/common/command_buffer.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/connected_hud_fixture.h"

#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

namespace {

using message_bytes::Bytes;
using testing_support::GameWorldPopulation;

constexpr const char* kMenuPath = "EntityOption::DynamicMenu";
constexpr std::uint8_t kChatRequest = 203;

class HudContextMenuTest : public connected_hud::ConnectedHudTest {
protected:
    void SetUp() override {
        ConnectedHudTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        CommandsManager::RegisterCommands();
    }

    // Opens the menu with the cursor at (x, y) on the robot of `aimed`.
    void OpenMenuOn(const Entity* aimed, float x, float y) {
        ui().aimTarget.entityId = aimed != nullptr ? aimed->GetId() : 0;
        dialogs().logicalX = x;
        dialogs().logicalY = y;
        ASSERT_TRUE(dialogs().OpenDialog("EntityOption"));
    }
    std::vector<DialogItem*> Entries() {
        std::vector<DialogItem*> entries;
        if (DialogItem* menu = Find(kMenuPath)) {
            dialogs().GetChildren(menu->Id, entries);
        }
        return entries;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (DialogItem* entry : Entries()) {
            titles.push_back(entry->AsText()->GetText());
        }
        return titles;
    }
};

// The prototype's size in the sample layout, and the gap between entries.
constexpr std::int32_t kEntryW = 180;
constexpr std::int32_t kEntryH = 22;
constexpr std::int32_t kEntryGap = 2;

// The aimed robot of another pilot: the game commands that accept it, in
// the group's order, stacked from the menu's top, the menu centred on the
// cursor; each entry closes the menu and runs its command.
TEST_F(HudContextMenuTest, TheAcceptingGameCommandsStackCentredOnTheCursor) {
    OpenMenuOn(population.otherRobot, 400.0f, 300.0f);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Private message", "Reply", "Attack"}));
    const std::vector<std::string> names = {"chat_private_message", "chat_reply", "attack_to"};
    DialogItem* menu = Find(kMenuPath);
    ASSERT_NE(menu, nullptr);
    const std::int32_t height = 3 * kEntryH + 2 * kEntryGap;
    EXPECT_EQ(menu->W, kEntryW);
    EXPECT_EQ(menu->H, height);
    EXPECT_EQ(menu->X, 400 - kEntryW / 2);
    EXPECT_EQ(menu->Y, 300 - height / 2);
    const std::vector<DialogItem*> entries = Entries();
    ASSERT_EQ(entries.size(), names.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        DialogButton* button = entries[i]->AsButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Y, menu->Y + static_cast<std::int32_t>(i) * (kEntryH + kEntryGap)) << i;
        EXPECT_EQ(button->H, kEntryH) << i;
        ASSERT_NE(button->GetCommand(), nullptr);
        EXPECT_EQ(*button->GetCommand(), "delete_menu EntityOption; command_game " + names[i] + ";");
        EXPECT_TRUE(button->HasFlag(DialogItemFlag::HoverAlways)) << i;
    }
    // The commands were asked about the aimed robot, which they act on.
    CommandsManager::Execute("attack_to", CommandsManager::kGameGroup);
    EXPECT_EQ(ui().attackTargetId, population.otherRobot->GetId());
}

TEST_F(HudContextMenuTest, AMenuOpenedNearTheRightEdgeStaysFiveUnitsInside) {
    OpenMenuOn(population.otherRobot, 790.0f, 300.0f);
    DialogItem* menu = Find(kMenuPath);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->X + menu->W, dialogs().visibleArea.right - 5);
}

// The release over an entry runs it (its click queued the command before
// the release reached the menu); any press or release inside closes it.
TEST_F(HudContextMenuTest, AnEntryRunsItsCommandAndAnyPressInsideCloses) {
    OpenMenuOn(population.otherRobot, 400.0f, 300.0f);
    std::vector<std::string> ran;
    const ConsoleCommandHandler record = [&ran] { ran.push_back(cmd_Argv(0) + " " + cmd_Argv(1)); };
    SetConsoleCommandLookup([&record](const std::string&) { return &record; });
    ASSERT_FALSE(Entries().empty());
    Entries()[1]->AsButton()->Click(false);
    cmd_ExecuteQueued();
    SetConsoleCommandLookup(nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"delete_menu EntityOption", "command_game chat_reply"}));

    for (const std::uint32_t press : {DialogMessage::LeftDown, DialogMessage::LeftUp}) {
        OpenMenuOn(population.otherRobot, 400.0f, 300.0f);
        DialogItem* root = Find("EntityOption");
        dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, press, Find(kMenuPath)->Id);
        EXPECT_FALSE(Open("EntityOption")) << press;
        dialogs().RemoveDeletedItems();
    }
}

// ----- the bot control menu

constexpr std::int32_t kBotServerId = 6042;
constexpr std::int32_t kMenuKey = 3;
constexpr std::int32_t kOtherMenuKey = 4;
// The layout's place of its "Menu".
constexpr std::int32_t kMenuX = 100;
constexpr std::int32_t kMenuY = 100;

// A chat message (203) as the server reads it.
struct SentChat {
    std::string text;
    std::int32_t channel = 0;
    std::optional<std::uint32_t> addressee;
    bool operator==(const SentChat&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SentChat& chat) {
    out << "\"" << chat.text << "\" on " << chat.channel;
    if (chat.addressee) {
        out << " to " << *chat.addressee;
    }
    return out;
}

class ControlBotTest : public connected_hud::ConnectedHudTest {
protected:
    void SetUp() override {
        ConnectedHudTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const std::string folder = temp.path() + "/" + dialogs().GetDialogsRootDir();
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "control_bot.xml")
            << R"(<ControlBot Id="61000" X="0" Y="0" W="800" H="600" Worker="Menu_ControlBot">
    <Item Name="Menu" X="100" Y="100" W="200" H="100" Move="1">
        <Button Name="follow" X="110" Y="110" W="80" H="20"/>
        <Button Name="target" X="110" Y="140" W="80" H="20"/>
        <Button X="110" Y="170" W="80" H="20"/>
    </Item>
</ControlBot>)";
        tinyxml2::XMLDocument document;
        ASSERT_EQ(
            document.Parse(
                R"(<DialogsInfo><ControlBot Id="61000"><NameFileDialog Value="control_bot.xml"/></ControlBot></DialogsInfo>)"),
            tinyxml2::XML_SUCCESS);
        dialogs().LoadDialogsInfo(document.FirstChildElement("DialogsInfo"), 0);
    }

    DialogItem* Menu() { return Find("ControlBot::Menu"); }
    void OpenFor(std::int32_t key) { ASSERT_TRUE(dialogs().OpenDialog("ControlBot", key, kBotServerId)); }
    void Close() {
        dialogs().CloseDialog("ControlBot");
        dialogs().RemoveDeletedItems();
    }
    // The chat messages the server received since the last call.
    std::vector<SentChat> ChatSent() {
        std::vector<SentChat> chats;
        const std::vector<Bytes> sent = Sent(kChatRequest);
        for (std::size_t i = seen; i < sent.size(); ++i) {
            NetBitStream stream(sent[i].data(), sent[i].size(), true);
            std::uint8_t id = 0;
            std::uint8_t channel = 0;
            bool addressed = false;
            SentChat chat;
            stream.ReadUInt8(id);
            stream.ReadString(chat.text);
            stream.ReadUInt8(channel);
            addressed = stream.ReadBit();
            if (addressed) {
                std::uint32_t addressee = 0;
                stream.ReadUInt32(addressee);
                chat.addressee = addressee;
            }
            EXPECT_FALSE(stream.IsFailed()) << chat;
            chat.channel = channel;
            chats.push_back(chat);
        }
        seen = sent.size();
        return chats;
    }

    std::size_t seen = 0;
};

TEST_F(ControlBotTest, EachNamedButtonSendsItsOrderToTheBotAndTheTargetNamesTheSelectedRobot) {
    OpenFor(kMenuKey);
    ChatSent();
    const auto click = [&](const char* path) {
        DialogItem* item = Find(path);
        ASSERT_NE(item, nullptr) << path;
        item->AsButton()->Click(false);
    };
    click("ControlBot::Menu::follow");
    click("ControlBot::Menu::target");
    ui().SelectObject(population.otherRobot->GetId());
    click("ControlBot::Menu::target");
    // The button without a name sends nothing.
    std::vector<DialogItem*> buttons;
    dialogs().GetChildren(Menu()->Id, buttons);
    ASSERT_EQ(buttons.size(), 3u);
    buttons[2]->AsButton()->Click(false);
    const std::uint32_t bot = kBotServerId;
    EXPECT_EQ(ChatSent(), (std::vector<SentChat>{
                              {"/action follow", 2, bot},
                              {"/action target", 2, bot},
                              {"/action target " + std::to_string(GameWorldPopulation::kOtherRobotServerId), 2, bot},
                          }));
}

TEST_F(ControlBotTest, ADraggedMenuReopensWhereItWasLeftForItsHeroAndKeyOnly) {
    OpenFor(kMenuKey);
    ASSERT_NE(Menu(), nullptr);
    Menu()->Move(30, -20, true);
    Close();
    const struct {
        const char* name;
        std::int32_t key;
        std::int32_t heroServerId; // 0: the playing hero
        std::int32_t x;
        std::int32_t y;
    } cases[] = {
        {"reopened", kMenuKey, 0, kMenuX + 30, kMenuY - 20},
        {"reopened again, not moved", kMenuKey, 0, kMenuX + 30, kMenuY - 20},
        {"another key", kOtherMenuKey, 0, kMenuX, kMenuY},
        {"another hero", kMenuKey, 9999, kMenuX, kMenuY},
    };
    for (const auto& c : cases) {
        if (c.heroServerId != 0) {
            // Out of the game the interface answers the hero it kept.
            ui().player.inGameState = Interface::kNotInGame;
            ui().keptHeroServerId = c.heroServerId;
        }
        OpenFor(c.key);
        ASSERT_NE(Menu(), nullptr) << c.name;
        EXPECT_EQ(Menu()->X, c.x) << c.name;
        EXPECT_EQ(Menu()->Y, c.y) << c.name;
        Close();
    }
    // The placements live as long as the process: the next case finds the
    // layout's place again.
    ui().player.inGameState = Interface::kInGame;
    OpenFor(kMenuKey);
    Menu()->Move(-30, 20, true);
    Close();
}

} // namespace
