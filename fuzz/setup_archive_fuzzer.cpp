// Feeds arbitrary bytes to the update scene as a setup archive the player
// picked: the acceptance check must answer without crashing, and an accepted
// archive unpacks into its data folder and nowhere else.

#include "classes/update/game_data_setup.h"
#include "classes/update/update_screen.h"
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

// The outer folder of the run: the archive lies in it beside "data/", into
// which an accepted archive unpacks.
const fs::path& outerFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "setup-archive-fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern);
    }();
    return folder;
}

// True when the outer folder holds nothing but the archive and "data/".
bool nothingElseInside(const fs::path& outer) {
    for (const auto& entry : fs::directory_iterator(outer)) {
        const fs::path name = entry.path().filename();
        if (name != "data" && name != "setup.zip") {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& outer = outerFolder();
    const fs::path dataFolder = outer / "data";
    std::error_code ignored;
    fs::remove_all(dataFolder, ignored);
    const std::string archive = (outer / "setup.zip").string();
    std::FILE* file = std::fopen(archive.c_str(), "wb");
    require(file != nullptr);
    require(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    if (IsAcceptedSetupArchive(archive)) {
        UpdateScreen::SetupArchiveJob job;
        const bool ok = UpdateScreen::UnzipSetupArchive(dataFolder.string() + "/", archive, job);
        require(ok == (job.kind == 0));
        require(fs::exists(archive));
        require(nothingElseInside(outer));
    }
    fs::remove_all(dataFolder, ignored);
    return 0;
}
