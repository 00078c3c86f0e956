// The presence loop against a Discord app of the test's own: a Unix socket
// in a temporary runtime folder, served on a thread that records every frame
// and answers the handshake. The loop runs on the test's thread on a clock
// that only its sleeps move; the test waits on the server's frames with a
// bounded time.

#include "classes/platforms/discord_presence.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kPresenceWait = std::chrono::seconds(20);

struct PresenceFrame {
    std::uint32_t opcode = 0;
    std::string json;
};

std::uint32_t littleEndianAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// How the app answers a handshake.
enum class Handshake { Ready, Refuse };

class FakePresenceServer {
public:
    FakePresenceServer(const std::string& path, Handshake handshake) : path_(path), handshake_(handshake) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        listening_ = listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(listener_, 4) == 0;
        if (pipe(wake_) == 0) {
            thread_ = std::thread([this] { serve(); });
        }
    }
    ~FakePresenceServer() { stop(); }

    bool listening() const { return listening_ && thread_.joinable(); }

    // The next frame the loop sent, in order; none within the bounded wait.
    std::optional<PresenceFrame> next() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, kPresenceWait, [this] { return !frames_.empty(); })) {
            return std::nullopt;
        }
        PresenceFrame frame = frames_.front();
        frames_.pop_front();
        return frame;
    }

    // Sends bytes to the connected loop from the caller's thread: they are in
    // the loop's socket when this returns.
    void sendRaw(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        ASSERT_GE(connection_, 0);
        ASSERT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    void send(PresenceOpcode opcode, const std::string& json) { sendRaw(EncodePresenceFrame(opcode, json)); }

    // The app goes away: its connection and its socket.
    void stop() {
        if (thread_.joinable()) {
            const char byte = 0;
            (void)!write(wake_[1], &byte, 1);
            thread_.join();
        }
        for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
        unlink(path_.c_str());
    }

private:
    void serve() {
        for (;;) {
            pollfd waits[2] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            if (poll(waits, 2, -1) < 0 || waits[0].revents != 0) {
                return;
            }
            int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                connection_ = connection;
            }
            const bool woken = talk(connection);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                connection_ = -1;
            }
            close(connection);
            if (woken) {
                return;
            }
        }
    }

    // Records the frames of one connection; true when the test stops the
    // server.
    bool talk(int connection) {
        std::string received;
        for (;;) {
            pollfd waits[2] = {{wake_[0], POLLIN, 0}, {connection, POLLIN, 0}};
            if (poll(waits, 2, -1) < 0 || waits[0].revents != 0) {
                return true;
            }
            char bytes[4096];
            ssize_t got = recv(connection, bytes, sizeof bytes, 0);
            if (got <= 0) {
                return false;
            }
            received.append(bytes, static_cast<std::size_t>(got));
            while (received.size() >= 8 && received.size() >= 8 + littleEndianAt(received, 4)) {
                PresenceFrame frame{littleEndianAt(received, 0), received.substr(8, littleEndianAt(received, 4))};
                received.erase(0, 8 + frame.json.size());
                if (frame.opcode == static_cast<std::uint32_t>(PresenceOpcode::Handshake) && !answer(connection)) {
                    record(frame);
                    return false;
                }
                record(frame);
            }
        }
    }

    // The app's answer to a handshake; false when it refuses and hangs up.
    bool answer(int connection) {
        const std::string reply =
            handshake_ == Handshake::Ready
                ? EncodePresenceFrame(PresenceOpcode::Frame,
                                      R"({"cmd":"DISPATCH","data":{"v":1,"user":{"id":"1","username":"p"}},)"
                                      R"("evt":"READY","nonce":null})")
                : EncodePresenceFrame(PresenceOpcode::Close, R"({"code":4000,"message":"Invalid Client ID"})");
        std::lock_guard<std::mutex> lock(mutex_);
        (void)!::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        return handshake_ == Handshake::Ready;
    }

    void record(const PresenceFrame& frame) {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(frame);
        changed_.notify_all();
    }

    std::string path_;
    Handshake handshake_;
    int listener_ = -1;
    bool listening_ = false;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PresenceFrame> frames_;
    int connection_ = -1;
};

const std::uint32_t kHandshakeOp = static_cast<std::uint32_t>(PresenceOpcode::Handshake);
const std::uint32_t kFrameOp = static_cast<std::uint32_t>(PresenceOpcode::Frame);
const std::uint32_t kPongOp = static_cast<std::uint32_t>(PresenceOpcode::Pong);
const std::string kHandshakeJson =
    std::string(R"({"v":1,"client_id":")") + TARNHOLD_TEST_PRESENCE_APPLICATION_ID + R"("})";

// A runtime folder of the test's own, and a loop on a clock that only its
// sleeps move.
class PresenceTest : public testing_support::TempDirTest {
protected:
    PresenceEnvironment environment() {
        PresenceEnvironment e;
        e.nowMs = [this] { return nowMs; };
        e.sleepMs = [this](std::int64_t ms) {
            sleeps.push_back(ms);
            nowMs += ms;
        };
        return e;
    }

    std::string socketPath(int index) const { return temp.path() + "/discord-ipc-" + std::to_string(index); }

    // Runs passes until the fake clock has moved `ms` further.
    void runFor(PresenceLoop& loop, std::int64_t ms) {
        const std::int64_t until = nowMs + ms;
        while (nowMs < until) {
            loop.Pass();
        }
    }

    testing_support::ScopedEnv runtime{"XDG_RUNTIME_DIR", temp.path()};
    std::int64_t nowMs = 0;
    std::vector<std::int64_t> sleeps;
};

TEST_F(PresenceTest, ShakesHandsAnswersPingsAndSendsTheActivityEveryFiveSeconds) {
    FakePresenceServer app(socketPath(0), Handshake::Ready);
    ASSERT_TRUE(app.listening());
    PresenceActivity activity = MakePresenceActivity();
    // Texts that JSON must escape.
    activity.state = "say \"hi\"\\ \n\t\x01 Ünïcødé";
    PresenceEnvironment e = environment();
    e.activity = activity;
    PresenceLoop loop(e);

    loop.Pass();
    ASSERT_TRUE(loop.IsConnected());
    std::optional<PresenceFrame> handshake = app.next();
    ASSERT_TRUE(handshake.has_value());
    EXPECT_EQ(handshake->opcode, kHandshakeOp);
    EXPECT_EQ(handshake->json, kHandshakeJson);
    EXPECT_EQ(sleeps, std::vector<std::int64_t>{3000});

    // 3000 ms in, 50 ms a pass: the first update is due past 5000 ms. A ping
    // sent before that pass fences it: its pong comes first, and nothing
    // came before the pong.
    runFor(loop, 2000);
    EXPECT_EQ(nowMs, 5000);
    app.send(PresenceOpcode::Ping, R"({"nonce":"p1"})");
    loop.Pass();
    std::optional<PresenceFrame> pong = app.next();
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->opcode, kPongOp);
    EXPECT_EQ(pong->json, R"({"nonce":"p1"})");
    std::optional<PresenceFrame> update = app.next();
    ASSERT_TRUE(update.has_value());
    EXPECT_EQ(update->opcode, kFrameOp);
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(update->json, R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + pid +
                                R"(,"activity":{"state":"say \"hi\"\\ \n\t\u0001 Ünïcødé",)"
                                R"("details":"MMORPG on giant robots!","assets":{"large_image":"monster_icon",)"
                                R"("small_image":"game_icon"}}},"nonce":"1"})");

    // The next one 5 s later, not before: another fence.
    runFor(loop, 5000);
    app.send(PresenceOpcode::Ping, "{}");
    loop.Pass();
    pong = app.next();
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->opcode, kPongOp);
    update = app.next();
    ASSERT_TRUE(update.has_value());
    EXPECT_NE(update->json.find(R"("nonce":"2")"), std::string::npos) << update->json;
    EXPECT_TRUE(loop.IsConnected());
}

TEST_F(PresenceTest, TheAppGoingAwayIsNoticedAndItsReturnReconnects) {
    auto app = std::make_unique<FakePresenceServer>(socketPath(0), Handshake::Ready);
    PresenceLoop loop(environment());
    loop.Pass();
    ASSERT_TRUE(loop.IsConnected());
    ASSERT_TRUE(app->next().has_value());

    app->stop();
    loop.Pass();
    EXPECT_FALSE(loop.IsConnected()) << "the end of the stream drops the connection";
    loop.Pass();
    loop.Pass();
    EXPECT_FALSE(loop.IsConnected());
    EXPECT_EQ(sleeps, (std::vector<std::int64_t>{3000, 50, 3000, 3000}));

    // It comes back on another of its sockets.
    app = std::make_unique<FakePresenceServer>(socketPath(3), Handshake::Ready);
    loop.Pass();
    EXPECT_TRUE(loop.IsConnected());
    std::optional<PresenceFrame> handshake = app->next();
    ASSERT_TRUE(handshake.has_value());
    EXPECT_EQ(handshake->json, kHandshakeJson);

    // A close frame ends it as well.
    app->send(PresenceOpcode::Close, R"({"code":1000,"message":"bye"})");
    loop.Pass();
    EXPECT_FALSE(loop.IsConnected());
}

TEST_F(PresenceTest, ARefusedHandshakeOrAHostileFrameLeavesItUnconnected) {
    {
        // No app at all: the thread only sleeps.
        PresenceLoop loop(environment());
        loop.Pass();
        loop.Pass();
        EXPECT_FALSE(loop.IsConnected());
        EXPECT_EQ(sleeps, (std::vector<std::int64_t>{3000, 3000}));
    }
    {
        FakePresenceServer app(socketPath(0), Handshake::Refuse);
        PresenceLoop loop(environment());
        loop.Pass();
        EXPECT_FALSE(loop.IsConnected()) << "no READY, no connection";
        loop.Pass();
        std::optional<PresenceFrame> first = app.next();
        std::optional<PresenceFrame> second = app.next();
        ASSERT_TRUE(first.has_value() && second.has_value());
        EXPECT_EQ(second->opcode, kHandshakeOp) << "asked again after the pause";
    }
    {
        // A frame announcing more than any answer holds is not waited for
        // or kept: the connection ends.
        FakePresenceServer app(socketPath(0), Handshake::Ready);
        PresenceLoop loop(environment());
        loop.Pass();
        ASSERT_TRUE(loop.IsConnected());
        std::string header;
        for (std::uint32_t value : {kFrameOp, 0xFFFFFFF0u}) {
            for (int shift = 0; shift < 32; shift += 8) {
                header.push_back(static_cast<char>((value >> shift) & 0xFFu));
            }
        }
        app.sendRaw(header + "{");
        loop.Pass();
        EXPECT_FALSE(loop.IsConnected());
    }
}

TEST(PresenceSocketPathsTest, TheRuntimeFolderThenTheTemporaryOne) {
    struct Case {
        std::optional<std::string> runtime;
        std::optional<std::string> temporary;
        std::string folder;
    };
    const Case cases[] = {
        {"/run/user/1000", "/var/tmp", "/run/user/1000"},
        {std::nullopt, "/var/tmp", "/var/tmp"},
        {"", "relative", "/tmp"},
        {std::nullopt, std::nullopt, "/tmp"},
    };
    for (const Case& c : cases) {
        testing_support::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        testing_support::ScopedEnv temporary("TMPDIR", c.temporary);
        std::vector<std::string> paths = PresenceSocketPaths();
        ASSERT_EQ(paths.size(), 10u);
        EXPECT_EQ(paths.front(), c.folder + "/discord-ipc-0");
        EXPECT_EQ(paths.back(), c.folder + "/discord-ipc-9");
    }
}

TEST(PresenceJsonTest, EmptyTextsAreLeftOut) {
    PresenceActivity bare;
    bare.details = "d";
    EXPECT_EQ(PresenceActivityJson(bare, 7, "n"),
              R"({"cmd":"SET_ACTIVITY","args":{"pid":7,"activity":{"details":"d"}},"nonce":"n"})");
    EXPECT_EQ(PresenceHandshakeJson("12\"3"), R"({"v":1,"client_id":"12\"3"})");
}

} // namespace
