// Sections: texts; credential saving; message 50 (account accepted, ban,
// the code table); messages 48 and 49; installation.
#include "classes/client/dialogsystem/workfunctions/login/login_answers.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/common/launcher_state.h"
#include "engine/core/log.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace {

using DlgWrk::LoginTextArg;
using DlgWrk::LoginTextArgs;
using Data = DlgWrk::MenuDataLogin::Data;

// The localisation keys of the result codes, indexed by the code.
constexpr std::array<const char*, 20> kResultKeys = {
    "LGN_RSP_VERSION_WRONG",    "LGN_RSP_HERO_EXIST",
    "LGN_RSP_HERO_NOT_EXIST",   "LGN_RSP_HERO_NOT_EXIST_REG_BAN",
    "LGN_RSP_HERO_NAME_WRONG",  "LGN_RSP_HERO_EMAIL_WRONG",
    "LGN_RSP_HERO_NAME_EXIST",  "LGN_RSP_HERO_LGN_NOT_EXIST",
    "LGN_RSP_HERO_LGN_EXIST",   "LGN_RSP_HERO_BUSY",
    "LGN_RSP_HERO_PWD_WRONG",   "LGN_RSP_HERO_CANT_CREATE",
    "LGN_RSP_PSWD_NOT_CHECKED", "LGN_RSP_LOGIN_OK",
    "LGN_RSP_LOGIN_OK_BAN",     "LGN_RSP_LOGIN_WRONG_HERO",
    "LGN_RSP_LOGIN_NO_MONEY",   "LGN_RSP_CALLBACK",
    "LGN_RSP_HERO_MANY_ONLINE", "LGN_RSP_HERO_MANY_ONLINE_PREMIUM",
};
// Takes four arguments in this order: days, hours, minutes and the ban text.
const char* const kBanOnHoursKey = "LGN_RSP_LOGIN_OK_BAN_ON_HOURS";
const char* const kRegistrationHelpKey = "login_reg_help";
const char* const kHeroesPanelStatusKey = "login_heroes_panel_status";
const char* const kHeroSwitch = "-hero:";
const char* const kNoConnectKey = "login_no_connect";
const char* const kOnConnectKey = "login_on_connect";
const char* const kLoginDialog = "Login";
const char* const kClosingFrame = "End";
const char* const kOpeningFrame = "Begin";

// These codes are also positions in kResultKeys: 10, for instance, selects LGN_RSP_HERO_PWD_WRONG.
// Inserting a key in the middle of the table would shift them.
constexpr std::int32_t kCodeEmailWrong = 5;
constexpr std::int32_t kCodePasswordWrong = 10;
constexpr std::int32_t kCodeNoMoney = 16;
constexpr std::int32_t kCodeRegistrationBan = 3;
constexpr std::int32_t kMinutesPerDay = 1440;
constexpr std::int32_t kMinutesPerHour = 60;
// What a hero answer's ban line shows in place of a duration.
const char* const kNoDuration = "-";
// The longest formatted line, as the console and status line take it.
constexpr std::size_t kMaxFormattedChars = 2047;

// --- texts

const char* keyOf(std::int32_t code) {
    // No range check here. OnLoginResponse tests the code with isKnownCode first, and ShowText
    // calls this only in branches for particular codes.
    return kResultKeys[static_cast<std::size_t>(code)];
}

// Accepts 0 to 19, the positions of the key table.
bool isKnownCode(std::int32_t code) {
    return code >= 0 && code < static_cast<std::int32_t>(kResultKeys.size());
}

// A screen callback receives the bare key and arguments and does its own lookup. Without one, the
// text is looked up and formatted here and goes to the log, so the line is not lost.
void consolePrint(Client& client, Data& login, const std::string& key, const LoginTextArgs& args = {}) {
    if (login.screen.consolePrint) {
        login.screen.consolePrint(key, args);
        return;
    }
    engine::log("Login: %s", FormatLoginText(client.GetText(key), args).c_str());
}

// Same choice as consolePrint, but through the status line's own callback; one may be set without
// the other.
void statusPrint(Client& client, Data& login, const std::string& key, const LoginTextArgs& args = {}) {
    if (login.screen.statusPrint) {
        login.screen.statusPrint(key, args);
        return;
    }
    engine::log("Login status: %s", FormatLoginText(client.GetText(key), args).c_str());
}

// Empty when the screen has set no callback.
std::string loginNameText(Data& login) {
    return login.screen.loginNameText ? login.screen.loginNameText() : std::string();
}

// A null item or one that is not a text gives an empty string. The const_cast only serves to call
// AsText; the item is just read.
std::string textOfItem(const DialogItem* item) {
    const DialogText* text = item != nullptr ? const_cast<DialogItem*>(item)->AsText() : nullptr;
    return text != nullptr ? text->GetText() : std::string();
}

// The login menu's item while the Login dialog is open; null otherwise, so
// that an answer arriving after the dialog closed touches no item of it.
DialogItem* shown(Client& client, DialogItem* item) {
    return client.dialogSystem->IsDialogOpen(kLoginDialog) ? item : nullptr;
}

// The type is tested before the static_cast, so an item of another class gives null and callers
// skip the list work.
DialogList* asList(DialogItem* item) {
    return item != nullptr && item->GetType() == DialogClass::List ? static_cast<DialogList*>(item) : nullptr;
}

DialogSlider* asSlider(DialogItem* item) {
    return item != nullptr && DialogClass::IsSlider(item->GetType()) ? static_cast<DialogSlider*>(item) : nullptr;
}

// One placeholder of a template: '%', flags, width, precision, length
// modifiers and the conversion letter.
struct Placeholder {
    std::string spec; // without length modifiers
    char conversion = 0;
    std::size_t length = 0; // characters taken from the template
};

// `at` must point at the '%'. For "%-5.2ld" the spec is "%-5.2", the conversion 'd' and the length
// 7. A template that ends inside a placeholder leaves the conversion 0, which FormatLoginText
// treats as plain text.
Placeholder readPlaceholder(const std::string& text, std::size_t at) {
    Placeholder found;
    std::size_t i = at + 1;
    const auto takeWhile = [&](auto accept) {
        while (i < text.size() && accept(text[i])) {
            found.spec += text[i++];
        }
    };
    found.spec = "%";
    takeWhile([](char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; });
    // The cast is needed because isdigit is undefined for negative char values, which bytes of
    // non-ASCII text can have.
    takeWhile([](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    if (i < text.size() && text[i] == '.') {
        found.spec += text[i++];
        takeWhile([](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    }
    // Dropped from the spec because formatted() passes a 32-bit int or a C string; a kept 'l'
    // would make snprintf read another size.
    while (i < text.size() && (text[i] == 'l' || text[i] == 'h')) {
        ++i;
    }
    if (i < text.size()) {
        found.conversion = text[i++];
    }
    // Counts the dropped modifiers too, so that the caller steps over the whole placeholder.
    found.length = i - at;
    return found;
}

// The conversion letter is chosen by the argument's actual type, not by the template, so snprintf
// always gets a matching pair. The spec "%02" with conversion 'd' and the number 7 gives "07"; a
// string given for %d is printed as a string. Results are cut at kMaxFormattedChars.
std::string formatted(const std::string& spec, char conversion, const LoginTextArg& arg) {
    char buffer[kMaxFormattedChars + 1] = {};
    if (const std::int32_t* number = std::get_if<std::int32_t>(&arg); number != nullptr && conversion != 's') {
        std::snprintf(buffer, sizeof buffer, (spec + "d").c_str(), *number);
        return buffer;
    }
    // Reached by strings, and by numbers whose template asks for %s; the latter become decimal
    // text first.
    const std::string text = std::holds_alternative<std::string>(arg) ? std::get<std::string>(arg)
                                                                      : std::to_string(std::get<std::int32_t>(arg));
    std::snprintf(buffer, sizeof buffer, (spec + "s").c_str(), text.c_str());
    return buffer;
}

// Other conversions take no argument and remain in the text as written. A number for 'i' or 'u' is
// printed as signed, because formatted() uses 'd' for it.
bool takesArgument(char conversion) {
    return conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 's';
}

// --- credential saving

// After an accepted account or hero: a player who asked to be remembered
// keeps this login's proof (and the login name in the settings); one who
// asked not to loses the proof that this login used.
void saveCredential(Client& client, Data& login) {
    ClientOptions& options = client.GetOptions();
    const std::string& proof = client.loginRecord.proofBase;
    if (client.loginRecord.remember != 0) {
        options.lastLoginName = loginNameText(login);
        options.RememberLogin(proof);
        options.Save(true);
        return;
    }
    // Only a stored proof equal to this login's is forgotten, so one kept from a different login
    // survives. The empty test avoids forgetting when nothing is stored.
    if (!options.rememberedLoginProof.empty() && options.rememberedLoginProof == proof) {
        options.ForgetLogin();
    }
}

// --- message 50

void closeAuthorizationPanel(Data& login) {
    MenuAnimation& panel = login.authorizationAnimation;
    const std::string& running = panel.RunningFrameName();
    const bool closing = running == kClosingFrame;
    const bool opening = running == kOpeningFrame;
    // The closing frame starts when the panel is open or still opening. If it is already running
    // it is not started again, which would replay it from the beginning.
    if ((login.authorizationPanelOpen && !closing) || opening) {
        panel.StartFrame(kClosingFrame);
    }
}

// Expects login.lastAnswer to be set and the list to be cleared already; accountAccepted does
// both, and also calls UpdateRows afterwards.
void showHeroList(Client& client, Data& login) {
    if (DialogItem* panel = shown(client, login.HeroesPanel)) {
        panel->Restore();
    }
    if (DialogList* list = asList(shown(client, login.UserList))) {
        const std::vector<HeroListEntry>& heroes = login.lastAnswer.heroes;
        for (std::size_t index = 0; index < heroes.size(); ++index) {
            const HeroListEntry& hero = heroes[index];
            // Kinds above kLastKindWithId pass without an id; the others need a non-zero heroId.
            const bool hasId = hero.kind > HeroListEntry::kLastKindWithId || hero.heroId != 0;
            // The row is given the hero's index in lastAnswer.heroes, so that vector has to keep
            // its order while the rows are in use.
            list->AddElementEx(hero.name, static_cast<std::int32_t>(index), hasId, 0, 0, true);
            // The row just added is the last one; the checks cover a list that has no rows or a
            // row without a button.
            if (!list->GetRows().empty() && list->GetRows().back().button != nullptr) {
                list->GetRows().back().button->SetToolTips(hero.text.c_str());
            }
        }
    }
    if (DialogSlider* slider = asSlider(shown(client, login.Slider))) {
        slider->SetPosition(0.0f);
    }
    statusPrint(client, login, kHeroesPanelStatusKey);
}

// Saves the credential, closes the authorization panel and then takes one of three ways: no heroes
// suspends the hero panel, a hero named on the command line is requested at once, and otherwise
// the list is shown.
void accountAccepted(Client& client, Data& login, const LoginResponse& answer) {
    saveCredential(client, login);
    consolePrint(client, login, keyOf(answer.result), {answer.text});
    closeAuthorizationPanel(login);
    DialogList* list = asList(shown(client, login.UserList));
    if (list != nullptr) {
        list->Clear();
    }
    // Copied before the heroes are used, because the list rows refer to them by index and
    // FindWantedHero returns a pointer into this copy.
    login.lastAnswer = answer;
    if (login.lastAnswer.heroes.empty()) {
        if (DialogItem* panel = shown(client, login.HeroesPanel)) {
            panel->Suspend();
        }
    } else {
        const std::optional<std::string> wanted = WantedHeroName();
        // Null when no name was given or no hero matches; either way the player gets the list to
        // choose from.
        const HeroListEntry* picked = wanted ? FindWantedHero(login.lastAnswer, *wanted) : nullptr;
        if (picked != nullptr) {
            client.SendRequestLogin(*picked);
        } else {
            showHeroList(client, login);
        }
    }
    // Runs once for all three ways, so that the clearing above is also taken over when no row was
    // added.
    if (list != nullptr) {
        list->UpdateRows();
    }
    login.registrationAllowed = false;
}

// The counterpart of accountAccepted: it leaves registration allowed and presses the registration
// button for the player.
void accountWithoutHero(Client& client, Data& login, const LoginResponse& answer) {
    consolePrint(client, login, keyOf(answer.result), {client.loginRecord.loginName});
    DialogItem* registrationItem = shown(client, login.Registration);
    const std::string caption = textOfItem(registrationItem);
    // The help text quotes the caption of the registration item; it is empty when the dialog is
    // closed or the item is not a text.
    statusPrint(client, login, kRegistrationHelpKey, {caption});
    // Set before the click, so that whatever the click runs already finds registration allowed.
    login.registrationAllowed = true;
    if (DialogButton* registration = registrationItem != nullptr ? registrationItem->AsButton() : nullptr) {
        registration->Click(false);
    }
}

void banned(Client& client, Data& login, const LoginResponse& answer) {
    // A ban without end has no duration to split up, so it uses the code's own key with the ban
    // text alone.
    if (answer.banMinutes == LoginResponse::kBanWithoutEnd) {
        consolePrint(client, login, keyOf(answer.result), {answer.banText});
        return;
    }
    // 1575 minutes give 1 day, 135 left over give 2 hours, and 15 minutes remain. The minutes can
    // be taken from the full value because a day is a whole number of hours.
    const std::uint32_t minutes = answer.banMinutes;
    // Text arguments hold either a signed 32-bit number or a string, so the unsigned results are
    // converted.
    const auto part = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
    consolePrint(client, login, kBanOnHoursKey,
                 {part(minutes / kMinutesPerDay), part(minutes % kMinutesPerDay / kMinutesPerHour),
                  part(minutes % kMinutesPerHour), answer.banText});
}

void showAccountAnswer(Client& client, Data& login, const LoginResponse& answer) {
    const std::int32_t code = answer.result;
    switch (code) {
    case login_result::kVersionWrong:
        // The version numbers are converted to the 32-bit type that the text arguments hold.
        consolePrint(client, login, keyOf(code),
                     {std::int32_t{answer.versionMajor}, std::int32_t{answer.versionMinor}});
        break;
    case login_result::kHeroExist:
        accountAccepted(client, login, answer);
        break;
    case login_result::kHeroNotExist:
        accountWithoutHero(client, login, answer);
        break;
    // Two lines: first that the named account does not exist, then that registration is banned.
    case kCodeRegistrationBan:
        consolePrint(client, login, keyOf(login_result::kHeroNotExist), {client.loginRecord.loginName});
        consolePrint(client, login, keyOf(code));
        break;
    case kCodeEmailWrong:
    case kCodePasswordWrong:
    case kCodeNoMoney:
        consolePrint(client, login, keyOf(code));
        break;
    case login_result::kLoginOkBan:
        banned(client, login, answer);
        break;
    // Known codes without a case print nothing; OnLoginResponse still ends the waiting.
    default:
        break;
    }
}

// --- messages 48 and 49

// The codes whose answer to a hero request is the key's line alone.
bool heroAnswerIsBareLine(std::int32_t code) {
    // These are positions in kResultKeys: 4 to 12, and the two "many online" keys at 18 and 19. So
    // 17 fails the test and 18 passes.
    return (code >= 4 && code <= 12) || code == 18 || code == 19;
}

// The first word of a hero's name, lower-cased in its ASCII letters: how a
// name given on the command line is matched.
std::string firstWordLowered(const std::string& name) {
    // Without a space find gives npos and the whole name is taken. "Iron Duke" becomes "iron"; a
    // name that begins with a space gives an empty word.
    std::string word = name.substr(0, name.find(' '));
    for (char& c : word) {
        // tolower is undefined for negative values, hence the cast through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return word;
}

} // namespace

// --- texts

std::string FormatLoginText(const std::string& text, const LoginTextArgs& args) {
    // Arguments are used up in order, and only by the conversions takesArgument accepts. "%s:
    // %d%%" with "Bob" and 5 gives "Bob: 5%". Surplus arguments are ignored.
    std::string out;
    std::size_t next = 0;
    for (std::size_t at = 0; at < text.size() && out.size() < kMaxFormattedChars;) {
        if (text[at] != '%') {
            out += text[at++];
            continue;
        }
        const Placeholder placeholder = readPlaceholder(text, at);
        if (placeholder.conversion == '%') {
            out += '%';
        } else if (takesArgument(placeholder.conversion) && next < args.size()) {
            out += formatted(placeholder.spec, placeholder.conversion, args[next++]);
        } else {
            // With no argument left, or an unsupported conversion, the placeholder is copied
            // unchanged, length modifiers included.
            out += text.substr(at, placeholder.length);
        }
        // The length is at least 1, for the '%' itself, so the loop always advances.
        at += placeholder.length;
    }
    // The loop tests the length only before each piece, so the last one can run past the limit and
    // is cut here.
    if (out.size() > kMaxFormattedChars) {
        out.resize(kMaxFormattedChars);
    }
    return out;
}

std::optional<std::string> WantedHeroName() {
    std::optional<std::string> value = ProgramSwitchValue(kHeroSwitch);
    if (!value) {
        return std::nullopt;
    }
    const std::string name = firstWordLowered(*value);
    // An empty name counts as no wish, so the player gets the list instead of a search for
    // nothing.
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

// `wanted` must already be a lower-cased first word, as WantedHeroName returns it; "Iron" would
// match nothing. If two heroes share a first word, the earlier one wins. Heroes with id 0 are
// passed over. The result points into `answer` and lives no longer than its hero list.
const HeroListEntry* FindWantedHero(const LoginResponse& answer, const std::string& wanted) {
    for (const HeroListEntry& hero : answer.heroes) {
        if (hero.heroId != 0 && firstWordLowered(hero.name) == wanted) {
            return &hero;
        }
    }
    return nullptr;
}

void OnLoginResponse(Client& client, const LoginResponse& answer) {
    Data& login = client.dialogSystem->GetLoginMenuData().data;
    // A code outside the table prints nothing, but the waiting below still ends, so the menu does
    // not stay blocked on it.
    if (isKnownCode(answer.result)) {
        showAccountAnswer(client, login, answer);
    }
    login.waitingForAnswer = false;
}

// Reads only the result and the text of the answer, which is all that the installed callback fills
// in. Codes that match no branch are silently ignored.
void LoginAnswer::ShowText(Client& client, const LoginResponse& answer) {
    Data& login = client.dialogSystem->GetLoginMenuData().data;
    const std::int32_t code = answer.result;
    if (code == kCodeRegistrationBan) {
        // The name comes from the screen here, whereas the account answer takes it from
        // loginRecord.
        consolePrint(client, login, keyOf(login_result::kHeroNotExist), {loginNameText(login)});
        consolePrint(client, login, keyOf(code));
    } else if (heroAnswerIsBareLine(code)) {
        consolePrint(client, login, keyOf(code));
    } else if (code == login_result::kLoginOk) {
        login.heroAccepted = true;
        consolePrint(client, login, keyOf(code), {answer.text});
        saveCredential(client, login);
    } else if (code == login_result::kLoginOkBan) {
        // This answer carries no ban length, so "-" fills the text's place for it.
        consolePrint(client, login, keyOf(code), {std::string(kNoDuration)});
    }
}

void LoginConsolePrintNoConnect(Client& client, const std::string& reasonKey) {
    Data& login = client.dialogSystem->GetLoginMenuData().data;
    // The reason is looked up first and inserted as finished text, since arguments are not treated
    // as keys.
    consolePrint(client, login, kNoConnectKey, {client.GetText(reasonKey)});
}

void LoginOnConnected(Client& client) {
    Data& login = client.dialogSystem->GetLoginMenuData().data;
    login.connected = true;
    consolePrint(client, login, kOnConnectKey);
}

// --- installation

void InstallLoginAnswers(Client& client) {
    // The current services are fetched, two callbacks replaced and the whole set handed back, so
    // the other services keep their values.
    InterfaceServices services = client.gameInterface.GetServices();
    // The client is captured by reference, so it has to outlive every call of these callbacks.
    services.loginAnswerShowText = [&client](std::int32_t result, const std::string& worldText) {
        LoginResponse answer;
        answer.result = result;
        answer.text = worldText;
        LoginAnswer::ShowText(client, answer);
    };
    services.loginConsolePrintNoConnect = [&client](const std::string& reasonKey) {
        LoginConsolePrintNoConnect(client, reasonKey);
    };
    client.gameInterface.SetServices(std::move(services));
}
