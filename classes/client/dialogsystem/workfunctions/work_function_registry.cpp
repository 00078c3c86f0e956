// The registry's table, in registration order, and the stand-ins of the
// menus that have not landed yet: a worker stand-in hands everything to the
// item's default work, a drawing stand-in draws nothing. Each menu replaces
// its stand-ins with its own functions.
#include "classes/client/dialogsystem/workfunctions/work_function_registry.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_tool_tips.h"
#include "classes/client/dialogsystem/workfunctions/chat_option_menu.h"
#include "classes/client/dialogsystem/workfunctions/dialog_editor.h"
#include "classes/client/dialogsystem/workfunctions/menu_main.h"

namespace {

// Every stand-in is a function of its own, as the menu's will be, so that
// names sharing a function stay the exception they are.
template <int Slot>
std::int32_t standInWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t standInShow(DialogItem* /*item*/) {
    return 0;
}

// The constants from here on live in the unnamed namespace, as does the table, so inside it they
// hide a global function of the same name. Including a menu's header is therefore not enough to
// bring its function in: the table goes on using the constant until the constant is removed.
constexpr WorkFunction Image_DragItem = &standInWorker<1>;
constexpr WorkFunction Image_SlotItem = &standInWorker<2>;
constexpr WorkFunction Image_SlotItemGroup = &standInWorker<3>;
constexpr WorkFunction Image_SlotItemRepair = &standInWorker<4>;
constexpr WorkFunction Image_SlotRobot = &standInWorker<5>;
constexpr WorkFunction ToolTipsRobotFunction = &DialogToolTips::RobotWorker;
constexpr WorkFunction Item_WorldView = &standInWorker<7>;
constexpr WorkFunction Menu_GlobalMap = &standInWorker<8>;
constexpr WorkFunction Item_GlobalMapView = &standInWorker<9>;
constexpr WorkFunction Item_Weapon = &standInWorker<10>;
constexpr WorkFunction Item_WeaponImg = &standInWorker<11>;
constexpr WorkFunction Item_RobotDeath = &standInWorker<12>;
constexpr WorkFunction Menu_Login = &standInWorker<13>;
constexpr WorkFunction Menu_Teleportation = &standInWorker<14>;
constexpr WorkFunction Menu_Game = &standInWorker<15>;
constexpr WorkFunction Menu_ParamsHero = &standInWorker<16>;
constexpr WorkFunction Menu_ParamsRobot = &standInWorker<17>;
constexpr WorkFunction Menu_Inventory = &standInWorker<18>;
constexpr WorkFunction Menu_InvCargo = &standInWorker<19>;
constexpr WorkFunction Menu_InvContainer = &standInWorker<20>;
constexpr WorkFunction Menu_InvInst = &standInWorker<21>;
constexpr WorkFunction Menu_Location = &standInWorker<22>;
constexpr WorkFunction Menu_Shop = &standInWorker<23>;
constexpr WorkFunction Menu_ShopBody = &standInWorker<24>;
constexpr WorkFunction Menu_Insurance = &standInWorker<25>;
constexpr WorkFunction Menu_Research = &standInWorker<26>;
constexpr WorkFunction Menu_CraftSlotItem = &standInWorker<27>;
constexpr WorkFunction Menu_ColorSlotItem = &standInWorker<28>;
constexpr WorkFunction Menu_Craft = &standInWorker<29>;
constexpr WorkFunction Menu_Color = &standInWorker<30>;
constexpr WorkFunction Menu_PaintingRobot = &standInWorker<31>;
constexpr WorkFunction Menu_Restore = &standInWorker<32>;
constexpr WorkFunction Menu_TeleportBeforeLocation = &standInWorker<33>;
constexpr WorkFunction Menu_StoreHouse = &standInWorker<34>;
constexpr WorkFunction Menu_StoreRobotsHouse = &standInWorker<35>;
constexpr WorkFunction Menu_Options = &standInWorker<36>;
constexpr WorkFunction Menu_Disconnect = &standInWorker<37>;
// Number 38 is skipped before this line, and no constant exists for Menu_Main: the table entry of
// that name resolves to the function declared in menu_main.h. This is the state a finished menu
// leaves behind.
constexpr WorkFunction Menu_Quests = &standInWorker<39>;
constexpr WorkFunction Menu_GetQuest = &standInWorker<40>;
constexpr WorkFunction Menu_RobotDeath = &standInWorker<41>;
constexpr WorkFunction Menu_ControlBot = &standInWorker<42>;
constexpr WorkFunction Menu_RobotBuyConfirm = &standInWorker<43>;
constexpr WorkFunction Menu_RobotSellConfirm = &standInWorker<44>;
constexpr WorkFunction Menu_ItemsAmount = &standInWorker<45>;
constexpr WorkFunction Menu_Help = &standInWorker<46>;
constexpr WorkFunction Menu_Poll = &standInWorker<47>;
constexpr WorkFunction Menu_QuestionMsg = &standInWorker<48>;
constexpr WorkFunction Menu_Repair = &standInWorker<49>;
constexpr WorkFunction Menu_UpgradeRobot = &standInWorker<50>;
constexpr WorkFunction Menu_Trade = &standInWorker<51>;
constexpr WorkFunction Menu_OfferMoney = &standInWorker<52>;
constexpr WorkFunction Menu_OfferMoney1 = &standInWorker<53>;
constexpr WorkFunction Menu_ConvertMoney1 = &standInWorker<54>;
constexpr WorkFunction Edit_Chat = &standInWorker<55>;
constexpr WorkFunction Menu_ClanMain = &standInWorker<56>;
constexpr WorkFunction Menu_ClanPolitic = &standInWorker<57>;
constexpr WorkFunction Menu_HistoryChat = &standInWorker<58>;
constexpr WorkFunction Menu_HistoryChatSettings = &standInWorker<59>;
constexpr WorkFunction Menu_PremiumAccount = &standInWorker<60>;
constexpr WorkFunction Menu_EntityOption = &standInWorker<61>;
// Number 62 is free in the same way: Menu_ChatOption comes from chat_option_menu.h and has no
// constant here.
constexpr WorkFunction Menu_InGame = &standInWorker<63>;
constexpr WorkFunction Menu_EditorGameClip = &standInWorker<64>;

// These two are finished drawing functions of the button and image classes. A layout can name them
// in "WorkerShow" to get the class's usual drawing.
constexpr WorkShowFunction ButtonDefaultShow = &DialogButton::DefaultShow;
constexpr WorkShowFunction ImageDefaultWorkShow = &DialogImage::DefaultShow;
constexpr WorkShowFunction Item_GlobalMapView_Show = &standInShow;
constexpr WorkShowFunction Item_WorldView_Show = &standInShow;
constexpr WorkShowFunction Menu_Login_Show = &standInShow;
constexpr WorkShowFunction Item_MapView_Show = &standInShow;

// One name and the function it stands for. Exactly one of the two pointers is set in each entry of
// the table, and the one that is set decides the kind. The names are string literals, so they live
// as long as the program.
struct Registration {
    const char* name;
    WorkFunction worker;   // kind 0 ("Worker")
    WorkShowFunction show; // kind 2 ("WorkerShow")
};

// Each entry pairs the text a layout uses with a function, and the two need not be spelled alike:
// "Menu_ResearchSlotItem" leads to the craft window's slot function. The text is not checked by
// the compiler, so a misspelt name still builds and simply registers under the wrong spelling. A
// new worker goes in the second field with nullptr in the third, a drawing function the other way
// round.
constexpr Registration kRegistrations[] = {
    {"Image_DragItem", Image_DragItem, nullptr},
    {"Image_SlotItem", Image_SlotItem, nullptr},
    {"Image_SlotItemGroup", Image_SlotItemGroup, nullptr},
    {"Image_SlotItemRepair", Image_SlotItemRepair, nullptr},
    {"Image_SlotRobot", Image_SlotRobot, nullptr},
    {"ToolTipsRobotFunction", ToolTipsRobotFunction, nullptr},
    {"Item_WorldView", Item_WorldView, nullptr},
    {"Menu_GlobalMap", Menu_GlobalMap, nullptr},
    {"Item_GlobalMapView", Item_GlobalMapView, nullptr},
    {"Item_Weapon", Item_Weapon, nullptr},
    {"Item_WeaponImg", Item_WeaponImg, nullptr},
    {"Item_RobotDeath", Item_RobotDeath, nullptr},
    {"Menu_Login", Menu_Login, nullptr},
    {"Menu_Teleportation", Menu_Teleportation, nullptr},
    {"Menu_Game", Menu_Game, nullptr},
    {"Menu_ParamsHero", Menu_ParamsHero, nullptr},
    {"Menu_ParamsRobot", Menu_ParamsRobot, nullptr},
    {"Menu_Inventory", Menu_Inventory, nullptr},
    {"Menu_InvCargo", Menu_InvCargo, nullptr},
    {"Menu_InvContainer", Menu_InvContainer, nullptr},
    {"Menu_InvInst", Menu_InvInst, nullptr},
    {"Menu_Location", Menu_Location, nullptr},
    {"Menu_Shop", Menu_Shop, nullptr},
    {"Menu_ShopBody", Menu_ShopBody, nullptr},
    {"Menu_Insurance", Menu_Insurance, nullptr},
    {"Menu_Research", Menu_Research, nullptr},
    // The research window's slots behave as the craft window's.
    {"Menu_ResearchSlotItem", Menu_CraftSlotItem, nullptr},
    {"Menu_CraftSlotItem", Menu_CraftSlotItem, nullptr},
    {"Menu_ColorSlotItem", Menu_ColorSlotItem, nullptr},
    {"Menu_Craft", Menu_Craft, nullptr},
    {"Menu_Color", Menu_Color, nullptr},
    {"Menu_PaintingRobot", Menu_PaintingRobot, nullptr},
    {"Menu_Restore", Menu_Restore, nullptr},
    {"Menu_TeleportBeforeLocation", Menu_TeleportBeforeLocation, nullptr},
    {"Menu_StoreHouse", Menu_StoreHouse, nullptr},
    {"Menu_StoreRobotsHouse", Menu_StoreRobotsHouse, nullptr},
    {"Menu_Options", Menu_Options, nullptr},
    {"Menu_Disconnect", Menu_Disconnect, nullptr},
    {"Menu_Main", Menu_Main, nullptr},
    {"Menu_Quests", Menu_Quests, nullptr},
    {"Menu_GetQuest", Menu_GetQuest, nullptr},
    {"Menu_RobotDeath", Menu_RobotDeath, nullptr},
    {"Menu_ControlBot", Menu_ControlBot, nullptr},
    {"Menu_RobotBuyConfirm", Menu_RobotBuyConfirm, nullptr},
    {"Menu_RobotSellConfirm", Menu_RobotSellConfirm, nullptr},
    {"Menu_ItemsAmount", Menu_ItemsAmount, nullptr},
    {"Menu_Help", Menu_Help, nullptr},
    {"Menu_Poll", Menu_Poll, nullptr},
    {"Menu_QuestionMsg", Menu_QuestionMsg, nullptr},
    {"Menu_Repair", Menu_Repair, nullptr},
    {"Menu_UpgradeRobot", Menu_UpgradeRobot, nullptr},
    {"Menu_Trade", Menu_Trade, nullptr},
    {"Menu_OfferMoney", Menu_OfferMoney, nullptr},
    {"Menu_OfferMoney1", Menu_OfferMoney1, nullptr},
    {"Menu_ConvertMoney1", Menu_ConvertMoney1, nullptr},
    {"Edit_Chat", Edit_Chat, nullptr},
    {"Menu_ClanMain", Menu_ClanMain, nullptr},
    {"Menu_ClanPolitic", Menu_ClanPolitic, nullptr},
    {"Menu_HistoryChat", Menu_HistoryChat, nullptr},
    {"Menu_HistoryChatSettings", Menu_HistoryChatSettings, nullptr},
    {"Menu_PremiumAccount", Menu_PremiumAccount, nullptr},
    {"Menu_EntityOption", Menu_EntityOption, nullptr},
    {"Menu_ChatOption", Menu_ChatOption, nullptr},
    {"Menu_InGame", Menu_InGame, nullptr},
    {"ButtonDefaultShow", nullptr, ButtonDefaultShow},
    {"ImageDefaultWorkShow", nullptr, ImageDefaultWorkShow},
    {"Item_GlobalMapView_Show", nullptr, Item_GlobalMapView_Show},
    {"Item_WorldView_Show", nullptr, Item_WorldView_Show},
    {"Menu_Login_Show", nullptr, Menu_Login_Show},
    {"Item_MapView_Show", nullptr, Item_MapView_Show},
    {"Menu_EditorGameClip", Menu_EditorGameClip, nullptr},
};

} // namespace

// Fills the registry in one pass, either with the editor's single name or with the whole table,
// never with both. It keeps no record of having run, so a second call would hand the same names to
// the system again.
void RegisterWorkFunctions(DialogSystem& system, bool editorMode) {
    if (editorMode) {
        system.AddWorkFunction("Menu_DialogEditor", Menu_DialogEditor);
        // Leaving here keeps the game's names out of the registry, so layouts opened in the editor
        // do not start the game's menus.
        return;
    }
    // Entries are handed over from top to bottom, so the order of the table is the order of
    // registration.
    for (const Registration& registration : kRegistrations) {
        // The worker pointer alone picks the kind. {"Menu_Craft", Menu_Craft, nullptr} goes to
        // AddWorkFunction, while {"Menu_Login_Show", nullptr, Menu_Login_Show} takes the other
        // branch. An entry with both pointers set would lose its show function, and one with
        // neither would register a null show.
        if (registration.worker != nullptr) {
            system.AddWorkFunction(registration.name, registration.worker);
        } else {
            system.AddWorkShowFunction(registration.name, registration.show);
        }
    }
}
