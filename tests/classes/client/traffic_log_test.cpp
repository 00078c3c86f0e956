/*
 * The tests check the traffic counters, the packet logger's names and the two files written under
 * "-log". For the files, a real client talks to a fake game server over loopback in a child
 * process, and the parent then compares what the child left in a shared folder with golden copies.
 * Times and addresses differ between runs, so maskFile replaces them before the comparison.
 */
#include "classes/client/client.h"
#include "classes/client/packet_log.h"
#include "classes/client/traffic_statistics.h"

#include "classes/common/launcher_state.h"
#include "classes/common/net_bit_stream.h"
#include "net/peer.h"
#include "tests/classes/client/loopback_timing.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tools/scripted_world/fake_game_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace {

using testing_support::FakeGameServer;
using testing_support::TempDir;

constexpr const char* kFolderVariable = "TARNHOLD_TEST_TRAFFIC_FOLDER";

// Runs the test body in another working folder and returns to the old one.
class ScopedWorkingFolder {
public:
    // getcwd with a null buffer allocates the string itself, so it is freed here once copied. If
    // it fails, "." is kept and the destructor stays where it is.
    explicit ScopedWorkingFolder(const std::string& folder) {
        char* old = getcwd(nullptr, 0);
        old_ = old != nullptr ? old : ".";
        std::free(old);
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~ScopedWorkingFolder() { EXPECT_EQ(chdir(old_.c_str()), 0); }

private:
    std::string old_;
};

// --- the counters

TEST(TrafficStatisticsTest, CountsEachIdAndTheTotalsSinceStartAndSinceTheDump) {
    TempDir temp;
    // Declared after the TempDir, so the old working folder is back before the temporary one is
    // destroyed.
    ScopedWorkingFolder folder(temp.path());
    ASSERT_EQ(mkdir("logs", 0755), 0);
    TrafficStatistics traffic;
    EXPECT_FALSE(traffic.IsChanged());
    traffic.CountReceived(125, 24);
    traffic.CountReceived(125, 8);
    traffic.CountSent(240, 40);
    EXPECT_TRUE(traffic.IsChanged());
    // The two received messages add up to 24 + 8 = 32 bits. Id 240 was only sent, so its received
    // count stays 0: the directions are counted apart.
    EXPECT_EQ(traffic.Received(125).messagesTotal, 2u);
    EXPECT_EQ(traffic.Received(125).bitsSinceDump, 32u);
    EXPECT_EQ(traffic.ReceivedTotal().messagesSinceDump, 2u);
    EXPECT_EQ(traffic.Sent(240).bitsTotal, 40u);
    EXPECT_EQ(traffic.Received(240).messagesTotal, 0u);

    // Without "-log" the dump writes nothing, but still starts a new period.
    traffic.Dump(PacketNameTables());
    EXPECT_FALSE(traffic.IsChanged());
    EXPECT_EQ(TempDir::read(temp.file(TrafficStatistics::kFileName)), "");
    EXPECT_EQ(traffic.Received(125).messagesSinceDump, 0u);
    EXPECT_EQ(traffic.Received(125).bitsSinceDump, 0u);
    EXPECT_EQ(traffic.Received(125).messagesTotal, 2u);
    EXPECT_EQ(traffic.Received(125).bitsTotal, 32u);
    EXPECT_EQ(traffic.SentTotal().messagesSinceDump, 0u);
    EXPECT_EQ(traffic.SentTotal().messagesTotal, 1u);
}

TEST(TrafficStatisticsTest, BitCountsDoNotWrapAfterFourGigabits) {
    TrafficStatistics traffic;
    // 600 messages of 2^23 bits make 5,033,164,800 bits. A 32-bit counter would wrap at the 512th
    // message, where the sum reaches 2^32.
    constexpr std::uint64_t kLargeMessageBits = std::uint64_t{1} << 23; // 1 MiB
    for (int i = 0; i < 600; ++i) {
        traffic.CountReceived(106, kLargeMessageBits);
    }
    EXPECT_EQ(traffic.Received(106).bitsTotal, 600 * kLargeMessageBits);
    EXPECT_EQ(traffic.ReceivedTotal().bitsTotal, 600 * kLargeMessageBits);
}

// --- the packet logger's names

TEST(ClientPacketLoggerTest, NamesIdsByTheReceivedTable) {
    const ClientPacketLogger& logger = ClientPacketLogger::Instance();
    const PacketNameTables names;
    // Id 200 has no name in the received table and reads as its own number, while 252 and 255 give
    // a fixed text. The trailing spaces of "robot walk  " belong to the name and are compared too.
    const struct {
        std::uint8_t id;
        const char* name;
    } cases[] = {
        {22, "ID_CONNECTION_LOST"},
        {104, "robot walk  "},
        {200, "200"},
        {48, names.ReceivedName(48).c_str()},
        {251, names.ReceivedName(251).c_str()},
        {252, "Unknown user message ID"},
        {255, "Unknown user message ID"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(logger.IdToString(c.id), c.name) << static_cast<int>(c.id);
    }
}

// --- "-log": both files against their golden copies

// The fields that change from run to run: the time prefix of every record,
// and in the packet lines the clock, the time and both addresses. A packet
// line ends in its suffix (the line break) and one more comma, so the next
// record starts with that comma.
std::string maskRecord(const std::string& record) {
    // The optional leading comma is captured and put back by $1, so the mask keeps the separator
    // left over from the record before.
    static const std::regex timePrefix("^(,?)\\d\\d:\\d\\d:\\d\\d ");
    const std::string line = std::regex_replace(record, timePrefix, "$1hh:mm:ss ");
    const std::size_t body = line.find("hh:mm:ss ");
    // A record without a time prefix, or one that is not a packet line, has no further fields to
    // mask.
    if (body == std::string::npos ||
        (line.find(",Snd,") == std::string::npos && line.find(",Rcv,") == std::string::npos &&
         line.find(",Lcl,") == std::string::npos)) {
        return line;
    }
    // 9 is the length of "hh:mm:ss ", so field numbers count from the first character after the
    // prefix.
    const std::size_t start = body + 9;
    std::vector<std::string> fields;
    std::stringstream stream(line.substr(start));
    for (std::string field; std::getline(stream, field, ',');) {
        fields.push_back(field);
    }
    // The size check lets a line with fewer fields through with only those it has masked.
    for (std::size_t index : {0u, 7u, 8u, 9u}) {
        if (index < fields.size()) {
            fields[index] = "*";
        }
    }
    std::string masked = line.substr(0, start);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        masked += (i == 0 ? "" : ",") + fields[i];
    }
    // std::getline yields no empty field after a final comma: "a,b," splits into a and b. The
    // comma is therefore added back here.
    return masked + (line.back() == ',' ? "," : "");
}

std::string maskFile(const std::string& text) {
    std::string masked;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // Every line gets a line break, even a last one that had none, so a golden copy must end
        // in one as well.
        masked += maskRecord(line) + "\n";
    }
    return masked;
}

NetBitStream streamOf(std::initializer_list<std::uint8_t> bytes) {
    NetBitStream stream;
    for (std::uint8_t byte : bytes) {
        stream.WriteUInt8(byte);
    }
    return stream;
}

// Receives and dispatches until `count` messages were counted as received.
bool updateUntilReceived(Client& client, std::uint32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kPacketWaitLimit;
    // The count is the total since the client started, which a dump doesn't reset, so callers pass
    // running totals: 1 first, then 3.
    while (client.GetTrafficStatistics().ReceivedTotal().messagesTotal < count &&
           std::chrono::steady_clock::now() < deadline) {
        if (net::Peer* peer = client.GetPeer()) {
            // Waiting in short slices lets the loop check the deadline and update the client
            // between them.
            peer->WaitForPackets(1, kPollSlice);
        }
        client.Update(0.0f);
    }
    return client.GetTrafficStatistics().ReceivedTotal().messagesTotal >= count;
}

// One session of a "-log" run in the folder of the environment: a connection,
// two requests with two answers, a dump, one more request, the end.
[[noreturn]] void runLoggedSession() {
    // Each step that can fail exits with its own code, from 3 to 7, so a failed run shows how far
    // the session got.
    const std::string folder = std::getenv(kFolderVariable);
    if (chdir(folder.c_str()) != 0 || mkdir("logs", 0755) != 0) {
        std::exit(3);
    }
    // The traffic file already has content when the session starts, so the golden copy also covers
    // what becomes of an earlier run's text.
    std::FILE* old = std::fopen(TrafficStatistics::kFileName, "w");
    std::fputs("from an earlier run\n", old);
    std::fclose(old);
    // Has to come before the client is made, since the argument is read once per process.
    SetProgramArguments({"tarnhold", "-log"});
    FakeGameServer server;
    // Request 240 is answered with two messages. With the one received after connecting, that
    // makes the 3 waited for below.
    server.OnMessage(240, std::vector<FakeGameServer::Message>{{104, 1, 2, 3, 4}, {125, 9}});
    if (!server.Start()) {
        std::exit(4);
    }
    {
        // The client lives in an inner block because std::exit doesn't destroy local objects; this
        // way it is shut down before the process ends.
        Client client;
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        if (!client.Connect() || !updateUntilReceived(client, 1)) {
            std::exit(5);
        }
        client.connectionState = Client::kConnectionAccepted;
        NetBitStream enter = streamOf({200, 0, 0});
        NetBitStream interact = streamOf({240, 0, 0, 0, 7});
        client.Send(enter);
        client.Send(interact);
        if (!updateUntilReceived(client, 3)) {
            std::exit(6);
        }
        // The dump closes the first period, so the request sent after it is counted in a new one.
        client.GetTrafficStatistics().Dump(client.GetPacketNames());
        NetBitStream again = streamOf({200, 1, 1});
        client.Send(again);
        if (!server.WaitForMessage(200) || !server.WaitForClients(1)) {
            std::exit(7);
        }
    }
    std::exit(0);
}

// "-log" is read once per process, so the logged session runs in a child
// started afresh, which takes its folder from this process's environment.
TEST(TrafficLogFilesTest, WithLogBothFilesMatchTheirGoldenCopies) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test body from the start. Finding the variable set, it uses the parent's
    // folder; with one of its own, the parent would look for the logs in the wrong place.
    const char* inherited = std::getenv(kFolderVariable);
    std::optional<TempDir> temp;
    if (inherited == nullptr) {
        temp.emplace();
    }
    const std::string folder = inherited != nullptr ? inherited : temp->path();
    // Set before EXPECT_EXIT, because the child gets a copy of the environment when it is started.
    testing_support::ScopedEnv target(kFolderVariable, folder);
    EXPECT_EXIT(runLoggedSession(), ::testing::ExitedWithCode(0), "");
    const std::string fixtures = TARNHOLD_FIXTURES_DIR "/client_logs/";
    // The golden copies are stored already masked, so only the new log goes through maskFile.
    EXPECT_EQ(maskFile(TempDir::read(folder + "/" + ClientPacketLogger::kFileName)),
              TempDir::read(fixtures + "client_raknet.txt"));
    EXPECT_EQ(maskFile(TempDir::read(folder + "/" + TrafficStatistics::kFileName)),
              TempDir::read(fixtures + "client_traffic.txt"));
}

TEST(TrafficLogFilesTest, WithoutLogNoFileIsMade) {
    TempDir temp;
    ScopedWorkingFolder folder(temp.path());
    ASSERT_EQ(mkdir("logs", 0755), 0);
    FakeGameServer server;
    ASSERT_TRUE(server.Start());
    {
        // The client is destroyed before the files are looked for, so anything it wrote on
        // shutting down would be found as well.
        Client client;
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        ASSERT_TRUE(client.Connect());
        ASSERT_TRUE(updateUntilReceived(client, 1));
        client.connectionState = Client::kConnectionAccepted;
        NetBitStream enter = streamOf({200});
        client.Send(enter);
        ASSERT_TRUE(server.WaitForMessage(200));
        // There is traffic that could be dumped, so the missing files are not due to empty
        // counters.
        EXPECT_TRUE(client.GetTrafficStatistics().IsChanged());
    }
    EXPECT_EQ(TempDir::read(temp.file(ClientPacketLogger::kFileName)), "");
    EXPECT_EQ(TempDir::read(temp.file(TrafficStatistics::kFileName)), "");
}

} // namespace
