// The weapon panels and the ammunition selector. Sections: slots and bars;
// selector entries; reading the robot; the panels; the selector.
#include "classes/client/dialogsystem/workfunctions/game/hud_weapons.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_items.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/entities/item.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"

#include <algorithm>
#include <set>

namespace hud {

// ----- slots and bars

namespace {

constexpr std::int32_t kFirstWeaponSlot = 8;
constexpr std::int32_t kFirstAmmunitionSlot = 14;
constexpr std::array<std::int32_t, 3> kFirstLampSlots = {18, 24, 40};

std::int32_t SecondWeaponOffset(std::int32_t weaponSlot) {
    // Every slot other than 8 counts as the second weapon, so callers must pass 8 or 9.
    return weaponSlot != kFirstWeaponSlot ? 1 : 0;
}

} // namespace

std::int32_t AmmunitionSlotOf(std::int32_t weaponSlot) {
    return kFirstAmmunitionSlot + SecondWeaponOffset(weaponSlot);
}

std::array<std::int32_t, 3> LampSlotsOf(std::int32_t weaponSlot) {
    std::array<std::int32_t, 3> slots = kFirstLampSlots;
    // The second weapon's lamps sit one slot after the first's, so one offset serves all three.
    for (std::int32_t& slot : slots) {
        slot += SecondWeaponOffset(weaponSlot);
    }
    return slots;
}

float ReloadBarValue(std::uint32_t reloadTimeMs, std::uint16_t reloadCounter) {
    std::uint32_t steps = 0;
    if (reloadTimeMs != 0) {
        // Whole steps only: 1000 ms make 25 steps and 100 ms make 2. A reload under 40 ms would
        // divide to 0 and look like no reload at all, hence the 1.
        steps = reloadTimeMs < kReloadStepMs ? 1 : reloadTimeMs / kReloadStepMs;
    }
    if (steps == 0 || reloadCounter == 0) {
        return 1.0f;
    }
    // With 25 steps and a counter of 5 the bar shows 1 - 5/25 = 0.8. A counter above the steps
    // would go negative and is held at 0.
    return std::clamp(1.0f - static_cast<float>(reloadCounter) / static_cast<float>(steps), 0.0f, 1.0f);
}

float AmmunitionBarValue(std::uint16_t rounds, std::int32_t capacity) {
    if (capacity <= 0) {
        return 0.0f;
    }
    return std::clamp(static_cast<float>(rounds) / static_cast<float>(capacity), 0.0f, 1.0f);
}

// ----- selector entries

std::vector<std::int32_t> CollectAmmunitionKinds(std::int32_t loaded, const std::vector<std::int32_t>& carried) {
    // The set both drops duplicates and gives the ascending order that FillSelector relies on.
    std::set<std::int32_t> kinds;
    if (loaded != 0) {
        kinds.insert(loaded);
    }
    // The limit counts distinct kinds, the loaded one included. Loaded 30 with carried 10, 10, 20,
    // 40, 50 stops after 40 and gives 10, 20, 30, 40.
    for (std::size_t i = 0; i < carried.size() && kinds.size() < kMaxAmmunitionKinds; ++i) {
        kinds.insert(carried[i]);
    }
    return {kinds.begin(), kinds.end()};
}

SelectorEntries FillSelector(std::int32_t loaded, const std::vector<std::int32_t>& kinds) {
    // Begins at kChosenEntry, so the two must change together.
    constexpr std::array<std::size_t, kSelectorEntries> kFillOrder = {2, 3, 4, 0, 1};
    SelectorEntries entries{};
    std::size_t place = 0;
    std::size_t first = 0;
    if (loaded == 0) {
        // Skips the chosen entry, which leaves four places, as many as kMaxAmmunitionKinds. Kinds
        // 10 and 20 then land in entries 3 and 4.
        place = 1;
    } else {
        first = static_cast<std::size_t>(std::find(kinds.begin(), kinds.end(), loaded) - kinds.begin());
        // A loaded kind missing from the list would give an index past the end, so the smallest
        // kind comes first instead.
        first = first < kinds.size() ? first : 0;
    }
    for (std::size_t i = 0; i < kinds.size() && place < kFillOrder.size(); ++i, ++place) {
        // Loaded 20 with kinds 10, 20, 30 starts at index 1: entry 2 gets 20, entry 3 gets 30, and
        // the wrap puts 10 in entry 4. Entries 0 and 1 stay 0.
        entries[kFillOrder[place]] = kinds[(first + i) % kinds.size()];
    }
    return entries;
}

void RotateSelector(SelectorEntries& entries) {
    // Rotating the reversed range by one moves every entry towards the end: 0, 0, 20, 30, 10
    // becomes 10, 0, 0, 20, 30. Entry 1 is thus the one that moves into the chosen place, and it
    // may be an empty one.
    std::rotate(entries.rbegin(), entries.rbegin() + 1, entries.rend());
}

} // namespace hud

// ----- reading the robot

namespace {

using GameMain = DlgWrk::MenuDataGameMain;

constexpr std::int32_t kStatReloadTime = 51;
// The place kinds of an item move: the robot's slots, its general list.
constexpr std::uint8_t kSlotPlace = 1;
constexpr std::uint8_t kGeneralPlace = 0;
// The general list's "anywhere".
constexpr std::uint16_t kAnyIndex = 0xFFFF;

// Looks the item up by id on each call and gives null for an empty slot, a missing client or
// world, or a deleted item. Callers therefore need a single null check.
Item* SlotItem(const Robot& robot, std::int32_t slot) {
    const std::uint32_t id = robot.GetSlotItem(slot);
    Client* client = GetClient();
    if (id == 0 || client == nullptr || !client->worldManager) {
        return nullptr;
    }
    Item* item = AsItem(client->worldManager->GetEntityById(static_cast<std::int32_t>(id)));
    return item != nullptr && !item->IsDeleted() ? item : nullptr;
}

const ItemPrototype* PrototypeOf(const Item* item) {
    return item != nullptr ? item->GetItemPrototype() : nullptr;
}

// Weapons and ammunition keep this value in the same prototype field, so equal values mean that
// the ammunition fits the weapon. 0 stands for no item or no prototype.
std::int32_t AmmunitionTypeOf(const Item* item) {
    const ItemPrototype* prototype = PrototypeOf(item);
    return prototype != nullptr ? prototype->block.weaponKind : 0;
}

// The size comes from a different field for each class, and any other class gives 0, which
// AmmunitionBarValue shows as an empty bar.
std::int32_t CapacityOf(const Item& item) {
    const ItemPrototype* prototype = PrototypeOf(&item);
    if (prototype == nullptr) {
        return 0;
    }
    if (prototype->itemClass == item_class::kWeapon) {
        return prototype->block.magazine;
    }
    return prototype->itemClass == item_class::kAmmunition ? prototype->block.capacity : 0;
}

// 0 for no item matches the 0 that marks an empty selector entry.
std::int32_t PrototypeIndexOf(const Item* item) {
    return item != nullptr && item->GetPrototype() != nullptr ? item->GetPrototype()->GetId() : 0;
}

// The robot's general list, in order.
std::vector<Item*> CarriedItems(Robot& robot) {
    std::vector<Item*> items;
    const std::vector<std::uint32_t>* list = robot.GetChildList(kGeneralPlace, 0);
    Client* client = GetClient();
    if (list == nullptr || client == nullptr || !client->worldManager) {
        return items;
    }
    for (std::uint32_t id : *list) {
        Item* item = id != 0 ? AsItem(client->worldManager->GetEntityById(static_cast<std::int32_t>(id))) : nullptr;
        // Ids that give no usable item still add a null, so that a position here equals the
        // position in the robot's list. ApplySelector sends that position as the source place;
        // leaving the nulls out would shift it.
        items.push_back(item != nullptr && !item->IsDeleted() ? item : nullptr);
    }
    return items;
}

// ----- the panels

void SetBar(DialogItem* item, float value) {
    // The upper twelve bits of the type hold the item's class. They are compared before the cast,
    // so an item of another class is ignored instead of being misread.
    DialogProgress* bar = item != nullptr && (item->GetType() & 0xFFF00000u) == DialogClass::Progress
                              ? static_cast<DialogProgress*>(item)
                              : nullptr;
    // This runs every frame, so the bar is touched only when its value differs.
    if (bar != nullptr && bar->GetValue() != value) {
        bar->SetValue(value);
    }
}

// A lamp is lit when its slot holds an armed weapon that has finished its cooldown.
bool LampLit(Robot& robot, std::int32_t slot) {
    Item* item = SlotItem(robot, slot);
    return item != nullptr && robot.IsWeaponArmed(*item) && item->GetCooldown() == 0;
}

void UpdatePanel(const DlgWrk::WeaponPanel& panel, Robot* robot, std::int32_t slot) {
    const std::array<std::int32_t, 3> lamps = hud::LampSlotsOf(slot);
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        // Lamps are set before the weapon check below, because they belong to other slots and can
        // be lit while the weapon slot itself is empty.
        SetItemVisible(panel.ReloadLamps[i], robot != nullptr && LampLit(*robot, lamps[i]));
    }
    Item* weapon = robot != nullptr ? SlotItem(*robot, slot) : nullptr;
    // Covers both a missing robot and an empty slot, so below this point robot is not null.
    if (weapon == nullptr) {
        SetBar(panel.Reload, 0.0f);
        SetBar(panel.Ammunition, 0.0f);
        SetItemVisible(panel.Info, false);
        return;
    }
    const auto reloadMs = static_cast<std::uint32_t>(weapon->GetStat(kStatReloadTime, 0.0f, true));
    SetBar(panel.Reload, hud::ReloadBarValue(reloadMs, weapon->GetCooldown()));
    Item* loaded = SlotItem(*robot, hud::AmmunitionSlotOf(slot));
    // The bar shows the rounds of the loaded ammunition when its kind fits the weapon, and
    // otherwise the weapon's own rounds. CapacityOf takes the same source, so rounds and capacity
    // always belong to one item.
    const Item& source = loaded != nullptr && AmmunitionTypeOf(loaded) == AmmunitionTypeOf(weapon) ? *loaded : *weapon;
    SetBar(panel.Ammunition, hud::AmmunitionBarValue(source.GetAmmo(), CapacityOf(source)));
    SetItemVisible(panel.Info, true);
}

// ----- the selector

std::uint32_t WorldClockMs(const Client& client) {
    return static_cast<std::uint32_t>(client.GetWorldClock().steppedTimeMs);
}

bool IsAmmunitionFor(const Item* item, std::int32_t ammunitionType) {
    const ItemPrototype* prototype = PrototypeOf(item);
    return prototype != nullptr && prototype->itemClass == item_class::kAmmunition &&
           prototype->block.weaponKind == ammunitionType;
}

// Lists one kind for each carried stack, in list order and with repeats; CollectAmmunitionKinds
// removes those. Null places in the list fail IsAmmunitionFor.
std::vector<std::int32_t> CarriedKinds(Robot& robot, std::int32_t ammunitionType) {
    std::vector<std::int32_t> kinds;
    for (Item* item : CarriedItems(robot)) {
        if (IsAmmunitionFor(item, ammunitionType)) {
            kinds.push_back(PrototypeIndexOf(item));
        }
    }
    return kinds;
}

// Draws each entry from the prototype index in its UserData, so that value must be written first.
void ShowEntries(GameMain& game) {
    DlgWrk::HudItems& items = game.hud.items;
    const DialogImage* emptyLook = items.SelProt != nullptr ? items.SelProt->AsImage() : nullptr;
    for (DialogItem* entry : items.Sel) {
        DialogImage* image = entry != nullptr ? entry->AsImage() : nullptr;
        if (image == nullptr) {
            continue;
        }
        const EntityPrototype* prototype = entry->UserData != 0 ? GetPrototypeByIndex(entry->UserData) : nullptr;
        // A cast from null gives null, so an empty entry, an unknown index and a prototype without
        // an icon all take the empty look.
        const auto* kind = dynamic_cast<const ActivePrototype*>(prototype);
        if (kind != nullptr) {
            ShowShaderIcon(image, kind->icon);
        } else if (emptyLook != nullptr) {
            image->CopyShader(*emptyLook);
        } else {
            image->SetShader(0);
        }
    }
}

hud::SelectorEntries ReadEntries(const GameMain& game) {
    hud::SelectorEntries entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DialogItem* entry = game.hud.items.Sel[i];
        // A missing entry item reads as empty, which keeps the positions of the others.
        entries[i] = entry != nullptr ? entry->UserData : 0;
    }
    return entries;
}

// The entry items themselves store the selector's contents: ReadEntries gets back what was written
// here, so no second copy has to be kept in step.
void WriteEntries(GameMain& game, const hud::SelectorEntries& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (DialogItem* entry = game.hud.items.Sel[i]) {
            entry->UserData = entries[i];
        }
    }
    ShowEntries(game);
}

// The selector's kinds for the weapon of a slot; false without a weapon or
// without any kind.
bool OpenSelector(GameMain& game, Client& client, Robot& robot, std::int32_t slot) {
    // All the checks come before the first write, so a false result leaves the entries, the slot
    // and the time as they were.
    Item* weapon = SlotItem(robot, slot);
    if (weapon == nullptr) {
        return false;
    }
    const std::int32_t loaded = PrototypeIndexOf(SlotItem(robot, hud::AmmunitionSlotOf(slot)));
    const std::vector<std::int32_t> kinds =
        hud::CollectAmmunitionKinds(loaded, CarriedKinds(robot, AmmunitionTypeOf(weapon)));
    if (kinds.empty()) {
        return false;
    }
    WriteEntries(game, hud::FillSelector(loaded, kinds));
    SetItemVisible(game.hud.items.BulletsSelect, true);
    game.hud.selectorSlot = slot;
    // The time without a change counts from here, and StepAmmunitionSelector restarts it on each
    // press.
    game.hud.selectorTimeMs = WorldClockMs(client);
    return true;
}

void MoveItem(Client& client, const Item& item, const ItemSlot& from, const ItemSlot& to) {
    client.SendReplaceItem(from, to, static_cast<std::int32_t>(item.GetId()), 1);
}

// Sends up to two moves: the loaded ammunition goes back to the general list, then the first
// carried item of the chosen kind goes into the freed slot. The order matters, since both moves
// use the same ammunition slot.
void ApplySelector(GameMain& game, Client& client, Robot& robot, std::int32_t slot) {
    // The weapon may have left the slot since the selector was opened.
    if (SlotItem(robot, slot) == nullptr) {
        return;
    }
    const auto holder = static_cast<std::int32_t>(robot.GetId());
    const std::int32_t ammunitionSlot = hud::AmmunitionSlotOf(slot);
    const ItemSlot loadedPlace{holder, kSlotPlace, static_cast<std::uint16_t>(ammunitionSlot)};
    if (const Item* loaded = SlotItem(robot, ammunitionSlot)) {
        MoveItem(client, *loaded, loadedPlace, ItemSlot{holder, kGeneralPlace, kAnyIndex});
    }
    const std::int32_t chosen = ReadEntries(game)[hud::kChosenEntry];
    // An empty choice ends here, after the unloading, so the weapon is left without ammunition in
    // its slot.
    if (chosen == 0) {
        return;
    }
    const std::vector<Item*> carried = CarriedItems(robot);
    for (std::size_t index = 0; index < carried.size(); ++index) {
        // Null places are passed over but still counted, so index remains the place in the robot's
        // list.
        if (carried[index] != nullptr && PrototypeIndexOf(carried[index]) == chosen) {
            const ItemSlot from{holder, kGeneralPlace, static_cast<std::uint16_t>(index)};
            MoveItem(client, *carried[index], from, loadedPlace);
            return;
        }
    }
}

struct SelectorContext {
    GameMain* game = nullptr;
    Client* client = nullptr;
    Robot* robot = nullptr;
};

// The robot is taken from the client, so a robot that is not null implies a client as well. The
// callers check only the game record and the robot before they use all three.
SelectorContext Context() {
    SelectorContext context;
    context.game = hud_items::OpenRecord();
    context.client = GetClient();
    context.robot = context.client != nullptr ? context.client->gameInterface.GetPlayerRobot() : nullptr;
    return context;
}

} // namespace

void UpdateWeaponPanels(Robot* robot) {
    GameMain* game = hud_items::OpenRecord();
    if (game == nullptr) {
        return;
    }
    // Panel 0 shows slot 8 and panel 1 shows slot 9.
    constexpr std::array<std::int32_t, 2> kWeaponSlots = {8, 9};
    for (std::size_t i = 0; i < kWeaponSlots.size(); ++i) {
        UpdatePanel(game->hud.items.weapons[i], robot, kWeaponSlots[i]);
    }
}

// A press for the open slot steps the row; a press for another slot first applies the open choice
// and then opens the new row.
void StepAmmunitionSelector(std::int32_t slot) {
    const SelectorContext c = Context();
    if (c.game == nullptr || c.robot == nullptr) {
        return;
    }
    DlgWrk::HudState& hud = c.game->hud;
    if (slot == hud.selectorSlot) {
        // Each press restarts the wait, so the choice is not applied while the player is still
        // stepping.
        hud.selectorTimeMs = WorldClockMs(*c.client);
        hud::SelectorEntries entries = ReadEntries(*c.game);
        hud::RotateSelector(entries);
        WriteEntries(*c.game, entries);
        return;
    }
    if (hud.selectorSlot != DlgWrk::HudState::kNoSelector) {
        // Must come before OpenSelector, which overwrites the entries that hold the choice for the
        // old slot.
        ApplySelector(*c.game, *c.client, *c.robot, hud.selectorSlot);
    }
    OpenSelector(*c.game, *c.client, *c.robot, slot);
}

// Leaves the selector's slot and entries unchanged, so a second call would send the moves again.
void ApplyAmmunitionSelector() {
    const SelectorContext c = Context();
    if (c.game != nullptr && c.robot != nullptr && c.game->hud.selectorSlot != DlgWrk::HudState::kNoSelector) {
        ApplySelector(*c.game, *c.client, *c.robot, c.game->hud.selectorSlot);
    }
}
