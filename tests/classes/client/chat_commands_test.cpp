// The chat group of the context commands on a client in the game: which
// commands accept a pressed run of a chat text and what they keep of it,
// what their execution does with it, and that a run's text never becomes
// console or slash-command text.

#include "classes/client/chat_commands.h"

#include "classes/client/dialogsystem/workfunctions/game/menu_history_chat.h"
#include "classes/common/command_buffer.h"
#include "tests/classes/client/context_command_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using context_command_testing::ContextCommandTest;
using context_command_testing::FieldHeard;
using context_command_testing::FieldMessage;

// (command, stored text)
using Accepted = std::vector<std::pair<std::string, std::string>>;

ChatRun FromChat(std::optional<std::string> previous, std::optional<std::string> text,
                 std::optional<std::string> next) {
    ChatRun run;
    run.previous = std::move(previous);
    run.text = std::move(text);
    run.next = std::move(next);
    run.fromChat = true;
    return run;
}

ChatRun Elsewhere(std::string text, bool inQuestDesc = false) {
    ChatRun run = FromChat(std::nullopt, std::move(text), "> ");
    run.fromChat = false;
    run.inQuestDesc = inQuestDesc;
    return run;
}

class ChatCommandsTest : public ContextCommandTest {
protected:
    // Every chat command checks the run, in registration order.
    Accepted Check(const ChatRun& run) {
        Accepted accepted;
        for (CommandGame* command : Commands().GetCommands(CommandGame::kChatGroup)) {
            auto* chat = dynamic_cast<ChatCommand*>(command);
            EXPECT_NE(chat, nullptr) << command->GetName();
            if (chat != nullptr && chat->CheckRun(run)) {
                accepted.emplace_back(chat->GetName(), chat->GetStoredText());
            } else if (chat != nullptr) {
                EXPECT_EQ(chat->GetStoredText(), "") << chat->GetName() << " keeps a text it refused";
            }
        }
        return accepted;
    }
};

TEST_F(ChatCommandsTest, RunsOfAChatLineOfferTheCommandsThatFitThem) {
    const std::string thirty(30, 'a');
    // 30 Cyrillic letters: 60 bytes, still 30 characters.
    std::string cyrillic;
    for (int i = 0; i < 30; ++i) {
        cyrillic += "ж";
    }
    const struct {
        const char* name;
        ChatRun run;
        Accepted accepted;
    } cases[] = {
        {"a sender's name before the separator",
         FromChat(std::nullopt, "Bob", "> "),
         {{"chat_nick_enter_text_field", "Bob"},
          {"chat_reply", "Bob, "},
          {"chat_private_message", "/w Bob "},
          {"chat_search_in_history", "Bob"}}},
        {"the separator after the name",
         FromChat("Bob", "> ", "hello"),
         {{"chat_copy", "> "}, {"chat_enter_text_field", "> "}, {"chat_search_in_history", "> "}}},
        {"the message",
         FromChat("> ", "hello there", std::nullopt),
         {{"chat_copy", "hello there"},
          {"chat_enter_text_field", "hello there"},
          {"chat_search_in_history", "hello there"}}},
        {"a name-shaped message after a separator is no sender",
         FromChat("> ", "Bob", "> "),
         {{"chat_copy", "Bob"}, {"chat_enter_text_field", "Bob"}, {"chat_search_in_history", "Bob"}}},
        {"the player's own name is searched for but not answered",
         FromChat(std::nullopt, kOwnName, "> "),
         {{"chat_copy", kOwnName}, {"chat_enter_text_field", kOwnName}, {"chat_search_in_history", kOwnName}}},
        {"a private line the player sent",
         FromChat(std::nullopt, "(private) to Bob", "> "),
         {{"chat_nick_enter_text_field", "Bob"},
          {"chat_reply", "Bob, "},
          {"chat_private_message", "/w Bob "},
          {"chat_search_in_history", "Bob"}}},
        {"a private line the player received",
         FromChat(std::nullopt, "Bob_2 (private)", "> "),
         {{"chat_nick_enter_text_field", "Bob_2"},
          {"chat_reply", "Bob_2, "},
          {"chat_private_message", "/w Bob_2 "},
          {"chat_search_in_history", "Bob_2"}}},
        {"a GM-help line",
         FromChat(std::nullopt, "(help) <Bob> how do I fly?", std::nullopt),
         {{"chat_nick_enter_text_field", "Bob"},
          {"chat_enter_text_field", "how do I fly?"},
          {"chat_reply", "Bob, "},
          {"chat_private_message", "/w Bob "},
          {"chat_gm_message", "/gm Bob "},
          {"chat_search_in_history", "Bob"}}},
        {"a GM-help line without the end of its name",
         FromChat(std::nullopt, "(help) <Bob", std::nullopt),
         {{"chat_copy", "(help) <Bob"},
          {"chat_enter_text_field", "(help) <Bob"},
          {"chat_search_in_history", "(help) <Bob"}}},
        {"a slash and a word",
         FromChat("> ", "/calc 5 + 6", std::nullopt),
         {{"chat_copy", "/calc 5 + 6"},
          {"chat_enter_text_field", "/calc 5 + 6"},
          {"chat_execute", "/calc 5 + 6"},
          {"chat_search_in_history", "/calc 5 + 6"}}},
        {"a lone slash",
         FromChat("> ", "/", std::nullopt),
         {{"chat_copy", "/"}, {"chat_enter_text_field", "/"}, {"chat_search_in_history", "/"}}},
        {"30 characters are searched for",
         FromChat("> ", thirty, std::nullopt),
         {{"chat_copy", thirty}, {"chat_enter_text_field", thirty}, {"chat_search_in_history", thirty}}},
        {"31 characters are not",
         FromChat("> ", thirty + "a", std::nullopt),
         {{"chat_copy", thirty + "a"}, {"chat_enter_text_field", thirty + "a"}}},
        {"characters, not bytes, are counted",
         FromChat("> ", cyrillic, std::nullopt),
         {{"chat_copy", cyrillic}, {"chat_enter_text_field", cyrillic}, {"chat_search_in_history", cyrillic}}},
        {"a link in the chat",
         FromChat("> ", "https://tarnhold.example/x", std::nullopt),
         {{"chat_copy", "https://tarnhold.example/x"},
          {"chat_enter_text_field", "https://tarnhold.example/x"},
          {"chat_search_in_history", "https://tarnhold.example/x"},
          {"text_open_url", "https://tarnhold.example/x"}}},
        {"a run outside the text", FromChat("hello", std::nullopt, std::nullopt), {}},
        {"a link in another text",
         Elsewhere("http://tarnhold.example"),
         {{"text_open_url", "http://tarnhold.example"}}},
        {"no other address is a link", Elsewhere("ftp://tarnhold.example"), {}},
        {"a name in another text", Elsewhere("Bob"), {}},
        {"the quest description", Elsewhere("Find the crate", true), {{"chat_search_in_history", "Find the crate"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.run), c.accepted) << c.name;
    }
}

// Only a valid player name is a sender: at most 12 digits, Latin letters
// and "_". Anything else before a separator stays plain text, whatever it
// holds.
TEST_F(ChatCommandsTest, OnlyAValidPlayerNameIsASender) {
    const struct {
        const char* text;
        const char* sender;
    } cases[] = {
        {"Abcdefghijk_", "Abcdefghijk_"},
        {"Abcdefghijklm", ""},
        {"Bob Smith", ""},
        {"Bob;quit", ""},
        {"Bob\nquit", ""},
        {"Боб", ""},
        {"(private) to Bob; quit", ""},
        {"(help) <Bob;quit> hi", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetChatLineSender(FromChat(std::nullopt, c.text, "> "), false), c.sender) << c.text;
    }
}

// The stored texts go into the chat field as data: a name is inserted at
// the cursor, a reply replaces the field's text. The game group's
// "chat_reply" is another command than the chat group's.
TEST_F(ChatCommandsTest, ExecutionPutsTheStoredTextIntoTheChatField) {
    ASSERT_FALSE(Check(FromChat(std::nullopt, "(help) <Bob> how do I fly?", std::nullopt)).empty());
    const struct {
        const char* command;
        FieldMessage heard;
    } cases[] = {
        {"chat_nick_enter_text_field", {DialogMessage::InsertText, "Bob"}},
        {"chat_enter_text_field", {DialogMessage::InsertText, "how do I fly?"}},
        {"chat_reply", {DialogMessage::SetText, "Bob, "}},
        {"chat_private_message", {DialogMessage::SetText, "/w Bob "}},
        {"chat_gm_message", {DialogMessage::SetText, "/gm Bob "}},
    };
    for (const auto& c : cases) {
        FieldHeard().clear();
        CommandsManager::Execute(c.command, CommandGame::kChatGroup);
        EXPECT_EQ(FieldHeard(), std::vector<FieldMessage>{c.heard}) << c.command;
    }
    FieldHeard().clear();
    CommandsManager::Execute("chat_reply", CommandGame::kGameGroup);
    CommandsManager::Execute("chat_reply", 3);
    CommandsManager::Execute("no_such_command", CommandGame::kChatGroup);
    EXPECT_EQ(FieldHeard(), (std::vector<FieldMessage>{{DialogMessage::SetText, ""}}));
}

// The search makes the sender, or a short run, the chat history window's
// filter.
TEST_F(ChatCommandsTest, SearchInHistoryFiltersTheHistoryWindowByTheRun) {
    const struct {
        ChatRun run;
        const char* filter;
    } cases[] = {
        {FromChat(std::nullopt, "(private) to Bob", "> "), "Bob"},
        {FromChat("> ", "hello there", std::nullopt), "hello there"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(Check(c.run).empty());
        CommandsManager::Execute("chat_search_in_history", CommandGame::kChatGroup);
        EXPECT_EQ(GetHistoryChatFilter(), c.filter);
    }
    SetHistoryChatFilter("");
}

// A line from the chat that reads as one of the client's slash commands is
// never run as one: "/down a 500" typed by the player holds the key "a"
// for half a second, the same text pressed in the chat holds nothing.
TEST_F(ChatCommandsTest, ExecutingAChatLineNeverRunsAClientSlashCommand) {
    ASSERT_TRUE(client.commandManager.ProcessCommand(own, "/down a 500"));
    ASSERT_EQ(ui.delayedActions.size(), 1u);
    ui.delayedActions.clear();

    const Accepted accepted = Check(FromChat("> ", "/down a 500", std::nullopt));
    ASSERT_NE(
        std::find(accepted.begin(), accepted.end(), std::pair<std::string, std::string>{"chat_execute", "/down a 500"}),
        accepted.end());
    CommandsManager::Execute("chat_execute", CommandGame::kChatGroup);
    EXPECT_TRUE(ui.delayedActions.empty());
    // It is a line the player sent: the chat field can recall it.
    ASSERT_EQ(ui.chatBox.sentLines.size(), 1u);
    EXPECT_EQ(ui.chatBox.sentLines.back().text, "/down a 500");
}

// Whatever a run holds (";", line breaks, quotes, console words), running
// the commands that accept it queues no console text: the text reaches the
// field, the clipboard or the history filter and nothing else.
TEST_F(ChatCommandsTest, ARunsTextNeverBecomesConsoleText) {
    std::vector<std::string> ran;
    const ConsoleCommandHandler handler;
    SetConsoleCommandLookup([&ran, &handler](const std::string& name) {
        ran.push_back(name);
        return &handler;
    });
    for (const char* text : {"/quit; quit\ndelete_all_menu", "x\"; quit; \"", "quit", "Bob;quit"}) {
        for (const ChatRun& run : {FromChat(std::nullopt, text, "> "), FromChat("> ", text, std::nullopt)}) {
            for (const auto& [name, stored] : Check(run)) {
                CommandsManager::Execute(name, CommandGame::kChatGroup);
            }
        }
    }
    cmd_ExecuteQueued();
    SetConsoleCommandLookup(nullptr);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(ui.delayedActions.empty());
}

} // namespace
