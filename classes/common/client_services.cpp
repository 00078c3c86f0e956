#include "classes/common/client_services.h"

#include "engine/platform/user_default.h"

#include <atomic>
#include <cstdio>
#include <mutex>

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

TextServices& textServices() {
    static TextServices services;
    return services;
}

} // namespace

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
        getText = textServices().getText;
    }
    if (getText) {
        return getText(key);
    }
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

bool HasSkipUpdateMarker(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += kSkipUpdateFileName;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

bool IsUpdateSkipped() {
    static const bool skipped = HasSkipUpdateMarker("");
    return skipped;
}

float TargetFpsFromSettings(bool useMaxFps, float chosenFps, bool useMinFps) {
    if (useMaxFps) {
        return kMaxFps;
    }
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
    static const bool useMaxFps = settings->getBool(kUseMaxFpsKey, false);
    return TargetFpsFromSettings(useMaxFps, settings->getFloat(kChosenFpsKey, 0.0f),
                                 settings->getBool(kUseMinFpsKey, false));
}

void GetSavedResolution(std::int32_t& width, std::int32_t& height) {
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    if (settings == nullptr) {
        return;
    }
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

std::atomic<bool> teleportLoading{false};

} // namespace

void SetTeleportLoading(bool loading) {
    teleportLoading.store(loading);
}

bool IsTeleportLoading() {
    return teleportLoading.load();
}
