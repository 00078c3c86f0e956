/*
 * Answers questions about texts, options, dates, marker files and frame rates for code that does
 * not know the client. The client installs callbacks; while one is missing, the queries fall back
 * to a default, the settings store or the system clock. Each group of callbacks sits behind its
 * own mutex, and a query copies the callback under the lock but calls it after the release. Some
 * answers are kept in static locals from the first call on, so that call must not come before its
 * inputs are ready.
 */
#include "classes/common/client_services.h"

#include "classes/common/file_helper.h"
#include "classes/common/launcher_state.h"
#include "engine/platform/user_default.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

namespace {

constexpr const char* kLanguageCodeKey = "LanguageCode";
constexpr const char* kDefaultLanguageCode = "ru";
constexpr const char* kFullScreenKey = "FullScreen";
constexpr const char* kDisableVSyncKey = "DisableVSync";

struct TextServices {
    std::mutex mutex;
    ClientTextLookup getText;
    ClientTextExpander expandText;
};

// A function-local static is built on first use, so the services can be installed even while other
// files' globals are still being initialised.
TextServices& textServices() {
    static TextServices services;
    return services;
}

} // namespace

// Both functions change under one lock. A lookup already running keeps using the copy it took.
void SetClientTextServices(ClientTextLookup getText, ClientTextExpander expandText) {
    TextServices& services = textServices();
    std::lock_guard<std::mutex> lock(services.mutex);
    services.getText = std::move(getText);
    services.expandText = std::move(expandText);
}

std::string ClientGetText(const char* key) {
    ClientTextLookup getText;
    {
        std::lock_guard<std::mutex> lock(textServices().mutex);
        // The copy lets the lookup run without the lock; std::mutex is not recursive, so a lookup
        // that came back to these functions would otherwise block itself.
        getText = textServices().getText;
    }
    if (getText) {
        return getText(key);
    }
    // A std::string must not be built from a null pointer, so a null key gives an empty text here.
    return key != nullptr ? key : "";
}

void ClientExpandText(std::string& text) {
    ClientTextExpander expandText;
    {
        std::lock_guard<std::mutex> lock(textServices().mutex);
        expandText = textServices().expandText;
    }
    if (expandText) {
        expandText(text);
    }
}

void ApplyAfterSetupSettings(bool noFlush) {
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    if (settings == nullptr) {
        return;
    }
    settings->setBool(kFullScreenKey, true);
    settings->setBool(kDisableVSyncKey, false);
    // Without the flush the two values are set in the store, and saving them is left to a later
    // flush.
    if (!noFlush) {
        settings->flush();
    }
}

std::string GetLanguageCode() {
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    return settings != nullptr ? settings->getString(kLanguageCodeKey, kDefaultLanguageCode) : kDefaultLanguageCode;
}

namespace {

constexpr const char* kUseMaxFpsKey = "UseMaxFps";
constexpr const char* kChosenFpsKey = "Render:FPS";
constexpr const char* kUseMinFpsKey = "UseMinFps";
constexpr const char* kResolutionWidthKey = "ResolutionWidth";
constexpr const char* kResolutionHeightKey = "ResolutionHeight";
constexpr std::int32_t kDefaultMusicVolumePercent = 50;

struct MusicVolumeSource {
    std::mutex mutex;
    ClientMusicVolumeSource source;
};

MusicVolumeSource& musicVolumeSource() {
    static MusicVolumeSource source;
    return source;
}

} // namespace

namespace {

constexpr const char* kDisableSnowKey = "DisableSnow";
// Winter: from this day of December to the end of January.
constexpr std::int32_t kDecember = 12;
constexpr std::int32_t kJanuary = 1;
constexpr std::int32_t kWinterFirstDecemberDay = 9;
constexpr std::int32_t kApril = 4;

struct LoadedOptionsState {
    std::mutex mutex;
    LoadedClientOptionsSource source;
};

LoadedOptionsState& loadedOptionsState() {
    static LoadedOptionsState state;
    return state;
}

// An empty result means that no source is installed and tells the callers to ask the settings
// store instead.
std::optional<LoadedClientOptions> loadedClientOptions() {
    LoadedClientOptionsSource source;
    {
        std::lock_guard<std::mutex> lock(loadedOptionsState().mutex);
        source = loadedOptionsState().source;
    }
    if (!source) {
        return std::nullopt;
    }
    return source();
}

struct DateSource {
    std::mutex mutex;
    LocalDateSource source;
};

DateSource& dateSource() {
    static DateSource source;
    return source;
}

LocalDate systemLocalDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so threads do not share a result buffer. If it
    // fails, the default date, 1 January, is returned, which IsWinterDate counts as winter.
    if (localtime_r(&now, &local) == nullptr) {
        return LocalDate{};
    }
    // tm_mon counts from 0, so March arrives as 2 and leaves as 3.
    return LocalDate{local.tm_mon + 1, local.tm_mday};
}

bool snowDisabledNow() {
    // Loaded options take precedence; the store is read only while there are none.
    if (const std::optional<LoadedClientOptions> options = loadedClientOptions()) {
        return options->snowDisabled;
    }
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    return settings != nullptr && settings->getBool(kDisableSnowKey, false);
}

} // namespace

bool HasMarkerFile(const std::string& folder, const char* name) {
    std::string path = folder;
    // "game" and "game/" both lead to "game/name". An empty folder gets no slash, since that would
    // point at the file system root.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    // Opening for reading is the whole test, so a file that exists but cannot be read counts as
    // absent.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

bool HasSkipUpdateMarker(const std::string& folder) {
    return HasMarkerFile(folder, kSkipUpdateFileName);
}

bool IsWaitSkipped() {
    static const bool skipped = HasMarkerFile("", kSkipWaitFileName);
    return skipped;
}

bool HasDataFolderMarker(const std::string& appDataFolder, bool updatesSkipped, const char* name) {
    return HasMarkerFile(appDataFolder, name) || (updatesSkipped && HasMarkerFile(kLocalGameFolder, name));
}

namespace {

// A folder that skips updates runs on "game/" and has no data folder of the
// updater's; asking for one would make it, and make it the engine's only
// resource root, so that the client's own files are no longer found.
bool hasDataFolderMarkerOnce(const char* name) {
    const bool updatesSkipped = IsUpdateSkipped();
    // Only the chosen branch is evaluated, so GetAppDataPath is not called when updates are
    // skipped; both lookups then go to "game/".
    return HasDataFolderMarker(updatesSkipped ? std::string(kLocalGameFolder) : GetAppDataPath(), updatesSkipped, name);
}

} // namespace

bool HasDxt5nmMarker() {
    // The static is what makes this once per process; the helper itself looks at the disk on every
    // call.
    static const bool present = hasDataFolderMarkerOnce(kDxt5nmFileName);
    return present;
}

bool UseDxt5nmNormals() {
    return HasDxt5nmMarker();
}

bool HasAssetScaleMarker() {
    static const bool present = hasDataFolderMarkerOnce(kAssetScaleFileName);
    return present;
}

bool IsUiEditorMode() {
    static const bool editor = HasProgramSwitch(kUiEditorSwitch);
    return editor;
}

void SetLocalDateSource(LocalDateSource source) {
    std::lock_guard<std::mutex> lock(dateSource().mutex);
    dateSource().source = std::move(source);
}

LocalDate GetLocalDate() {
    LocalDateSource source;
    {
        std::lock_guard<std::mutex> lock(dateSource().mutex);
        source = dateSource().source;
    }
    return source ? source() : systemLocalDate();
}

bool IsWinterDate(const LocalDate& date) {
    // 8 December is outside, 9 December and 31 January are inside, 1 February is outside.
    return (date.month == kDecember && date.day >= kWinterFirstDecemberDay) || date.month == kJanuary;
}

bool WinterSeasonFrom(bool snowDisabled, const LocalDate& date, bool snowSwitch) {
    // Disabled snow wins over both the date and the switch.
    return !snowDisabled && (IsWinterDate(date) || snowSwitch);
}

bool IsWinterSeason() {
    return WinterSeasonFrom(snowDisabledNow(), GetLocalDate(), HasProgramSwitch(kSnowSwitch));
}

bool IsWinterSeasonOnce() {
    // The first call fixes the answer: made before the options are loaded it rests on the store's
    // "DisableSnow", and a process that runs on into February keeps its winter.
    static const bool winter = IsWinterSeason();
    return winter;
}

bool IsAprilFirst() {
    const LocalDate today = GetLocalDate();
    return today.month == kApril && today.day == 1;
}

void SetLoadedClientOptionsSource(LoadedClientOptionsSource source) {
    std::lock_guard<std::mutex> lock(loadedOptionsState().mutex);
    loadedOptionsState().source = std::move(source);
}

bool AreClientOptionsLoaded() {
    std::lock_guard<std::mutex> lock(loadedOptionsState().mutex);
    // Being loaded means that a source is installed; the source is tested but not called.
    return static_cast<bool>(loadedOptionsState().source);
}

bool IsUpdateSkipped() {
    // A marker file created or deleted after the first call goes unnoticed until the next start.
    static const bool skipped = HasSkipUpdateMarker("");
    return skipped;
}

float TargetFpsFromSettings(bool useMaxFps, float chosenFps, bool useMinFps) {
    if (useMaxFps) {
        return kMaxFps;
    }
    // The limit itself is excluded: 25 is used as chosen, while 24 falls through to 30 or 60.
    if (chosenFps > kMinTargetFps) {
        return chosenFps;
    }
    return useMinFps ? kLowFps : kDefaultFps;
}

float GetTargetFps() {
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    if (settings == nullptr) {
        return kDefaultFps;
    }
    // Reached only with a store at hand, so an earlier call without one returns the default and
    // does not fix this value.
    static const bool useMaxFps = settings->getBool(kUseMaxFpsKey, false);
    if (const std::optional<LoadedClientOptions> options = loadedClientOptions()) {
        return TargetFpsFromSettings(useMaxFps, static_cast<float>(options->targetFps), options->useMinFps);
    }
    // An unset rate reads as 0, which is not above 24, so "UseMinFps" then decides between 30 and
    // 60.
    return TargetFpsFromSettings(useMaxFps, settings->getFloat(kChosenFpsKey, 0.0f),
                                 settings->getBool(kUseMinFpsKey, false));
}

void GetSavedResolution(std::int32_t& width, std::int32_t& height) {
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    if (settings == nullptr) {
        return;
    }
    // The incoming value serves as the default, so the caller must set both before the call;
    // without a store they stay as they were.
    width = settings->getInteger(kResolutionWidthKey, width);
    height = settings->getInteger(kResolutionHeightKey, height);
}

void SetClientMusicVolumeSource(ClientMusicVolumeSource source) {
    std::lock_guard<std::mutex> lock(musicVolumeSource().mutex);
    musicVolumeSource().source = std::move(source);
}

std::int32_t ClientGetMusicVolume() {
    ClientMusicVolumeSource source;
    {
        std::lock_guard<std::mutex> lock(musicVolumeSource().mutex);
        source = musicVolumeSource().source;
    }
    return source ? source() : kDefaultMusicVolumePercent;
}

namespace {

// Atomic, so that the flag can be set and read from different threads without a mutex.
std::atomic<bool> teleportLoading{false};

} // namespace

void SetTeleportLoading(bool loading) {
    teleportLoading.store(loading);
}

bool IsTeleportLoading() {
    return teleportLoading.load();
}
