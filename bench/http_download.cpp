// Transfers over https on loopback, each beside raw libcurl doing the same
// work in the same run: 200 GETs of a small file through the HTTP client
// against curl_easy on one reused handle; 2,000 files of 64 KB and 20 of
// 50 MB through the downloader at 8 transfers against a curl_multi loop at 8,
// in bytes per second. The difference is what our layers cost: a fresh
// handle a request, the header probe, the 0.1 s poll and the temporary file
// renamed into place.

#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/network/downloader.h"
#include "engine/network/host_pinning.h"
#include "engine/network/http_client.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_settings.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSmallRequests = 200;
constexpr std::size_t kSmallFileBytes = 1024;
constexpr std::size_t kMediumFileBytes = 64 * 1024;
constexpr int kMediumFiles = 2000;
constexpr std::size_t kLargeFileBytes = 50 * 1024 * 1024;
constexpr int kLargeFiles = 20;
constexpr long kConcurrentTransfers = 8;
// Each pump tells the scheduler that 0.1 s has passed but sleeps only 1 ms, so the downloader's
// poll does not hold the transfers back by its full length.
constexpr float kFrameSeconds = 0.1f;
// The raw loop's longest wait for socket activity.
constexpr long kLongestWaitMs = 100;
constexpr auto kFramePause = std::chrono::milliseconds(1);

// One nginx for the whole run, with the asset host pinned to it.
struct Served {
    Served() {
        ok = server.start();
        server.writeFile("small.bin", std::string(kSmallFileBytes, 's'));
        server.writeFile("medium.bin", std::string(kMediumFileBytes, 'm'));
        server.writeFile("large.bin", std::string(kLargeFileBytes, 'l'));
        settings.setString("Network:AssetsIP", "127.0.0.1");
        engine::network::setTrustedCaFileForTesting(server.caFile());
        resolve = curl_slist_append(nullptr, (std::string(engine::network::assetServerHost()) + ":" +
                                              std::to_string(server.port()) + ":127.0.0.1")
                                                 .c_str());
    }
    // curl does not copy a CURLOPT_RESOLVE list, so it must outlive the transfers of each handle
    // given to configure; the static in served() keeps it until the program ends.
    ~Served() { curl_slist_free_all(resolve); }

    // What the engine's set-up does for a transfer, for the raw handles.
    void configure(CURL* handle, const std::string& url) const {
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve);
        curl_easy_setopt(handle, CURLOPT_CAINFO, server.caFile().c_str());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    }

    testing_support::MemorySettings settings;
    testing_support::HttpTestServer server;
    curl_slist* resolve = nullptr;
    bool ok = false;
};

// Built on first use. The benchmarks call it in their ok check, before the timed loop, so starting
// nginx and writing the files is not measured.
Served& served() {
    static Served instance;
    return instance;
}

void pumpFrame() {
    engine::Director::getInstance()->getScheduler()->update(kFrameSeconds);
    std::this_thread::sleep_for(kFramePause);
}

// curl takes a return other than the full byte count as a write error and ends the transfer, so
// the bytes are reported as consumed.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// fwrite returns whole items, so the product is in bytes: size 1 and count 16384 give 16384. A
// short write returns less and makes curl fail that transfer.
std::size_t toFile(char* bytes, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(bytes, size, count, static_cast<std::FILE*>(file)) * size;
}

void BM_HttpClientGets(benchmark::State& state) {
    if (!served().ok) {
        state.SkipWithError("nginx did not start");
        return;
    }
    using engine::network::HttpClient;
    using engine::network::HttpRequest;
    for (auto _ : state) {
        int done = 0;
        for (int i = 0; i < kSmallRequests; ++i) {
            auto* request = new HttpRequest();
            request->type = HttpRequest::Type::GET;
            request->url = served().server.url("/small.bin");
            request->callback = [&done](HttpClient*, engine::network::HttpResponse*) { ++done; };
            HttpClient::getInstance()->send(request);
            request->release();
        }
        while (done < kSmallRequests) {
            pumpFrame();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}
// Real time, because this thread sleeps in pumpFrame and its CPU time would leave out the wait for
// the transfers.
BENCHMARK(BM_HttpClientGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawCurlEasyGets(benchmark::State& state) {
    if (!served().ok) {
        state.SkipWithError("nginx did not start");
        return;
    }
    // Made once, outside the timed loop: a reused handle can keep its connection open between
    // requests, so the TLS handshake need not be paid for each GET.
    CURL* handle = curl_easy_init();
    served().configure(handle, served().server.url("/small.bin"));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            curl_easy_perform(handle);
        }
    }
    curl_easy_cleanup(handle);
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}
BENCHMARK(BM_RawCurlEasyGets)->Unit(benchmark::kMillisecond)->UseRealTime();

// state.range(0): 0 for the 64 KB files, 1 for the 50 MB ones.
struct FileSet {
    explicit FileSet(const benchmark::State& state)
        : large(state.range(0) == 1), count(large ? kLargeFiles : kMediumFiles),
          bytes(large ? kLargeFileBytes : kMediumFileBytes), path(large ? "/large.bin" : "/medium.bin") {}
    // The query makes each URL distinct while the path stays the same: number 7 of the 64 KB set
    // is /medium.bin?n=7.
    std::string url(int i) const { return served().server.url(path + "?n=" + std::to_string(i)); }

    // Declared first because members are initialised in declaration order and the other three are
    // chosen from it.
    bool large;
    int count;
    std::size_t bytes;
    std::string path;
};

void BM_DownloaderFiles(benchmark::State& state) {
    if (!served().ok) {
        state.SkipWithError("nginx did not start");
        return;
    }
    const FileSet files(state);
    engine::network::DownloaderConfig config;
    config.maxConcurrentTransfers = kConcurrentTransfers;
    config.timeoutSeconds = 15;
    for (auto _ : state) {
        // Declared before the downloader, so it is destroyed after it and the folder outlives the
        // object writing into it.
        testing_support::TempDir folder;
        engine::network::Downloader downloader(config);
        int done = 0;
        downloader.onFileTaskDone = [&done](const engine::network::DownloadTask&) { ++done; };
        // An error counts as an ending too; otherwise one failed transfer would leave the loop
        // below waiting for ever.
        downloader.onTaskError = [&done](const engine::network::DownloadTask&, std::int32_t, std::int32_t,
                                         const std::string&) { ++done; };
        for (int i = 0; i < files.count; ++i) {
            downloader.createDownloadFileTask(files.url(i), folder.file(std::to_string(i) + ".bin"));
        }
        while (done < files.count) {
            pumpFrame();
        }
    }
    // One iteration counts 2000 * 65,536 = 131,072,000 bytes for the 64 KB set and 20 * 52,428,800
    // = 1,048,576,000 for the 50 MB set.
    state.SetBytesProcessed(state.iterations() * files.count * static_cast<std::int64_t>(files.bytes));
}
BENCHMARK(BM_DownloaderFiles)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps a window of up to 8 transfers: each pass tops it up, lets curl work, retires what has
// finished and then waits for activity. running rises in add and falls with each finished
// transfer, so it, not curl's active count, decides refilling and the end.
void BM_RawCurlMultiFiles(benchmark::State& state) {
    if (!served().ok) {
        state.SkipWithError("nginx did not start");
        return;
    }
    const FileSet files(state);
    for (auto _ : state) {
        testing_support::TempDir folder;
        CURLM* multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, kConcurrentTransfers);
        int next = 0;
        int running = 0;
        auto add = [&] {
            std::FILE* file = std::fopen(folder.file(std::to_string(next) + ".bin").c_str(), "wb");
            CURL* handle = curl_easy_init();
            served().configure(handle, files.url(next));
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, toFile);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, file);
            // Stored a second time as private data, so the completion branch can get the file to
            // close from the handle alone.
            curl_easy_setopt(handle, CURLOPT_PRIVATE, file);
            curl_multi_add_handle(multi, handle);
            ++next;
            ++running;
        };
        while (next < files.count || running > 0) {
            while (running < kConcurrentTransfers && next < files.count) {
                add();
            }
            int active = 0;
            curl_multi_perform(multi, &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                char* file = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &file);
                std::fclose(reinterpret_cast<std::FILE*>(file));
                curl_multi_remove_handle(multi, message->easy_handle);
                curl_easy_cleanup(message->easy_handle);
                --running;
            }
            long waitMs = -1;
            curl_multi_timeout(multi, &waitMs);
            // curl gives -1 when it has no timer set, which becomes 100 ms here; 250 is cut to
            // 100, 12 stays 12, and 0 makes the poll return at once.
            if (waitMs < 0 || waitMs > kLongestWaitMs) {
                waitMs = kLongestWaitMs;
            }
            // With the window empty there is nothing to wait for: the loop either adds the next
            // files at once or ends.
            if (running > 0) {
                curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
            }
        }
        curl_multi_cleanup(multi);
    }
    state.SetBytesProcessed(state.iterations() * files.count * static_cast<std::int64_t>(files.bytes));
}
BENCHMARK(BM_RawCurlMultiFiles)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
