#pragma once

// The chat's slash commands: a chat line whose first word is "/" and the
// name of one of the client's own commands runs on the client and never
// reaches the server; every other line (and a command whose handler fails,
// after its usage text) goes to the server as chat. One per client, main
// thread only.
//
// Sections: the word reader the commands share; the manager; the helpers
// the camera clips share with it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class Client;
class DialogSystem;
class Entity;

// The words of a chat line, read one after the other. Blanks (space and
// tab) separate words, and runs of blanks count as one.
class ChatWords {
public:
    explicit ChatWords(std::string_view text) : text_(text) {}

    // The next word; empty when none is left.
    std::string_view Next();
    // What is left behind the words read so far, its leading blanks
    // skipped.
    std::string_view Rest() const;
    bool AtEnd() const { return Rest().empty(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

class CommandManager {
public:
    // A command's work: true when it did it. `args` are the words behind
    // the command word, null when none follows it.
    using Handler = bool (CommandManager::*)(Entity* robot, ChatWords* args);
    struct Command {
        Handler handler = nullptr;
        const char* usage = "";
    };

    // The user levels of a hero.
    static constexpr std::int32_t kLevelPlayer = 0;
    static constexpr std::int32_t kLevelPrefect = 1;
    static constexpr std::int32_t kLevelAdmin = 2;
    static constexpr std::int32_t kLevelModerator = 3;

    explicit CommandManager(Client& client);
    ~CommandManager();
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    // True when the line was a client command or a comment and must not be
    // sent; false when the caller sends it as chat. A null robot sends
    // every line.
    bool ProcessCommand(Entity* robot, const char* line);
    // Shows a text in the chat as a message of the robot.
    void Reply(Entity* robot, const std::string& text);

    const std::map<std::string, Command, std::less<>>& GetCommands() const { return commands_; }
    const char* GetLevelName(std::int32_t level) const;

    // The largest file "/exec" reads: a command file is a few lines typed by
    // hand, and every line becomes a chat line to the server.
    static constexpr std::size_t kExecMaxFileBytes = 1024 * 1024;

    // The hold of "/down": the key is released after this many seconds.
    static float HoldSeconds(std::int32_t milliseconds);

private:
    bool Exec(Entity* robot, ChatWords* args);
    bool Calc(Entity* robot, ChatWords* args);
    bool AddMark(Entity* robot, ChatWords* args);
    bool UnlockGm(Entity* robot, ChatWords* args);
    bool UnlockAdmin(Entity* robot, ChatWords* args);
    bool Camera(Entity* robot, ChatWords* args);
    bool ShowRobots(Entity* robot, ChatWords* args);
    bool Comment(Entity* robot, ChatWords* args);
    bool Clear(Entity* robot, ChatWords* args);
    bool Down(Entity* robot, ChatWords* args);
    bool Cmd(Entity* robot, ChatWords* args);
    bool Link(Entity* robot, ChatWords* args);
    void ReleaseKey(std::int32_t keyCode);

    Client& client_;
    std::map<std::string, Command, std::less<>> commands_;
    std::map<std::int32_t, std::string> levelNames_;
};

// The user level of the robot's pilot; a robot without a pilot hero counts
// as a player's.
std::int32_t PilotUserLevel(const Entity* robot);
// When the HUD's chat input holds the keyboard focus and knows who held it
// before, gives it back, so that keys reach the game again.
void ReturnFocusFromChatInput(DialogSystem& dialogs);
// Reads a decimal integer as the console does (0 for no digits).
std::int32_t ReadChatInt(std::string_view word);
// Reads a decimal floating-point number (0 for an unreadable word).
double ReadChatDouble(std::string_view word);
// Compares two words without regard to ASCII case.
bool SameWord(std::string_view a, std::string_view b);
