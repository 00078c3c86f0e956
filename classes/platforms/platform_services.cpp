/*
 * Derives machine-dependent values for the rest of the program: the login identifier, the
 * screenshots folder, the default window size and the kernel version. Each has a fallback when the
 * system gives no answer, except the kernel text, which is passed on as it comes. The screen
 * source and the screenshots folder are shared state, each behind its own mutex.
 */
#include "classes/common/launcher_state.h"
#include "classes/common/update_services.h"
#include "classes/platforms/platform.h"
#include "engine/core/md5.h"
#include "engine/platform/file_utils.h"
#include "os/screen.h"
#include "os/system_info.h"

#include <mutex>

namespace {

constexpr const char* kBadMachineId = "BAD_UNIQUE";
// The key that makes our identifier differ from every other program's view
// of the same machine.
constexpr const char* kMachineIdKey = "Tarnhold machine identifier:";
// Digest positions that get a dash before them, as running totals of the groups 8, 4, 4 and 4; the
// last 12 of the 32 MD5 digits follow the final dash.
constexpr std::size_t kGuidGroupEnds[] = {8, 12, 16, 20};
constexpr const char* kScreenshotsFolderName = "screenshots/";
constexpr const char* kAppNameText = "app_name";

constexpr std::int32_t kSmallScreenWidth = 1280;
constexpr std::int32_t kLargeScreenWidth = 1920;
constexpr std::int32_t kMediumWindowWidth = 1280;
constexpr std::int32_t kMediumWindowHeight = 720;
constexpr std::int32_t kLargeWindowWidth = 1920;
constexpr std::int32_t kLargeWindowHeight = 1080;

struct ScreenSource {
    std::mutex mutex;
    PrimaryScreenSizeSource source;
};

ScreenSource& screenSource() {
    static ScreenSource source;
    return source;
}

bool primaryScreenSize(std::int32_t& width, std::int32_t& height) {
    PrimaryScreenSizeSource source;
    {
        std::lock_guard<std::mutex> lock(screenSource().mutex);
        // Copied under the lock but called after its release, so a source may itself call
        // SetPrimaryScreenSizeSource without deadlocking. An empty source means the os query
        // answers.
        source = screenSource().source;
    }
    return source ? source(width, height) : os::primaryScreenSize(&width, &height);
}

bool makeFolder(const std::string& folder) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    return files != nullptr && (files->directoryExists(folder) || files->createDirectory(folder));
}

std::string computeScreenshotsFolder() {
    std::string pictures = Tarnhold::Platform::getInstance()->getPicturesFolder();
    if (!pictures.empty() && makeFolder(pictures)) {
        // getPicturesFolder returns no final slash, so one is added here, and another ends the
        // result as callers expect.
        std::string folder = pictures + "/" + GetLauncherText(kAppNameText) + "/";
        if (makeFolder(folder)) {
            return folder;
        }
    }
    std::string fallback = GetLauncherPaths().writableFolder + kScreenshotsFolderName;
    // The last resort: its path is returned whether or not the folder could be made.
    makeFolder(fallback);
    return fallback;
}

} // namespace

std::string MachineIdFromSystemId(const std::string& systemMachineId) {
    // The key goes in front of the id before hashing; changing either text gives the same machine
    // a different identifier.
    std::string keyed = kMachineIdKey + systemMachineId;
    std::string digest =
        engine::md5Hex(reinterpret_cast<const std::uint8_t*>(keyed.data()), static_cast<std::int32_t>(keyed.size()));
    std::string guid;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        for (std::size_t end : kGuidGroupEnds) {
            // A digest starting 0123456789abcdef becomes 01234567-89ab-cdef- and so on: the dash
            // goes in before digit 8, then before digit 12.
            guid += i == end ? "-" : "";
        }
        guid += digest[i];
    }
    return guid;
}

std::string GetMachineId() {
    std::string systemId = os::readMachineId();
    return systemId.empty() ? kBadMachineId : MachineIdFromSystemId(systemId);
}

std::string GetScreenshotsFolder() {
    static std::mutex mutex;
    static std::string folder;
    std::lock_guard<std::mutex> lock(mutex);
    // The computed path always ends in a non-empty name or slash, so empty can only mean not yet
    // computed, and the folder chosen first stays for the run.
    if (folder.empty()) {
        folder = computeScreenshotsFolder();
    }
    return folder;
}

void SetPrimaryScreenSizeSource(PrimaryScreenSizeSource source) {
    std::lock_guard<std::mutex> lock(screenSource().mutex);
    screenSource().source = std::move(source);
}

bool GetPrimaryScreenSize(std::int32_t& width, std::int32_t& height) {
    return primaryScreenSize(width, height);
}

void GetDefaultWindowSize(std::int32_t& width, std::int32_t& height) {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    // Only the width picks the size; the height just has to be positive. A 1024 x 768 screen gives
    // 1024 x 768, 1366 x 768 gives 1280 x 720, 1920 x 1080 still gives 1280 x 720, and 2560 x 1440
    // gives 1920 x 1080.
    if (!primaryScreenSize(screenWidth, screenHeight) || screenWidth <= 0 || screenHeight <= 0) {
        // No screen to measure: the size that fits the common ones.
        width = kMediumWindowWidth;
        height = kMediumWindowHeight;
    } else if (screenWidth < kSmallScreenWidth) {
        width = screenWidth;
        height = screenHeight;
    } else if (screenWidth <= kLargeScreenWidth) {
        width = kMediumWindowWidth;
        height = kMediumWindowHeight;
    } else {
        width = kLargeWindowWidth;
        height = kLargeWindowHeight;
    }
}

std::string GetKernelVersionText() {
    return os::kernelVersionText();
}
