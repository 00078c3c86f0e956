#pragma once

// The chat group of the context commands: what the chat option menu offers
// for the run of a text the player pressed on (reply, private message, copy,
// search in the history, open a link ...). Sections: the pressed run and
// its sender; the commands.
//
// Everything here treats the run's text as data: it goes into the chat
// field, the clipboard, the history filter or a chat message, never into
// console or slash-command text. Only the player's own typed lines are
// run as slash commands.

#include "classes/client/command_game.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DialogText;

// ----- the pressed run

// Run N of a text, its neighbours N - 1 and N + 1 (none where the text has
// no such run), and where the text stands.
struct ChatRun {
    std::optional<std::string> previous;
    std::optional<std::string> text;
    std::optional<std::string> next;
    // The game screen's chat text, or a row of the chat history window's
    // message list.
    bool fromChat = false;
    // The text's parent is the quest window's description.
    bool inQuestDesc = false;
};

ChatRun ReadChatRun(DialogText* text, std::int32_t run);

// The name of the player who wrote the run's line, found by the localised
// find patterns of the private and GM-help lines or by the "> " run that
// follows a sender; empty when there is none or it is no valid player name.
// With `excludeOwn` the player's own name counts as none.
std::string GetChatLineSender(const ChatRun& run, bool excludeOwn);
bool ChatLineHasSender(const ChatRun& run);

struct ChatCommandEntry;
// The registered chat commands, in their order, whose check accepts the run;
// what the chat option menu lists.
std::vector<ChatCommandEntry> AcceptingChatCommands(DialogText& text, std::int32_t run);

// ----- the commands

// A chat command's check reads the run and keeps the text its execution
// will use; a failed check empties it.
class ChatCommand : public CommandGame {
public:
    explicit ChatCommand(const char* name) : CommandGame(kChatGroup, name) {}
    bool CheckText(DialogText* text, std::int32_t run) override;
    // The same check on a run already read.
    bool CheckRun(const ChatRun& run);
    const std::string& GetStoredText() const { return stored_; }

protected:
    // What the command keeps of an accepted run; none when it does not
    // accept it.
    virtual std::optional<std::string> Accept(const ChatRun& run) const = 0;

    std::string stored_;
};

// Copies a run without a sender.
class chat_copy : public ChatCommand {
public:
    chat_copy() : ChatCommand("chat_copy") {}
    bool Execute() override;

protected:
    std::optional<std::string> Accept(const ChatRun& run) const override;
};

// Inserts the sender's name at the chat field's cursor.
class chat_nick_enter_text_field : public ChatCommand {
public:
    chat_nick_enter_text_field() : ChatCommand("chat_nick_enter_text_field") {}
    bool Execute() override;

protected:
    std::optional<std::string> Accept(const ChatRun& run) const override;
};

// Inserts a message's text (of a GM-help line, the part after its sender)
// at the chat field's cursor.
class chat_enter_text_field : public ChatCommand {
public:
    chat_enter_text_field() : ChatCommand("chat_enter_text_field") {}
    bool Execute() override;

protected:
    std::optional<std::string> Accept(const ChatRun& run) const override;
};

// Sends a run that reads as a slash command as the player's chat line. The
// line comes from the chat, that is from the server or another player:
// it goes to the server, which answers its own commands, and is never run
// as one of the client's slash commands (those read local files, press
// keys and run console text).
class chat_execute : public ChatCommand {
public:
    chat_execute() : ChatCommand("chat_execute") {}
    bool Execute() override;

protected:
    std::optional<std::string> Accept(const ChatRun& run) const override;
};

// Starts a chat line to the sender: "name, " or "/w name " or "/gm name ".
class SenderLineCommand : public ChatCommand {
public:
    SenderLineCommand(const char* name, const char* prefix, const char* suffix)
        : ChatCommand(name), prefix_(prefix), suffix_(suffix) {}
    bool Execute() override;

protected:
    std::optional<std::string> Accept(const ChatRun& run) const override;

private:
    const char* prefix_;
    const char* suffix_;
};

class chat_reply : public SenderLineCommand {
public:
    chat_reply() : SenderLineCommand("chat_reply", "", ", ") {}
};

class chat_private_message : public SenderLineCommand {
public:
    chat_private_message() : SenderLineCommand("chat_private_message", "/w ", " ") {}
};

// Answers the sender of a GM-help line.
class chat_gm_message : public SenderLineCommand {
public:
    chat_gm_message() : SenderLineCommand("chat_gm_message", "/gm ", " ") {}

protected:
    std::optional<std::string> Accept(const ChatRun& run) const override;
};

// Searches the chat history for the sender, or for a short run.
class chat_search_in_history : public ChatCommand {
public:
    // The longest run searched for, in characters.
    static constexpr std::size_t kMaxSearchChars = 30;

    chat_search_in_history() : ChatCommand("chat_search_in_history") {}
    bool Execute() override;

protected:
    std::optional<std::string> Accept(const ChatRun& run) const override;
};

// Opens a web address of any text.
class text_open_url : public ChatCommand {
public:
    text_open_url() : ChatCommand("text_open_url") {}
    bool Execute() override;

protected:
    std::optional<std::string> Accept(const ChatRun& run) const override;
};
