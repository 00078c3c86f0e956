// libFuzzer target over the shortcut scan: one input is one ".desktop" entry
// on the user's desktop, which anything may have written, read as an
// installation reads every entry there: its program, and for a game entry
// the text re-pointed at the newly installed executable and written back.
// The entry lies alone in a folder of this process. A game entry stays one
// once re-pointed (the new program is the game's too).

#include "classes/common/launcher_state.h"
#include "classes/common/setup_log.h"
#include "classes/shell_shortcuts.h"
#include "os/fatal_signal.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

char entryFolder[] = "/tmp/desktop-shortcut-fuzz-XXXXXX";
constexpr const char* kEntryName = "/Game.desktop";
// An installed program's path with a blank, which its Exec= field quotes.
constexpr const char* kNewTarget = "/opt/tarnhold game/tarnhold";

// The run leaves no folder behind.
void removeEntryFolder() {
    std::remove((std::string(entryFolder) + kEntryName).c_str());
    std::remove((std::string(entryFolder) + "/" + SetupLog::kFileName).c_str());
    rmdir(entryFolder);
}

// A folder of this process, where the setup log goes too.
const std::string& workFolder() {
    static const std::string folder = [] {
        const char* made = mkdtemp(entryFolder);
        if (made == nullptr) {
            std::abort();
        }
        std::atexit(removeEntryFolder);
        SetLauncherPaths(std::string(made) + "/");
        return std::string(made);
    }();
    return folder;
}

bool writeFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = workFolder();
    if (!writeFile(folder + kEntryName, data, size)) {
        return 0;
    }
    const std::string target = kNewTarget;
    const bool game = RetargetShortcutsInFolder(folder, nullptr);
    if (RetargetShortcutsInFolder(folder, &target) != game) {
        __builtin_trap();
    }
    if (game && !RetargetShortcutsInFolder(folder, nullptr)) {
        __builtin_trap();
    }
    // The setup log, opened by the first re-pointing, put its own crash
    // handlers in; the sanitizers' go back.
    os::restoreFatalSignalHandlers();
    return 0;
}
