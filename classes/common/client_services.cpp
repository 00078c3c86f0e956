#include "classes/common/client_services.h"

#include "engine/platform/user_default.h"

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
