// Sections: the building table; the player chain; the texts and the robot
// list; the building buttons; creation and the location's events; the work
// function; buildings by kind.
#include "classes/client/dialogsystem/workfunctions/location/menu_location.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_convert_money.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_insurance.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/string_helper.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/location.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

using DlgWrk::ChildAs;
using DlgWrk::kLocationBuildingCount;
using LocationData = DlgWrk::MenuDataLocationMain;

// ----- the building table

// A building button, the window it opens and the bits of the location's
// building flags that offer it; in the order of DlgWrk::LocationBuilding.
struct Building {
    // Name of the child item that FindItems looks up under the screen's root.
    const char* button;
    // Dialog name that OnBuildingButton opens once the button ends up checked.
    const char* dialog;
    // One set bit out of these is enough: flags of 0x1000 alone offer Research, because 0x1000 &
    // (0x10 | 0x1000) is not zero.
    std::uint32_t bits;
};
// Row i belongs to data.buildingButtons[i]: FindItems fills slot i from row i, and a click turns
// the slot's index back into a row, so slot 3 opens "LocInsurance". Moving a row without the enum
// would make buttons be marked for the wrong window.
constexpr std::array<Building, kLocationBuildingCount> kBuildings = {{
    {"GetQuests", "LocGetQuests", 0x1},
    {"Shop", "LocShop", 0x2},
    {"ShopRobot", "LocShopBody", 0x4},
    {"Insurance", "LocInsurance", 0x8},
    {"Research", "LocResearch", 0x10 | 0x1000},
    {"StoreHouse", "LocStoreHouse", 0x20},
    {"StoreRobots", "LocRobotStoreHouse", 0x40},
    {"Teleport", "LocTeleportBeforeLocation", 0x80},
    {"Craft", "LocCraft", 0x200 | 0x2000},
    {"Color", "Color", 0x4000},
}};
// The order in which the building windows are closed.
constexpr std::array<const char*, kLocationBuildingCount> kBuildingDialogsToClose = {
    "LocGetQuests",  "LocShop",     "LocShopBody",        "LocInsurance",
    "LocStoreHouse", "LocResearch", "LocRobotStoreHouse", "LocTeleportBeforeLocation",
    "LocCraft",      "Color"};

// Opened together with the screen when it is not open yet; openedCargo records who opened it.
constexpr const char* kCargoDialog = "InvCargo";
constexpr const char* kDialogsClosedOnEntry[] = {"InvInst", "Quests", "InGame"};
// Changes of the location that the screen shows: its name, an unsettled
// bit, and its salutation.
constexpr std::uint32_t kRefreshingChanges = 0x1 | 0x400 | Location::kTextParam;

// Null while no location data exists, so callers check it before use.
LocationData* Data() {
    return LocationData::instance;
}

// ----- the player chain

Entity* PlayerRobot(Client& client) {
    // Ownership is walked upwards: the player entity is the hero, and the hero's holder is the
    // robot. Without a hero there is no robot either.
    Interface& ui = client.GetInterface();
    Entity* hero = ui.GetPlayerEntity();
    return hero != nullptr ? ui.GetHolder(hero) : nullptr;
}

// The location holding the player's robot; null when the robot stands in
// the open world or is missing.
Location* PlayerLocation(Client& client) {
    Entity* robot = PlayerRobot(client);
    Entity* holder = robot != nullptr ? client.GetInterface().GetHolder(robot) : nullptr;
    // The robot's holder can be something other than a location; the cast turns that case into
    // null instead of a wrong pointer.
    return holder != nullptr ? dynamic_cast<Location*>(holder) : nullptr;
}

// Without a player entity the amount is 0, so the screen can still be drawn.
std::int32_t HeroMoney(Client& client) {
    Entity* hero = client.GetInterface().GetPlayerEntity();
    return hero != nullptr ? static_cast<std::int32_t>(hero->GetParam(hero_param::kMoney)) : 0;
}

// ----- the texts and the robot list

void SetText(DialogText* text, const std::string& value, DialogTextOrigin origin) {
    // Items are found by name and may be null, so a text without its item is skipped here and
    // callers need no check of their own.
    if (text != nullptr) {
        text->SetText(value.c_str(), value.size(), origin);
        text->RebuildText(false);
    }
}

void ShowMoney(LocationData& data, std::int32_t money) {
    SetText(data.money, IntToGroupedString(money), DialogTextOrigin::Local);
}

// The robots inside the location, each name once, in byte order.
void ListRobots(DialogList& list, const Location& location) {
    // The set both sorts and removes duplicates: children named "B", "A" and "B" give the two rows
    // "A" and "B".
    std::set<std::string> names;
    for (std::uint32_t id : location.GetChildren()) {
        // Id 0 is an empty entry, and an id whose entity is not known to the client gives null;
        // both are passed over.
        const Entity* child = id != 0 ? entity_services::GetEntityById(id) : nullptr;
        if (child != nullptr && class_code::IsKindOf(child->GetType(), class_code::kRobot)) {
            names.insert(child->GetDisplayName());
        }
    }
    // The list is rebuilt from nothing each time, so robots that have left vanish without being
    // searched for.
    list.Clear();
    for (const std::string& name : names) {
        list.AddElementEx(name, 0, true, 0, 0, true);
    }
    list.UpdateRows();
}

// Rewrites everything that can change during a visit. The money is written even without a
// location, while the salutation and the robot list then keep their last content. The name and the
// building buttons are not touched here; Create sets them once.
void Refresh(LocationData& data, Client& client) {
    ShowMoney(data, HeroMoney(client));
    const Location* location = PlayerLocation(client);
    if (location == nullptr) {
        return;
    }
    SetText(data.salutation, location->GetText(), DialogTextOrigin::Server);
    if (data.heroList != nullptr) {
        ListRobots(*data.heroList, *location);
    }
}

// The money as the last Update wrote it, for the whole program.
std::optional<std::int32_t>& ShownMoney() {
    // A function static, so the amount outlives the screen and is still there when the screen
    // opens again.
    static std::optional<std::int32_t> shown;
    return shown;
}

// Runs on each Update message, so the text is rebuilt only on a difference. The very first call
// just records the amount. With 500 recorded and the hero at 750, the text is rewritten and 750
// recorded; the next call at 750 does nothing.
void UpdateMoney(LocationData& data, Client& client) {
    const std::int32_t money = HeroMoney(client);
    std::optional<std::int32_t>& shown = ShownMoney();
    if (!shown) {
        shown = money;
    } else if (*shown != money) {
        ShowMoney(data, money);
        shown = money;
    }
}

// ----- the building buttons

DialogSystem* Dialogs() {
    // Null while there is no client, so the functions that work through it then do nothing.
    Client* client = GetClient();
    return client != nullptr ? client->dialogSystem.get() : nullptr;
}

// The click has toggled the button already: checked, it asks for its
// building; unchecked, it closed it.
void OnBuildingButton(DialogItem* item, std::int32_t /*value*/) {
    LocationData* data = Data();
    DialogSystem* system = Dialogs();
    if (data == nullptr || system == nullptr || item == nullptr) {
        return;
    }
    const auto& buttons = data->buildingButtons;
    // The hook is shared by the building buttons, so the clicked one is found by its pointer among
    // the slots; an item that is not in them is ignored.
    const auto at = std::find(buttons.begin(), buttons.end(), item->AsButton());
    if (at == buttons.end()) {
        return;
    }
    // Must be read before ReleaseBuildingButtons, which unchecks this button too; read afterwards
    // it would be false and no window would open.
    const bool wanted = (*at)->IsChecked();
    const Building& building = kBuildings[static_cast<std::size_t>(at - buttons.begin())];
    // Closing everything first keeps at most one building window open. With the shop open, a click
    // on Craft closes the shop, unchecks both buttons and then opens "LocCraft"; a click on Shop
    // itself leaves it unchecked, so the code stops after closing.
    CloseBuildingMenus();
    ReleaseBuildingButtons();
    if (wanted) {
        system->OpenDialog(building.dialog);
    }
}

void OpenConvertMoney(DialogItem* /*item*/, std::int32_t /*value*/) {
    DialogSystem* system = Dialogs();
    // A second click while the exchange window is open leaves that window as it is. The building
    // windows are not closed for it.
    if (system != nullptr && !system->IsDialogOpen(kConvertMoneyDialog)) {
        system->OpenDialog(kConvertMoneyDialog);
    }
}

// Each button shows, and takes clicks, only when the location offers its
// building.
void ShowBuildingButtons(LocationData& data, std::uint32_t flags) {
    for (std::size_t i = 0; i < kLocationBuildingCount; ++i) {
        // Flags of 0x2002 show Shop through 0x2 and Craft through 0x2000 and hide the other eight;
        // flags of 0 hide them all.
        DlgWrk::SetShown(data.buildingButtons[i], (flags & kBuildings[i].bits) != 0);
    }
}

// ----- creation and the location's events

void FindItems(LocationData& data, DialogItem* root) {
    // Dereferenced without a check because Menu_Location passes on only items that have a dialog
    // system.
    DialogSystem& system = *root->GetDialogSystem();
    data.dialogSystem = &system;
    data.root = root;
    data.toolTips = root->FindChild("ToolTips");
    data.nameCity = ChildAs<DialogText>(root, "NameCity");
    data.salutation = ChildAs<DialogText>(root, "Salutation");
    data.money = ChildAs<DialogText>(root, "Money");
    data.heroList = ChildAs<DialogList>(root, "HeroList");
    data.changeMoney = ChildAs<DialogButton>(root, "ChangeMoney1");
    // Cleared on every creation; Create sets it again only if it opens the cargo itself.
    data.openedCargo = false;
    data.data.Load(system);
    if (data.changeMoney != nullptr) {
        data.changeMoney->SetHookEvent(DialogHook::ButtonClick, &OpenConvertMoney);
    }
    for (std::size_t i = 0; i < kLocationBuildingCount; ++i) {
        // A button absent from the layout leaves a null slot, which keeps the later slots in step
        // with their rows.
        data.buildingButtons[i] = ChildAs<DialogButton>(root, kBuildings[i].button);
        if (data.buildingButtons[i] != nullptr) {
            data.buildingButtons[i]->SetHookEvent(DialogHook::ButtonClick, &OnBuildingButton);
        }
    }
}

void Create(LocationData& data, DialogItem* root, Client& client) {
    // Has to come first: it stores the dialog system and the items that the rest of this function
    // uses.
    FindItems(data, root);
    DialogSystem& system = *data.dialogSystem;
    for (const char* name : kDialogsClosedOnEntry) {
        system.CloseDialog(name);
    }
    // An observer from an earlier visit is dropped before the new location is looked up, so
    // without a location none remains and no event counts as coming from it.
    data.locationObserver.reset();
    Location* location = PlayerLocation(client);
    if (location != nullptr) {
        // Built with the dialog's id, which ties the location's events to this window; they reach
        // OnObservedEvent through the ObservedEvent message.
        data.locationObserver = std::make_unique<ObserverDialog>(location, root->Id, &system);
        const EntityPrototype* prototype = location->GetPrototype();
        // The location's own name wins; an empty one is replaced by its prototype's name. With
        // neither, the empty name is shown.
        const std::string name = !location->GetName().empty() || prototype == nullptr
                                     ? location->GetName()
                                     : client.GetPrototypeName(*prototype);
        SetText(data.nameCity, name, DialogTextOrigin::Server);
    }
    // No location means flags of 0, which hides every building button.
    ShowBuildingButtons(data, location != nullptr ? static_cast<std::uint32_t>(location->GetLocationFlags()) : 0);
    Refresh(data, client);
    // A cargo window the player had open already is left alone and openedCargo stays false, so
    // Destroy will not close it.
    if (!system.IsDialogOpen(kCargoDialog)) {
        system.OpenDialog(kCargoDialog);
        data.openedCargo = true;
    }
}

void Destroy(LocationData& data) {
    // Only a cargo window that this screen opened goes away with it.
    if (data.openedCargo && data.dialogSystem != nullptr) {
        data.dialogSystem->CloseDialog(kCargoDialog);
    }
    data.openedCargo = false;
    data.locationObserver.reset();
    // The data outlives the window, so the pointers to its items are cleared; SetText and Refresh
    // then skip them instead of touching items that are gone.
    data.root = nullptr;
    data.toolTips = nullptr;
    data.nameCity = nullptr;
    data.salutation = nullptr;
    data.money = nullptr;
    data.heroList = nullptr;
    data.changeMoney = nullptr;
    data.buildingButtons.fill(nullptr);
}

// The player's own robot leaving ends the visit: the buildings, the screen
// and the location's interface mode go.
void LeaveLocation(LocationData& data, Client& client) {
    // Copied before anything closes, since closing the screen can lead to Destroy, which resets
    // the fields of the same data.
    DialogSystem* system = data.dialogSystem;
    CloseBuildingMenus();
    if (system != nullptr) {
        system->CloseDialog(kLocationScreenDialog);
    }
    client.GetInterface().player.inGameState = Interface::kInGame;
}

void OnObservedEvent(LocationData& data, Client& client, std::intptr_t event, std::intptr_t recordWord) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(recordWord);
    // True only for the observer held now. The null test matters: without it, a record with no
    // observer would equal an empty locationObserver.
    const bool fromLocation =
        record != nullptr && record->observer != nullptr && record->observer == data.locationObserver.get();
    switch (event) {
    case kEventDestroyed:
        // The observed location is gone, so its observer is released; events of another observer
        // leave it in place.
        if (fromLocation) {
            data.locationObserver.reset();
        }
        break;
    case kEventParamsChanged:
        // For this event `object` holds change bits, not a pointer: 0x400 passes the mask and
        // refreshes, while bits outside the mask are ignored. The sender is not checked here.
        if (record != nullptr && (record->object & kRefreshingChanges) != 0) {
            Refresh(data, client);
        }
        break;
    case kEventChildDetached:
    case kEventChildAttached:
        if (!fromLocation) {
            break;
        }
        if (event == kEventChildDetached) {
            // For child events `object` is the child's pointer. The record is known to be non-null
            // here because fromLocation holds.
            const auto* child = reinterpret_cast<const Entity*>(record->object);
            const Entity* robot = PlayerRobot(client);
            // Ids are compared, not pointers. PlayerRobot starts from the hero, so it still finds
            // the robot after the robot has left the location.
            if (child != nullptr && robot != nullptr && child->GetId() == robot->GetId()) {
                LeaveLocation(data, client);
                // Skips the refresh below, as the screen has just been closed.
                break;
            }
        }
        // Another child came or went, so the robot list is built anew.
        Refresh(data, client);
        break;
    default:
        break;
    }
}

} // namespace

// ----- the work function

std::int32_t Menu_Location(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    LocationData* data = Data();
    Client* client = GetClient();
    // Without an item, its dialog system, the data or the client nothing below can work, so the
    // message gets the default treatment.
    if (item == nullptr || data == nullptr || client == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        Create(*data, item, *client);
        break;
    case DialogMessage::Refresh:
        Refresh(*data, *client);
        break;
    case DialogMessage::Update:
        UpdateMoney(*data, *client);
        break;
    case DialogMessage::Destroy:
        Destroy(*data);
        break;
    case DialogMessage::ChildNotify:
        // The hover goes to the tool tip item, and the message still reaches the default worker
        // afterwards.
        DlgWrk::ForwardHover(data->toolTips, param1, param2);
        break;
    case DialogMessage::ToolTipsRequest:
        // Answered here with 0, so the default worker does not see this request.
        return 0;
    case DialogMessage::ObservedEvent:
        OnObservedEvent(*data, *client, param1, param2);
        return kWorkHandled;
    default:
        break;
    }
    // Create, Refresh, Update, Destroy and ChildNotify come here too: the code above adds to the
    // default handling and does not replace it.
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// Works from the fixed table and not from the buttons, so it also works when the screen has no
// items.
void CloseBuildingMenus() {
    if (DialogSystem* system = Dialogs()) {
        for (const char* name : kBuildingDialogsToClose) {
            system->CloseDialog(name);
        }
    }
}

void ReleaseBuildingButtons() {
    LocationData* data = Data();
    if (data == nullptr) {
        return;
    }
    for (DialogButton* button : data->buildingButtons) {
        // Buttons that are already unchecked are left untouched; null slots belong to buttons the
        // layout lacks.
        if (button != nullptr && button->IsChecked()) {
            button->SetUnchecked();
        }
    }
}

// ----- buildings by kind

Entity* FindBuildingByKind(Entity* entity, std::int32_t kind) {
    // A null entity, or one that is not an Active and so has no child list here, ends as null.
    const auto* holder = dynamic_cast<const Active*>(entity);
    if (holder == nullptr) {
        return nullptr;
    }
    for (std::uint32_t id : holder->GetChildren()) {
        Entity* child = id != 0 ? entity_services::GetEntityById(id) : nullptr;
        // A child already marked deleted is passed over even though its id still resolves. Both
        // the kind and the class must match.
        if (child != nullptr && !child->IsDeleted() && LocationKindOf(*child) == kind &&
            class_code::IsKindOf(child->GetType(), class_code::kLocation)) {
            return child;
        }
    }
    return nullptr;
}

void RegisterLocationWorkFunctions(DialogSystem& system) {
    // The strings are the names under which the dialog system finds the functions. The exchange
    // and insurance windows are registered here as well.
    system.AddWorkFunction("Menu_Location", &Menu_Location);
    system.AddWorkFunction("Menu_ConvertMoney1", &Menu_ConvertMoney1);
    system.AddWorkFunction("Menu_Insurance", &Menu_Insurance);
}
