#include "engine/network/downloader.h"

#include "tests/engine/network/network_fixture.h"

#include <curl/curl.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::network::Downloader;
using engine::network::DownloaderConfig;
using engine::network::DownloadTask;
using testing_support::AccessEntry;

constexpr std::int64_t kFileBytes = 300000;

// Bytes that differ at every offset, so a misplaced piece shows.
std::string patternBytes(std::size_t count, char seed = 0) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 251 + static_cast<std::size_t>(seed)) & 0xff);
    }
    return bytes;
}

struct Progress {
    std::int64_t bytes = 0;
    std::int64_t total = 0;
    std::int64_t expected = 0;
};

struct Finished {
    std::string identifier;
    std::int32_t errorCode = 0;
    std::int32_t internalCode = 0;
    std::string message;
    std::string data;
};

// A downloader whose callbacks record what they report.
class DownloaderTest : public testing_support::NetworkTest {
protected:
    void makeDownloader(std::uint32_t maxConcurrent = 8) {
        DownloaderConfig config;
        config.maxConcurrentTransfers = maxConcurrent;
        config.timeoutSeconds = 15;
        config.tempFileSuffix = ".tmp";
        downloader = std::make_unique<Downloader>(config);
        downloader->onTaskProgress = [this](const DownloadTask& task, std::int64_t bytes, std::int64_t total,
                                            std::int64_t expected) {
            progress[task.identifier].push_back(Progress{bytes, total, expected});
        };
        downloader->onFileTaskDone = [this](const DownloadTask& task) {
            finished.push_back(Finished{task.identifier, 0, 0, "", ""});
        };
        downloader->onDataTaskDone = [this](const DownloadTask& task, std::vector<unsigned char>& data) {
            finished.push_back(Finished{task.identifier, 0, 0, "", std::string(data.begin(), data.end())});
            progressAtData = progress[task.identifier].size();
        };
        downloader->onTaskError = [this](const DownloadTask& task, std::int32_t code, std::int32_t internal,
                                         const std::string& message) {
            finished.push_back(Finished{task.identifier, code, internal, message, ""});
        };
    }

    void SetUp() override {
        NetworkTest::SetUp();
        makeDownloader();
    }
    void TearDown() override {
        downloader.reset();
        NetworkTest::TearDown();
    }

    bool waitFinished(std::size_t count) {
        return pumpUntil([&] { return finished.size() >= count; });
    }

    std::vector<AccessEntry> requestsFor(const std::string& uri) const {
        std::vector<AccessEntry> found;
        for (const AccessEntry& entry : server.accessLog()) {
            if (entry.uri == uri) {
                found.push_back(entry);
            }
        }
        return found;
    }

    std::unique_ptr<Downloader> downloader;
    std::map<std::string, std::vector<Progress>> progress;
    std::vector<Finished> finished;
    std::size_t progressAtData = 0;
};

TEST_F(DownloaderTest, CompleteTemporaryFileTakesTheProbeOnly) {
    const std::string bytes = patternBytes(kFileBytes);
    server.writeFile("full.bin", bytes);
    const std::string target = temp.file("out/full.bin");
    temp.write("out/full.bin.tmp", bytes);
    downloader->createDownloadFileTask(server.url("/full.bin"), target, "full");
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(finished[0].errorCode, 0) << finished[0].message;
    EXPECT_EQ(temp.read(target), bytes);
    EXPECT_EQ(temp.read(target + ".tmp"), "");
    const auto requests = requestsFor("/full.bin");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "HEAD");
}

TEST_F(DownloaderTest, PartialTemporaryFileResumesFromItsSize) {
    const std::string bytes = patternBytes(kFileBytes);
    const std::int64_t kept = 100000;
    server.writeFile("part.bin", bytes);
    const std::string target = temp.file("out/part.bin");
    temp.write("out/part.bin.tmp", bytes.substr(0, kept));
    downloader->createDownloadFileTask(server.url("/part.bin"), target, "part");
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(finished[0].errorCode, 0) << finished[0].message;
    EXPECT_EQ(temp.read(target), bytes);
    const auto requests = requestsFor("/part.bin");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(requests[1].bodyBytes, kFileBytes - kept);
    const auto& reports = progress["part"];
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().total - reports.front().bytes, kept) << "totals start at the file's size";
    EXPECT_EQ(reports.back().total, kFileBytes);
}

TEST_F(DownloaderTest, TemporaryFileIsFetchedAgainFromTheStartWhenItCannotResume) {
    const std::string bytes = patternBytes(kFileBytes, 7);
    struct Case {
        const char* why;
        std::string path;
        std::string temporary;
    };
    const Case cases[] = {
        {"no Accept-Ranges", "/noranges/a.bin", bytes.substr(0, 5000)},
        {"Accept-Ranges: none", "/rangesnone/a.bin", bytes.substr(0, 5000)},
        {"longer than the file", "/ranges/a.bin", bytes + "trailing garbage"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        finished.clear();
        server.writeFile(c.path.substr(1), bytes);
        const std::string target = temp.file("refetch/" + std::to_string(index++) + ".bin");
        temp.write(target.substr(temp.path().size() + 1) + ".tmp", c.temporary);
        downloader->createDownloadFileTask(server.url(c.path), target, c.why);
        ASSERT_TRUE(waitFinished(1));
        EXPECT_EQ(finished[0].errorCode, 0) << finished[0].message;
        EXPECT_EQ(temp.read(target), bytes);
        const auto requests = requestsFor(c.path);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].method, "GET");
        EXPECT_EQ(requests[1].range, "");
        EXPECT_EQ(requests[1].bodyBytes, kFileBytes);
    }
}

TEST_F(DownloaderTest, ProbeStatusOtherThanOkFailsAndLeavesTheTargetAlone) {
    struct Case {
        std::string path;
        std::int32_t internal;
        std::string message;
        std::vector<std::string> methods;
    };
    const Case cases[] = {
        // A 204 fails only after the content step.
        {"/status/204", 0, "return unexcept http response code(204)", {"HEAD", "GET"}},
        {"/missing.bin", CURLE_HTTP_RETURNED_ERROR, curl_easy_strerror(CURLE_HTTP_RETURNED_ERROR), {"HEAD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        finished.clear();
        const std::string target = temp.write("kept" + std::to_string(c.internal) + ".bin", "old content");
        downloader->createDownloadFileTask(server.url(c.path), target, c.path);
        ASSERT_TRUE(waitFinished(1));
        EXPECT_EQ(finished[0].errorCode, DownloadTask::ERROR_TRANSFER);
        EXPECT_EQ(finished[0].internalCode, c.internal);
        EXPECT_NE(finished[0].message.find(c.message), std::string::npos) << finished[0].message;
        EXPECT_EQ(temp.read(target), "old content");
        std::vector<std::string> methods;
        for (const AccessEntry& entry : requestsFor(c.path)) {
            methods.push_back(entry.method);
        }
        EXPECT_EQ(methods, c.methods);
    }
}

TEST_F(DownloaderTest, SecondTaskForTheSamePathIsRefused) {
    server.writeFile("same.bin", patternBytes(1000));
    const std::string target = temp.file("same.bin");
    downloader->createDownloadFileTask(server.url("/same.bin"), target, "first");
    downloader->createDownloadFileTask(server.url("/same.bin"), target, "second");
    ASSERT_TRUE(waitFinished(2));
    ASSERT_EQ(finished[0].identifier, "second") << "refused at the first poll";
    EXPECT_EQ(finished[0].errorCode, DownloadTask::ERROR_FILE_OPERATION);
    EXPECT_EQ(finished[0].message, "More than one download file task write to same file:" + target + ".tmp");
    EXPECT_EQ(finished[1].identifier, "first");
    EXPECT_EQ(finished[1].errorCode, 0) << finished[1].message;
    EXPECT_EQ(temp.read(target), patternBytes(1000));

    // Once the first has been moved into place the name is free again.
    finished.clear();
    downloader->createDownloadFileTask(server.url("/same.bin"), target, "third");
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(finished[0].errorCode, 0) << finished[0].message;
}

TEST_F(DownloaderTest, ArgumentErrorsAreReportedAtOnce) {
    struct Case {
        std::string url;
        std::string path;
        bool fileTask;
        std::string message;
    };
    const Case cases[] = {
        {"", "", false, "URL or is empty."},
        {"", "x.bin", true, "URL or storage path is empty."},
        {"https://a/b", "", true, "URL or storage path is empty."},
    };
    for (const Case& c : cases) {
        finished.clear();
        const auto task = c.fileTask ? downloader->createDownloadFileTask(c.url, c.path, "bad")
                                     : downloader->createDownloadDataTask(c.url, "bad");
        EXPECT_EQ(task, nullptr);
        ASSERT_EQ(finished.size(), 1u) << "reported inside the call";
        EXPECT_EQ(finished[0].errorCode, DownloadTask::ERROR_INVALID_ARGUMENTS);
        EXPECT_EQ(finished[0].message, c.message);
    }
    finished.clear();
    downloader->createDownloadFileTask(server.url("/x.bin"), "no-folder.bin", "nodir");
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(finished[0].errorCode, DownloadTask::ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(finished[0].message, "Can't find dirname in storagePath.");
}

TEST_F(DownloaderTest, OnlyHttpsUrlsAreFetched) {
    const std::string local = temp.write("local.txt", "a local file");
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string url;
        bool fileTask;
    };
    const Case cases[] = {
        {"file://" + local, true},
        {"FILE://" + local, false},
        {"ftp://127.0.0.1:" + port + "/local.txt", true},
        // This build's servers speak https only.
        {"http://" + std::string(engine::network::assetServerHost()) + ":" + port + "/local.txt", true},
        {"local.txt", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        finished.clear();
        const std::string target = temp.file("refused" + std::to_string(index++) + ".bin");
        const auto task = c.fileTask ? downloader->createDownloadFileTask(c.url, target, "refused")
                                     : downloader->createDownloadDataTask(c.url, "refused");
        EXPECT_NE(task, nullptr);
        ASSERT_TRUE(waitFinished(1));
        EXPECT_EQ(finished[0].errorCode, DownloadTask::ERROR_INVALID_ARGUMENTS);
        EXPECT_EQ(finished[0].message, "URL refused, only https may be fetched: " + c.url);
        EXPECT_EQ(finished[0].data, "");
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
    }
    EXPECT_TRUE(server.accessLog().empty()) << "no refused URL reaches a server";
}

TEST_F(DownloaderTest, ARedirectToAnotherSchemeIsNotFollowed) {
    server.writeFile("redirected.txt", "redirected");
    for (const char* scheme : {"file", "ftp", "http"}) {
        SCOPED_TRACE(scheme);
        finished.clear();
        const std::string target = temp.file(std::string("redirect-") + scheme + ".bin");
        downloader->createDownloadFileTask(server.url(std::string("/redirect/") + scheme), target, scheme);
        ASSERT_TRUE(waitFinished(1));
        EXPECT_EQ(finished[0].errorCode, DownloadTask::ERROR_TRANSFER);
        EXPECT_EQ(finished[0].internalCode, CURLE_UNSUPPORTED_PROTOCOL) << finished[0].message;
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    for (const AccessEntry& entry : server.accessLog()) {
        EXPECT_NE(entry.uri, "/redirected.txt") << "the redirect was followed";
    }
}

TEST_F(DownloaderTest, ProgressReportsAddUpToTheFile) {
    // The slow location spreads the file over many polls.
    const std::int64_t size = testing_support::HttpTestServer::kSlowBytesPerSecond * 3 / 2;
    const std::string bytes = patternBytes(static_cast<std::size_t>(size), 3);
    server.writeFile("slow/progress.bin", bytes);
    downloader->createDownloadFileTask(server.url("/slow/progress.bin"), temp.file("p.bin"), "file");
    downloader->createDownloadDataTask(server.url("/slow/progress.bin"), "data");
    ASSERT_TRUE(waitFinished(2));
    for (const char* id : {"file", "data"}) {
        SCOPED_TRACE(id);
        const auto& reports = progress[id];
        ASSERT_GT(reports.size(), 2u);
        std::int64_t sum = 0;
        for (const Progress& report : reports) {
            EXPECT_GT(report.bytes, 0);
            sum += report.bytes;
            EXPECT_EQ(report.total, sum);
            EXPECT_EQ(report.expected, size);
        }
        EXPECT_EQ(sum, size);
    }
    EXPECT_EQ(temp.read(temp.file("p.bin")), bytes);
    const auto data =
        std::find_if(finished.begin(), finished.end(), [](const Finished& f) { return f.identifier == "data"; });
    ASSERT_NE(data, finished.end());
    EXPECT_EQ(data->data, bytes);
    EXPECT_EQ(progressAtData, progress["data"].size()) << "the data arrives after the last report";
}

TEST_F(DownloaderTest, TransfersAtOnceKeepToTheLimit) {
    struct Case {
        std::uint32_t limit;
        int tasks;
        int peak;
    };
    const Case cases[] = {{1, 3, 1}, {8, 10, 8}};
    // Half a second a file at the slow location.
    const std::string bytes = patternBytes(testing_support::HttpTestServer::kSlowBytesPerSecond / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        makeDownloader(c.limit);
        finished.clear();
        const std::string folder = "slow/limit" + std::to_string(c.limit) + "/";
        for (int i = 0; i < c.tasks; ++i) {
            const std::string name = folder + std::to_string(i) + ".bin";
            server.writeFile(name, bytes);
            downloader->createDownloadFileTask(server.url("/" + name), temp.file(name), name);
        }
        ASSERT_TRUE(waitFinished(static_cast<std::size_t>(c.tasks)));
        for (const Finished& f : finished) {
            EXPECT_EQ(f.errorCode, 0) << f.message;
        }
        int gets = 0;
        for (const AccessEntry& entry : server.accessLog()) {
            gets += entry.method == "GET" && entry.uri.rfind("/" + folder, 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(gets, c.tasks);
        EXPECT_EQ(server.peakConcurrent("GET", "/" + folder), c.peak);
    }
}

TEST_F(DownloaderTest, ACallbackMayDestroyTheDownloader) {
    constexpr int kTasks = 5;
    int reports = 0;
    downloader->onDataTaskDone = [this, &reports](const DownloadTask&, std::vector<unsigned char>&) {
        ++reports;
        downloader.reset();
    };
    for (int i = 0; i < kTasks; ++i) {
        server.writeFile(std::to_string(i) + ".txt", "text");
        downloader->createDownloadDataTask(server.url("/" + std::to_string(i) + ".txt"), std::to_string(i));
    }
    // Served before the first poll, so that several tasks are likely reported
    // by one poll: the one whose first callback destroys the downloader.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (server.accessLog().size() < 2 * kTasks && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kFramePause);
    }
    ASSERT_TRUE(pumpUntil([&] { return reports > 0; }));
    for (int frame = 0; frame < 10; ++frame) {
        pumpFrame();
    }
    EXPECT_EQ(reports, 1) << "nothing is reported once the downloader has gone";
}

// Faults that nginx does not make, from the fault script.
class DownloaderFaultTest : public DownloaderTest {
protected:
    void SetUp() override {
        DownloaderTest::SetUp();
        // The script speaks plain http only.
        engine::network::setPlainHttpAllowedForTesting(true);
        ASSERT_TRUE(faults.start());
    }
    void TearDown() override {
        engine::network::setPlainHttpAllowedForTesting(false);
        DownloaderTest::TearDown();
    }

    testing_support::FaultHttpServer faults;
};

TEST_F(DownloaderFaultTest, RefusedResumeIsFetchedOnceFromTheStart) {
    const std::size_t size = 50000;
    const std::string bytes = testing_support::FaultHttpServer::patternBytes(size);
    const std::string target = temp.file("refused.bin");
    temp.write("refused.bin.tmp", bytes.substr(0, 1000));
    downloader->createDownloadFileTask(faults.url("/refuse/50000"), target, "refused");
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(finished[0].errorCode, 0) << finished[0].message;
    EXPECT_EQ(temp.read(target), bytes);
    EXPECT_EQ(faults.requests(), (std::vector<std::string>{"HEAD /refuse/50000 -", "GET /refuse/50000 bytes=1000-",
                                                           "GET /refuse/50000 -"}));
}

TEST_F(DownloaderFaultTest, DroppedTransferKeepsItsPartForTheNextAttempt) {
    const std::size_t size = 200000;
    const std::string bytes = testing_support::FaultHttpServer::patternBytes(size);
    const std::string target = temp.file("dropped.bin");
    downloader->createDownloadFileTask(faults.url("/drop/200000"), target, "dropped");
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(finished[0].errorCode, DownloadTask::ERROR_TRANSFER);
    EXPECT_EQ(finished[0].internalCode, CURLE_PARTIAL_FILE);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(temp.read(target + ".tmp"), bytes.substr(0, size / 2));

    finished.clear();
    downloader->createDownloadFileTask(faults.url("/drop/200000"), target, "again");
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(finished[0].errorCode, 0) << finished[0].message;
    EXPECT_EQ(temp.read(target), bytes);
    EXPECT_EQ(faults.requests().back(), "GET /drop/200000 bytes=100000-");
}

TEST_F(DownloaderFaultTest, RangesNamedInLowerCaseResumeAndNoneDoesNot) {
    struct Case {
        std::string path; // the script names the header "accept-ranges"
        std::string range;
    };
    const Case cases[] = {{"/drop/4000", "bytes=100-"}, {"/nonerange/4000", "-"}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        finished.clear();
        const std::string bytes = testing_support::FaultHttpServer::patternBytes(4000);
        const std::string target = temp.file("case" + std::to_string(index++) + ".bin");
        temp.write(target.substr(temp.path().size() + 1) + ".tmp", bytes.substr(0, 100));
        downloader->createDownloadFileTask(faults.url(c.path), target, c.path);
        ASSERT_TRUE(waitFinished(1));
        EXPECT_EQ(finished[0].errorCode, 0) << finished[0].message;
        EXPECT_EQ(temp.read(target), bytes);
        EXPECT_EQ(faults.requests().back(), "GET " + c.path + " " + c.range);
    }
}

} // namespace
