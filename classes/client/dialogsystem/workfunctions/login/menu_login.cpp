// The login screen. Sections: state and lookups; console and status lines;
// texts of the fields; Create and Destroy; the connect thread; Update;
// account login, registration and hero choice; panels and their animation
// callback; keys, focus and observers; the work function.
#include "classes/client/dialogsystem/workfunctions/login/menu_login.h"

#include "classes/client/background_render.h"
#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/login/login_answers.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/command_buffer.h"
#include "classes/common/game_random.h"
#include "classes/common/launcher_state.h"
#include "classes/common/string_helper.h"
#include "classes/entities/entity.h"
#include "classes/entities/hero.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include "engine/core/log.h"
#include "engine/core/utf8_routines.h"
#include "engine/text/text_field.h"

#include <algorithm>
#include <variant>

namespace {

using LoginData = DlgWrk::MenuDataLogin::Data;
using DlgWrk::MenuDataLogin;

constexpr const char* kLoginDialog = "Login";
constexpr const char* kConnectingErrorDialog = "ConnectingError";
constexpr const char* kAnimationCallbackName = "Menu_Login_Animation";
// These are frame names, handed to StartFrame and compared with RunningFrameName.
// LoginAnimationCallback also knows an event called "End", whose parameter is a panel name; the
// two uses of the word are unrelated.
constexpr const char* kBeginFrame = "Begin";
constexpr const char* kEndFrame = "End";
constexpr std::uint32_t kHeroPrototypeType = 0x11111000u;
// CollectAvatars masks these low twelve bits off before it compares a type with
// kHeroPrototypeType, so every type from 0x11111000 to 0x11111FFF counts as a hero.
constexpr std::uint32_t kTypeLowBits = 0xFFFu;
// Serves twice: as the extra word of a hero that is kept out of the avatar list, and as the avatar
// index that stands for no choice. LoginOnCreateHero refuses the latter.
constexpr std::int32_t kNotOffered = -1;
constexpr const char* kStartFrameEvent = "StartFrame";
// The login road's start view of the interface camera.
constexpr float kStartEyeX = -200.0f;
// Observer events the screen acts on.
constexpr std::int32_t kEventRunQueuedCommands = 40;
// Mouse enter and leave of a child, handed to the tooltips.
constexpr std::intptr_t kChildMouseEnter = DialogMessage::MouseEnter;
constexpr std::intptr_t kChildMouseLeave = DialogMessage::MouseLeave;

// The data belongs to the dialog system and not to the dialog, so a non-null result does not mean
// that the login screen is open. OpenData adds that test.
LoginData* FindData() {
    Client* client = GetClient();
    return client != nullptr && client->dialogSystem ? &client->dialogSystem->GetLoginMenuData().data : nullptr;
}

// The login data while the Login dialog is open; null otherwise.
LoginData* OpenData() {
    // root is the mark of an open screen: LoginMenuFindItems sets it and LoginMenuDestroy clears
    // it.
    LoginData* data = FindData();
    return data != nullptr && data->root != nullptr ? data : nullptr;
}

// This cast and the ones after it accept null and give null for an item of another class, so a
// layout that lacks an item needs no special handling by the callers.
DialogButton* Button(DialogItem* item) {
    return item != nullptr ? item->AsButton() : nullptr;
}
DialogText* Text(DialogItem* item) {
    return item != nullptr ? item->AsText() : nullptr;
}
DialogTextField* Field(DialogItem* item) {
    return item != nullptr ? item->AsTextField() : nullptr;
}
DialogList* List(DialogItem* item) {
    // The type is compared first because static_cast itself checks nothing.
    return item != nullptr && item->GetType() == DialogClass::List ? static_cast<DialogList*>(item) : nullptr;
}
DialogImage* Image(DialogItem* item) {
    return item != nullptr ? item->AsImage() : nullptr;
}

void Check(DialogItem* item) {
    if (DialogButton* button = Button(item)) {
        button->SetChecked();
    }
}
void Uncheck(DialogItem* item) {
    if (DialogButton* button = Button(item)) {
        button->SetUnchecked();
    }
}
// Changes the Enabled bit alone; the item's other flags keep their values.
void SetEnabled(DialogItem* item, bool enabled) {
    if (item == nullptr) {
        return;
    }
    item->Flags = enabled ? (item->Flags | DialogItemFlag::Enabled) : (item->Flags & ~DialogItemFlag::Enabled);
}

// Without a client the key itself comes back as the text. A null key is turned into an empty one
// first, since a std::string must not be built from a null pointer.
std::string LocalText(const char* key) {
    Client* client = GetClient();
    return client != nullptr ? client->GetText(key != nullptr ? key : "") : std::string(key != nullptr ? key : "");
}

// ----- console and status lines

void AppendConsoleLine(LoginData& data, const std::string& line) {
    // Adds to what the console already shows, whereas SetStatus replaces the whole line. Without a
    // console item the line is dropped.
    DialogText* console = Text(data.ConsoleDisplay);
    if (console == nullptr) {
        return;
    }
    console->AppendText(line.c_str(), line.size());
    console->AppendNewLine();
    console->RebuildText(false);
    console->DropLinesToFit();
}

// Replaces the status line. A text that begins with "<?xml" and has at least kMinStatusLayoutChars
// characters is opened as a dialog layout inside the status item; anything else is shown as plain
// text. The origin goes along on both paths, so a layout opened here is still known to come from
// the server.
void SetStatus(LoginData& data, const std::string& text, DialogTextOrigin origin) {
    DialogText* status = Text(data.StatusLine);
    if (status == nullptr) {
        return;
    }
    status->ClearText();
    // rfind with start position 0 can match only at the very beginning, which makes it a prefix
    // test that does not search the rest of the text.
    const bool layout = text.size() >= kMinStatusLayoutChars && text.rfind("<?xml", 0) == 0;
    if (layout && data.dialogSystem != nullptr) {
        data.dialogSystem->OpenDialogFromText(status, text.c_str(), false, origin);
    } else {
        status->SetText(text.c_str(), text.size(), origin);
    }
    status->RebuildText(false);
}

// Passes a number as the single argument, so LoginStatusPrint treats the result as Local text.
void StatusWithCount(const char* key, std::size_t count) {
    LoginStatusPrint(key, {static_cast<std::int32_t>(count)});
}

} // namespace

// Does nothing while the Login dialog is closed, so it may be called at a time when the screen
// might already have gone. The two print functions below keep the same rule.
void LoginConsolePrint(const char* key) {
    if (LoginData* data = OpenData()) {
        AppendConsoleLine(*data, LocalText(key));
    }
}

void LoginConsolePrintFormat(const char* key, const DlgWrk::LoginTextArgs& args) {
    if (LoginData* data = OpenData()) {
        AppendConsoleLine(*data, FormatLoginText(LocalText(key), args));
    }
}

// A text argument counts wherever it was taken from: the button caption that LoginOnRegistration
// passes makes its line Server as well, while the byte counts from StatusWithCount leave theirs
// Local.
void LoginStatusPrint(const char* key, const DlgWrk::LoginTextArgs& args) {
    if (LoginData* data = OpenData()) {
        // Texts among the arguments may have come from the server: a layout
        // they make must not run commands of its own choosing.
        const bool outsideText = std::any_of(args.begin(), args.end(), [](const DlgWrk::LoginTextArg& arg) {
            return std::holds_alternative<std::string>(arg);
        });
        SetStatus(*data, FormatLoginText(LocalText(key), args),
                  outsideText ? DialogTextOrigin::Server : DialogTextOrigin::Local);
    }
}

// ----- texts of the fields

namespace {

// Covers more than Unicode white space: the zero width space 0x200B and the byte order mark 0xFEFF
// are included, so invisible characters pasted into a field are dropped too. The range from tab to
// carriage return takes in line feed, vertical tab and form feed.
bool IsBlankCodePoint(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

// Expects a complete, legal sequence; StripBlanksUtf8 checks that beforehand. Example: for the
// bytes C2 A0 the length is 2 and the mask 0x7F >> 2 is 0x1F, so the lead byte gives 0x02; shifted
// by six and joined with 0x20 that makes 0xA0, the no-break space.
char32_t DecodeOne(const std::uint8_t* bytes, int length) {
    if (length == 1) {
        return bytes[0];
    }
    char32_t value = bytes[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    return value;
}

} // namespace

// Removes blanks everywhere and not just at the ends: " a b " becomes "ab". A single malformed or
// cut-off sequence makes the whole result empty, so such a login name or password reaches the
// length checks of LoginOnEnter as zero bytes.
std::string StripBlanksUtf8(const std::string& text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        const int length = Utf8TrailingBytes(bytes[at]) + 1;
        // The length test has to stand first. For a text that ends in E2 82 the lead byte asks for
        // three bytes and only two are left; the short circuit then keeps IsLegalUtf8Sequence from
        // reading past the end.
        if (at + static_cast<std::size_t>(length) > text.size() || !IsLegalUtf8Sequence(bytes + at, length)) {
            return {};
        }
        if (!IsBlankCodePoint(DecodeOne(bytes + at, length))) {
            out.append(text, at, static_cast<std::size_t>(length));
        }
        at += static_cast<std::size_t>(length);
    }
    return out;
}

namespace {

// Login name and password both pass through here, so both lose their blanks: "my pass" is hashed
// as "mypass". A missing field reads as an empty text.
std::string FieldText(DialogItem* item) {
    DialogTextField* field = Field(item);
    return field != nullptr ? StripBlanksUtf8(field->GetText()) : std::string();
}

} // namespace

std::string GetLoginNameText() {
    LoginData* data = FindData();
    return data != nullptr ? FieldText(data->Login) : std::string();
}

std::string GetPasswordText() {
    LoginData* data = FindData();
    return data != nullptr ? FieldText(data->Password) : std::string();
}

namespace {

bool StepWorldLoading(Client& client) {
    // The leading :: selects the global function of the same name; an unqualified call would find
    // this overload first. Without a world manager it is given a null world.
    return ::StepWorldLoading(client.worldManager ? client.worldManager->GetCurrentWorld() : nullptr);
}

// ----- Create and Destroy

void LoginAnimationCallback(const std::string& first, const void* second);
// These hooks are declared early because HookButtons takes their addresses and
// OpenAuthorizationOnce calls LoginOnEnter, while their bodies stand further down.
void LoginOnCancel(DialogItem*, std::int32_t);
void LoginOnRegistration(DialogItem*, std::int32_t);
void LoginOnEscape(DialogItem*, std::int32_t);
void LoginOnAuthorization(DialogItem*, std::int32_t);
void LoginOnCreateHero(DialogItem*, std::int32_t);
void LoginOnAvatarNext(DialogItem*, std::int32_t);
void LoginOnAvatarPrev(DialogItem*, std::int32_t);
void LoginOnEnter(DialogItem*, std::int32_t);
void LoginOnShowPassword(DialogItem*, std::int32_t);
void LoginOnSaveData(DialogItem*, std::int32_t);
void LoginOnHeroSelected(DialogItem*, std::int32_t);

// Looks up each item once and keeps the pointers for as long as the dialog is open. Setting root
// also marks the screen as open, which is why the console can be written to right after this step.
// A parent has to be found before its children, so the order of the lookups matters.
void LoginMenuFindItems(LoginData& data, DialogItem* root) {
    data.root = root;
    data.dialogSystem = root->GetDialogSystem();
    data.ToolTips = root->FindChild("ToolTips");
    DialogItem* main = root->FindChild("MainPanel");
    data.MainPanel = main;
    // Passes a missing parent on as null: a layout without AuthPanel leaves Title, Login, Password
    // and the other items below it null instead of failing here.
    const auto child = [](DialogItem* parent, const char* name) {
        return parent != nullptr ? parent->FindChild(name) : nullptr;
    };
    data.RegPanel = child(main, "RegPanel");
    data.AuthPanel = child(main, "AuthPanel");
    data.Cancel = child(main, "Cancel");
    data.Escape = child(main, "Escape");
    data.Registration = child(main, "Registration");
    data.Authorization = child(main, "Authorization");
    data.ConsoleDisplay = child(main, "ConsoleDisplay");
    data.StatusLine = child(main, "StatusLine");
    data.Title = child(data.AuthPanel, "Title");
    data.Login = child(data.AuthPanel, "Login");
    data.Password = child(data.AuthPanel, "Password");
    data.Enter = child(data.AuthPanel, "Enter");
    data.ShowPassword = child(data.AuthPanel, "ShowPassword");
    data.SaveData = child(data.AuthPanel, "SaveData");
    data.HeroesPanel = child(main, "HeroesPanel");
    data.UserList = child(data.HeroesPanel, "UserList");
    data.Slider = child(data.UserList, "Slider");
    data.CreateHero = child(data.RegPanel, "CreateHero");
    data.AvatarNext = child(data.RegPanel, "AvatarNext");
    data.AvatarPrev = child(data.RegPanel, "AvatarPrev");
    data.NameHero = child(data.RegPanel, "NameHero");
    data.IconHero = child(child(data.RegPanel, "Images"), "IconHero");
}

// Puts the panel at the animation's initial offsets, so it stands there before any frame is
// played. A panel missing from the layout is still bound, as null.
void BindAnimation(MenuAnimation& animation, DialogItem* panel) {
    animation.SetItem(panel);
    if (panel != nullptr) {
        panel->Move(animation.DeltaXPosInit, animation.DeltaYPosInit, true);
    }
}

// The three animations share one callback, which tells them apart by the animation's address when
// a frame starts and by the panel's name in the Init and End events. Load uses data.dialogSystem,
// so the items must have been looked up before.
void LoadAnimations(LoginData& data) {
    for (MenuAnimation* animation : {&data.mainAnimation, &data.registrationAnimation, &data.authorizationAnimation}) {
        animation->SetCallback(kAnimationCallbackName, &LoginAnimationCallback);
    }
    data.Load(*data.dialogSystem);
    BindAnimation(data.mainAnimation, data.MainPanel);
    BindAnimation(data.registrationAnimation, data.RegPanel);
    BindAnimation(data.authorizationAnimation, data.AuthPanel);
}

void Hook(DialogItem* item, DialogHookFunction function) {
    if (item != nullptr) {
        item->SetHookEvent(DialogHook::ButtonClick, function);
    }
}

void HookButtons(LoginData& data) {
    Hook(data.Cancel, &LoginOnCancel);
    Hook(data.Registration, &LoginOnRegistration);
    Hook(data.Escape, &LoginOnEscape);
    Hook(data.Authorization, &LoginOnAuthorization);
    Hook(data.CreateHero, &LoginOnCreateHero);
    Hook(data.AvatarNext, &LoginOnAvatarNext);
    Hook(data.AvatarPrev, &LoginOnAvatarPrev);
    Hook(data.Enter, &LoginOnEnter);
    Hook(data.ShowPassword, &LoginOnShowPassword);
    Hook(data.SaveData, &LoginOnSaveData);
    // The hero list reports through ListSelect and not through ButtonClick, so it cannot go
    // through Hook.
    if (data.UserList != nullptr) {
        data.UserList->SetHookEvent(DialogHook::ListSelect, &LoginOnHeroSelected);
    }
}

// The data outlives the dialog, so whatever the last opening left in these fields must be wiped
// before the next one uses them. It has to run before ShowSavedLogin, which reads
// registrationMode. savedPasswordShown is not reset here because ShowSavedLogin assigns it on each
// opening.
void ClearFlags(LoginData& data, bool registrationMode) {
    data.registrationAllowed = false;
    data.heroAccepted = false;
    data.mainPanelReady = false;
    data.registrationPanelOpen = false;
    data.authorizationPanelOpen = false;
    data.authorizationPanelShown = false;
    data.enteringGame = false;
    data.closing = false;
    data.registrationMode = registrationMode;
    data.waitingForAnswer = false;
    data.connected = false;
    data.nextPanel = nullptr;
}

// Fills the fields from the stored options. A stored proof switches remember on in the login
// record, which later makes OpenAuthorizationOnce log in by itself. The password field gets a
// fixed placeholder, as only the proof is kept in the options and not the password.
void ShowSavedLogin(LoginData& data, Client& client) {
    ClientOptions& options = client.GetOptions();
    const bool saved = !options.rememberedLoginProof.empty();
    if (saved) {
        client.loginRecord.remember = 1;
    }
    if (DialogButton* save = Button(data.SaveData)) {
        save->SetState(client.loginRecord.remember != 0 || data.registrationMode ? DialogButton::kStateChecked
                                                                                 : DialogButton::kStateNormal);
        save->RebuildText(true);
    }
    if (DialogTextField* login = Field(data.Login); login != nullptr && !options.lastLoginName.empty()) {
        // The name goes in as an argument of "%s", so a percent sign in it is shown and not read
        // as a format.
        login->SetTextFormat("%s", options.lastLoginName.c_str());
    }
    DialogTextField* password = Field(data.Password);
    // True only when the placeholder really stands in the field. LoginMenuUpdate drops the flag as
    // soon as the text differs, and LoginOnEnter needs it to use the stored proof.
    data.savedPasswordShown = saved && password != nullptr;
    if (data.savedPasswordShown) {
        password->SetTextFormat("%s", kSavedPasswordPlaceholder);
    }
}

// IconHero->UserData is where the current choice lives: StepAvatar counts on from it and
// LoginOnCreateHero sends it. It is therefore stored before the picture is dealt with, even if the
// item turns out not to be an image.
void ShowAvatar(LoginData& data, std::int32_t index) {
    DialogImage* image = Image(data.IconHero);
    if (data.IconHero == nullptr) {
        return;
    }
    data.IconHero->UserData = index;
    if (image == nullptr) {
        return;
    }
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < data.avatars.size();
    // An entry out of range, such as 0, clears the picture.
    image->SetShader(valid ? data.avatars[static_cast<std::size_t>(index)]->icon : 0);
}

// Fills the list only when it is empty, so later openings reuse it; a run that found no hero tries
// again the next time. The entries are plain pointers to prototypes held elsewhere and are not
// owned by the list.
void CollectAvatars(LoginData& data, Client& client) {
    if (!data.avatars.empty() || !client.worldManager || client.worldManager->prototypes == nullptr) {
        return;
    }
    std::vector<EntityPrototype*> prototypes;
    client.worldManager->prototypes->CollectPrototypes(prototypes);
    for (EntityPrototype* prototype : prototypes) {
        if (prototype != nullptr && (prototype->GetType() & ~kTypeLowBits) == kHeroPrototypeType) {
            auto* hero = static_cast<HeroPrototype*>(prototype);
            // The hero record's one extra word is its place among the avatars.
            if (hero->extraWord != kNotOffered) {
                data.avatars.push_back(hero);
            }
        }
    }
    // Example: extra words 2, -1, 0, 2 give the order 0, 2, 2; the -1 was left out above, and the
    // stable sort keeps the two equal ones as they were collected. The avatar number sent by
    // LoginOnCreateHero is the position in this list, so another order would change the numbers
    // sent.
    std::stable_sort(data.avatars.begin(), data.avatars.end(),
                     [](const HeroPrototype* a, const HeroPrototype* b) { return a->extraWord < b->extraWord; });
}

// An empty list is handled on its own, since the upper bound below would become -1. With five
// avatars the bounds are 0 and 4.
void PickStartAvatar(LoginData& data) {
    if (data.avatars.empty()) {
        ShowAvatar(data, kNotOffered);
        return;
    }
    GameRandom::Shared().NextDraw();
    ShowAvatar(data, RandomRange(0, static_cast<std::int32_t>(data.avatars.size()) - 1));
}

// Lets one attempt run at a time: the exchange succeeds only from the idle state, and that state
// returns only when TakeConnectResult has consumed the result or LoginMenuDestroy has joined the
// thread. The thread holds references to data and client, so both must live until it is joined.
void StartConnectThread(LoginData& data, Client& client) {
    std::int32_t idle = MenuDataLogin::kConnectIdle;
    if (!data.connectState.compare_exchange_strong(idle, MenuDataLogin::kConnectRunning)) {
        return;
    }
    // Assigning to a std::thread that is still joinable ends the program, so an earlier thread is
    // joined first.
    if (data.connectThread.joinable()) {
        data.connectThread.join();
    }
    // Only the connection attempt runs there; it hands back nothing but
    // the connect state.
    data.connectThread = std::thread([&data, &client] {
        const bool started = client.Connect();
        // Storing the state is the thread's last step. TakeConnectResult polls it from the update
        // and does everything that touches dialogs there, not on this thread.
        data.connectState.store(started ? MenuDataLogin::kConnectStarted : MenuDataLogin::kConnectFailed);
    });
}

// The login answers write through these while the screen is open.
void InstallScreen(LoginData& data) {
    // The functions capture nothing and look up the open screen on each call, so one that is
    // called late finds the dialog closed and prints nothing.
    data.screen.consolePrint = [](const std::string& key, const DlgWrk::LoginTextArgs& args) {
        LoginConsolePrintFormat(key.c_str(), args);
    };
    data.screen.statusPrint = [](const std::string& key, const DlgWrk::LoginTextArgs& args) {
        LoginStatusPrint(key.c_str(), args);
    };
    data.screen.loginNameText = [] { return GetLoginNameText(); };
}

// Builds the screen; a nonzero param1 opens it in registration mode. The items come first because
// all later steps use their pointers, the flags are cleared before the saved login is shown, and
// the connection attempt starts last, when everything that will take its result is in place.
void LoginMenuCreate(DialogItem* root, std::intptr_t param1) {
    Client* client = GetClient();
    LoginData* data = root->GetDialogSystem() != nullptr ? &root->GetDialogSystem()->GetLoginMenuData().data : nullptr;
    if (client == nullptr || data == nullptr) {
        return;
    }
    LoginMenuFindItems(*data, root);
    LoadAnimations(*data);
    HookButtons(*data);
    data->setupTag = ReadInstallerTag();
    LoginConsolePrint(client->GetServerAddress().find(':') != std::string::npos ? "login_connecting_test"
                                                                                : "login_connecting");
    // This observer is what brings kEventNewWorld to the dialog, upon which ObserveWorlds attaches
    // the observers for the worlds themselves.
    data->worldManagerObserver =
        std::make_unique<ObserverDialog>(client->worldManager.get(), root->Id, data->dialogSystem);
    InstallScreen(*data);
    ClearFlags(*data, param1 != 0);
    // Both panel buttons stay disabled until OpenAuthorizationOnce opens the first panel, so no
    // panel can be asked for by button before there is a connection.
    SetEnabled(data->Registration, false);
    SetEnabled(data->Authorization, false);
    if (DialogText* title = Text(data->Title); title != nullptr && data->registrationMode) {
        title->SetText(LocalText("login_auth_reg_title").c_str());
    }
    ShowSavedLogin(*data, *client);
    if (data->HeroesPanel != nullptr) {
        data->HeroesPanel->Suspend();
    }
    CollectAvatars(*data, *client);
    PickStartAvatar(*data);
    StartConnectThread(*data, *client);
}

void DeleteObserver(std::unique_ptr<ObserverDestroy>& observer) {
    observer.reset();
}

// Takes down what LoginMenuCreate and ObserveWorlds set up. The observers go first, so that no
// event is sent to a dialog that is closing, and root is cleared last, after which OpenData and
// HookData report the screen as closed.
void LoginMenuDestroy(LoginData& data) {
    DeleteObserver(data.worldObserver);
    DeleteObserver(data.worldManagerObserver);
    DeleteObserver(data.firstWorldObserver);
    // Blocks until a running attempt has returned. The join must precede the reset to idle: the
    // thread writes connectState when it finishes and would otherwise overwrite the reset, leaving
    // a result for the next opening to trip over.
    if (data.connectThread.joinable()) {
        data.connectThread.join();
    }
    data.connectState.store(MenuDataLogin::kConnectIdle);
    // Replaces the print functions with a default-constructed set, undoing InstallScreen.
    data.screen = DlgWrk::LoginScreen{};
    // The panels go with the dialog: no frame may move them afterwards.
    data.mainAnimation.Stop();
    data.registrationAnimation.Stop();
    data.authorizationAnimation.Stop();
    data.root = nullptr;
}

// ----- Update

void Play(MenuAnimation& animation, const char* frame) {
    animation.StartFrame(frame);
}

// Tells only whether the opening frame is running now. Whether a panel is up is kept in its open
// flag, and OpenOrOpening combines the two.
bool IsOpening(const MenuAnimation& animation) {
    return animation.RunningFrameName() == kBeginFrame;
}
bool IsClosing(const MenuAnimation& animation) {
    return animation.RunningFrameName() == kEndFrame;
}

// Takes the thread's result over on the updating thread and consumes it: joining and going back to
// idle make sure that each result is acted on once and that a later StartConnectThread can start
// again. While the state is idle or running, nothing happens.
void TakeConnectResult(LoginData& data, Client& client) {
    const std::int32_t state = data.connectState.load();
    if (state == MenuDataLogin::kConnectFailed) {
        if (data.connectThread.joinable()) {
            data.connectThread.join();
        }
        data.connectState.store(MenuDataLogin::kConnectIdle);
        const std::string text = LocalText("CONNECT_ERROR_CANT_CONNECT");
        data.dialogSystem->OpenDialogWith(kConnectingErrorDialog, text);
        // Closing the dialog can bring its Destroy message and with it a null data.root, so
        // LoginMenuUpdate looks at root again after this function returns.
        data.dialogSystem->CloseDialog(kLoginDialog);
        return;
    }
    if (state == MenuDataLogin::kConnectStarted) {
        if (data.connectThread.joinable()) {
            data.connectThread.join();
        }
        data.connectState.store(MenuDataLogin::kConnectIdle);
        // A started connection brings the main panel in. If the dialog is no longer open there is
        // no screen to use the connection, so it is dropped.
        if (data.dialogSystem->IsDialogOpen(kLoginDialog)) {
            Play(data.mainAnimation, kBeginFrame);
        } else {
            client.Disconnect();
        }
    }
}

// Called on each update until its conditions hold, then acts once per opening:
// authorizationPanelShown is set here and cleared only by ClearFlags. It needs the main panel in
// place and a connection, which either the flag or the client's state may report.
void OpenAuthorizationOnce(LoginData& data, Client& client) {
    const bool connected = data.connected || client.GetConnectionState() != Client::kNotConnected;
    if (data.authorizationPanelShown || !data.mainPanelReady || !connected) {
        return;
    }
    const bool saved = client.loginRecord.remember != 0;
    // With remember switched on, the panel waits for the ready text too, because the automatic
    // login below would otherwise be refused by LoginOnEnter with the wait message. Without it,
    // the panel opens at once and the player logs in later.
    if (saved && (data.waitingForAnswer || client.GetLoginReadyText().empty())) {
        return;
    }
    Play(data.authorizationAnimation, kBeginFrame);
    SetEnabled(data.Registration, true);
    SetEnabled(data.Authorization, true);
    data.authorizationPanelShown = true;
    // Does what a click on Enter does. The flag above is already set, so a failed automatic login
    // is not repeated on the next update.
    if (saved) {
        LoginOnEnter(data.Enter, 0);
    }
}

// Runs once per accepted hero, as heroAccepted is cleared first. It resets the interface and the
// camera for the new world and then leaves the rest to LoginMenuUpdate, which steps the loading
// while enteringGame is set.
void StartWorldEntry(LoginData& data, Client& client) {
    data.heroAccepted = false;
    Interface& ui = client.GetInterface();
    // Both ids are read before ui.Reset() and written back after it, so that the accepted hero's
    // identity outlasts the reset.
    const std::int32_t heroServerId = ui.player.heroServerId;
    const std::uint32_t heroEntityId = ui.player.heroEntityId;
    ui.Reset();
    ui.player.heroServerId = heroServerId;
    ui.player.heroEntityId = heroEntityId;
    if (BackgroundRender* background = BackgroundRender::getInstanceIfExists()) {
        background->SwitchOn();
    }
    // The client's dispatch queued the world's load with the hero's login
    // data; the screen follows it through the loading step.
    ui.newHeroFlag = data.registrationAllowed ? 1 : 0;
    ui.camera = GameCamera{};
    // The camera starts at x -200 and y 0, at the configured camera height, and looks at the
    // origin.
    ui.camera.eye = engine::Vec3(kStartEyeX, 0.0f, client.GetGameSettings().cameraHeight);
    ui.camera.LookAt(engine::Vec3(0.0f, 0.0f, 0.0f));
    client.ResetLowestFrameRate();
    // From here on LoginOnCancel ignores clicks, until the loading has finished and the flag is
    // cleared.
    data.enteringGame = true;
}

// One frame of the screen: connection result, saved password, authorization panel, world loading,
// hero entry and finally the panel animations. Several steps depend on the ones before them, so
// the order should be kept.
std::int32_t LoginMenuUpdate(LoginData& data) {
    Client* client = GetClient();
    if (client == nullptr || data.root == nullptr) {
        return 0;
    }
    TakeConnectResult(data, *client);
    // TakeConnectResult may have closed the dialog after a failed connection; the item pointers
    // must not be used then.
    if (data.root == nullptr) {
        return 0;
    }
    // Once the text has differed from the placeholder the flag stays off, even if the same
    // characters are typed again. The test stands before OpenAuthorizationOnce because that may
    // call LoginOnEnter in the same update, which reads the flag.
    if (DialogTextField* password = Field(data.Password);
        password != nullptr && password->GetText() != kSavedPasswordPlaceholder) {
        data.savedPasswordShown = false;
    }
    OpenAuthorizationOnce(data, *client);
    // The flag is cleared together with sending, so the game entry goes out once. As this test
    // precedes StartWorldEntry, the first loading step falls into a later update than the one that
    // starts the entry.
    if (data.enteringGame && StepWorldLoading(*client)) {
        client->SendGameEnter();
        data.enteringGame = false;
    }
    // An accepted hero waits until the main panel has arrived. The early return skips the
    // animations in this frame.
    if (data.heroAccepted && data.mainPanelReady) {
        StartWorldEntry(data, *client);
        return kWorkStopUpdate;
    }
    data.mainAnimation.Update();
    data.registrationAnimation.Update();
    data.authorizationAnimation.Update();
    return 0;
}

// ----- account login, registration and hero choice

LoginData* HookData(DialogItem* item) {
    // Prefers the dialog system of the clicked item and falls back to the client's when the item
    // is null, as can happen when OpenAuthorizationOnce passes an Enter button that the layout
    // lacks. The result is null once the screen is closed, so hooks need only this one test.
    DialogSystem* system = item != nullptr ? item->GetDialogSystem() : nullptr;
    LoginData* data = system != nullptr ? &system->GetLoginMenuData().data : FindData();
    return data != nullptr && data->root != nullptr ? data : nullptr;
}

// Checks the connection, the readiness and the two field lengths in that order; the first one that
// fails puts its message in the status line and nothing is sent. On success the record goes out
// and waitingForAnswer blocks further attempts until the answer has been handled.
void LoginOnEnter(DialogItem* item, std::int32_t) {
    LoginData* data = HookData(item);
    Client* client = GetClient();
    if (data == nullptr || client == nullptr) {
        return;
    }
    if (client->GetConnectionState() == Client::kNotConnected) {
        LoginStatusPrint("login_auth_no_connect");
        return;
    }
    if (data->waitingForAnswer || client->GetLoginReadyText().empty()) {
        LoginStatusPrint("login_auth_wait_response");
        return;
    }
    LoginRecord& record = client->loginRecord;
    record.loginName = GetLoginNameText();
    const std::string password = GetPasswordText();
    client->SetPasswordHash(password);
    // Lengths are counted in UTF-8 bytes after the blanks are gone, so a Cyrillic letter counts as
    // two.
    if (record.loginName.size() < kMinLoginFieldBytes) {
        StatusWithCount("login_auth_login_wrong", kMinLoginFieldBytes);
        return;
    }
    // While a saved password is shown, the text measured here is the placeholder. The placeholder
    // must therefore itself be at least kMinLoginFieldBytes long, or the saved login could not get
    // past this line.
    if (password.size() < kMinLoginFieldBytes) {
        StatusWithCount("login_auth_password_wrong", kMinLoginFieldBytes);
        return;
    }
    // The remembered proof stands in for the password only while the field
    // still shows the untouched placeholder for the remembered login name.
    const ClientOptions& options = client->GetOptions();
    // Assigned on each attempt, true or false, so a saved proof used in one attempt does not carry
    // over to the next. If the player edits the login name and leaves the placeholder alone, the
    // names differ and the saved proof is not used.
    record.useSavedProofBase =
        data->savedPasswordShown && !options.rememberedLoginProof.empty() && record.loginName == options.lastLoginName;
    if (record.useSavedProofBase) {
        record.proofBase = options.rememberedLoginProof;
    }
    LoginConsolePrint("login_authorization");
    client->SendLoginPassword(record);
    data->waitingForAnswer = true;
    // Replaces a complaint that an earlier attempt may have left in the status line.
    LoginStatusPrint("empty");
}

// Checks name, symbols and avatar, and sends the request only when all three pass. The name is
// taken as typed and does not go through StripBlanksUtf8, unlike the login name, so
// IsValidLoginName judges any blanks in it.
void LoginOnCreateHero(DialogItem* item, std::int32_t) {
    LoginData* data = HookData(item);
    Client* client = GetClient();
    if (data == nullptr || client == nullptr) {
        return;
    }
    DialogTextField* field = Field(data->NameHero);
    const std::string name = field != nullptr ? field->GetText() : std::string();
    if (name.empty()) {
        LoginStatusPrint("login_reg_empty_name");
        return;
    }
    if (!IsValidLoginName(name.c_str())) {
        LoginStatusPrint("login_reg_wrong_symbols");
        return;
    }
    const std::int32_t avatar = data->IconHero != nullptr ? data->IconHero->UserData : kNotOffered;
    // The sign is tested before the cast, since -1 cast to std::size_t would be a huge number.
    // This also catches the empty avatar list, for which PickStartAvatar stored kNotOffered.
    if (avatar < 0 || static_cast<std::size_t>(avatar) >= data->avatars.size()) {
        LoginStatusPrint("login_reg_no_avatar");
        return;
    }
    // The avatar goes out in the record's first byte. A copy carries it, so
    // that the player's remember choice, which shares that byte, stays.
    LoginRecord request = client->loginRecord;
    request.remember = avatar;
    client->SendCreateHero(request, name, data->setupTag);
}

// Wraps around at both ends: with four avatars, a step forward from 3 gives 4 and so 0, and a step
// back from 0 gives -1 and so 3. The empty list is turned away first, because count - 1 would be
// no valid index.
void StepAvatar(DialogItem* item, std::int32_t step) {
    LoginData* data = HookData(item);
    if (data == nullptr || data->IconHero == nullptr || data->avatars.empty()) {
        return;
    }
    const auto count = static_cast<std::int32_t>(data->avatars.size());
    std::int32_t index = data->IconHero->UserData + step;
    index = index >= count ? 0 : (index < 0 ? count - 1 : index);
    ShowAvatar(*data, index);
}

void LoginOnAvatarNext(DialogItem* item, std::int32_t) {
    StepAvatar(item, 1);
}
void LoginOnAvatarPrev(DialogItem* item, std::int32_t) {
    StepAvatar(item, -1);
}

// Turns a click on a list row into a login request for that hero. The row is released at once,
// before the later tests, so it does not stay selected when the request is turned down.
void LoginOnHeroSelected(DialogItem* item, std::int32_t) {
    LoginData* data = HookData(item);
    Client* client = GetClient();
    DialogList* list = List(data != nullptr ? data->UserList : nullptr);
    if (list == nullptr || client == nullptr) {
        return;
    }
    const std::int32_t selected = list->GetSelected();
    if (selected < 0 || static_cast<std::size_t>(selected) >= list->GetRows().size()) {
        return;
    }
    const DialogList::Row& row = list->GetRows()[static_cast<std::size_t>(selected)];
    Uncheck(row.button);
    list->SetSelected(-1);
    // With a hero already logged in, a further click sends nothing.
    if (client->GetConnectionState() == Client::kLoggedIn) {
        return;
    }
    const std::vector<HeroListEntry>& heroes = data->lastAnswer.heroes;
    // row.Data, and not the row's own position, is the index into the heroes of the last answer.
    // It is checked against that answer because the rows and the answer are separate lists.
    if (row.Data < 0 || static_cast<std::size_t>(row.Data) >= heroes.size()) {
        return;
    }
    const HeroListEntry& entry = heroes[static_cast<std::size_t>(row.Data)];
    // Only entries up to kLastKindWithId are announced in the console; the request itself is sent
    // for the other kinds as well. The caption shown on the row is preferred to the entry's name.
    if (entry.kind <= HeroListEntry::kLastKindWithId) {
        const std::string text = row.button != nullptr ? row.button->GetText() : entry.name;
        LoginConsolePrintFormat("LGN_RSP_HERO_LOAD", {text});
    }
    client->SendRequestLogin(entry);
}

// Switches only how the field displays its text; the text itself stays. A field without a text
// node is left alone.
void LoginOnShowPassword(DialogItem* item, std::int32_t) {
    LoginData* data = HookData(item);
    DialogTextField* field = Field(data != nullptr ? data->Password : nullptr);
    if (field != nullptr && field->GetNode() != nullptr) {
        field->GetNode()->setPasswordMode(!field->GetNode()->isPasswordMode());
    }
}

void LoginOnSaveData(DialogItem* item, std::int32_t) {
    LoginData* data = HookData(item);
    Client* client = GetClient();
    if (data == nullptr || client == nullptr) {
        return;
    }
    // Any nonzero value counts as on and becomes 0; 0 becomes 1. The button is then set from the
    // record, so the two agree after each click whatever state the click gave the button.
    client->loginRecord.remember = client->loginRecord.remember != 0 ? 0 : 1;
    if (DialogButton* save = Button(data->SaveData)) {
        save->SetState(client->loginRecord.remember != 0 ? DialogButton::kStateChecked : DialogButton::kStateNormal);
        save->RebuildText(true);
    }
}

// ----- panels

bool OpenOrOpening(bool open, const MenuAnimation& animation) {
    return open || IsOpening(animation);
}

// Opens `own` unless it is up (then closes it); when `other` stands open,
// closes that first and opens `own` once it has gone.
void TogglePanel(LoginData& data, MenuAnimation& own, bool ownOpen, MenuAnimation& other, bool otherOpen) {
    // A new click cancels a panel still queued by an earlier one.
    data.nextPanel = nullptr;
    // A panel on its way out does not count as up, so a click during its closing opens it again
    // instead of closing it a second time.
    if ((ownOpen && !IsClosing(own)) || IsOpening(own)) {
        Play(own, kEndFrame);
    } else if (!OpenOrOpening(otherOpen, other)) {
        Play(own, kBeginFrame);
    } else {
        // Example: with registration open, a click on Authorization stores that animation here and
        // closes registration; OnPanelEnd then finds it and plays its opening frame. It is stored
        // before the closing starts because OnFrameStart reads it to decide which button to check.
        data.nextPanel = &own;
        Play(other, kEndFrame);
    }
}

void LoginOnAuthorization(DialogItem* item, std::int32_t) {
    if (LoginData* data = HookData(item)) {
        TogglePanel(*data, data->authorizationAnimation, data->authorizationPanelOpen, data->registrationAnimation,
                    data->registrationPanelOpen);
    }
}

void LoginOnRegistration(DialogItem* item, std::int32_t) {
    LoginData* data = HookData(item);
    if (data == nullptr) {
        return;
    }
    // Until registration is allowed, the click only shows a help line that names the button by its
    // caption. The button is then unchecked again, except in registration mode, where it stays as
    // it is.
    if (!data->registrationAllowed) {
        DialogButton* button = Button(data->Registration);
        LoginStatusPrint("login_reg_help1", {button != nullptr ? button->GetText() : std::string()});
        if (!data->registrationMode) {
            Uncheck(data->Registration);
        }
        return;
    }
    TogglePanel(*data, data->registrationAnimation, data->registrationPanelOpen, data->authorizationAnimation,
                data->authorizationPanelOpen);
}

// Drops the connection and closes the screen from the inside out: an open panel goes first and the
// main panel follows it. It does nothing while the world is being entered or the main panel is
// already leaving.
void LoginOnCancel(DialogItem* item, std::int32_t) {
    LoginData* data = HookData(item);
    Client* client = GetClient();
    if (data == nullptr || client == nullptr || data->enteringGame || IsClosing(data->mainAnimation)) {
        return;
    }
    client->Disconnect();
    if (OpenOrOpening(data->authorizationPanelOpen, data->authorizationAnimation)) {
        // Set before the frame starts, as OnPanelEnd looks at it when the panel has gone and then
        // sends the main panel after it.
        data->closing = true;
        Play(data->authorizationAnimation, kEndFrame);
    } else if (OpenOrOpening(data->registrationPanelOpen, data->registrationAnimation)) {
        data->closing = true;
        Play(data->registrationAnimation, kEndFrame);
    } else {
        Play(data->mainAnimation, kEndFrame);
    }
}

// Takes back one step at a time: it closes an open panel and keeps the connection. Only with no
// panel up does it act like Cancel, which disconnects.
void LoginOnEscape(DialogItem* item, std::int32_t value) {
    LoginData* data = HookData(item);
    if (data == nullptr) {
        return;
    }
    if (OpenOrOpening(data->registrationPanelOpen, data->registrationAnimation)) {
        Play(data->registrationAnimation, kEndFrame);
    } else if (OpenOrOpening(data->authorizationPanelOpen, data->authorizationAnimation)) {
        Play(data->authorizationAnimation, kEndFrame);
    } else if (!data->enteringGame) {
        LoginOnCancel(item, value);
    }
}

// ----- the animation callback

void OnFrameStart(LoginData& data, const MenuAnimationStart& start) {
    // Keeps the two panel buttons in step with the panels as soon as a frame starts. When one
    // panel closes to make room for the other, the button of the coming panel is checked already,
    // although that panel opens later. The main animation matches neither branch and changes no
    // button.
    const std::string& frame = *start.frameName;
    const bool begin = frame == kBeginFrame;
    const bool end = frame == kEndFrame;
    if (start.animation == &data.registrationAnimation) {
        if (begin) {
            Check(data.Registration);
            Uncheck(data.Authorization);
        } else if (end) {
            Uncheck(data.Registration);
            if (data.nextPanel == &data.authorizationAnimation) {
                Check(data.Authorization);
            }
        }
    } else if (start.animation == &data.authorizationAnimation) {
        if (begin) {
            Check(data.Authorization);
            Uncheck(data.Registration);
        } else if (end && data.nextPanel == &data.registrationAnimation) {
            Check(data.Registration);
            Uncheck(data.Authorization);
        } else if (end) {
            Uncheck(data.Registration);
            Uncheck(data.Authorization);
        }
    }
}

void OnPanelInit(LoginData& data, const std::string& panel) {
    if (panel == "AuthPanel") {
        data.authorizationPanelOpen = true;
        Check(data.Authorization);
        // In registration mode both buttons show as checked while the authorization panel is up.
        if (data.registrationMode) {
            Check(data.Registration);
        }
    } else if (panel == "RegPanel") {
        data.registrationPanelOpen = true;
        Check(data.Registration);
    } else {
        // Every panel name other than the two above is taken for the main panel. The flag lets
        // OpenAuthorizationOnce and StartWorldEntry go ahead.
        data.mainPanelReady = true;
    }
}

// Finishes a panel's closing: its flag and button are cleared, then the panel queued by
// TogglePanel is opened. A close with nothing queued ends there.
void OnPanelEnd(LoginData& data, const std::string& panel) {
    if (panel == "AuthPanel") {
        data.authorizationPanelOpen = false;
        Uncheck(data.Authorization);
        if (data.nextPanel == &data.registrationAnimation) {
            Play(data.registrationAnimation, kBeginFrame);
        }
    } else if (panel == "RegPanel") {
        data.registrationPanelOpen = false;
        Uncheck(data.Registration);
        if (data.nextPanel == &data.authorizationAnimation) {
            Play(data.authorizationAnimation, kBeginFrame);
        }
    }
    // LoginOnCancel closed the inner panel first; now the main panel follows.
    if (data.closing) {
        Play(data.mainAnimation, kEndFrame);
    }
}

void LoginAnimationCallback(const std::string& first, const void* second) {
    LoginData* data = FindData();
    if (data == nullptr || second == nullptr) {
        return;
    }
    // The event name decides what the pointer refers to: a MenuAnimationStart for this event, a
    // std::string for those below. It must be handled before the cast to a string.
    if (first == kStartFrameEvent) {
        OnFrameStart(*data, *static_cast<const MenuAnimationStart*>(second));
        return;
    }
    const std::string& parameter = *static_cast<const std::string*>(second);
    if (first == "Init") {
        OnPanelInit(*data, parameter);
    } else if (first == "End") {
        OnPanelEnd(*data, parameter);
    } else if (first == "Execute") {
        // The command is only queued here; OnObservedEvent runs queued commands on
        // kEventRunQueuedCommands.
        cmd_QueueText(parameter);
    }
}

// ----- keys, focus and observers

void OnChildNotify(LoginData& data, std::intptr_t code, std::intptr_t childId) {
    // The child arrives as an id and is looked up anew; an id that no longer belongs to an item is
    // ignored.
    DialogItem* child =
        data.dialogSystem != nullptr ? data.dialogSystem->FindItem(static_cast<std::int32_t>(childId)) : nullptr;
    if (child == nullptr) {
        return;
    }
    if (code == kChildMouseEnter || code == kChildMouseLeave) {
        if (data.ToolTips != nullptr) {
            data.ToolTips->Worker(data.ToolTips, DialogMessage::ChildNotify, code, childId);
        }
    } else if (code == DialogMessage::TextFieldTab && child == data.Login && data.Password != nullptr) {
        data.Password->TakeFocus();
    } else if (code == DialogMessage::TextFieldTab && child == data.Password && data.Login != nullptr) {
        data.Login->TakeFocus();
    } else if (code == DialogMessage::TextFieldEnter && (child == data.Login || child == data.Password)) {
        LoginOnEnter(child, 0);
    } else if (code == DialogMessage::TextFieldEnter && child == data.NameHero) {
        // Goes through the button, which carries LoginOnCreateHero as its click hook, instead of
        // calling the hook directly.
        if (DialogButton* create = Button(data.CreateHero)) {
            create->Click(false);
        }
    }
}

// Shows a hint for the field that now has the focus. Other items leave the status line as it is.
void OnFocusGained(LoginData& data) {
    DialogItem* item =
        data.dialogSystem != nullptr ? data.dialogSystem->FindItem(data.dialogSystem->GetFocusId()) : nullptr;
    if (item == nullptr) {
        return;
    }
    if (item == data.NameHero) {
        LoginStatusPrint("login_reg_use_symbols");
    } else if (item == data.Login) {
        StatusWithCount("login_auth_login_use", kMinLoginFieldBytes);
    } else if (item == data.Password) {
        StatusWithCount("login_auth_password_use", kMinLoginFieldBytes);
    }
}

void OnFocusLost(LoginData& data, std::intptr_t newOwnerId) {
    if (data.dialogSystem == nullptr || data.root == nullptr) {
        return;
    }
    const auto id = static_cast<std::int32_t>(newOwnerId);
    // The hint is cleared only when the focus goes nowhere (id 0) or to an item under another
    // root. Within this dialog it stays until OnFocusGained replaces it.
    if (id == 0 || data.dialogSystem->GetRootId(id) != data.root->Id) {
        LoginStatusPrint("empty");
    }
}

// Moves the world observers over to the present worlds. The old ones are deleted even if no new
// world takes their place, so none keeps watching a world that is no longer current. If the
// current world is also the first in the list, both observers watch it.
void ObserveWorlds(LoginData& data, Client& client) {
    WorldManager* manager = client.worldManager.get();
    const std::int32_t rootId = data.root->Id;
    DeleteObserver(data.worldObserver);
    DeleteObserver(data.firstWorldObserver);
    if (World* world = manager->GetCurrentWorld()) {
        data.worldObserver = std::make_unique<ObserverDialog>(world, rootId, data.dialogSystem);
    }
    if (!manager->worlds.empty() && manager->worlds.front().world) {
        data.firstWorldObserver =
            std::make_unique<ObserverDialog>(manager->worlds.front().world.get(), rootId, data.dialogSystem);
    }
}

// Handles events from the observed world manager and worlds. The root test matters because
// ObserveWorlds uses the root's id to address the new observers.
void OnObservedEvent(LoginData& data, std::intptr_t event, std::intptr_t record) {
    Client* client = GetClient();
    if (client == nullptr || data.root == nullptr) {
        return;
    }
    if (event == WorldManager::kEventNewWorld) {
        ObserveWorlds(data, *client);
    } else if (event == kEventRunQueuedCommands) {
        cmd_ExecuteQueued();
    } else if (event == kEventDestroyed && record != 0) {
        // The record's first word is the observer that sends the event; it
        // is deleted here, inside its own notification, which the observer
        // list allows.
        const Observer* sender = reinterpret_cast<const ObserverEventArgs*>(record)->observer;
        for (std::unique_ptr<ObserverDestroy>* field :
             {&data.worldObserver, &data.worldManagerObserver, &data.firstWorldObserver}) {
            // The sender is found by address, so only the observer whose subject has gone is
            // deleted and the others keep working.
            if (field->get() == sender) {
                DeleteObserver(*field);
            }
        }
    }
}

// Unlike HookData this does not ask for a root: at the Create message root is not set yet, and
// LoginMenuCreate is what sets it.
LoginData* RootData(DialogItem* item) {
    DialogSystem* system = item->GetDialogSystem();
    return system != nullptr ? &system->GetLoginMenuData().data : nullptr;
}

} // namespace

// Most messages are handled here and then passed on to the default worker as well. Update,
// ToolTipsRequest and ObservedEvent return their own result and skip it. For ChildNotify param1 is
// the code and param2 the child's id; for FocusLost param2 is the new owner.
std::int32_t Menu_Login(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    LoginData* data = RootData(item);
    if (data == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        LoginMenuCreate(item, param1);
        break;
    case DialogMessage::Destroy:
        LoginMenuDestroy(*data);
        break;
    case DialogMessage::Update:
        return LoginMenuUpdate(*data);
    case DialogMessage::ChildNotify:
        OnChildNotify(*data, param1, param2);
        break;
    case DialogMessage::ToolTipsRequest:
        return 0;
    case DialogMessage::ObservedEvent:
        OnObservedEvent(*data, param1, param2);
        return kWorkHandled;
    case DialogMessage::FocusGained:
        OnFocusGained(*data);
        break;
    case DialogMessage::FocusLost:
        OnFocusLost(*data, param2);
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t Menu_Login_Show(DialogItem* /*item*/) {
    return 1;
}

// The dialog system is given these functions under the quoted names, so a function may be renamed
// freely in the code, while a changed string would no longer match what looks it up.
void RegisterLoginWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Login", &Menu_Login);
    system.AddWorkShowFunction("Menu_Login_Show", &Menu_Login_Show);
}
