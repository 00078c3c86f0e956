#pragma once

#include "classes/client/dialogsystem/menu_animation.h"
#include "classes/common/login_records.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class DialogItem;
class DialogSystem;
class HeroPrototype;
class Observer;

// The menus' own state, kept across openings of their dialogs. Only what the
// dialog system reads of the game menu lives here so far; the menus grow
// these records as they land.
namespace DlgWrk {

class MenuDataGameMain {
public:
    // What the in-game HUD's work function records when its dialog is
    // created, as item ids (0 none): the HUD's world view is the item with
    // the root's id + 1.
    struct Data {
        std::int32_t gameRootId = 0;
        std::int32_t cameraCaptionId = 0;
        std::int32_t chatDisplayId = 0;
        std::int32_t chatInputId = 0;
        bool smallChat = false;
    };

    // The other menus' data objects, made once after the game and login
    // menus' data and dropped before them.
    struct MenuChild {
        static void CreateObjectsMenu();
        static void DestroyObjectsMenu();
    };

    Data data;
};

// The base of a menu's animation data: read once per process.
class DialogData {
public:
    virtual ~DialogData() = default;
    virtual bool Load() {
        loaded = true;
        return true;
    }

    bool loaded = false;
};

// The login menu's state, kept across openings of the Login dialog.
class MenuDataLogin {
public:
    // The connect thread's result: idle, running, attempt started, failed.
    enum ConnectState : std::int32_t { kConnectIdle = 0, kConnectRunning = 1, kConnectStarted = 2, kConnectFailed = 3 };

    struct Data : DialogData {
        Data() = default;
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;
        // The Login dialog's DialogData element: its three animations.
        bool Load() override;

        DialogSystem* dialogSystem = nullptr;
        DialogItem* root = nullptr;
        DialogItem* MainPanel = nullptr;
        DialogItem* RegPanel = nullptr;
        DialogItem* AuthPanel = nullptr;
        DialogItem* ToolTips = nullptr;
        DialogItem* Cancel = nullptr;
        DialogItem* Escape = nullptr;
        DialogItem* Registration = nullptr;
        DialogItem* Authorization = nullptr;
        DialogItem* ConsoleDisplay = nullptr;
        DialogItem* StatusLine = nullptr;
        DialogItem* Title = nullptr;
        DialogItem* Login = nullptr;
        DialogItem* Password = nullptr;
        DialogItem* Enter = nullptr;
        DialogItem* ShowPassword = nullptr;
        DialogItem* SaveData = nullptr;
        DialogItem* HeroesPanel = nullptr;
        DialogItem* UserList = nullptr;
        DialogItem* Slider = nullptr;
        DialogItem* CreateHero = nullptr;
        DialogItem* AvatarNext = nullptr;
        DialogItem* AvatarPrev = nullptr;
        DialogItem* NameHero = nullptr;
        DialogItem* IconHero = nullptr;

        MenuAnimation mainAnimation;
        MenuAnimation registrationAnimation;
        MenuAnimation authorizationAnimation;
        // Opened when the panel now closing has finished; null none.
        MenuAnimation* nextPanel = nullptr;

        // Owned here, deleted by the login menu.
        Observer* worldObserver = nullptr;
        Observer* worldManagerObserver = nullptr;
        Observer* firstWorldObserver = nullptr;

        std::string setupTag;
        LoginResponse lastAnswer;
        std::vector<HeroPrototype*> avatars;

        bool registrationAllowed = false;
        bool heroAccepted = false;
        bool mainPanelReady = false;
        bool registrationPanelOpen = false;
        bool authorizationPanelOpen = false;
        bool enteringGame = false;
        bool closing = false;
        bool registrationMode = false;
        bool waitingForAnswer = false;
        bool connected = false;
        // The authorization panel opens once per opening of the dialog.
        bool authorizationPanelShown = false;
        // The password field still shows the remembered-login placeholder
        // that Create put there, untouched.
        bool savedPasswordShown = false;

        std::thread connectThread;
        std::atomic<std::int32_t> connectState{kConnectIdle};
    };

    Data data;
};

} // namespace DlgWrk
