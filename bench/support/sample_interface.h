#pragma once

#include "classes/client/dialogsystem/dialog_system.h"
#include "engine/platform/file_utils.h"

#include <thread>

namespace bench_support {

// Loads the sample interface of data/game (TARNHOLD_DATA_DIR, defined by the
// benchmark's target) into `system`; false when it or its fonts do not load.
inline bool LoadSampleInterface(DialogSystem& system) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setSearchPaths({TARNHOLD_DATA_DIR "/game/"});
    bool loaded = false;
    // As at start-up: the configuration is read off the main thread.
    std::thread worker([&] { loaded = system.LoadConfig(files->fullPathForFilename("ui/ui.xml")); });
    worker.join();
    return loaded && !system.GetFontRecords().empty();
}

} // namespace bench_support
