#pragma once

#include <functional>
#include <string>

// What the shared helpers use of the network client. The texts and their
// template expansion belong to the client (`Client::GetText`,
// `Client::ExpandText`); the client installs them when it is made, and
// until then the helpers get the key itself and unexpanded text.

using ClientTextLookup = std::function<std::string(const char* key)>;
using ClientTextExpander = std::function<void(std::string& text)>;

// Installs (or, with empty functions, removes) the client's text services.
void SetClientTextServices(ClientTextLookup getText, ClientTextExpander expandText);

// `Client::GetText`: the localized text of a key; the key itself when there
// is no client or no such text.
std::string ClientGetText(const char* key);

// `Client::ExpandText`: replaces the text templates of a server string in
// place; nothing without a client.
void ClientExpandText(std::string& text);

// Sets "FullScreen" on and "DisableVSync" off in the settings store, and
// saves the store unless told not to (the launcher tells it not to).
void ApplyAfterSetupSettings(bool noFlush);

// The setting "LanguageCode", "ru" by default.
std::string GetLanguageCode();
