#pragma once

#include "engine/core/debug_message_sink.h"
#include "engine/core/ref.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;

// The engine's text-command console: a table of named commands with their
// help texts, handlers and sub-commands, the operations with which handlers
// talk to a client connection, and the queue into which engine::log copies
// every message while forwarding is on. The program opens no listener for it,
// so no connection ever arrives and no handler runs by itself.
class Console : public Ref, public DebugMessageSink {
public:
    // A handler gets the connection (a socket) and the argument text.
    using Handler = std::function<void(int connection, const std::string& arguments)>;

    class Command {
    public:
        Command(std::string name, std::string help, Handler handler);
        Command(const Command& other);
        Command& operator=(const Command& other);
        ~Command();

        // Stores a copy under the sub-command's name (which may be empty),
        // replacing one stored under that name.
        void addSubCommand(const Command& subCommand);
        const Command* getSubCommand(const std::string& name) const;

        const std::string& getName() const { return name_; }
        const std::string& getHelp() const { return help_; }
        const Handler& getHandler() const { return handler_; }

    private:
        void copySubCommands(const Command& other);

        std::string name_;
        std::string help_;
        Handler handler_;
        std::unordered_map<std::string, std::unique_ptr<Command>> subCommands_;
    };

    static const std::string prompt;

    Console();
    ~Console() override;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    virtual char getCommandSeparator() const;
    virtual void setCommandSeparator(char separator);

    // Stores a copy under the command's name, replacing one registered so.
    void addCommand(const Command& command);
    // Adds to a registered command; nothing when the name is unknown.
    void addSubCommand(const std::string& commandName, const Command& subCommand);
    const Command* getCommand(const std::string& name) const;

    // Sends the bytes in pieces; refuses a buffer that is exactly the prompt
    // (handlers send the prompt on their own). The sum of the sends' results.
    static int sendBuffer(int connection, const void* bytes, int length);
    static int sendFormatted(int connection, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Reads single bytes into a 4-byte buffer until a line feed (stored too):
    // the number of bytes before the line feed, 0 when the peer closed, -1 on
    // an error; 4 with more set when no line feed came in four bytes.
    static int readChunk(int connection, char* buffer, bool* more);
    // Every blank ends a word: two blanks give an empty word between them.
    static std::vector<std::string> splitWords(const std::string& text);
    // One float in the C locale's form filling the whole text, no blanks.
    static bool isFloat(const std::string& text);

    // The queue of log messages, filled while forwarding is on (off at start).
    bool isForwardingDebugMessages() const override { return forwardDebugMessages_.load(std::memory_order_relaxed); }
    void setForwardDebugMessages(bool forward) { forwardDebugMessages_.store(forward, std::memory_order_relaxed); }
    void queueDebugMessage(std::string message) override;
    std::vector<std::string> getQueuedDebugMessages() const;

private:
    void addBuiltInCommands();

    // Handlers of the built-in commands, in console_commands.cpp.
    void commandAllocator(int connection, const std::string& arguments);
    void commandConfig(int connection, const std::string& arguments);
    void commandDebugMsg(int connection, const std::string& arguments);
    void commandDebugMsgSubCommandOnOff(int connection, const std::string& arguments);
    void commandDirectorSubCommandPause(int connection, const std::string& arguments);
    void commandDirectorSubCommandResume(int connection, const std::string& arguments);
    void commandDirectorSubCommandStop(int connection, const std::string& arguments);
    void commandDirectorSubCommandStart(int connection, const std::string& arguments);
    void commandDirectorSubCommandEnd(int connection, const std::string& arguments);
    void commandExit(int connection, const std::string& arguments);
    void commandFileUtils(int connection, const std::string& arguments);
    void commandFileUtilsSubCommandFlush(int connection, const std::string& arguments);
    void commandFps(int connection, const std::string& arguments);
    void commandFpsSubCommandOnOff(int connection, const std::string& arguments);
    void commandHelp(int connection, const std::string& arguments);
    void commandProjection(int connection, const std::string& arguments);
    void commandProjectionSubCommand2d(int connection, const std::string& arguments);
    void commandProjectionSubCommand3d(int connection, const std::string& arguments);
    void commandResolution(int connection, const std::string& arguments);
    void commandResolutionSubCommandEmpty(int connection, const std::string& arguments);
    void commandSceneGraph(int connection);
    void commandTexture(int connection, const std::string& arguments);
    void commandTextureSubCommandFlush(int connection, const std::string& arguments);
    void commandTouchSubCommandTap(int connection, const std::string& arguments);
    void commandTouchSubCommandSwipe(int connection, const std::string& arguments);
    void commandUpload(int connection);
    void commandVersion(int connection, const std::string& arguments);
    void printHelp(int connection);
    // Sends one line per node, depth first, each deeper level one more "-"
    // in front; the number of nodes listed.
    static int printSceneGraph(int connection, Node* node, int depth);
    // Seeds the C generator with the time in seconds and keeps its next
    // number as the id of every simulated touch.
    void renewTouchId();

    char commandSeparator_ = '|';
    std::vector<int> connections_;
    std::thread consoleThread_;
    bool running_ = false;
    bool stopRequest_ = false;
    std::unordered_map<std::string, std::unique_ptr<Command>> commands_;
    // Written by the console's own commands, read by any thread that logs.
    std::atomic<bool> forwardDebugMessages_{false};
    mutable std::mutex messageQueueMutex_;
    std::vector<std::string> messageQueue_;
    std::intptr_t touchId_ = 0;
};

} // namespace engine
