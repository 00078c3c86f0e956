/*
 * Tests the console's command registry, its static send and read helpers, and its word splitting.
 * Registry tests make a console of their own and give it up with `release`. Connection tests use a
 * socket pair: the static helpers work on one end and the test reads or writes on the other, all
 * on one thread, so data must be in place before a read.
 */
#include "engine/frame/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using engine::Console;

// The handler does nothing, since the registry tests look at names, help texts and sub-commands
// without running a command.
Console::Command command(const std::string& name, const std::string& help = "") {
    return Console::Command(name, help, [](int, const std::string&) {});
}

// Both ends of a local stream connection; the test talks on the far end.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    void TearDown() override {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int i) {
        if (ends[i] >= 0) {
            close(ends[i]);
            // Marks the end as closed, so that TearDown does not close it again after a test has
            // done so.
            ends[i] = -1;
        }
    }
    int console() const { return ends[0]; }
    int peer() const { return ends[1]; }

    // Everything sent so far to the peer (the console end is closed first).
    std::string receivedByPeer() {
        // The loop ends when the stream does, which needs this end closed; nothing can be sent
        // after this call.
        closeEnd(0);
        std::string bytes;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(peer(), buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    void peerWrites(const std::string& bytes) {
        ASSERT_EQ(write(peer(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int ends[2] = {-1, -1};
};

// The new command takes the old one's place as a whole: "on" is gone and not merged into the
// second "fps".
TEST(ConsoleCommandsTest, RegisteringAnExistingNameReplacesTheCommandAndItsSubCommands) {
    Console* console = new Console();
    Console::Command first = command("fps", "first");
    first.addSubCommand(command("on"));
    console->addCommand(first);
    console->addCommand(command("fps", "second"));
    const Console::Command* found = console->getCommand("fps");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getHelp(), "second");
    EXPECT_EQ(found->getSubCommand("on"), nullptr);
    console->release();
}

TEST(ConsoleCommandsTest, SubCommandsGoOnlyToRegisteredCommands) {
    Console* console = new Console();
    // An unknown parent is passed over without an error, and no command is created for it.
    console->addSubCommand("missing", command("on"));
    EXPECT_EQ(console->getCommand("missing"), nullptr);
    console->addCommand(command("debugmsg"));
    // An empty name is a valid sub-command name, distinct from having no sub-command.
    console->addSubCommand("debugmsg", command(""));
    console->addSubCommand("debugmsg", command("on", "turns it on"));
    const Console::Command* found = console->getCommand("debugmsg");
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->getSubCommand(""), nullptr);
    ASSERT_NE(found->getSubCommand("on"), nullptr);
    EXPECT_EQ(found->getSubCommand("on")->getHelp(), "turns it on");
    console->release();
}

TEST(ConsoleCommandsTest, CopiesOwnTheirSubCommands) {
    Console::Command original = command("director");
    original.addSubCommand(command("pause", "old"));
    Console::Command copy = original;
    original.addSubCommand(command("pause", "new"));
    // Assignment drops the old sub-commands of the target, while the earlier copy keeps its own
    // "pause" with the text "old".
    original = command("other");
    EXPECT_EQ(copy.getSubCommand("pause")->getHelp(), "old");
    EXPECT_EQ(original.getSubCommand("pause"), nullptr);
    // Through a reference, so that the compiler lets the self-assignment be.
    const Console::Command& self = copy;
    copy = self;
    EXPECT_NE(copy.getSubCommand("pause"), nullptr);
}

TEST(ConsoleCommandsTest, SeparatorStartsAsTheVerticalBar) {
    Console* console = new Console();
    EXPECT_EQ(console->getCommandSeparator(), '|');
    console->setCommandSeparator(';');
    EXPECT_EQ(console->getCommandSeparator(), ';');
    EXPECT_FALSE(console->isForwardingDebugMessages());
    console->release();
}

TEST_F(ConnectionTest, SendBufferRefusesExactlyThePrompt) {
    // Capturing has to start before the call, because the refusal is reported on the error stream;
    // the peer receives nothing of it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Console::sendBuffer(console(), "> ", 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad parameter error: a buffer is the prompt string.\n");
    // The whole buffer is compared, so text that merely starts with the prompt is sent.
    EXPECT_EQ(Console::sendBuffer(console(), "> x", 3), 3);
    EXPECT_EQ(Console::sendBuffer(console(), "\n", 1), 1);
    EXPECT_EQ(Console::sendBuffer(console(), "", 0), 0);
    EXPECT_EQ(receivedByPeer(), "> x\n");
}

TEST_F(ConnectionTest, SendBufferDeliversLongBuffersWhole) {
    std::string text(1300, 'q');
    // Different letters on both sides of offset 512 show whether a byte is lost, doubled or
    // swapped there.
    text[511] = 'a';
    text[512] = 'b';
    EXPECT_EQ(Console::sendBuffer(console(), text.data(), static_cast<int>(text.size())), 1300);
    EXPECT_EQ(receivedByPeer(), text);
}

TEST_F(ConnectionTest, SendFormattedCutsTheTextAfter16385Characters) {
    std::string text(20000, 'w');
    Console::sendFormatted(console(), "%s", text.c_str());
    EXPECT_EQ(receivedByPeer(), text.substr(0, 16385));
}

// Writing to a closed stream socket raises SIGPIPE, which by default ends the process. The call
// has to come back with a negative result instead.
TEST_F(ConnectionTest, SendingToAPeerThatLeftDoesNotEndTheProgram) {
    closeEnd(1);
    EXPECT_LT(Console::sendBuffer(console(), "late", 4), 0);
}

TEST_F(ConnectionTest, ReadChunkStopsAtALineFeed) {
    peerWrites("ab\nmore");
    char buffer[4] = {};
    bool more = true;
    // The count leaves out the line feed, although it is stored: 2 is returned and three bytes are
    // filled.
    EXPECT_EQ(Console::readChunk(console(), buffer, &more), 2);
    EXPECT_FALSE(more);
    EXPECT_EQ(std::string(buffer, 3), "ab\n");
}

// Four bytes without a line feed fill the buffer and set `more`, so the caller reads again. The
// second call gets "e" and the line feed, returns 1 and clears it.
TEST_F(ConnectionTest, ReadChunkReportsMoreAfterFourBytes) {
    peerWrites("abcde\n");
    char buffer[4] = {};
    bool more = false;
    EXPECT_EQ(Console::readChunk(console(), buffer, &more), 4);
    EXPECT_TRUE(more);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(Console::readChunk(console(), buffer, &more), 1);
    EXPECT_FALSE(more);
    EXPECT_EQ(std::string(buffer, 2), "e\n");
}

TEST_F(ConnectionTest, ReadChunkReportsAClosedPeerAndErrors) {
    closeEnd(1);
    char buffer[4] = {};
    // Starting with true shows that a closed peer clears the flag. The result tells the cases
    // apart: 0 for a closed peer, -1 for a bad descriptor.
    bool more = true;
    EXPECT_EQ(Console::readChunk(console(), buffer, &more), 0);
    EXPECT_FALSE(more);
    EXPECT_EQ(Console::readChunk(-1, buffer, &more), -1);
}

// A blank closes the word before it even if that is empty, so "tap  1 2" gives four words. Nothing
// is added after a final blank, and a tab does not separate words.
TEST(ConsoleWordsTest, EveryBlankEndsAWord) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"tap  1 2", {"tap", "", "1", "2"}}, {" tap", {"", "tap"}}, {"tap ", {"tap"}}, {"", {}}, {"a\tb", {"a\tb"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Console::splitWords(c.text), c.words) << '"' << c.text << '"';
    }
}

// The number must use up the whole text, so blanks before or after it are refused just like
// trailing letters.
TEST(ConsoleWordsTest, IsFloatNeedsOneNumberFillingTheText) {
    struct Case {
        const char* text;
        bool isFloat;
    };
    const Case cases[] = {
        {"1.5", true},   {"-3", true},    {"+7", true},    {"2.5e3", true}, {"0", true},
        {" 1.5", false}, {"1.5 ", false}, {"1.5x", false}, {"tap", false},  {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Console::isFloat(c.text), c.isFloat) << '"' << c.text << '"';
    }
}

} // namespace
