#pragma once

#include <functional>
#include <string>

// What the frame uses of the update scene's text tables: `GetUiText`
// (the launcher and update-scene texts, filled in by the update scene's
// table) and the launcher's own `GetLauncherText` over it. Until a table is
// installed a key stands for its text.

using UiTextLookup = std::function<std::string(const char* key, const char* languageCode)>;
void SetUiTextLookup(UiTextLookup lookup);

// The text of a key in the table of the language code (null: the current
// language); the key itself when it is missing.
std::string GetUiText(const char* key, const char* languageCode = nullptr);

// A launcher text ("app_name", "app_description", ...).
std::string GetLauncherText(const char* key);
