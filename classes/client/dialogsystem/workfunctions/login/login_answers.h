#pragma once

#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/common/login_records.h"

#include <optional>
#include <string>

class Client;

// The server's answers to the account login (message 50) and to the hero
// login and hero creation (messages 48 and 49), shown on the login screen:
// console lines, the status line, the panels, the hero list, the remembered
// login. The answer record is the client network's LoginResponse.

// Message 50, on the main thread. Whatever the code, the login state stops
// waiting for the account answer, last.
void OnLoginResponse(Client& client, const LoginResponse& answer);

namespace LoginAnswer {
// Messages 48 and 49: the code and, as text, the localized world name.
void ShowText(Client& client, const LoginResponse& answer);
} // namespace LoginAnswer

// The hero that "-hero:" + name asks for: the name up to its first blank,
// lower-cased; nothing when the switch is absent or its name empty.
std::optional<std::string> WantedHeroName();
// The first hero with an id whose name, cut at its first blank and
// lower-cased, is `wanted`; null when none.
const HeroListEntry* FindWantedHero(const LoginResponse& answer, const std::string& wanted);

// A lost or refused connection while the Login dialog is open: a console
// line "login_no_connect" with the localized reason.
void LoginConsolePrintNoConnect(Client& client, const std::string& reasonKey);

// The server accepted the connection (library message 16): the login
// screen is connected and its console says so.
void LoginOnConnected(Client& client);

// Gives the interface the login screen's answers: LoginAnswer::ShowText
// for 48 and 49 and LoginConsolePrintNoConnect.
void InstallLoginAnswers(Client& client);

// A localized template with its "%d" and "%s" (flags, width and precision
// allowed) filled from `args` in order, at most 2047 characters. The
// template comes from the data folder, so it never decides how an argument
// is read: a "%s" given a number prints the number, a "%d" given a text
// prints the text, a placeholder past the last argument stays as written.
std::string FormatLoginText(const std::string& text, const DlgWrk::LoginTextArgs& args);
