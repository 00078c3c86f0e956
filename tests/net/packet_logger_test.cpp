/*
 * Checks the text a packet logger writes for a client that talks to a server over loopback. A
 * subclass collects the lines in memory instead of printing them, and the tests search them for a
 * piece of text or match them against a pattern, since clock values and local ports differ from
 * run to run. The logger is attached before the client connects, so the log already holds lines of
 * the handshake when a test begins.
 */
#include "net/packet_logger.h"

#include "net/message_ids.h"
#include "net/peer.h"
#include "tests/net/peer_test_support.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace peer_testing;

// Lines may be written on the peer's network thread while the test reads them, so both sides take
// the mutex.
class RecordingLogger : public net::PacketLogger {
public:
    const char* UserIdToString(std::uint8_t id) const override { return id == 200 ? "game enter" : "other"; }

    // Returns a copy, so the caller can walk the lines without holding the lock while more are
    // written.
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // The first line holding `text`, or "".
    std::string Find(const std::string& text) {
        for (const std::string& line : Lines()) {
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        return "";
    }

protected:
    void WriteLog(const char* line) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class PacketLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server.Startup(1, Loopback(), 0), net::StartupResult::Started);
        server.SetMaximumIncomingConnections(1);
        server.SetIncomingPassword(kPassword);
        ASSERT_EQ(client.Startup(1, Loopback(), 0), net::StartupResult::Started);
        serverAddress = {kLoopbackIp, server.GetLocalPort()};
        logger.SetPrefix(">");
        logger.SetSuffix("\n");
        // Attached before Connect, or the acceptance that a test looks for would not be in the
        // log.
        client.AttachPlugin(&logger);
        client.AttachPlugin(&logger); // a second attach adds nothing
        ASSERT_EQ(client.Connect("127.0.0.1", serverAddress.port, kPassword, 12, 500, 0), net::ConnectResult::Started);
        ASSERT_EQ(IdOf(Next(client)), net::kConnectionRequestAccepted);
        ASSERT_EQ(IdOf(Next(server)), net::kNewIncomingConnection);
    }

    net::Peer server;
    net::Peer client;
    net::SystemAddress serverAddress;
    RecordingLogger logger;
};

TEST_F(PacketLoggerTest, HeaderIsTheColumnLine) {
    logger.LogHeader();
    // The handshake has left earlier lines, so the header is the last one. It carries no prefix,
    // although the fixture set one.
    EXPECT_EQ(logger.Lines().back(), "Clock,S|R,Typ,Reliable#,Frm #,PktID,BitLn,Time     ,Local IP:Port   ,"
                                     "RemoteIP:Port,SPID,SPIN,SPCO,OI,Suffix,Miscellaneous\n");
}

TEST_F(PacketLoggerTest, LogsSentAndReceivedMessagesWithTheirNames) {
    const std::vector<std::uint8_t> message = {200, 0xAB};
    ASSERT_NE(SendReliable(client, message, serverAddress), 0u);
    ASSERT_NE(SendReliable(client, message, serverAddress), 0u);

    const std::string port = std::to_string(serverAddress.port);
    // Matches the second of the two sends: message number 2, two bytes as 16 bits, and ordering
    // index 1, which counts from 0. The handshake uses up none of these numbers.
    const std::regex sent(R"(\d+\.\d{3},>Snd,ROr,2,    2,game enter,16,\d+,127\.0\.0\.1:\d+,127\.0\.0\.1:)" + port +
                          ",0,0,0,1,\n,");
    const std::vector<std::string> lines = logger.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return std::regex_search(l, sent);
    })) << logger.Find(">Snd");

    // The library's own name appears here, not the "other" that UserIdToString would give for this
    // id.
    const std::string accepted = logger.Find("ID_CONNECTION_REQUEST_ACCEPTED");
    EXPECT_NE(accepted.find(",>Rcv,"), std::string::npos) << accepted;
    EXPECT_NE(accepted.find(",N/A,"), std::string::npos) << accepted;
}

TEST_F(PacketLoggerTest, LogsPushedBackPackets) {
    const std::vector<std::uint8_t> message = {104, 1, 2};
    ASSERT_NE(server.Send(message, net::Priority::High, net::Reliability::ReliableOrdered, 0,
                          server.GetSystemAddressFromIndex(0), false),
              0u);
    net::PacketPtr packet = Next(client);
    ASSERT_EQ(IdOf(packet), 104);
    client.PushBackPacket(std::move(packet), false);
    const std::string line = logger.Find(",Lcl,PBP,");
    // A push back crosses no network, so the columns for message and ordering numbers stay empty.
    // The three bytes show as 24 bits.
    EXPECT_TRUE(
        std::regex_match(line, std::regex(R"(\d+\.\d{3},Lcl,PBP,,,other,24,\d+,[0-9.:]+,127\.0\.0\.1:\d+,,,,,,\n)")))
        << line;
}

TEST_F(PacketLoggerTest, AffixesAreCut) {
    logger.SetSuffix(std::string(300, 'x') + "\n");
    const std::vector<std::uint8_t> message = {200};
    ASSERT_NE(SendReliable(client, message, serverAddress), 0u);
    // Find returns the first match, so this relies on no sent line being logged during the
    // handshake: such a line would still carry the old suffix.
    const std::string line = logger.Find(",>Snd,");
    // The suffix is cut to 255 characters, so the newline at its end, character 301, is lost.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("," + std::string(255, 'x') + ","), std::string::npos) << line;
}

} // namespace
