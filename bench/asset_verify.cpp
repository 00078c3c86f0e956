// What a player waits for after each downloaded file of the game data: its
// check against the manifest (size and MD5) on files of 1, 10 and 50 MB,
// beside a raw loop of engine::md5Update over fread blocks of the same file.

#include "classes/update/game_data_setup.h"
#include "engine/assets/manifest.h"
#include "engine/core/md5.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMegabyte = 1024 * 1024;
constexpr std::size_t kRawBlockBytes = 65536;

// A fresh folder for the whole run, removed at its end.
struct BenchFolder {
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "asset-verify-bench-XXXXXX").string();
        path = mkdtemp(pattern.data()) != nullptr ? pattern + "/" : "";
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

BenchFolder& folder() {
    static BenchFolder instance;
    return instance;
}

// One downloaded file of `megabytes` and its manifest entry, made once.
struct DownloadedFile {
    std::string path;
    engine::extension::ManifestAsset asset;
};

const DownloadedFile& downloadedFile(std::int64_t megabytes) {
    static std::map<std::int64_t, DownloadedFile> files;
    auto found = files.find(megabytes);
    if (found != files.end()) {
        return found->second;
    }
    DownloadedFile file;
    file.path = folder().path + std::to_string(megabytes) + "mb.bin";
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(megabytes * kMegabyte));
    std::uint32_t value = 0x12345678u;
    for (std::uint8_t& byte : bytes) {
        value = value * 1664525u + 1013904223u; // any bytes that do not compress away
        byte = static_cast<std::uint8_t>(value >> 24);
    }
    if (std::FILE* out = std::fopen(file.path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    file.asset.md5 = engine::md5Hex(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    file.asset.size = static_cast<std::int64_t>(bytes.size());
    return files.emplace(megabytes, file).first->second;
}

void BM_VerifyDownloadedAsset(benchmark::State& state) {
    const DownloadedFile& file = downloadedFile(state.range(0));
    for (auto _ : state) {
        bool ok = VerifyDownloadedAsset(file.path, file.asset);
        if (!ok) {
            state.SkipWithError("the file did not verify");
            break;
        }
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * file.asset.size);
}
BENCHMARK(BM_VerifyDownloadedAsset)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_RawMd5OverFreadBlocks(benchmark::State& state) {
    const DownloadedFile& file = downloadedFile(state.range(0));
    std::vector<std::uint8_t> block(kRawBlockBytes);
    for (auto _ : state) {
        std::FILE* in = std::fopen(file.path.c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("the file cannot be opened");
            break;
        }
        engine::Md5Context context;
        std::size_t read = 0;
        while ((read = std::fread(block.data(), 1, block.size(), in)) > 0) {
            engine::md5Update(context, block.data(), static_cast<std::int32_t>(read));
        }
        std::fclose(in);
        std::uint8_t digest[engine::kMd5DigestBytes];
        engine::md5Final(context, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * file.asset.size);
}
BENCHMARK(BM_RawMd5OverFreadBlocks)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
