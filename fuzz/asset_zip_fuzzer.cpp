// Feeds arbitrary bytes to the asset unpacker as a downloaded archive in a
// fresh storage folder. Whatever the archive holds, nothing may appear
// outside that folder, and the progress counters must come back to 0.

#include "engine/assets/asset_unzip.h"
#include "engine/platform/file_utils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The outer folder of the run; each input unpacks into a fresh "root/" in it.
const fs::path& outerFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "asset-zip-fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern);
    }();
    return folder;
}

// True when the outer folder holds nothing but the root folder.
bool onlyRootInside(const fs::path& outer) {
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(outer)) {
        if (entry.path().filename() != "root") {
            return false;
        }
        ++entries;
    }
    return entries <= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& outer = outerFolder();
    const fs::path root = outer / "root";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root);
    const std::string zipPath = (root / "download.zip").string();
    std::FILE* file = std::fopen(zipPath.c_str(), "wb");
    require(file != nullptr);
    require(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    engine::extension::UnzipError error;
    engine::extension::UnzipProgress progress;
    bool ok = engine::extension::decompress(zipPath, &error, &progress);
    require(ok == (error.kind == engine::extension::UnzipErrorKind::NONE));
    require(progress.total.load() == 0 && progress.done.load() == 0);
    require(onlyRootInside(outer));
    fs::remove_all(root, ignored);
    return 0;
}
