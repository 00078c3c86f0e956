// Feeds arbitrary bytes to the unpacking of an archive held in memory, as the
// installer unpacks the archive its executable carries: it must answer
// without crashing, and nothing may appear outside the folder it unpacks
// into.

#include "engine/assets/asset_unzip.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The installer's limit on entry names, in bytes, with the final NUL.
constexpr std::size_t kNameBytes = 512;

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

const fs::path& outerFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "installer-archive-fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern);
    }();
    return folder;
}

bool onlyRootInside(const fs::path& outer) {
    for (const auto& entry : fs::directory_iterator(outer)) {
        if (entry.path().filename() != "root") {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& outer = outerFolder();
    const fs::path root = outer / "root";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root);
    engine::extension::UnzipError error;
    bool ok = engine::extension::decompressFromMemory(data, size, root.string() + "/", kNameBytes, &error);
    require(ok == (error.kind == engine::extension::UnzipErrorKind::NONE));
    require(onlyRootInside(outer));
    fs::remove_all(root, ignored);
    return 0;
}
