#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The launcher and update texts, compiled into the program: the update
// scene runs before the dialog system and its localisation files exist, and
// the launcher before the engine. One table a language (Russian, English);
// the first lookup of the process chooses the language for good, so the
// window title, the shortcuts and the update scene never mix languages.

struct UiTextEntry {
    std::string_view key;
    std::string_view text;
};

// The tables (UTF-8), for tests that check every entry.
std::size_t RussianUiTextCount();
std::size_t EnglishUiTextCount();

// The text of `key` in the chosen language, or `key` itself when that table
// has no entry. The first call chooses the language: `languageCode` when one
// is given, else the "LanguageCode" setting; a code other than "en" and "ru"
// (compared exactly) gives English. Later codes are ignored.
std::string LookUpUiText(const char* key, const char* languageCode);

// Makes LookUpUiText the program's GetUiText. The program's entry calls it
// before the launcher looks up its first text.
void InstallUiTexts();
