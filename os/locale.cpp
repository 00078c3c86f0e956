/*
 * Derives a two-letter language code from the locale variables, falling back to English whenever
 * the setting does not fit the expected form.
 */
#include "os/locale.h"

#include <cctype>
#include <cstdlib>

namespace os {

namespace {

constexpr const char* kDefaultLanguage = "en";
constexpr std::size_t kLanguageCodeLength = 2;

const char* localeSetting() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, so the next name is tried.
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return nullptr;
}

bool endsLanguagePart(char c) {
    return c == '\0' || c == '_' || c == '-' || c == '.' || c == '@';
}

} // namespace

std::string userLanguageCode() {
    const char* setting = localeSetting();
    if (setting == nullptr) {
        return kDefaultLanguage;
    }
    std::string code;
    // "C" fails on its terminator at index 1, so nothing past the string's end is read.
    for (std::size_t i = 0; i < kLanguageCodeLength; ++i) {
        unsigned char c = static_cast<unsigned char>(setting[i]);
        if (!std::isalpha(c)) {
            return kDefaultLanguage;
        }
        code.push_back(static_cast<char>(std::tolower(c)));
    }
    // "en_US" passes on its "_", while the three-letter "fil" is refused rather than cut to "fi".
    if (!endsLanguagePart(setting[kLanguageCodeLength])) {
        return kDefaultLanguage;
    }
    return code;
}

} // namespace os
