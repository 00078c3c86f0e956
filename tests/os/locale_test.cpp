/*
 * Checks how the two-letter language code is chosen from LC_ALL, LC_MESSAGES and LANG, in that
 * order, with "en" as the fallback. LocaleEnvironment saves the variables when it is created,
 * applies one case after another, and restores them at the end.
 */
#include "os/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A null pointer means that the variable is unset, which is not the same input as an empty string.
struct LocaleCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
};

// Sets the three variables for one case and restores them afterwards.
class LocaleEnvironment {
public:
    LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kNames[i]);
            // The value is copied, since a later setenv may invalidate the pointer from getenv.
            saved[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    ~LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            set(kNames[i], saved[i] ? saved[i]->c_str() : nullptr);
        }
    }
    void apply(const LocaleCase& c) {
        set("LC_ALL", c.lcAll);
        set("LC_MESSAGES", c.lcMessages);
        set("LANG", c.lang);
    }

private:
    static void set(const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved[3];
};

TEST(LocaleTest, LanguageComesFromTheFirstSetVariable) {
    // An empty variable is skipped like an unset one, so "" and "de_DE.UTF-8" give "de". Upper
    // case is lowered: "PT_br" gives "pt". A language part that is not exactly two letters, such
    // as "fil" or "1x", falls back to "en".
    const LocaleCase cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", "ru"},
        {nullptr, nullptr, "de_DE@euro", "de"},
        {nullptr, nullptr, "fr", "fr"},
        {"uk_UA.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8", "uk"},
        {"", "de_DE.UTF-8", "ru_RU.UTF-8", "de"},
        {nullptr, "", "PT_br", "pt"},
        {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, "POSIX", "en"},
        {nullptr, nullptr, "fil_PH", "en"},
        {nullptr, nullptr, "1x_YY", "en"},
        {nullptr, nullptr, nullptr, "en"},
    };
    LocaleEnvironment environment;
    for (const LocaleCase& c : cases) {
        // Sets or unsets all three variables, so nothing carries over from the case before.
        environment.apply(c);
        EXPECT_EQ(os::userLanguageCode(), c.expected)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "-") << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "-")
            << " LANG=" << (c.lang ? c.lang : "-");
    }
}

} // namespace
