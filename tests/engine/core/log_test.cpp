#include "engine/core/log.h"

#include "engine/core/debug_message_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs one call of engine::log with both streams captured.
struct Captured {
    std::string out;
    std::string err;
};

template <typename Call>
Captured capture(Call call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Captured result;
    result.err = testing::internal::GetCapturedStderr();
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        result.push_back(line);
    }
    return result;
}

std::string filler(std::size_t length) {
    std::string text(length, 'x');
    for (std::size_t i = 0; i < length; i += 97) {
        text[i] = static_cast<char>('a' + (i / 97) % 26);
    }
    return text;
}

// A terminal shows both streams: a line on each would show every message twice.
TEST(LogTest, CallerTextIsTheWholeLineWrittenOnceOnStandardError) {
    Captured c = capture([] { engine::log("glview %s %d", "ok", 7); });
    EXPECT_EQ(c.err, "glview ok 7\n");
    EXPECT_EQ(c.out, "");
}

TEST(LogTest, EmptyMessageGivesOneEmptyLine) {
    Captured c = capture([] { engine::log("%s", ""); });
    EXPECT_EQ(c.err, "\n");
}

TEST(LogTest, TrailingLineFeedOfTheCallerAddsAnEmptyLine) {
    Captured c = capture([] { engine::log("Chat history save to %s\n", "x"); });
    EXPECT_EQ(c.err, "Chat history save to x\n\n");
}

TEST(LogTest, LongTextsArriveWholeInPiecesOfOneLineEach) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        {16380, {16380}},       // fits the first formatting block
        {16381, {16381}},       // needs a bigger block; nothing is lost at its end
        {16384, {16384}},       // exactly one piece
        {16385, {16384, 1}},    // the second line holds the last byte
        {20000, {16384, 3616}}, //
        {40000, {16384, 16384, 7232}},
    };
    for (const Case& c : cases) {
        std::string text = filler(c.length);
        Captured captured = capture([&text] { engine::log("%s", text.c_str()); });
        EXPECT_EQ(captured.out, "") << "length " << c.length;
        std::vector<std::string> got = lines(captured.err);
        ASSERT_EQ(got.size(), c.pieces.size()) << "length " << c.length;
        std::string joined;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].size(), c.pieces[i]) << "length " << c.length << " piece " << i;
            joined += got[i];
        }
        EXPECT_EQ(joined, text) << "length " << c.length;
    }
}

TEST(LogTest, EachPieceEndsAtItsFirstNul) {
    Captured c = capture([] { engine::log("ab%cde", 0); });
    EXPECT_EQ(c.err, "ab\n");
}

TEST(LogTest, MessagesFromFourThreadsStayWholeAndComplete) {
    constexpr int kThreads = 4;
    constexpr int kMessagesPerThread = 200;
    // Longer than one pipe write, so torn writes would show.
    const std::string body = filler(5000);
    Captured c = capture([&body] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &body] {
                for (int m = 0; m < kMessagesPerThread; ++m) {
                    engine::log("%d %d %s", t, m, body.c_str());
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    });
    std::map<int, int> nextOfThread;
    std::vector<std::string> got = lines(c.err);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * kMessagesPerThread));
    for (const std::string& line : got) {
        int thread = -1;
        int message = -1;
        std::istringstream in(line);
        std::string rest;
        in >> thread >> message >> rest;
        ASSERT_EQ(rest, body);
        EXPECT_EQ(message, nextOfThread[thread]++) << "thread " << thread;
    }
    EXPECT_EQ(c.out, "");
}

} // namespace

namespace {

// A sink that holds the logging thread inside it until the test has begun to
// take the sink away.
class HoldingSink : public engine::DebugMessageSink {
public:
    bool isForwardingDebugMessages() const override { return true; }
    void queueDebugMessage(std::string message) override {
        inside.store(true);
        while (!removalStarted.load()) {
            std::this_thread::yield();
        }
        messages.push_back(std::move(message));
        left.store(true);
    }

    std::atomic<bool> inside{false};
    std::atomic<bool> removalStarted{false};
    std::atomic<bool> left{false};
    std::vector<std::string> messages;
};

} // namespace

// The director deletes its console right after taking it away, while other
// threads may be logging into it: taking it away must wait for them.
TEST(LogTest, TakingTheSinkAwayWaitsForALogInsideIt) {
    HoldingSink sink;
    engine::setDebugMessageSink(&sink);
    testing::internal::CaptureStderr();
    std::thread logger([] { engine::log("from the presence thread"); });
    while (!sink.inside.load()) {
        std::this_thread::yield();
    }
    sink.removalStarted.store(true);
    engine::setDebugMessageSink(nullptr);
    EXPECT_TRUE(sink.left.load()) << "the sink was taken away while a log was inside it";
    logger.join();
    engine::log("after");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"from the presence thread"}));
}
