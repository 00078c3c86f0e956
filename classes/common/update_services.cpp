/*
 * One lookup function, shared by the whole process and guarded by a mutex, turns text keys into
 * texts.
 */
#include "classes/common/update_services.h"

#include <mutex>

namespace {

struct UiTexts {
    std::mutex mutex;
    UiTextLookup lookup;
};

UiTexts& uiTexts() {
    static UiTexts texts;
    return texts;
}

} // namespace

void SetUiTextLookup(UiTextLookup lookup) {
    std::lock_guard<std::mutex> lock(uiTexts().mutex);
    uiTexts().lookup = std::move(lookup);
}

std::string GetUiText(const char* key, const char* languageCode) {
    UiTextLookup lookup;
    {
        // Only the copy is made under the lock; the lookup runs outside it, so it may call back
        // into these functions.
        std::lock_guard<std::mutex> lock(uiTexts().mutex);
        lookup = uiTexts().lookup;
    }
    if (lookup) {
        return lookup(key, languageCode);
    }
    return key != nullptr ? key : "";
}

std::string GetLauncherText(const char* key) {
    return GetUiText(key);
}
