// Feeds arbitrary bytes to the manifest reader as a file, then runs what the
// asset manager does with a loaded manifest: compares it with itself and with
// an empty one, builds the resume list, marks download states and writes it
// back and reads that again. Every path a loaded manifest hands out must
// stay below its root.

#include "engine/assets/manifest.h"
#include "engine/platform/file_utils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using engine::extension::AssetDiff;
using engine::extension::DownloadUnits;
using engine::extension::Manifest;

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// One folder for the whole run, made on the first input.
const std::string& workFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "manifest-fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr);
        return pattern + "/";
    }();
    return folder;
}

void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr);
    require(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
}

void exercise(Manifest* manifest, const std::string& root) {
    for (const auto& [key, asset] : manifest->getAssets()) {
        require(Manifest::isSafeRelativePath(asset.path));
    }
    DownloadUnits units;
    manifest->genResumeAssetsList(&units);
    for (const auto& [key, unit] : units) {
        require(unit.storagePath.rfind(root, 0) == 0);
    }
    std::unordered_map<std::string, AssetDiff> diff;
    std::vector<std::string> unchanged;
    manifest->genDiff(manifest, &diff, &unchanged);
    require(diff.empty());
    require(unchanged.size() == manifest->getAssets().size());
    Manifest empty;
    manifest->genDiff(&empty, &diff, &unchanged);
    require(diff.size() == manifest->getAssets().size());
    manifest->versionGreater(&empty);
    require(manifest->versionGreater(manifest));
    require(manifest->versionEquals(manifest));
    for (const auto& [key, unit] : units) {
        manifest->setAssetDownloadState(key, Manifest::DownloadState::SUCCESSED);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& root = workFolder();
    const std::string input = root + "project.manifest";
    writeInput(input, data, size);
    Manifest manifest(input);
    if (!manifest.isVersionLoaded()) {
        return 0;
    }
    require(manifest.getManifestRoot() == root);
    exercise(&manifest, root);
    const std::string saved = root + "saved.manifest";
    require(manifest.saveToFile(saved));
    Manifest again(saved);
    require(again.isLoaded());
    require(again.getAssets().size() == manifest.getAssets().size());
    for (const auto& [key, asset] : again.getAssets()) {
        require(asset.downloadState == static_cast<std::int32_t>(Manifest::DownloadState::SUCCESSED));
    }
    return 0;
}
