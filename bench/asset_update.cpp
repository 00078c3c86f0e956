// What a player waits for while the game's data updates, each beside the raw
// library doing the same work:
//   - reading a local and a remote manifest of 20,000 assets and their
//     difference, beside raw RapidJSON and a hash map of digests;
//   - unpacking an archive, beside a raw minizip loop;
//   - applying 20,000 downloaded files, beside a loop of rename();
//   - a whole update of 2,000 assets from the tests' nginx, reporting the
//     longest main-thread frame (poll and callbacks) as longest_stall_ms.

#include "engine/assets/asset_apply.h"
#include "engine/assets/asset_unzip.h"
#include "engine/assets/assets_manager_ex.h"
#include "engine/assets/manifest.h"
#include "engine/core/autorelease_pool.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/network/host_pinning.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/event_dispatcher.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_settings.h"
#include "tools/asset_fixtures/asset_fixtures.h"

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using asset_fixtures::AssetFixture;
using asset_fixtures::ManifestFixture;

// With one asset in ten changed, 2,000 of these 20,000 differ between the two manifests.
constexpr int kManifestAssets = 20000;
// Every tenth asset changes between the local and the remote manifest.
constexpr int kChangedEvery = 10;
// One pass unpacks 500 * 4096 = 2,048,000 bytes; both unpacking benchmarks report their byte rate
// from this product, so it counts the content and not the archive's size.
constexpr int kArchiveEntries = 500;
constexpr std::size_t kArchiveEntryBytes = 4096;
constexpr int kApplyFiles = 20000;
constexpr int kUpdateAssets = 2000;
// The step handed to the scheduler on each frame. It is fixed, so the scheduler sees 0.1 s pass
// however long the frame really took.
constexpr float kFrameSeconds = 0.1f;
constexpr auto kFramePause = std::chrono::milliseconds(1);
// The limit for one update. It ends the wait when the manager reaches neither of its two final
// states.
constexpr auto kUpdateLimit = std::chrono::seconds(120);

// A fresh folder for the whole run, removed at its end.
struct BenchFolder {
    BenchFolder() {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a mutable string.
        // The slash added on success lets callers append file names directly.
        std::string pattern = (fs::temp_directory_path() / "asset-update-bench-XXXXXX").string();
        path = mkdtemp(pattern.data()) != nullptr ? pattern + "/" : "";
    }
    ~BenchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

BenchFolder& folder() {
    // Made on first use and destroyed at normal program exit, after the last benchmark. Each
    // benchmark shares it, so each needs its own file and folder names inside.
    static BenchFolder instance;
    return instance;
}

// Builds a list whose keys depend only on the index and the prefix, so two calls with different
// versions give the same keys in the same order. Only indexes divisible by kChangedEvery carry the
// version: for version 1, asset 20 reads "asset 20 revision 1" and asset 21 "asset 21 revision 0".
std::vector<AssetFixture> numberedAssets(int count, int version, const std::string& prefix = "assets/") {
    std::vector<AssetFixture> assets;
    assets.reserve(count);
    for (int at = 0; at < count; ++at) {
        int revision = at % kChangedEvery == 0 ? version : 0;
        assets.push_back(
            AssetFixture{.key = prefix + std::to_string(at) + ".bin",
                         .content = "asset " + std::to_string(at) + " revision " + std::to_string(revision)});
    }
    return assets;
}

// --- Manifests ---------------------------------------------------------------------------------

struct ManifestFiles {
    // Writes both manifests to disk once. The remote one starts as a copy of the local one, so
    // they differ only in the version and in the content of every tenth asset; no key is added or
    // removed.
    ManifestFiles() {
        ManifestFixture local;
        local.version = "1.0.0";
        local.assets = numberedAssets(kManifestAssets, 0);
        ManifestFixture remote = local;
        remote.version = "1.0.1";
        remote.assets = numberedAssets(kManifestAssets, 1);
        localPath = folder().path + "local.manifest";
        remotePath = folder().path + "remote.manifest";
        asset_fixtures::writeFile(localPath, asset_fixtures::manifestText(local));
        asset_fixtures::writeFile(remotePath, asset_fixtures::manifestText(remote));
    }
    std::string localPath;
    std::string remotePath;
};

ManifestFiles& manifestFiles() {
    static ManifestFiles instance;
    return instance;
}

void BM_ManifestParseAndDiff(benchmark::State& state) {
    // Fetched before the loop, so that writing the two files is not part of the measured time.
    const ManifestFiles& files = manifestFiles();
    for (auto _ : state) {
        auto* local = new engine::extension::Manifest(files.localPath);
        auto* remote = new engine::extension::Manifest(files.remotePath);
        // The containers are new in each iteration, so their growth and release are measured too,
        // as they are on the raw side.
        std::unordered_map<std::string, engine::extension::AssetDiff> diff;
        std::vector<std::string> unchanged;
        local->genDiff(remote, &diff, &unchanged);
        benchmark::DoNotOptimize(diff.size());
        // Both manifests are reference counted and start with the one reference of their creation;
        // these calls give it back after the difference has been read.
        local->release();
        remote->release();
    }
    state.SetItemsProcessed(state.iterations() * kManifestAssets);
}
BENCHMARK(BM_ManifestParseAndDiff)->Unit(benchmark::kMillisecond);

// Reads one manifest down to a map from asset key to MD5 text. The strings are copied into the map
// because the document that owns them ends with this function. The file must have an "assets"
// object whose members each hold an "md5" string, since nothing is checked here.
std::unordered_map<std::string, std::string> rawDigests(const std::string& path) {
    std::string text = asset_fixtures::readFile(path);
    rapidjson::Document document;
    // The iterative flag makes RapidJSON keep its parsing state on its own stack instead of
    // recursing for nested values.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    std::unordered_map<std::string, std::string> digests;
    const rapidjson::Value& assets = document["assets"];
    for (const auto& member : assets.GetObject()) {
        digests.emplace(member.name.GetString(), member.value["md5"].GetString());
    }
    return digests;
}

void BM_RawRapidJsonParseAndDiff(benchmark::State& state) {
    const ManifestFiles& files = manifestFiles();
    for (auto _ : state) {
        auto local = rawDigests(files.localPath);
        auto remote = rawDigests(files.remotePath);
        std::size_t changed = 0;
        // Walks the remote side only, which finds new and changed assets but would not notice a
        // key that exists only locally. With these two files it counts 2,000.
        for (const auto& [key, digest] : remote) {
            auto found = local.find(key);
            changed += found == local.end() || found->second != digest ? 1 : 0;
        }
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * kManifestAssets);
}
BENCHMARK(BM_RawRapidJsonParseAndDiff)->Unit(benchmark::kMillisecond);

// --- Unpacking --------------------------------------------------------------------------------

const std::string& archiveBytes() {
    // Built on the first call and then reused. Both callers ask for it while their timer is
    // paused, so building the archive is not measured.
    static const std::string bytes = [] {
        std::vector<asset_fixtures::ZipEntry> entries;
        for (int at = 0; at < kArchiveEntries; ++at) {
            // Each entry is one letter repeated, and 50 entries share a folder: entry 123 becomes
            // pack/2/123.bin, filled with 't' (123 % 26 = 19).
            std::string content(kArchiveEntryBytes, static_cast<char>('a' + at % 26));
            entries.push_back({"pack/" + std::to_string(at / 50) + "/" + std::to_string(at) + ".bin", content});
        }
        return asset_fixtures::zipBytes(entries);
    }();
    return bytes;
}

void BM_Unpack(benchmark::State& state) {
    const std::string root = folder().path + "unpack/";
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration unpacks into an empty folder, so no pass overwrites files left by the one
        // before. The archive goes with the folder and is written again, still outside the timer.
        fs::remove_all(root);
        asset_fixtures::writeFile(root + "pack.zip", archiveBytes());
        state.ResumeTiming();
        engine::extension::UnzipError error;
        benchmark::DoNotOptimize(engine::extension::decompress(root + "pack.zip", &error, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * kArchiveEntries * static_cast<std::int64_t>(kArchiveEntryBytes));
}
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);

void rawUnpack(const std::string& zipPath, const std::string& root) {
    unzFile zip = unzOpen64(zipPath.c_str());
    // One 64 KB buffer serves the whole archive. An entry of 4,096 bytes fits in it, so its
    // content does not need a second block.
    std::vector<char> block(65536);
    // The loop stops at the first result other than UNZ_OK, which includes the end of the entry
    // list.
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
        char name[1024];
        unzGetCurrentFileInfo64(zip, nullptr, name, sizeof(name), nullptr, 0, nullptr, 0);
        std::string path = root + name;
        // Called for each entry, though 50 share a folder; a folder that already exists is not an
        // error.
        fs::create_directories(fs::path(path).parent_path());
        unzOpenCurrentFile(zip);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        int read = 0;
        // A result of 0 means the entry is finished and a negative one is an error; both end the
        // copy.
        while ((read = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()))) > 0) {
            std::fwrite(block.data(), 1, static_cast<std::size_t>(read), out);
        }
        std::fclose(out);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
}

void BM_RawMinizipUnpack(benchmark::State& state) {
    const std::string root = folder().path + "raw_unpack/";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        asset_fixtures::writeFile(root + "pack.zip", archiveBytes());
        state.ResumeTiming();
        rawUnpack(root + "pack.zip", root);
        // Deleting the archive falls inside the measured time.
        fs::remove(root + "pack.zip");
    }
    state.SetBytesProcessed(state.iterations() * kArchiveEntries * static_cast<std::int64_t>(kArchiveEntryBytes));
}
BENCHMARK(BM_RawMinizipUnpack)->Unit(benchmark::kMillisecond);

// --- Applying ------------------------------------------------------------------------------------

// A temporary folder of kApplyFiles files in 100 folders, and its manifest.
std::vector<std::string> fillTemporaryFolder(const std::string& temp) {
    std::vector<std::string> relative;
    relative.reserve(kApplyFiles);
    for (int at = 0; at < kApplyFiles; ++at) {
        relative.push_back(std::to_string(at % 100) + "/" + std::to_string(at) + ".bin");
        asset_fixtures::writeFile(temp + relative.back(), "x");
    }
    asset_fixtures::writeFile(temp + "project.manifest.temp", "{}");
    return relative;
}

void BM_Apply(benchmark::State& state) {
    engine::extension::ApplyPlan plan;
    plan.storagePath = folder().path + "apply/";
    plan.tempStoragePath = folder().path + "apply_temp/";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(plan.storagePath);
        fs::create_directories(plan.storagePath);
        fillTemporaryFolder(plan.tempStoragePath);
        state.ResumeTiming();
        // Progress starts afresh for each pass, while the plan, which only holds the two paths, is
        // shared by all of them.
        engine::extension::ApplyProgress progress;
        benchmark::DoNotOptimize(engine::extension::applyTemporaryFolder(plan, &progress));
    }
    state.SetItemsProcessed(state.iterations() * kApplyFiles);
}
// The count is fixed at three because each pass also needs 20,001 files written outside the timer.
BENCHMARK(BM_Apply)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawRenameLoop(benchmark::State& state) {
    const std::string storage = folder().path + "rename/";
    const std::string temp = folder().path + "rename_temp/";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(storage);
        std::vector<std::string> relative = fillTemporaryFolder(temp);
        state.ResumeTiming();
        // rename() does not create missing folders, so all targets must exist before the files
        // move. The 100 here must match the modulus in fillTemporaryFolder.
        for (int folderIndex = 0; folderIndex < 100; ++folderIndex) {
            fs::create_directories(storage + std::to_string(folderIndex));
        }
        for (const std::string& path : relative) {
            std::rename((temp + path).c_str(), (storage + path).c_str());
        }
        // The manifest moves after the assets and loses its .temp suffix on the way.
        std::rename((temp + "project.manifest.temp").c_str(), (storage + "project.manifest").c_str());
        fs::remove_all(temp);
    }
    state.SetItemsProcessed(state.iterations() * kApplyFiles);
}
BENCHMARK(BM_RawRenameLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- A whole update ----------------------------------------------------------------------------------

// One frame as the director runs it for this work: the scheduler (the
// downloader's poll and the worker completions), then the pool's clear.
double frameMilliseconds() {
    auto start = std::chrono::steady_clock::now();
    engine::Director::getInstance()->getScheduler()->update(kFrameSeconds);
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_UpdateFromServer(benchmark::State& state) {
    testing_support::MemorySettings settings;
    testing_support::HttpTestServer server;
    if (!server.start()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    settings.setString("Network:AssetsIP", "127.0.0.1");
    engine::network::setTrustedCaFileForTesting(server.caFile());
    engine::Director::getInstance()->getEventDispatcher()->setEnabled(true);
    ManifestFixture remote;
    remote.version = "1.0.1";
    remote.packageUrl = server.url("/pkg/");
    remote.remoteManifestUrl = server.url("/project.manifest");
    // The remote list is complete while the local one is emptied below, so all 2,000 assets are
    // new to the client and have to be downloaded.
    remote.assets = numberedAssets(kUpdateAssets, 1);
    server.writeFile("project.manifest", asset_fixtures::manifestText(remote));
    asset_fixtures::writeTree(server.documentRoot() + "/pkg", remote.assets);
    // Copying the remote manifest keeps its server addresses, so the bundled one points at the
    // same test server with an older version.
    ManifestFixture local = remote;
    local.version = "1.0.0";
    local.assets.clear();
    const std::string bundle = folder().path + "bundle/project.manifest";
    asset_fixtures::writeFile(bundle, asset_fixtures::manifestText(local));

    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this a later iteration would find the result of the previous update. The bundled
        // manifest is in a folder of its own and survives.
        fs::remove_all(folder().path + "update");
        fs::remove_all(folder().path + "update_temp");
        state.ResumeTiming();
        auto* manager = new engine::extension::AssetsManagerEx(bundle, folder().path + "update");
        manager->update();
        const auto deadline = std::chrono::steady_clock::now() + kUpdateLimit;
        using State = engine::extension::AssetsManagerEx::State;
        // The update advances only while frames are run, so this loop drives it as well as waiting
        // for it.
        while (manager->getState() != State::UP_TO_DATE && manager->getState() != State::FAIL_TO_UPDATE &&
               std::chrono::steady_clock::now() < deadline) {
            longest = std::max(longest, frameMilliseconds());
            std::this_thread::sleep_for(kFramePause);
        }
        // Reached after a failed update and after the time limit alike. The manager is still
        // released below.
        if (manager->getState() != State::UP_TO_DATE) {
            state.SkipWithError("the update did not finish");
        }
        manager->release();
        // One more frame after the release runs the scheduler and empties the pool before the next
        // iteration. Its time is left out of the longest stall.
        frameMilliseconds();
    }
    // The longest single frame over all iterations, in milliseconds; it is a maximum and not an
    // average.
    state.counters["longest_stall_ms"] = longest;
    state.SetItemsProcessed(state.iterations() * kUpdateAssets);
    engine::network::setTrustedCaFileForTesting("");
}
BENCHMARK(BM_UpdateFromServer)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
