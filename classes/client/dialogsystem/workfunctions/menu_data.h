#pragma once

#include "classes/client/dialogsystem/menu_animation.h"
#include "classes/client/dialogsystem/workfunctions/hud_state.h"
#include "classes/client/dialogsystem/workfunctions/inventory_records.h"
#include "classes/client/dialogsystem/workfunctions/params_hero_points.h"
#include "classes/common/login_records.h"
#include "classes/entities/entity.h"
#include "classes/entities/observers.h"
#include "classes/entities/var_map.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

class DialogButton;
class DialogImage;
class DialogItem;
class DialogList;
class DialogSlider;
class DialogSystem;
class DialogText;
class DialogTextField;
class Entity;
class HeroPrototype;

// The menus' own state, kept across openings of their dialogs: made once by
// the dialog system's constructor, before any dialog opens, and deleted by
// its destructor. Section index: DialogData; the per-menu singletons and
// their process-wide pointers; the game-main record with MenuChild; the
// login data.
namespace DlgWrk {

// The base of a menu's animation data. Load reads the menu's animations
// from its layout once per process: the loaded flag makes later calls
// return at once. The base form only sets the flag.
class DialogData {
public:
    virtual ~DialogData() = default;
    virtual bool Load(DialogSystem& system);

    bool loaded = false;
};

// A menu-data singleton: `instance` is its process-wide pointer, null before
// MenuChild makes it and after MenuChild deletes it.
template <class Menu>
class MenuSingleton {
public:
    static inline Menu* instance = nullptr;
};

// Each menu's Part fills in its record; until then the records hold only
// their animation data, where their menu has one.
// The animation of a parameter window: its main panel slides in with the
// frame "Begin" and out with "End". The frame last started stays current
// after it has run, so that a window knows whether it is closing.
struct ParamsWindowData : DialogData {
    ParamsWindowData(const char* dialogName, const char* callbackName) : dialog(dialogName), callback(callbackName) {}
    // Reads the dialog's "DialogData" child "Animation" once; the owner
    // sets the callback first.
    bool Load(DialogSystem& system) override;

    const char* dialog;
    const char* callback;
    MenuAnimation animation;
    std::string currentFrame;
};

// The robot parameters window (dialog "ParamsRobot"): the player's robot's
// stats with the effects of its items.
class MenuDataParamsRobotMain : public MenuSingleton<MenuDataParamsRobotMain> {
public:
    struct Data : ParamsWindowData {
        Data() : ParamsWindowData("ParamsRobot", "Menu_ParamsRobot_Animation") {}
    };

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* MainPanel = nullptr;
    DialogItem* ToolTips = nullptr;
    DialogItem* Name = nullptr;
    DialogItem* Type = nullptr;
    DialogItem* Health = nullptr;
    DialogItem* Capacity = nullptr;
    DialogItem* Speed = nullptr;
    DialogItem* Power = nullptr;
    DialogItem* Energy = nullptr;
    DialogItem* Armour = nullptr;
    DialogItem* Shield = nullptr;
    DialogItem* OpenPainting = nullptr;
    Data data;
    std::unique_ptr<ObserverDestroy> robotObserver;
    // The dialog to open once the closing slide has ended; empty: none.
    std::string nextDialog;
    bool refreshPending = false;
};

// The hero parameters window (dialog "ParamsHero"): the hero's values, the
// points the player distributes and the paged weapon skills.
class MenuDataParamsHeroMain : public MenuSingleton<MenuDataParamsHeroMain> {
public:
    static constexpr std::size_t kAttributeTexts = 9;

    struct Data : ParamsWindowData {
        Data() : ParamsWindowData("ParamsHero", "Menu_ParamsHero_Animation") {}
    };
    // A rename box ("ChangeName", "ChangeAlias") and its children.
    struct EditBox {
        DialogItem* box = nullptr;
        DialogItem* EditText = nullptr;
        DialogItem* Text = nullptr;
        DialogItem* Ok = nullptr;
        DialogItem* Cancel = nullptr;
    };

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* MainPanel = nullptr;
    DialogItem* ToolTips = nullptr;
    // The items of group "After15", hidden in world 15.
    std::vector<DialogItem*> after15;
    DialogItem* Apply = nullptr;
    DialogItem* NationImage = nullptr;
    DialogItem* ParamsPoint = nullptr;
    DialogItem* ParamsPointFreeImage = nullptr;
    DialogItem* ParamsPointFree = nullptr;
    DialogItem* HeroName = nullptr;
    DialogItem* HeroNameAlias = nullptr;
    DialogItem* HeroLevel = nullptr;
    DialogItem* HeroExp = nullptr;
    DialogItem* HeroLevelNation = nullptr;
    DialogItem* HeroNation = nullptr;
    DialogItem* HeroCrimeStatus = nullptr;
    DialogItem* HeroMoney = nullptr;
    DialogItem* HeroMoneyEx = nullptr;
    DialogItem* PremiumAccount = nullptr;
    DialogItem* PremiumAccountNo = nullptr;
    DialogItem* PremiumAccountBuy = nullptr;
    DialogItem* PremiumAccountExtend = nullptr;
    DialogItem* Precision = nullptr;
    DialogItem* Extraction = nullptr;
    DialogItem* Trade = nullptr;
    DialogItem* Engineering = nullptr;
    EditBox nameBox;
    EditBox aliasBox;
    // Weapon, shield, armour, hold, energy.
    std::array<DialogItem*, params_hero::kAttributeCount> decButtons{};
    std::array<DialogItem*, params_hero::kAttributeCount> incButtons{};
    DialogItem* skillNames = nullptr;  // "ExpGroup" under "SkillTexts"
    DialogItem* skillValues = nullptr; // "ExpGroup" under "Skill"
    DialogItem* MoreSkillExp = nullptr;
    // Precision, extraction, trade, engineering, weapon, shield, armour,
    // hold, energy.
    std::array<DialogItem*, kAttributeTexts> attributeTexts{};
    Data data;
    std::string nextDialog;
    std::unique_ptr<ObserverDestroy> heroObserver;
    std::unique_ptr<ObserverDestroy> robotObserver;
    params_hero::PendingPoints points;
    bool refreshPending = false;
    params_hero::SkillTable skills;
    std::int32_t page = 0;
    std::int32_t rowsPerPage = 0;
};
// The quest log (dialog "Quests"): its items and one observer on each
// listed quest.
class MenuDataQuestsMain : public MenuSingleton<MenuDataQuestsMain> {
public:
    struct QuestObserver {
        std::unique_ptr<ObserverDestroy> observer;
        std::uint32_t questId = 0; // the quest's entity id
    };

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* parentItem = nullptr; // the item whose children are searched
    DialogItem* ToolTips = nullptr;
    DialogList* QuestList = nullptr; // null while the window is closed
    DialogList* QuestDesc = nullptr;
    DialogButton* QuestCancel = nullptr;
    DialogButton* QuestSetting = nullptr; // optional in the layout
    DialogButton* QuestComplete = nullptr;
    std::vector<QuestObserver> observers;
};
// The quest giver (dialog "LocGetQuests"): its items, an observer on the
// hero and the quests on offer, kept between openings.
class MenuDataGetQuestMain : public MenuSingleton<MenuDataGetQuestMain> {
public:
    struct Offer {
        std::string title;
        std::string description;
        std::int32_t questId = 0;
    };

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* parentItem = nullptr;
    DialogItem* ToolTips = nullptr;
    DialogList* QuestList = nullptr; // null while the window is closed
    DialogList* QuestDesc = nullptr;
    DialogButton* GetQuest = nullptr;
    std::unique_ptr<ObserverDestroy> heroObserver;
    std::vector<Offer> offers;
};
// The craft window (dialog "LocCraft"): its items, found when it opens,
// and the observer on the item in its design slot.
class MenuDataCraftMain : public MenuSingleton<MenuDataCraftMain> {
public:
    struct Data : DialogData {};
    // A slot of the window: the image that shows an item, its frame and,
    // for the result and the components, the amount text.
    struct Slot {
        DialogImage* image = nullptr;
        DialogImage* frame = nullptr;
        DialogText* amount = nullptr;
    };

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* parentItem = nullptr; // the item whose children are searched
    DialogItem* ToolTips = nullptr;
    DialogText* NeedMoney = nullptr;
    DialogText* NeedMoney1 = nullptr;
    DialogText* NeedEngineering = nullptr;
    // The looks copied onto the frames and images.
    DialogImage* SlotEmpty = nullptr;
    DialogImage* SlotGreen = nullptr;
    DialogImage* SlotRed = nullptr;
    Slot design;
    Slot result;
    // One per child of "Slots", in child order.
    std::vector<Slot> components;
    DialogButton* Craft = nullptr;
    Data data;
    std::unique_ptr<ObserverDestroy> designObserver; // an ObserverDialog
};
// The research window ("LocResearch"): its items, found when it opens, the
// item being researched and the bonus item (each watched), the items it
// made to show components and the result, and the chosen upgrade type.
class MenuDataResearchMain : public MenuSingleton<MenuDataResearchMain> {
public:
    struct Data : DialogData {};
    // One slot: its image and frame, its amount text (components only) and
    // the item the window made to show there, which it owns.
    struct Slot {
        Slot();
        Slot(Slot&&) noexcept;
        Slot& operator=(Slot&&) noexcept;
        ~Slot();

        DialogImage* image = nullptr;
        DialogImage* frame = nullptr;
        DialogText* amount = nullptr;
        std::unique_ptr<Entity> shown;
    };

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* parentItem = nullptr; // the item whose children are searched
    DialogItem* ToolTips = nullptr;
    DialogItem* PersonalInfo = nullptr;
    DialogText* NeedMoney = nullptr;
    DialogText* NeedMoney1 = nullptr;
    DialogText* CurrentUpgrade = nullptr;
    DialogImage* SlotEmpty = nullptr;
    DialogImage* SlotGreen = nullptr;
    DialogImage* SlotRed = nullptr;
    // The design and bonus images refer to the player's items through their
    // UserData (an entity id, 0 none).
    Slot design;
    Slot result;
    Slot bonus;
    std::vector<Slot> components;
    DialogItem* ListWindow = nullptr;
    DialogList* List = nullptr;
    DialogSlider* Slider = nullptr;
    DialogButton* Research = nullptr;
    DialogButton* ShowList = nullptr;
    Data data;
    std::unique_ptr<ObserverDestroy> itemObserver;  // an ObserverDialog
    std::unique_ptr<ObserverDestroy> bonusObserver; // an ObserverDialog
    std::int32_t chosenType = 34;                   // 0..33, 34 none
};
class MenuDataColorMain : public MenuSingleton<MenuDataColorMain> {
public:
    struct Data : DialogData {};
    Data data;
};
// The buildings a location screen offers, in the order of its buttons; each
// building window checks its own button while it is open.
enum class LocationBuilding : std::uint8_t {
    GetQuests,
    Shop,
    ShopRobot,
    Insurance,
    Research,
    StoreHouse,
    StoreRobots,
    Teleport,
    Craft,
    Color,
};
inline constexpr std::size_t kLocationBuildingCount = 10;

// The location screen ("Location"): its items, found when it opens, the
// observer on the location, and whether it opened the cargo window itself.
class MenuDataLocationMain : public MenuSingleton<MenuDataLocationMain> {
public:
    struct Data : DialogData {};
    Data data;

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* toolTips = nullptr;
    DialogText* nameCity = nullptr;
    DialogText* salutation = nullptr;
    DialogText* money = nullptr;
    DialogList* heroList = nullptr;
    DialogButton* changeMoney = nullptr;
    // Indexed by LocationBuilding; null while the screen is closed.
    std::array<DialogButton*, kLocationBuildingCount> buildingButtons{};
    std::unique_ptr<ObserverDestroy> locationObserver; // an ObserverDialog
    bool openedCargo = false;
};
// The chat history window ("HistoryChat") and its limits dialog
// ("HistoryChatSettings"): their items, the stored filter and the number of
// lines listed.
class MenuDataHistoryChatMain : public MenuSingleton<MenuDataHistoryChatMain> {
public:
    static constexpr std::size_t kChannelCount = 12;
    static constexpr std::size_t kViewButtonCount = 5;
    static constexpr std::int32_t kDefaultViewCount = 100;

    // One channel's row of the limits dialog.
    struct LimitRow {
        DialogTextField* field = nullptr;
        DialogText* warning = nullptr;
        std::int32_t channel = 0;
    };

    DialogSystem* dialogSystem = nullptr;
    DialogItem* window = nullptr;
    DialogItem* parentItem = nullptr; // the item whose children are searched
    DialogItem* toolTips = nullptr;
    DialogList* messageList = nullptr; // null while the window is closed
    DialogSlider* slider = nullptr;
    DialogTextField* filterField = nullptr;
    DialogButton* saveButton = nullptr;
    DialogItem* channelPanel = nullptr;
    std::array<DialogButton*, kChannelCount> channelButtons{};
    DialogButton* quoteButton = nullptr;
    DialogButton* keepButton = nullptr;
    DialogButton* deleteButton = nullptr;
    DialogButton* clearButton = nullptr;
    std::array<DialogButton*, kViewButtonCount> viewButtons{};
    DialogItem* settingsWindow = nullptr;
    std::array<LimitRow, kChannelCount> limitRows{};
    DialogTextField* blockLeft = nullptr;
    DialogTextField* blockRight = nullptr;
    // The active filter; empty: none.
    std::string filter;
    // Lines to list: 100, 500, 1000, 3000, or 0 for all.
    std::int32_t viewCount = kDefaultViewCount;
};
// The container window (dialog "InvContainer"): the loot of the container
// attached to the player's robot.
class MenuDataInvContainerMain : public MenuSingleton<MenuDataInvContainerMain> {
public:
    struct Data : DialogData {};

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* MainPanel = nullptr;
    DialogItem* ToolTips = nullptr;
    DialogItem* RootCargo = nullptr;
    DialogItem* Prev = nullptr;
    DialogItem* Next = nullptr;
    DialogItem* PickAll = nullptr;
    DialogItem* Weight = nullptr;
    DialogItem* Pages = nullptr;
    Data data;
    // observers[0] watches the interface's container.
    InventoryViewState view;
    std::unique_ptr<ObserverDestroy> heroObserver;
    bool refreshPending = false;
    bool openedCargo = false;
};
// The cargo window (dialog "InvCargo"): the robot's hold, a page at a time.
class MenuDataInvCargoMain : public MenuSingleton<MenuDataInvCargoMain> {
public:
    // The container button's state.
    static constexpr std::int32_t kContainerUnknown = 0;
    static constexpr std::int32_t kNoContainerInReach = 1;
    static constexpr std::int32_t kContainerInReach = 2;

    struct Data : DialogData {
        // The page the window showed when it last closed.
        std::int32_t savedPage = 0;
    };

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* MainPanel = nullptr;
    DialogItem* ToolTips = nullptr;
    DialogItem* Next = nullptr;
    DialogItem* Prev = nullptr;
    DialogItem* OutAll = nullptr;
    DialogItem* OpenInvInst = nullptr;
    DialogItem* OpenContainer = nullptr;
    DialogItem* OpenContainerDisable = nullptr;
    DialogItem* CloseInvCargo = nullptr;
    DialogItem* ProgressCapacity = nullptr;
    DialogItem* ToolTipsCapacity = nullptr;
    DialogItem* RootCargo = nullptr;
    DialogItem* Weight = nullptr;
    DialogItem* Pages = nullptr;
    Data data;
    InventoryViewState view;
    std::unique_ptr<ObserverDestroy> heroObserver;
    std::unique_ptr<ObserverDestroy> robotObserver;
    bool refreshPending = false;
    // The capacity last shown (carried, maximum); -1 before the first.
    float shownCarried = -1.0f;
    float shownMaximum = -1.0f;
    // The HUD's open flags of the installed and container windows as the
    // buttons last showed them.
    bool shownInstalledOpen = false;
    bool shownContainerOpen = false;
    std::int32_t containerState = kContainerUnknown;
    // When and where the container check last ran.
    std::int32_t containerCheckMs = 0;
    std::int32_t containerCheckCellX = -1;
    std::int32_t containerCheckCellY = -1;
};
// The installed-equipment window (dialog "InvInst"): one slot per robot
// slot.
class MenuDataInvInstMain : public MenuSingleton<MenuDataInvInstMain> {
public:
    struct Data : DialogData {};

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* MainPanel = nullptr;
    DialogItem* ToolTips = nullptr;
    // The slots in robot slot order, with their backgrounds and labels.
    DialogItem* RootCargo = nullptr;
    DialogItem* RootCargoImageSlot = nullptr;
    DialogItem* RootCargoInfo = nullptr;
    Data data;
    // observers[0] watches the robot.
    InventoryViewState view;
    bool openedCargo = false;
};
// The repair window (dialog "Repair"): its items, found when it opens, the
// observer on the player's robot, the count of its updates (the automatic
// repair step follows it) and the robot's health when it opened.
class MenuDataRepairMain : public MenuSingleton<MenuDataRepairMain> {
public:
    struct Data : DialogData {};

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr; // null while the window is closed
    DialogItem* parentItem = nullptr;
    DialogItem* ToolTips = nullptr;
    DialogItem* RepairRobot = nullptr;
    DialogItem* Model = nullptr;
    DialogItem* Slots = nullptr;
    DialogItem* PriceGorm = nullptr;
    DialogItem* PriceItemGorm = nullptr;
    DialogItem* PriceItem = nullptr;
    DialogItem* RepairAllItemGorm = nullptr;
    DialogItem* RepairAllItem = nullptr;
    DialogItem* LoadWeaponGorm = nullptr;
    DialogItem* LoadWeapon = nullptr;
    DialogItem* RepairGorm = nullptr;
    Data data;
    std::unique_ptr<ObserverDestroy> robotObserver; // an ObserverDialog
    std::uint32_t updateCount = 0;
    float healthAtCreate = 0.0f;
};
// One component place of a workshop window: the image that shows the
// component, its frame, its amount text, and the temporary item made to
// show the component's prototype, which the window owns.
struct WorkshopComponentSlot {
    DialogImage* Slot = nullptr;
    DialogImage* State = nullptr;
    DialogText* Amount = nullptr;
    std::unique_ptr<Entity> item;
};
// The restore window (dialog "Restore"): what bringing the selected
// destroyed robot back costs.
class MenuDataRestoreMain : public MenuSingleton<MenuDataRestoreMain> {
public:
    struct Data : DialogData {};

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* parentItem = nullptr; // the item whose children are searched
    DialogItem* ToolTips = nullptr;
    DialogText* NeedMoney = nullptr;
    DialogText* NeedMoney1 = nullptr;
    DialogText* NeedEngineering = nullptr;
    DialogImage* SlotEmpty = nullptr;
    DialogImage* SlotGreen = nullptr;
    DialogImage* SlotRed = nullptr;
    std::vector<WorkshopComponentSlot> slots;
    DialogButton* Restore = nullptr; // null while the window is closed
    Data data;
    // The local id of the robot shown last; 0: none.
    std::uint32_t robot = 0;
};
// The robot-upgrade window (dialog "UpgradeRobot"): the upgrade lines of the
// player's robot and what the chosen line's next level costs.
class MenuDataUpgradeRobotMain : public MenuSingleton<MenuDataUpgradeRobotMain> {
public:
    // The components it can show; their items are found by id from the
    // root's: image + 300, missing marker + 200, amount text + 400.
    static constexpr std::size_t kComponentCount = 14;

    struct Data : DialogData {};

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* parentItem = nullptr;
    DialogItem* ToolTips = nullptr;
    DialogList* UpgradeList = nullptr; // null while the window is closed
    DialogText* NeedMoney = nullptr;
    DialogText* NeedMoney1 = nullptr;
    DialogText* Text = nullptr;
    DialogText* TextType = nullptr;
    DialogButton* Upgrade = nullptr;
    Data data;
    std::unique_ptr<ObserverDestroy> robotObserver; // ObserverDialogs
    std::unique_ptr<ObserverDestroy> frameObserver;
    std::array<std::unique_ptr<Entity>, kComponentCount> components;
};
// The poll window (dialog "Poll"): its items, where the player stands in the
// three levels (categories, the polls of one, one poll's details), and what
// the server last sent.
class MenuDataPollMain : public MenuSingleton<MenuDataPollMain> {
public:
    struct Entry {
        std::string category;
        std::string title;
    };
    // Mode 1 shows count A and mark A, any other mode count B and mark B.
    struct Answer {
        std::string text;
        std::int32_t id = 0;
        std::int32_t countA = 0;
        std::int32_t countB = 0;
        bool markB = false;
        bool markA = false;
    };
    struct Details {
        std::string title;
        std::string description;
        // Sent with the details; the window shows none of them.
        std::string text3;
        std::string text4;
        std::int32_t value = 0;
        bool ownersFlag = false;
        std::uint8_t mode = 0;
        std::int32_t version = 0;
        std::int32_t pollId = 0; // the id of the title
        std::vector<Answer> answers;
        std::vector<std::string> owners;
        VarMap variables;
        TextMap names;
    };

    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* parentItem = nullptr;
    DialogList* ContentList = nullptr; // null while the window is closed
    DialogList* ContentListRang = nullptr;
    DialogList* Content = nullptr;
    DialogText* Caption = nullptr;
    DialogButton* PagePrev = nullptr;
    DialogButton* AddAnswer = nullptr;
    DialogButton* Poll = nullptr;
    DialogTextField* AddAnswerText = nullptr;
    DialogSlider* SliderAnswer = nullptr;
    // Empty: none chosen.
    std::string category;
    std::string title;
    std::int32_t listVersion = 0;
    // true: answers by text; false: by votes.
    bool sortByText = true;
    std::vector<Entry> entries;
    Details details;
    // The re-request's clock, kept between openings: when the last request
    // went out (client milliseconds), once the first update has set it.
    bool timerStarted = false;
    std::int32_t lastRequestMs = 0;
};
// The premium account window: its items.
class MenuDataPremiumAccountMain : public MenuSingleton<MenuDataPremiumAccountMain> {
public:
    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* Menu = nullptr;
    DialogItem* ToolTips = nullptr;
    DialogList* List = nullptr; // null while the window is closed
    DialogList* ListPrice = nullptr;
    DialogButton* Ok = nullptr;
};
// The entity context menu's state while its dialog is open: the dialog
// system, the root (owner and parent of the built entries) and its
// "Prototype" child.
class MenuDataEntityOptionMain : public MenuSingleton<MenuDataEntityOptionMain> {
public:
    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* prototype = nullptr;
};
// The chat option menu's state while its dialog is open: the dialog
// system, the root (the entries' parent) and its "Prototype" child.
class MenuDataChatOptionMain : public MenuSingleton<MenuDataChatOptionMain> {
public:
    DialogSystem* dialogSystem = nullptr;
    DialogItem* root = nullptr;
    DialogItem* prototype = nullptr;
};

// The game-main record: the dialog system, the Game dialog's root, the HUD's
// state, the other menus' singletons and the HUD's animation data.
class MenuDataGameMain {
public:
    static constexpr std::size_t kZoneCount = 7;
    static constexpr std::size_t kInfoCount = 4;
    // The chat channel the HUD starts with.
    static constexpr std::int32_t kStartChatChannel = 2;

    // The HUD's animations and its panel state. What the HUD's work function
    // records when its dialog is created is kept as item ids (0 none): the
    // HUD's world view is the item with the root's id + 1.
    struct Data : DialogData {
        // Reads the Game dialog's DialogData element once; a second call
        // keeps what the HUD set meanwhile (the chat channel).
        bool Load(DialogSystem& system) override;

        // The HUD's invitation panels' callback ("Menu_Game_Animation"),
        // put here by the HUD before the first Load; none until then.
        MenuAnimationCallback gameAnimationCallback = nullptr;
        std::array<MenuAnimation, kZoneCount> zones; // Zone01..Zone07
        std::array<MenuAnimation, kInfoCount> infos; // InfoXExp2, InfoXExp3, InfoAnomaly, InfoMaxParams
        MenuAnimation commands;                      // the commands panel
        MenuAnimation action;                        // the action group
        std::int32_t chatChannel = 0;                // 1..11
        bool chatEnlarged = false;
        bool minimapMinimised = false;
        std::int64_t captionEndMs = 0;
        std::int64_t captionDurationMs = 0;

        std::int32_t gameRootId = 0;
        std::int32_t cameraCaptionId = 0;
        std::int32_t chatDisplayId = 0;
        std::int32_t chatInputId = 0;
        bool smallChat = false;
    };

    // One pointer to each of the other menus' singletons, in their order of
    // creation; each equals the singleton's process-wide pointer.
    struct MenuChild {
        MenuDataParamsRobotMain* paramsRobot = nullptr;
        MenuDataParamsHeroMain* paramsHero = nullptr;
        MenuDataQuestsMain* quests = nullptr;
        MenuDataGetQuestMain* getQuest = nullptr;
        MenuDataCraftMain* craft = nullptr;
        MenuDataResearchMain* research = nullptr;
        MenuDataColorMain* color = nullptr;
        MenuDataLocationMain* location = nullptr;
        MenuDataHistoryChatMain* historyChat = nullptr;
        MenuDataInvContainerMain* invContainer = nullptr;
        MenuDataInvCargoMain* invCargo = nullptr;
        MenuDataInvInstMain* invInst = nullptr;
        MenuDataRepairMain* repair = nullptr;
        MenuDataRestoreMain* restore = nullptr;
        MenuDataUpgradeRobotMain* upgradeRobot = nullptr;
        MenuDataPollMain* poll = nullptr;
        MenuDataPremiumAccountMain* premiumAccount = nullptr;
        MenuDataEntityOptionMain* entityOption = nullptr;
        MenuDataChatOptionMain* chatOption = nullptr;

        MenuChild() = default;
        MenuChild(const MenuChild&) = delete;
        MenuChild& operator=(const MenuChild&) = delete;
        ~MenuChild() { DestroyObjectsMenu(); }

        // Makes the singletons in the order above; a failed allocation is
        // the fatal out-of-memory error.
        void CreateObjectsMenu();
        // Deletes them in the same order, each process-wide pointer null
        // right after its object goes. Nothing for objects already gone.
        void DestroyObjectsMenu();
    };

    DialogSystem* dialogSystem = nullptr;
    // The Game dialog's root while the game screen exists.
    DialogItem* gameRoot = nullptr;
    MenuChild menuChild;
    Data data;
    // The game screen's items and state.
    HudState hud;
    // The HUD's two command texts.
    std::string commandText1;
    std::string commandText2;
};

// A value for a "%d" or "%s" of a localized template, taken in order.
using LoginTextArg = std::variant<std::int32_t, std::string>;
using LoginTextArgs = std::vector<LoginTextArg>;

// Where the login answers write on the login screen: the login menu's
// console (LoginConsolePrint, LoginConsolePrintFormat: a line of the key's
// localized text, its placeholders filled from the arguments), its status
// line (LoginStatusPrint) and the text of its Login field (GetLoginNameText).
// The login menu installs them; until it does, lines go to the log and the
// name is empty.
struct LoginScreen {
    std::function<void(const std::string& key, const LoginTextArgs& args)> consolePrint;
    std::function<void(const std::string& key, const LoginTextArgs& args)> statusPrint;
    std::function<std::string()> loginNameText;
};

// The login menu's state: its items (found by name when the Login dialog is
// created), its three panel animations, the last account answer and the
// road from connecting to entering the game.
class MenuDataLogin {
public:
    // The connect thread's state, the one value it writes back.
    static constexpr std::int32_t kConnectIdle = 0;
    static constexpr std::int32_t kConnectRunning = 1;
    static constexpr std::int32_t kConnectStarted = 2;
    static constexpr std::int32_t kConnectFailed = 3;

    struct Data : DialogData {
        Data() = default;
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;
        // A connect thread still running is waited for.
        ~Data() override;
        // The Login dialog's DialogData element: its three animations. The
        // login menu registers their callback first.
        bool Load(DialogSystem& system) override;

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

        MenuAnimation mainAnimation;          // "Animation": MainPanel
        MenuAnimation registrationAnimation;  // "AnimationRegPanel": RegPanel
        MenuAnimation authorizationAnimation; // "AnimationAuthPanel": AuthPanel
        // The panel to open when the one now closing has finished; none.
        MenuAnimation* nextPanel = nullptr;

        std::unique_ptr<ObserverDestroy> worldObserver;
        std::unique_ptr<ObserverDestroy> worldManagerObserver;
        std::unique_ptr<ObserverDestroy> firstWorldObserver;

        // The installer tag of ".setup-data", sent with a hero registration.
        std::string setupTag;
        // The last account answer as the server gave it.
        LoginResponse lastAnswer;
        std::vector<HeroPrototype*> avatars;
        LoginScreen screen;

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
        // The password field still shows, untouched since Create, the
        // placeholder of the remembered login.
        bool savedPasswordShown = false;

        std::thread connectThread;
        std::atomic<std::int32_t> connectState{kConnectIdle};
    };

    // The process-wide pointer to the one login state.
    static inline Data* instance = nullptr;

    Data data;
};

} // namespace DlgWrk
