/*
 * Checks an HTTP client from both ends: what its completions report and what a local nginx logged.
 * Requests go through the shared client instance, whose worker performs them one at a time and
 * posts the completions to the scheduler. Each completion copies its response into the fixture's
 * outcomes list while the test pumps frames. The list is therefore touched on the test's thread
 * and needs no lock, and nothing arrives in it unless frames are pumped.
 */
#include "engine/network/http_client.h"

#include "tests/engine/network/network_fixture.h"

#include <curl/curl.h>

#include <string>
#include <vector>

namespace {

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

// Two seconds of the server's slow locations.
constexpr std::size_t kSlowBytes = 2 * testing_support::HttpTestServer::kSlowBytesPerSecond;
// Those two seconds with room for a loaded machine.
constexpr auto kSlowTransferBound = std::chrono::seconds(6);

// What a completion saw, copied out before the response is released.
struct Outcome {
    std::string tag;
    bool succeeded = false;
    // -1 when no HTTP answer came, as for an unreachable host or a refused URL; otherwise the last
    // status received.
    std::int32_t code = 0;
    std::string body;
    std::string header;
    std::string errorText;
};

class HttpClientTest : public testing_support::NetworkTest {
protected:
    void TearDown() override {
        // Callbacks capture the fixture by pointer, so the client goes first, while outcomes and
        // the server still exist.
        HttpClient::destroyInstance();
        NetworkTest::TearDown();
    }

    void send(HttpRequest::Type type, const std::string& url, const std::string& tag) {
        auto* request = new HttpRequest();
        request->type = type;
        request->url = url;
        request->tag = tag;
        request->callback = [this](HttpClient*, HttpResponse* response) {
            Outcome outcome;
            outcome.tag = response->request->tag;
            outcome.succeeded = response->succeeded;
            outcome.code = response->responseCode;
            // Built from the byte range, not as a C string, so a zero byte in the data does not
            // cut the body short.
            outcome.body.assign(response->responseData.begin(), response->responseData.end());
            outcome.header.assign(response->responseHeader.begin(), response->responseHeader.end());
            outcome.errorText = response->errorText;
            outcomes.push_back(outcome);
        };
        HttpClient::getInstance()->send(request);
        // Gives up the reference from new; the request lives on through the client's own, as the
        // callback still reads its tag.
        request->release();
    }

    // Needs outcomes to be empty on entry: otherwise the wait ends at once and the front element
    // is an earlier answer. A timeout is recorded as a test failure and yields a default Outcome
    // with code 0.
    Outcome sendAndWait(HttpRequest::Type type, const std::string& url) {
        send(type, url, "only");
        const bool answered = pumpUntil([this] { return !outcomes.empty(); });
        EXPECT_TRUE(answered) << url;
        return answered ? outcomes.front() : Outcome{};
    }

    std::vector<Outcome> outcomes;
};

TEST_F(HttpClientTest, RequestsRunOneAfterAnotherInTheOrderSent) {
    // The first is slow, so that a second transfer started early would overlap it.
    server.writeFile("slow/first.bin", std::string(kSlowBytes, 'a'));
    server.writeFile("second.txt", "two");
    server.writeFile("third.txt", "three");
    send(HttpRequest::Type::GET, server.url("/slow/first.bin"), "first");
    send(HttpRequest::Type::GET, server.url("/second.txt"), "second");
    send(HttpRequest::Type::GET, server.url("/third.txt"), "third");
    ASSERT_TRUE(pumpUntil([this] { return outcomes.size() == 3; }));

    std::vector<std::string> completed;
    for (const Outcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.succeeded) << outcome.tag << ": " << outcome.errorText;
        completed.push_back(outcome.tag);
    }
    EXPECT_EQ(completed, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(outcomes[2].body, "three");
    const auto log = server.accessLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].uri, "/slow/first.bin");
    EXPECT_EQ(log[1].uri, "/second.txt");
    EXPECT_EQ(log[2].uri, "/third.txt");
    // Completion order alone would not rule out overlapping transfers; the server's peak count
    // does.
    EXPECT_EQ(server.peakConcurrent("GET"), 1);
}

// An HTTP error status counts as a failure, yet the server's error page and header still reach the
// callback.
TEST_F(HttpClientTest, NotFoundFailsWithItsCodeAndKeepsTheBody) {
    const Outcome outcome = sendAndWait(HttpRequest::Type::GET, server.url("/missing.txt"));
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.code, 404);
    EXPECT_NE(outcome.body.find("404 Not Found"), std::string::npos) << outcome.body;
    EXPECT_NE(outcome.header.find("404"), std::string::npos) << outcome.header;
}

TEST_F(HttpClientTest, UnreachableHostFailsWithoutCodeAndWithText) {
    // The URL is taken while the server is up; after the stop the connection itself fails, so
    // there is no status to report.
    const std::string url = server.url("/gone.txt");
    server.stop();
    const Outcome outcome = sendAndWait(HttpRequest::Type::GET, url);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.code, -1);
    EXPECT_FALSE(outcome.errorText.empty());
}

TEST_F(HttpClientTest, EmptyPostSendsABodyOfLengthZero) {
    const Outcome outcome = sendAndWait(HttpRequest::Type::POST, server.url("/post"));
    EXPECT_TRUE(outcome.succeeded) << outcome.errorText;
    EXPECT_EQ(outcome.body, "posted");
    const auto log = server.accessLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].contentLength, "0");
}

// The number in the path is how many redirects precede the page that says "landed". With 10 the
// last one followed reaches it; with 11 the client stops at a redirect, so the code stays 302 and
// the page is never read. The limit is the same for GET and DELETE.
TEST_F(HttpClientTest, TenRedirectsAreFollowedButNotEleven) {
    struct Case {
        HttpRequest::Type type;
        int hops;
        bool succeeds;
    };
    const Case cases[] = {
        {HttpRequest::Type::GET, 10, true},
        {HttpRequest::Type::GET, 11, false},
        {HttpRequest::Type::DELETE, 10, true},
        {HttpRequest::Type::DELETE, 11, false},
    };
    for (const Case& c : cases) {
        // sendAndWait needs an empty list, so the previous case's answer is cleared.
        outcomes.clear();
        const Outcome outcome = sendAndWait(c.type, server.url("/hop/" + std::to_string(c.hops)));
        SCOPED_TRACE(std::to_string(c.hops) + " hops, method " + std::to_string(static_cast<int>(c.type)));
        EXPECT_EQ(outcome.succeeded, c.succeeds) << outcome.errorText;
        EXPECT_EQ(outcome.body == "landed", c.succeeds);
        if (!c.succeeds) {
            EXPECT_EQ(outcome.code, 302);
            EXPECT_FALSE(outcome.errorText.empty());
        }
    }
}

TEST_F(HttpClientTest, OnlyHttpsIsFetchedAndFollowed) {
    server.writeFile("redirected.txt", "redirected");
    // The file exists, so a failure to fetch it comes from the refusal.
    const std::string local = temp.write("local.txt", "a local file");
    const std::string plain =
        "http://" + std::string(engine::network::assetServerHost()) + ":" + std::to_string(server.port()) + "/x";
    for (const std::string& url :
         {"file://" + local, "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", plain}) {
        SCOPED_TRACE(url);
        outcomes.clear();
        const Outcome outcome = sendAndWait(HttpRequest::Type::GET, url);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.code, -1);
        EXPECT_EQ(outcome.body, "");
        EXPECT_EQ(outcome.errorText, "URL refused, only https may be fetched: " + url);
    }
    EXPECT_TRUE(server.accessLog().empty());
    // Here the first address is https and is answered, so the code is the redirect's 302 and not
    // -1; the next hop is what gets refused.
    for (const char* scheme : {"file", "ftp", "http"}) {
        SCOPED_TRACE(scheme);
        outcomes.clear();
        const Outcome outcome = sendAndWait(HttpRequest::Type::GET, server.url(std::string("/redirect/") + scheme));
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.code, 302);
        EXPECT_NE(outcome.body, "redirected");
        EXPECT_FALSE(outcome.errorText.empty());
    }
}

TEST_F(HttpClientTest, DestroyInstanceDropsQueuedRequestsAndUndispatchedResponses) {
    // The slow transfer keeps the worker busy while the second waits.
    server.writeFile("slow/running.bin", std::string(kSlowBytes, 'r'));
    send(HttpRequest::Type::GET, server.url("/slow/running.bin"), "running");
    send(HttpRequest::Type::GET, server.url("/queued.txt"), "queued");
    HttpClient::destroyInstance();
    // The transfer under way, if the worker had taken it before the
    // destruction, ends within its two seconds; its completion is dropped. When
    // the worker had not, nothing ever reaches the server, so the wait is
    // bounded by the transfer's own length, not by the general limit.
    pumpUntil([this] { return !server.accessLog().empty(); }, kSlowTransferBound);
    for (int frame = 0; frame < 10; ++frame) {
        pumpFrame();
    }
    EXPECT_TRUE(outcomes.empty());
    // The log may be empty or hold the running transfer, depending on how far the worker had come;
    // the queued request may not appear.
    for (const auto& entry : server.accessLog()) {
        EXPECT_NE(entry.uri, "/queued.txt") << "a request queued at destruction is never performed";
    }
}

TEST_F(HttpClientTest, ACompletionPostedBeforeDestroyInstanceNeverRuns) {
    server.writeFile("first.txt", "one");
    // The worker is busy with it when the main thread runs the posted dispatch.
    server.writeFile("slow/busy.bin", std::string(kSlowBytes, 'b'));
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    const std::size_t postedBefore = scheduler->postedFunctionCount();
    send(HttpRequest::Type::GET, server.url("/first.txt"), "first");
    send(HttpRequest::Type::GET, server.url("/slow/busy.bin"), "busy");
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    // Sleeps without pumping: a pumped frame would run the posted dispatch before the client is
    // destroyed.
    while (scheduler->postedFunctionCount() == postedBefore && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kFramePause);
    }
    ASSERT_GT(scheduler->postedFunctionCount(), postedBefore) << "the first response was never posted";
    HttpClient::destroyInstance();
    pumpFrame();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(outcomes.empty()) << "a completion ran for " << outcomes.front().tag;
}

// Needs no server, as nothing is sent. The last destroy removes the instance that the check before
// it created, so later tests start without one.
TEST(HttpClientLifecycleTest, DestroyWithoutSendAndAgainIsHarmless) {
    HttpClient::getInstance();
    HttpClient::destroyInstance();
    HttpClient::destroyInstance();
    EXPECT_NE(HttpClient::getInstance(), nullptr);
    HttpClient::destroyInstance();
}

} // namespace
