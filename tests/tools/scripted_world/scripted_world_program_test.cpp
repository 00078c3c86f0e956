// The scripted world program as the run script and the end-to-end test
// start it: its command line, the line it prints once it listens, its log
// of what it receives, and its ends (a signal, or the last client leaving).

#include "classes/client/game_messages.h"
#include "tests/net/peer_test_support.h"
#include "tests/support/temp_dir.h"
#include "tools/scripted_world/scripted_world_scenario.h"
#include "tools/scripted_world/server_messages.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// posix_spawn takes the environment as an argument, so this declaration is needed to hand the
// program the test's own variables.
extern char** environ;

namespace {

using peer_testing::IdOf;
using peer_testing::kLoopbackIp;
using peer_testing::Loopback;
using peer_testing::Next;
using peer_testing::SendReliable;

// Bounds a single poll in milliseconds, not a whole test: FirstLine starts the wait anew for each
// byte it reads.
constexpr int kWaitMs = 10000;
// SetUp writes it into the config file and the first test gives it to Connect, so both ends must
// agree on it for the connection to be accepted.
constexpr const char* kPasswordOfConfig = "password-of-the-config";

// A UDP port on 127.0.0.1 that nothing holds at the moment.
std::uint16_t FreeLoopbackPort() {
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The braces leave sin_port at 0, which makes bind pick a free port; getsockname then writes
    // the picked port back into the same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    // The port comes in network byte order. The socket is closed before the return, so the program
    // can bind the port itself.
    return ntohs(address.sin_port);
}

// The program, started with its standard output on a pipe.
class Program {
public:
    // Keeps the read end of the pipe in output_ and the process in pid_. When the pipe cannot be
    // made, both stay at -1.
    explicit Program(const std::vector<std::string>& arguments) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child in the order they are added: the write end becomes its
        // standard output, then the read end, which it has no use for, is closed.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::vector<std::string> all = {TARNHOLD_SCRIPTED_WORLD};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings of all, which must neither change nor go away until
        // posix_spawn has returned.
        std::vector<char*> argv;
        for (std::string& argument : all) {
            argv.push_back(argument.data());
        }
        // The argument list has no count, so a null pointer must end it.
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TARNHOLD_SCRIPTED_WORLD, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        // The parent's copy of the write end is closed by now. Were it open, the read end would
        // not report the end of output when the program dies, and FirstLine would sit out its full
        // wait.
        output_ = pipeEnds[0];
    }
    ~Program() {
        // A test that stops at a failed ASSERT still leaves no process behind. With status_ set
        // the process is already reaped and its number may belong to another one, so it must not
        // be signalled.
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }

    // The first line of its output, once it has come.
    std::optional<std::string> FirstLine() {
        // Read byte by byte, so that nothing after the line end is taken from the pipe.
        std::string line;
        char c = 0;
        while (true) {
            pollfd readable{output_, POLLIN, 0};
            // A closed pipe also wakes poll, and read then gives 0. Timeout, error and end of
            // output thus all return nothing, and a line without its line end is dropped.
            if (::poll(&readable, 1, kWaitMs) != 1 || ::read(output_, &c, 1) != 1) {
                return std::nullopt;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
    }
    bool Signal(int signal) { return ::kill(pid_, signal) == 0; }
    // Its exit status once it has ended.
    std::optional<int> WaitForEnd() {
        // waitpid has no timeout. A process handle turns readable when the process ends, so poll
        // can do the bounded waiting and waitpid only collects the result.
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        pollfd ended{handle, POLLIN, 0};
        const bool done = handle >= 0 && ::poll(&ended, 1, kWaitMs) == 1;
        ::close(handle);
        int status = 0;
        if (!done || ::waitpid(pid_, &status, 0) != pid_) {
            return std::nullopt;
        }
        // Tells the destructor that the process is reaped. The value is the raw wait status, which
        // callers take apart with WIFEXITED and WEXITSTATUS.
        status_ = status;
        return status;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::optional<int> status_;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ScriptedWorldProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The port comes first because it is written into the config, and the test's client later
        // connects to the same one.
        port = FreeLoopbackPort();
        config = temp.write("ClientConfig.xml", "<Client><Address Value=\"127.0.0.1:" + std::to_string(port) +
                                                    "\"/><ConnectionPassword Value=\"" + kPasswordOfConfig +
                                                    "\"/></Client>");
        ASSERT_EQ(client.Startup(1, Loopback(), 0), net::StartupResult::Started);
    }

    testing_support::TempDir temp;
    std::uint16_t port = 0;
    std::string config;
    net::Peer client;
};

TEST_F(ScriptedWorldProgramTest, ListensOnTheConfiguredPortLogsWhatItGetsAndEndsWithItsLastClient) {
    const std::string log = temp.file("server.log");
    Program program({"--config", config, "--log", log, "--exit-after-client"});
    // Also the signal to go on: the client connects only once the program has said that it
    // listens.
    EXPECT_EQ(program.FirstLine(), "scripted_world: listening on 127.0.0.1:" + std::to_string(port));

    ASSERT_EQ(client.Connect("127.0.0.1", port, kPasswordOfConfig, 12, 500, 0), net::ConnectResult::Started);
    EXPECT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
    EXPECT_EQ(Next(client)->data, server_messages::LoginReady(scripted_world::kChallenge));
    const net::SystemAddress server{kLoopbackIp, port};
    // A login of nobody: refused, and logged byte for byte.
    const std::vector<std::uint8_t> login = {MsgRequestLoginPassword, 4, 0, 0, 0, 10, 0, 0, 0, 0, 0};
    ASSERT_NE(SendReliable(client, login, server), 0u);
    const net::PacketPtr refusal = Next(client);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->data[0], MsgConnectionInfo);
    // Id 152 is 0x98, the first of the 11 bytes shown in hex. The log is read after the refusal
    // has come, when the login has been handled.
    EXPECT_EQ(ReadAll(log), "connect\nrecv 152 11 98040000000a0000000000\n");

    client.CloseConnection(server, true, 0);
    // The last line of the log is compared after the program has ended, when nothing more can be
    // written to it.
    const std::optional<int> status = program.WaitForEnd();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(ReadAll(log), "connect\nrecv 152 11 98040000000a0000000000\ndisconnect\n");
}

TEST_F(ScriptedWorldProgramTest, EndsCleanlyOnTermAndInterruptAndRefusesABadCommandLine) {
    for (int signal : {SIGTERM, SIGINT}) {
        Program program({"--config", config, "--port", std::to_string(FreeLoopbackPort())});
        // The signal is sent only after the first line, when the program is up and listening.
        ASSERT_TRUE(program.FirstLine().has_value()) << signal;
        ASSERT_TRUE(program.Signal(signal));
        const std::optional<int> status = program.WaitForEnd();
        ASSERT_TRUE(status.has_value()) << signal;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << signal << " " << *status;
    }
    // A port above 65535, an option without its value, an unknown option and a config file that
    // does not exist.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--port", "70000"}, {"--port"}, {"--verbose"}, {"--config", temp.file("missing.xml")}}) {
        Program program(arguments);
        // The program ends without printing, so its side of the pipe closes and FirstLine returns
        // at once instead of after ten seconds.
        EXPECT_EQ(program.FirstLine(), std::nullopt) << arguments[0];
        const std::optional<int> status = program.WaitForEnd();
        ASSERT_TRUE(status.has_value()) << arguments[0];
        // It must exit by itself with an error code; death by a signal fails the check too.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << arguments[0];
    }
}

} // namespace
