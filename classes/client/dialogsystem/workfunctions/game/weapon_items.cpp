// The weapon slot items. Sections: state; reading the robot; events; the
// work functions.
#include "classes/client/dialogsystem/workfunctions/game/weapon_items.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// ----- state

// The robot slot of each weapon item (by its Param1).
constexpr std::int32_t kWeaponSlots[] = {8, 9};
// Must equal the length of kWeaponSlots, as RobotSlotOf checks its index against this count.
constexpr std::size_t kWeaponItemCount = 2;

// What one weapon item remembers between messages. OnCreate makes it and OnDestroy erases it; the
// observer is owned here, so it ends with the state.
struct WeaponItemState {
    std::int32_t slot = 0;
    std::unique_ptr<ObserverDialog> observer;
    // The robot whose destruction is being told: it is not watched again,
    // as the new observer would be told of that destruction too.
    const Entity* dying = nullptr;
};

// Keyed by the item's address. The states are held by pointer, so a reference to one stays valid
// when another item is added and the map rehashes.
std::unordered_map<const DialogItem*, std::unique_ptr<WeaponItemState>>& States() {
    static std::unordered_map<const DialogItem*, std::unique_ptr<WeaponItemState>> states;
    return states;
}

// Null before the item's Create and after its Destroy; Item_Weapon then leaves the message to
// DefaultWorker.
WeaponItemState* StateOf(const DialogItem* item) {
    auto found = States().find(item);
    return found != States().end() ? found->second.get() : nullptr;
}

std::int32_t RobotSlotOf(const WeaponItemState& state) {
    // The cast turns a negative number into a huge one, so a single comparison covers both ends: 0
    // gives robot slot 8, 1 gives 9, and -1 or 5 falls back to 8.
    const auto index = static_cast<std::size_t>(state.slot);
    return index < kWeaponItemCount ? kWeaponSlots[index] : kWeaponSlots[0];
}

std::int32_t KeyOf(const WeaponItemState& state, Client& client) {
    // Any number but 1 uses the first weapon's key, which matches the fallback in RobotSlotOf.
    const std::size_t binding = state.slot == 1 ? kKeyUseWeapon2 : kKeyUseWeapon1;
    return client.GetOptions().keyCodes[binding];
}

// ----- reading the robot

bool InGame(const Client* client) {
    return client != nullptr && client->gameInterface.IsInGame() != Interface::kNotInGame;
}

Robot* PlayerRobot() {
    Client* client = GetClient();
    return InGame(client) ? client->gameInterface.GetPlayerRobot() : nullptr;
}

// The weapon entity in the item's robot slot; null when the slot is empty.
Entity* WeaponEntity(const WeaponItemState& state) {
    Robot* robot = PlayerRobot();
    Client* client = GetClient();
    const std::uint32_t id = robot != nullptr ? robot->GetSlotItem(RobotSlotOf(state)) : 0;
    // The client needs no null test of its own: without a client there is no robot, the id is 0
    // and the condition ends before the client is used.
    if (id == 0 || !client->worldManager) {
        return nullptr;
    }
    return client->worldManager->GetEntityById(static_cast<std::int32_t>(id));
}

// Watches the player's current robot in place of whatever was watched before. With no robot, a
// deleted one or the one now dying, the state is left as it was, and a later Refresh or attach
// event can try again.
void Observe(DialogItem* item, WeaponItemState& state) {
    Robot* robot = PlayerRobot();
    if (robot != nullptr && robot != state.dying && !robot->IsDeleted()) {
        state.observer = std::make_unique<ObserverDialog>(robot, item->Id);
    }
}

DialogItem* FirstChild(DialogItem* item) {
    std::vector<DialogItem*> children;
    item->GetDialogSystem()->GetChildren(item->Id, children);
    return children.empty() ? nullptr : children.front();
}

// ----- events

void ShowWeapon(DialogItem* item, const WeaponItemState& state) {
    DialogItem* image = FirstChild(item);
    Entity* weapon = WeaponEntity(state);
    if (image == nullptr || weapon == nullptr) {
        return;
    }
    // The image keeps the weapon's entity id in UserData, and the icon is drawn from that same id.
    // An empty slot returns earlier and leaves the picture alone; emptying it is ClearWeapon's
    // part.
    image->UserData = static_cast<std::int32_t>(weapon->GetId());
    ShowItemIcon(image, image->UserData);
}

void ClearWeapon(DialogItem* item, const WeaponItemState& state) {
    DialogItem* image = FirstChild(item);
    // A detach event can concern any child of the robot, so the slot is read again: while it still
    // holds a weapon, the picture stays.
    if (image == nullptr || WeaponEntity(state) != nullptr) {
        return;
    }
    image->UserData = 0;
    if (DialogImage* picture = image->AsImage()) {
        picture->SetShader(0);
    }
}

// Handles events from this item's own observer and notices without a record; those of another
// observer go to DefaultWorker. Destruction moves the item to a new robot if there is one, a
// detached child may empty the picture and an attached one may fill it.
std::int32_t OnObservedEvent(DialogItem* item, WeaponItemState& state, std::intptr_t event, std::intptr_t param2) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(param2);
    // The game screen's own notice (no record) rebinds the slot as an
    // arrival does.
    const bool fromRobot = record == nullptr || (state.observer && record->observer == state.observer.get());
    if (!fromRobot) {
        return DialogItem::DefaultWorker(item, DialogMessage::ObservedEvent, event, param2);
    }
    switch (event) {
    case kEventDestroyed:
        // The sender is deleted inside its own notification, which the
        // observer list allows; nothing of it is touched afterwards.
        state.observer.reset();
        if (InGame(GetClient())) {
            // The mark is set only around the Refresh call, which comes back through Item_Weapon
            // into Observe. Clearing it afterwards matters because a later robot could be given
            // the same address and would then never be watched.
            state.dying = reinterpret_cast<const Entity*>(record != nullptr ? record->object : 0);
            item->GetDialogSystem()->CallWorker(item->Id, DialogMessage::Refresh, 0, 0);
            state.dying = nullptr;
        }
        return kWorkHandled;
    case kEventChildDetached:
        ClearWeapon(item, state);
        return kWorkHandled;
    case kEventChildAttached:
        // The item may have been created before the player had a robot, so an arrival is also a
        // chance to start watching.
        if (!state.observer) {
            Observe(item, state);
        }
        ShowWeapon(item, state);
        return kWorkHandled;
    default:
        return DialogItem::DefaultWorker(item, DialogMessage::ObservedEvent, event, param2);
    }
}

// Here param1 is the text item to fill and param2 the id of the item asked about. A request for
// another item, or for an empty slot, gets the default treatment.
std::int32_t OnToolTip(DialogItem* item, const WeaponItemState& state, std::intptr_t param1, std::intptr_t param2) {
    if (param2 != item->Id) {
        return DialogItem::DefaultWorker(item, DialogMessage::ToolTipsRequest, param1, param2);
    }
    Entity* weapon = WeaponEntity(state);
    if (weapon == nullptr) {
        return DialogItem::DefaultWorker(item, DialogMessage::ToolTipsRequest, param1, param2);
    }
    Item* described = AsItem(weapon);
    auto* text = reinterpret_cast<DialogText*>(param1);
    if (described == nullptr || text == nullptr) {
        return 0;
    }
    described->FillDescription(*text);
    return kWorkHandled;
}

std::int32_t OnCreate(DialogItem* item, std::intptr_t param1, std::intptr_t param2) {
    auto state = std::make_unique<WeaponItemState>();
    // The weapon number from param1 is taken only in game; otherwise the slot stays 0 and nothing
    // is watched. The state is stored in both cases, so later messages find one.
    if (InGame(GetClient())) {
        state->slot = static_cast<std::int32_t>(param1);
        Observe(item, *state);
    }
    States()[item] = std::move(state);
    return DialogItem::DefaultWorker(item, DialogMessage::Create, param1, param2);
}

std::int32_t OnDestroy(DialogItem* item, std::intptr_t param1, std::intptr_t param2) {
    // Erasing the state also destroys its observer, so the robot no longer reports to this item
    // when the default handling runs.
    States().erase(item);
    return DialogItem::DefaultWorker(item, DialogMessage::Destroy, param1, param2);
}

} // namespace

// ----- the work functions

std::int32_t Item_Weapon(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    // Create and Destroy come before the lookup because they make and remove the very state that
    // the other messages need.
    if (message == DialogMessage::Create) {
        return OnCreate(item, param1, param2);
    }
    if (message == DialogMessage::Destroy) {
        return OnDestroy(item, param1, param2);
    }
    WeaponItemState* state = StateOf(item);
    if (state == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Refresh:
        // Refresh only restores a missing observer and does not redraw the icon. OnObservedEvent
        // relies on this after a robot's destruction.
        if (!state->observer) {
            Observe(item, *state);
        }
        return kWorkHandled;
    case DialogMessage::LeftUp:
        if (Client* client = GetClient()) {
            // A click is passed on as a press of the key bound to this weapon, so mouse and
            // keyboard take the same path through the interface.
            client->gameInterface.OnKeyDown(static_cast<std::int32_t>(DialogMessage::KeyDown), KeyOf(*state, *client));
        }
        return DialogItem::DefaultWorker(item, message, param1, param2);
    case DialogMessage::ToolTipsRequest:
        return OnToolTip(item, *state, param1, param2);
    case DialogMessage::ObservedEvent:
        return OnObservedEvent(item, *state, param1, param2);
    default:
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
}

std::int32_t Item_WeaponImg(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message != DialogMessage::ToolTipsRequest) {
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
    if (DialogItem* parent = item->GetParent()) {
        // The image has no state of its own, so its parent answers. The parent's id replaces
        // param2 because OnToolTip accepts only a request that names its own item; param1, the
        // text to fill, passes through unchanged.
        parent->GetDialogSystem()->CallWorker(parent->Id, message, param1, parent->Id);
    }
    return kWorkHandled;
}

// True only while an observer is held; an item without state counts as not observing.
bool WeaponItemObserves(const DialogItem* item) {
    const WeaponItemState* state = StateOf(item);
    return state != nullptr && state->observer != nullptr;
}

void RegisterWeaponItemWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Item_Weapon", &Item_Weapon);
    system.AddWorkFunction("Item_WeaponImg", &Item_WeaponImg);
}
