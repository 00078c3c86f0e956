#pragma once

// The login screen (dialog "Login"): connects on a thread of its own, logs
// in to an account, registers a hero or picks one from the account's list,
// then loads the world and enters the game. Its state lives in the dialog
// system's login data (DlgWrk::MenuDataLogin::Data).

#include "classes/client/dialogsystem/workfunctions/menu_data.h"

#include <cstdint>
#include <functional>
#include <string>

class DialogItem;
class DialogSystem;

// The text the password field shows while a remembered login stands in for
// the password.
constexpr const char* kSavedPasswordPlaceholder = "kcjkqylr-ymsfh";
// Login names and passwords shorter than this (in bytes) are refused.
constexpr std::size_t kMinLoginFieldBytes = 6;
// A status text this long or longer that opens with "<?xml" is a layout.
constexpr std::size_t kMinStatusLayoutChars = 47;

std::int32_t Menu_Login(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Menu_Login_Show(DialogItem* item);
// Puts the login screen's functions into the registry.
void RegisterLoginWorkFunctions(DialogSystem& system);

// Console and status lines of the open login screen; nothing while it is
// closed. A key's localized text is the template its arguments fill (as
// values, never as a format the data decides to read).
void LoginConsolePrint(const char* key);
void LoginConsolePrintFormat(const char* key, const DlgWrk::LoginTextArgs& args);
void LoginStatusPrint(const char* key, const DlgWrk::LoginTextArgs& args = {});

// The field's text with every blank removed; empty for invalid UTF-8.
std::string StripBlanksUtf8(const std::string& text);
std::string GetLoginNameText();
std::string GetPasswordText();
