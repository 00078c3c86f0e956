#include "classes/update/ui_texts.h"

#include "classes/common/update_services.h"
#include "tests/support/memory_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The first lookup of a process fixes the language for good, so every case
// runs in a child process of its own.
struct Lookup {
    const char* key;
    const char* languageCode; // null: none given
    const char* expected;
};

struct LanguageCase {
    const char* what;
    const char* setting; // "LanguageCode", or null when not set
    std::vector<Lookup> lookups;
};

const char* const kStatusKey = "status_unchecked";
const char* const kRussianStatus = "Проверка обновления";
// Starts with the Cyrillic capital Es, as the text has always been shown.
const char* const kEnglishStatus = "\xD0\xA1heck for updates";

const LanguageCase kLanguageCases[] = {
    {"no setting gives Russian", nullptr, {{kStatusKey, nullptr, kRussianStatus}, {"app_name", nullptr, "ТАРНХОЛД"}}},
    {"a setting of ru gives Russian", "ru", {{"menu_version_close", nullptr, "<Закрыть>"}}},
    {"a third language gives English", "de", {{kStatusKey, nullptr, kEnglishStatus}}},
    {"an upper-case code gives English", "RU", {{kStatusKey, nullptr, kEnglishStatus}}},
    {"an empty code gives English", "", {{kStatusKey, nullptr, kEnglishStatus}}},
    {"the first call's code wins over the setting",
     "ru",
     {{kStatusKey, "en", kEnglishStatus}, {kStatusKey, nullptr, kEnglishStatus}, {kStatusKey, "ru", kEnglishStatus}}},
    {"a later code is ignored", nullptr, {{kStatusKey, nullptr, kRussianStatus}, {kStatusKey, "en", kRussianStatus}}},
    {"the apk entry has no English text",
     "en",
     {{"menu_version_update_launch_apk", nullptr, "menu_version_update_launch_apk"},
      {"menu_version_update_android_apk", nullptr, "<Update game>"}}},
    {"the apk entry in Russian", nullptr, {{"menu_version_update_launch_apk", nullptr, "<Запустить установку apk>"}}},
    {"unknown, empty and case-changed keys come back unchanged",
     nullptr,
     {{"no_such_key", nullptr, "no_such_key"}, {"", nullptr, ""}, {"Status_Unchecked", nullptr, "Status_Unchecked"}}},
    {"keys with a dash", "en", {{"menu_option_select_assets_dxt-scale2", nullptr, "Average ~600 MB"}}},
    {"help pages on the maker's site",
     "en",
     {{"url_update_app", nullptr, TARNHOLD_WEB_SITE "/help-windows/get-update-app"},
      {"url_runtime_error_shader", nullptr, TARNHOLD_WEB_SITE "/help/runtime-shader-fail"}}},
};

// Runs in the child: 0 when every lookup gives its text, else 1 with the
// first difference on standard error.
int runLookups(const LanguageCase& languageCase) {
    testing_support::MemorySettings settings;
    if (languageCase.setting != nullptr) {
        settings.setString("LanguageCode", languageCase.setting);
    }
    InstallUiTexts();
    for (const Lookup& lookup : languageCase.lookups) {
        std::string text = GetUiText(lookup.key, lookup.languageCode);
        if (text != lookup.expected) {
            std::fprintf(stderr, "MISMATCH %s: got \"%s\"\n", lookup.key, text.c_str());
            return 1;
        }
    }
    return 0;
}

class UiTextLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(UiTextLanguageTest, GivesTheTextsOfTheLanguageChosenFirst) {
    const LanguageCase& languageCase = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runLookups(languageCase)), ::testing::ExitedWithCode(0), "") << languageCase.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, UiTextLanguageTest, ::testing::ValuesIn(kLanguageCases));

TEST(UiTextTablesTest, HoldEveryEntryOnce) {
    // A key typed twice would silently hide one text.
    EXPECT_EQ(RussianUiTextCount(), 116u);
    EXPECT_EQ(EnglishUiTextCount(), 115u);
}

} // namespace
