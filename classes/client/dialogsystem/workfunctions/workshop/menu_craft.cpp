// Sections: lookups (prototypes, the player's robot and location);
// acceptance; the slots and their temporary items; the display of the
// answers; the drop; the craft button and the amount picker; creation and
// the work functions.

#include "classes/client/dialogsystem/workfunctions/workshop/menu_craft.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_items_amount.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/inventory_records.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/dialogsystem/workfunctions/workshop/workshop_display.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/active.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "classes/entities/location.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"
#include "classes/world/world_manager.h"

#include <cstddef>
#include <memory>
#include <string>

namespace {

using CraftData = DlgWrk::MenuDataCraftMain;
using CraftSlot = DlgWrk::MenuDataCraftMain::Slot;

constexpr std::int32_t kOpenSound = 3;
// Item parameter 2: health, for a design the uses it has left.
constexpr std::uint32_t kHealthParam = param_id::kHitPoints;

// The one record shared by the window's work function, the button hook and the server's answers.
// It may be null, so those entry points test it before use.
CraftData* Data() {
    return CraftData::instance;
}

// ----- lookups

// A prototype named in a server's answer: 0 stands for the default one.
bool IsItemPrototype(const EntityPrototype* prototype) {
    // The null test comes first because callers pass the result of a lookup directly. A true
    // answer is what permits the cast to ItemPrototype in ShowRequirementList and
    // ShowRequirements.
    return prototype != nullptr &&
           class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kItem));
}

ItemPrototype* AnswerItemPrototype(std::int32_t id) {
    return static_cast<ItemPrototype*>(workshop::ItemPrototypeOf(id));
}

// Such an item is rebuilt as itself: the result is its own prototype, not the one named by
// craftPrototype.
bool IsDestroyedRebuildable(const Item& item, const ItemPrototype& prototype) {
    return item.HasFlag(entity_flag::kDestroyed) && prototype.craftWhenDestroyed != 0;
}

bool HasUncraftGroup(const EntityPrototype& prototype) {
    return prototype.GetVars().Get(vars::item_prot_uncraft_group) != 0;
}

Entity* PlayerHero() {
    Client* client = GetClient();
    return client != nullptr ? client->GetInterface().GetPlayerEntity() : nullptr;
}

// The holder is checked for its class before the cast, so callers get either a real Active or
// null, also when there is no client yet.
Active* PlayerRobot() {
    Client* client = GetClient();
    Entity* robot = client != nullptr ? client->GetInterface().GetHolder() : nullptr;
    return robot != nullptr && class_code::IsKindOf(robot->GetType(), class_code::kActive) ? static_cast<Active*>(robot)
                                                                                           : nullptr;
}

// The building flags of the location the player's robot stands in; 0
// outside one.
std::uint32_t PlayerBuildingFlags() {
    Client* client = GetClient();
    Entity* robot = PlayerRobot();
    // The client needs no test of its own here: PlayerRobot returns null without a client, and a
    // null robot skips the call.
    Entity* holder = robot != nullptr ? client->GetInterface().GetHolder(robot) : nullptr;
    // A robot held by something other than a location gives no flags, and AcceptCraftItem then
    // refuses whatever is dropped.
    if (holder == nullptr || !class_code::IsKindOf(holder->GetType(), class_code::kLocation)) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<Location*>(holder)->GetLocationFlags());
}

float HeroParam(std::uint32_t id) {
    Entity* hero = PlayerHero();
    // Without a hero each value reads as 0, so the requirement lines can still be filled.
    return hero != nullptr ? hero->GetParam(id) : 0.0f;
}

bool RobotCarries(std::int32_t prototypeId, std::int32_t amount) {
    const Active* robot = PlayerRobot();
    return robot != nullptr && robot->HasItemAmount(prototypeId, amount);
}

// ----- the slots and their temporary items

// Only items the window made for display are its own: an item of the world
// has an id and stays, whichever image shows it.
void ReleaseShownEntity(DialogImage* image) {
    if (image == nullptr || image->ShownEntity == nullptr) {
        return;
    }
    // The id decides ownership. An entity made by MakeShownItem is deleted here, while a world
    // item with an id, such as the one in the design slot, is only let go.
    if (image->ShownEntity->GetId() == 0) {
        delete image->ShownEntity;
    }
    // Clearing the pointer makes a second release harmless. That is needed because Destroy and the
    // slot image's own Destroy message can both reach the same image.
    image->ShownEntity = nullptr;
}

void TakeLook(DialogImage* image, const DialogImage* look) {
    // The looks come from sample images in the layout (SlotEmpty, SlotGreen, SlotRed). A layout
    // that lacks a sample or a slot part keeps the picture it has.
    if (image != nullptr && look != nullptr) {
        image->CopyShader(*look);
    }
}

void ShowIcon(DialogImage* image, const ItemPrototype& prototype) {
    ShowShaderIcon(image, prototype.icon);
}

void Decorate(DialogImage* image, Item* item, const EntityPrototype* overlay) {
    if (image == nullptr) {
        return;
    }
    // The outline depends on a particular item, the overlay only on a prototype. Components pass
    // no item and so get the overlay alone.
    if (item != nullptr) {
        image->GetSprite().ApplyItemOutline(item);
    }
    image->GetSprite().ApplyDesignOverlay(overlay);
}

void EmptySlot(const CraftData& data, const CraftSlot& slot) {
    SetItemVisible(slot.image, false);
    ReleaseShownEntity(slot.image);
    TakeLook(slot.frame, data.SlotEmpty);
    SetItemVisible(slot.amount, false);
}

// Empties what the window displays but leaves the design image's ShownEntity alone.
// ShowRequirements relies on this: it clears first and then compares the answer's item with the
// one still in the design slot. The design picture does become empty, so the answers draw its icon
// again.
void CraftClear(CraftData& data) {
    workshop::EmptyText(data.NeedMoney);
    workshop::EmptyText(data.NeedMoney1);
    workshop::EmptyText(data.NeedEngineering);
    TakeLook(data.result.frame, data.SlotEmpty);
    workshop::EmptyText(data.result.amount);
    TakeLook(data.design.image, data.SlotEmpty);
    EmptySlot(data, data.result);
    for (const CraftSlot& slot : data.components) {
        EmptySlot(data, slot);
    }
}

// ----- the display of the answers

// Shows a needed value against the hero's; false when it is not met.
bool ShowRequirement(DialogText* text, std::int32_t needed, std::uint32_t heroParam) {
    return workshop::ShowRequirement(text, static_cast<float>(needed), HeroParam(heroParam));
}

bool ShowPaidRequirement(DialogText* text, std::int32_t needed, std::uint32_t heroParam) {
    const bool met = ShowRequirement(text, needed, heroParam);
    // The line is enabled whether or not the hero can pay. Only the returned value carries the
    // shortage on to the result's frame.
    DlgWrk::SetEnabled(text, true);
    return met;
}

// A new item of the prototype for display; null when none can be made.
Item* MakeShownItem(ItemPrototype& prototype, CraftSlot& slot) {
    // Without an image nothing would own the new entity, so none is made.
    if (slot.image == nullptr) {
        return nullptr;
    }
    Entity* made = prototype.CreateEntity();
    if (made == nullptr) {
        return nullptr;
    }
    made->SetPrototype(&prototype);
    // The old entity is released only once the new one exists, so a failed creation leaves the
    // slot's entity as it was. From here on the image holds the new one until ReleaseShownEntity.
    ReleaseShownEntity(slot.image);
    slot.image->ShownEntity = made;
    return static_cast<Item*>(made);
}

void SetFullHealth(Item& item) {
    item.SetParam(kHealthParam, item.GetStat(kStatMaxHitPoints, 0.0f, true), 0);
}

// One component in its slot; false when the player's robot lacks it.
bool ShowComponent(const CraftData& data, CraftSlot& slot, ItemPrototype& prototype, std::int32_t amount) {
    // A failed creation costs only the entity behind the picture: the icon, the amount and the
    // frame below are still shown from the prototype.
    if (Item* item = MakeShownItem(prototype, slot)) {
        SetFullHealth(*item);
        if (amount > 1) {
            item->SetParam(param_id::kAmount, static_cast<float>(amount), 0);
        }
    }
    // A single piece gets no number. With amount 5 the slot reads "5" and the shown item holds 5;
    // with amount 1 the text stays hidden, as EmptySlot left it.
    if (amount > 1 && slot.amount != nullptr) {
        slot.amount->SetTextFormat("%i", amount);
        slot.amount->RebuildText(false);
        SetItemVisible(slot.amount, true);
    }
    ShowIcon(slot.image, prototype);
    SetItemVisible(slot.image, true);
    Decorate(slot.image, nullptr, &prototype);
    // The whole amount must be carried: for 5 pieces HasItemAmount is asked about 5, and a false
    // answer turns the frame red and the returned value false.
    const bool carried = RobotCarries(prototype.GetId(), amount);
    TakeLook(slot.frame, carried ? data.SlotGreen : data.SlotRed);
    return carried;
}

void ShowResultLook(const CraftData& data, const ItemPrototype& prototype, bool met) {
    ShowIcon(data.result.image, prototype);
    SetItemVisible(data.result.image, true);
    TakeLook(data.result.frame, met ? data.SlotGreen : data.SlotRed);
}

Item* DesignSlotItem(const CraftData& data) {
    return data.design.image != nullptr ? AsItem(data.design.image->ShownEntity) : nullptr;
}

bool IsOpen(const CraftData& data) {
    // Destroy sets root and dialogSystem to null, so a server answer that arrives after the window
    // has closed stops here and does not touch items that are gone.
    return data.root != nullptr && data.dialogSystem != nullptr && data.dialogSystem->IsDialogOpen(kCraftDialog);
}

// The values a requirement list names by the rules' special prototypes.
struct SpecialNeeds {
    std::int32_t money = 0;
    std::int32_t regls = 0;
    std::int32_t engineering = 0;
};

// Takes a value out of the list when its id is one of the three the world's rules name, and
// returns true so that it uses no component slot. A value listed twice keeps its last amount.
// Without a world no id is special.
bool IsSpecialNeed(std::int32_t id, std::int32_t amount, SpecialNeeds& needs) {
    Client* client = GetClient();
    if (client == nullptr || client->worldManager == nullptr) {
        return false;
    }
    const GameEntrySettings& rules = client->worldManager->rules;
    if (id == rules.heroSkillEngineeringIndex) {
        needs.engineering = amount;
    } else if (id == rules.heroMoney1Index) {
        needs.money = amount;
    } else if (id == rules.heroMoney2Index) {
        needs.regls = amount;
    } else {
        return false;
    }
    return true;
}

// Walks the list as the window reads it: the special values, and the item
// components one slot each until the slots run out. False when a shown
// component is missing.
bool ShowRequirementList(CraftData& data, const CraftPairs& requirements, SpecialNeeds& needs) {
    bool met = true;
    std::size_t next = 0;
    for (const auto& [id, amount] : requirements) {
        // Entries with id 0 and special values are passed over without moving `next`, so
        // components fill the slots without gaps. For the list money, A, 0, B the slots get A and
        // then B.
        if (id == 0 || IsSpecialNeed(id, amount, needs)) {
            continue;
        }
        EntityPrototype* prototype = GetPrototypeByIndex(id);
        if (!IsItemPrototype(prototype)) {
            continue;
        }
        if (next >= data.components.size()) {
            break;
        }
        // ShowComponent stands before the && so that it runs for each component, also after one
        // was missing. The other way round, the first red slot would leave the rest empty.
        met = ShowComponent(data, data.components[next], *static_cast<ItemPrototype*>(prototype), amount) && met;
        // Filling the last slot ends the walk at once, so a special value counts only when it
        // stands before that component in the list.
        if (++next == data.components.size()) {
            break;
        }
    }
    return met;
}

std::vector<ItemModifier> ModifierList(const CraftPairs& modifiers) {
    std::vector<ItemModifier> list;
    for (const auto& [id, level] : modifiers) {
        // The casts are explicit because the braces refuse narrowing. The id keeps its low 16 bits
        // and the level its low 8, so levels are expected within 0 to 255; 300 would become 44.
        list.push_back({static_cast<std::uint16_t>(id), static_cast<std::uint8_t>(level)});
    }
    return list;
}

// The target item made into the result prototype, with the answer's
// modifiers, in the result slot.
Item* ShowUpgradedCopy(CraftData& data, const Item& target, ItemPrototype& result, const CraftPairs& modifiers) {
    Entity* copy = target.Duplicate();
    if (copy == nullptr || data.result.image == nullptr) {
        // The copy may exist without an image to own it, so it is deleted here. For a failed
        // duplicate the delete acts on null and does nothing.
        delete copy;
        return nullptr;
    }
    // The duplicate first becomes an item of the result prototype and is initialised as one. The
    // answer's modifiers are set last, on the finished item.
    copy->SetPrototype(&result);
    result.InitEntity(*copy, 0);
    ReleaseShownEntity(data.result.image);
    data.result.image->ShownEntity = copy;
    auto* item = static_cast<Item*>(copy);
    item->SetModifiers(ModifierList(modifiers));
    return item;
}

// The common part of the answers of kind 100 and 101.
void ShowRequirements(CraftData& data, std::int32_t target, const CraftPairs& requirements, const CraftPairs& modifiers,
                      bool uncraft) {
    CraftClear(data);
    Item* item = AsItem(FindEntity(target));
    ItemPrototype* own = item != nullptr ? item->GetItemPrototype() : nullptr;
    // The answer must concern the item that lies in the design slot now. If the player has put in
    // another one since asking, the late answer gets no further than the clearing above.
    if (item == nullptr || own == nullptr || item != DesignSlotItem(data)) {
        return;
    }
    if (uncraft && !HasUncraftGroup(*own)) {
        return;
    }
    const bool rebuild = !uncraft && IsDestroyedRebuildable(*item, *own);
    // Picks what the result slot shows. Taking apart and rebuilding both show the item's own
    // prototype; an ordinary upgrade shows the one craftPrototype names, which may not exist.
    EntityPrototype* result = uncraft || rebuild ? own : GetPrototypeByIndex(own->craftPrototype);
    SpecialNeeds needs;
    bool met = ShowRequirementList(data, requirements, needs);
    if (!requirements.empty()) {
        if (needs.money > 0) {
            met = ShowPaidRequirement(data.NeedMoney, needs.money, hero_param::kMoney) && met;
        }
        if (needs.regls > 0) {
            met = ShowPaidRequirement(data.NeedMoney1, needs.regls, hero_param::kPaidAmount) && met;
        }
    }
    const bool resultIsItem = IsItemPrototype(result);
    // The engineering line is shown even when the list names no level, with a need of 0. It is
    // left out only when there is neither a result item nor an item to take apart.
    if (uncraft || resultIsItem) {
        met = ShowRequirement(data.NeedEngineering, needs.engineering, hero_param::kEngineering) && met;
    }
    if (!resultIsItem) {
        return;
    }
    ShowIcon(data.design.image, *own);
    Decorate(data.design.image, item, own);
    auto& resultPrototype = static_cast<ItemPrototype&>(*result);
    Item* shown = ShowUpgradedCopy(data, *item, resultPrototype, modifiers);
    // The copy was duplicated from a destroyed item, so its health is raised to the full value to
    // show it as it will be after rebuilding.
    if (shown != nullptr && rebuild) {
        SetFullHealth(*shown);
    }
    ShowResultLook(data, resultPrototype, met);
    Decorate(data.result.image, shown, &resultPrototype);
}

// ----- the drop

void SendComponentListRequest(const EntityPrototype& design) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    NetBitStream stream;
    // The message byte comes first, then the id of the design's prototype, not of the item: the
    // component list depends only on the kind of design.
    stream.WriteUInt8(MsgRequestCraftComponentList);
    stream.WriteInt32(design.GetId());
    client->Send(stream);
}

void AskRequirements(CraftData& data, Item& item, std::uint32_t flags) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    const ItemPrototype* prototype = item.GetItemPrototype();
    // A design has its own request, answered through CraftReceiveComponents. Nothing is cleared on
    // this path because that function clears the window itself when the answer comes.
    if ((flags & craft_building::kCraft) != 0 && prototype != nullptr && prototype->itemClass == item_class::kDesign) {
        SendComponentListRequest(*prototype);
        return;
    }
    const std::uint32_t kind = (flags & craft_building::kCraft) != 0 ? craft_kind::kCraft : craft_kind::kUncraft;
    client->SendRequireUpgrade(static_cast<std::int32_t>(item.GetId()), kind);
    CraftClear(data);
}

void Drop(CraftData& data, std::int32_t entityId) {
    Item* item = AsItem(FindEntity(entityId));
    ItemPrototype* prototype = item != nullptr ? item->GetItemPrototype() : nullptr;
    const std::uint32_t flags = PlayerBuildingFlags();
    // The item is looked up and judged again at the drop, because it may be gone, or the robot may
    // have left the building, since the drag began.
    if (item == nullptr || prototype == nullptr || AcceptCraftItem(*item, flags) == CraftAcceptance::Refused) {
        return;
    }
    if (data.design.image != nullptr) {
        data.design.image->SetShader(0);
    }
    TakeLook(data.design.frame, data.SlotRed);
    // The old observer goes before the new one is made, so the end of the previous item can no
    // longer empty the slot. The new one reports to the window's root, where Menu_Craft receives
    // it as an ObservedEvent.
    data.designObserver.reset();
    if (data.root != nullptr) {
        data.designObserver = std::make_unique<ObserverDialog>(item, data.root->Id, data.dialogSystem);
    }
    ShowIcon(data.design.image, *prototype);
    Decorate(data.design.image, item, prototype);
    if (data.design.image != nullptr) {
        // The slot only borrows the world's item. The pointer stays valid because OnDesignGone
        // clears it when the observer reports the item destroyed.
        data.design.image->ShownEntity = item;
    }
    TakeLook(data.design.frame, data.SlotGreen);
    AskRequirements(data, *item, flags);
}

std::int32_t MayDrop(const CraftData& data, std::intptr_t param2) {
    const auto* query = reinterpret_cast<const DlgWrk::DropQuery*>(param2);
    DialogSystem* system = data.dialogSystem;
    // A drag that starts and ends under the same root is refused, so the window's own slots are no
    // source for a drop.
    if (query == nullptr || system == nullptr ||
        system->GetRootId(query->sourceSlotId) == system->GetRootId(query->targetId)) {
        return 0;
    }
    return data.design.image != nullptr && system->FindItemAtCursor() == data.design.image ? 1 : 0;
}

// ----- the craft button and the amount picker

void CraftAmountChosen(DlgWrk::MenuItemsAmountData* record) {
    Client* client = GetClient();
    // An amount of zero or less sends nothing.
    if (record != nullptr && client != nullptr && record->amount > 0) {
        client->SendCraft(record->item, record->amount);
    }
}

// Uses the client without a test, so the caller must have made sure of it, as OnCraftButton does.
void CraftDesign(const CraftData& data, const Item& design) {
    Client* client = GetClient();
    const auto id = static_cast<std::int32_t>(design.GetId());
    // Only a single design opens the picker, with its remaining uses as the limit. For a stack one
    // piece is ordered directly: a stack of 3 sends SendCraft(id, 1).
    if (design.GetAmount() != 1) {
        client->SendCraft(id, 1);
        return;
    }
    DlgWrk::MenuItemsAmountData record;
    record.item = id;
    // The design's uses are the server's number: none or fewer leave the
    // picker at the stack's amount.
    record.maximum = WholeItemsAmount(design.GetParam(kHealthParam));
    record.result = &CraftAmountChosen;
    if (data.dialogSystem != nullptr) {
        data.dialogSystem->OpenDialogWith("ItemsAmount", record);
    }
}

void OnCraftButton(DialogItem* /*button*/, std::int32_t /*value*/) {
    CraftData* data = Data();
    Client* client = GetClient();
    Item* item = data != nullptr ? DesignSlotItem(*data) : nullptr;
    const ItemPrototype* prototype = item != nullptr ? item->GetItemPrototype() : nullptr;
    if (prototype == nullptr || client == nullptr) {
        return;
    }
    // The flags are read again at the click, since the robot may have moved after the drop.
    const std::uint32_t flags = PlayerBuildingFlags();
    const auto id = static_cast<std::int32_t>(item->GetId());
    if ((flags & craft_building::kCraft) != 0) {
        if (prototype->itemClass == item_class::kDesign) {
            CraftDesign(*data, *item);
            return;
        }
        // When neither condition holds, control falls through to the uncraft test. In a building
        // with both flags, an intact item with craftPrototype 0 and an uncraft group of 7 is thus
        // sent as kUncraft.
        if (prototype->craftPrototype != 0 || IsDestroyedRebuildable(*item, *prototype)) {
            client->SendUpgradeItem(id, craft_kind::kCraft, 0);
            return;
        }
    }
    if ((flags & craft_building::kUncraft) != 0 && HasUncraftGroup(*prototype)) {
        client->SendUpgradeItem(id, craft_kind::kUncraft, 0);
    }
}

// ----- creation and the work functions

template <class Kind>
Kind* Named(DialogItem* parent, const char* name) {
    return DlgWrk::ChildAs<Kind>(parent, name);
}

// The design slot is built without an amount text, so `amount` may be null in a slot, and
// ShowComponent tests it before writing.
CraftSlot FindSlot(DialogItem* holder, bool withAmount) {
    CraftSlot slot;
    slot.image = Named<DialogImage>(holder, "Slot");
    slot.frame = Named<DialogImage>(holder, "State");
    slot.amount = withAmount ? Named<DialogText>(holder, "Amount") : nullptr;
    return slot;
}

void CraftFindItems(CraftData& data, DialogItem* root) {
    data.dialogSystem = root->GetDialogSystem();
    data.root = root;
    data.parentItem = root;
    data.ToolTips = root->FindChild("ToolTips");
    data.NeedMoney = Named<DialogText>(root, "NeedMoney");
    data.NeedMoney1 = Named<DialogText>(root, "NeedMoney1");
    data.NeedEngineering = Named<DialogText>(root, "NeedEngineering");
    data.SlotEmpty = Named<DialogImage>(root, "SlotEmpty");
    data.SlotGreen = Named<DialogImage>(root, "SlotGreen");
    data.SlotRed = Named<DialogImage>(root, "SlotRed");
    data.design = FindSlot(root->FindChild("SlotDesign"), false);
    data.result = FindSlot(root->FindChild("SlotItem"), true);
    // The record outlives the window, so slots of an earlier opening must go before new ones are
    // added. The layout's children under "Slots" then decide how many components can be shown and
    // in which order.
    data.components.clear();
    DialogItem* slots = root->FindChild("Slots");
    std::vector<DialogItem*> children;
    if (slots != nullptr && data.dialogSystem != nullptr) {
        data.dialogSystem->GetChildren(slots->Id, children);
    }
    for (DialogItem* child : children) {
        data.components.push_back(FindSlot(child, true));
    }
    data.Craft = Named<DialogButton>(root, "Craft");
}

void Create(CraftData& data, DialogItem* root) {
    if (root->GetDialogSystem() == nullptr) {
        return;
    }
    CraftFindItems(data, root);
    data.data.Load(*data.dialogSystem);
    if (data.Craft != nullptr) {
        data.Craft->SetHookEvent(DialogHook::ButtonClick, &OnCraftButton);
    }
    // The empty design slot starts with the red frame, and Drop turns it green once it holds an
    // accepted item.
    TakeLook(data.design.frame, data.SlotRed);
    data.dialogSystem->PlaySound(kOpenSound);
    data.designObserver.reset();
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Craft, true);
}

// The images of a closing window go after this; what the window made for
// display goes with them, and nothing of it is reached again.
void Destroy(CraftData& data) {
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Craft, false);
    // The observer goes first, so that no report about the design item reaches a window that is
    // half taken down.
    data.designObserver.reset();
    // Must happen before the slots are reset below, since the images are reached only through
    // them. The design slot is not released here because its item belongs to the world.
    ReleaseShownEntity(data.result.image);
    for (const CraftSlot& slot : data.components) {
        ReleaseShownEntity(slot.image);
    }
    data.dialogSystem = nullptr;
    data.root = nullptr;
    data.parentItem = nullptr;
    data.ToolTips = nullptr;
    data.NeedMoney = nullptr;
    data.NeedMoney1 = nullptr;
    data.NeedEngineering = nullptr;
    data.SlotEmpty = nullptr;
    data.SlotGreen = nullptr;
    data.SlotRed = nullptr;
    data.design = {};
    data.result = {};
    data.components.clear();
    data.Craft = nullptr;
}

DialogItem* HoveredSlot(const CraftData& data, std::intptr_t param2) {
    DialogSystem* system = data.dialogSystem;
    if (system == nullptr) {
        return nullptr;
    }
    DialogItem* named = system->FindItem(static_cast<std::int32_t>(param2));
    // The id from the message is tried first and the item under the cursor second. Either counts
    // only when it is called "Slot", the name FindSlot looks for, because that image carries the
    // shown entity.
    if (named != nullptr && named->GetName() == "Slot") {
        return named;
    }
    DialogItem* hovered = system->FindItem(system->GetHoveredId());
    return hovered != nullptr && hovered->GetName() == "Slot" ? hovered : nullptr;
}

std::int32_t ToolTip(const CraftData& data, std::intptr_t param1, std::intptr_t param2) {
    DialogItem* slot = HoveredSlot(data, param2);
    DialogImage* image = slot != nullptr ? slot->AsImage() : nullptr;
    return DlgWrk::DescribeItem(image != nullptr ? AsItem(image->ShownEntity) : nullptr, param1);
}

bool OnDesignGone(CraftData& data, std::intptr_t param2) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(param2);
    // Other observers' events arrive through the same message. Only the one set by Drop counts;
    // for the rest false is returned and the default work gets them.
    if (record == nullptr || data.designObserver == nullptr || record->observer != data.designObserver.get()) {
        return false;
    }
    data.designObserver.reset();
    if (data.design.image != nullptr) {
        // The item is going away, so the pointer is dropped without ReleaseShownEntity, which
        // would read the item's id first.
        data.design.image->ShownEntity = nullptr;
    }
    TakeLook(data.design.image, data.SlotEmpty);
    CraftClear(data);
    return true;
}

} // namespace

CraftAcceptance AcceptCraftItem(const Item& item, std::uint32_t buildingFlags) {
    const ItemPrototype* prototype = item.GetItemPrototype();
    if (prototype == nullptr) {
        return CraftAcceptance::Refused;
    }
    // Crafting is tried before taking apart, so an item fit for both in a building with both flags
    // is answered with Craft. Uncraft is returned only when the first test fails.
    if ((buildingFlags & craft_building::kCraft) != 0 &&
        (prototype->itemClass == item_class::kDesign || GetPrototypeByIndex(prototype->craftPrototype) != nullptr ||
         IsDestroyedRebuildable(item, *prototype))) {
        return CraftAcceptance::Craft;
    }
    if ((buildingFlags & craft_building::kUncraft) != 0 && HasUncraftGroup(*prototype)) {
        return CraftAcceptance::Uncraft;
    }
    return CraftAcceptance::Refused;
}

void CraftReceiveComponents(std::int32_t design, std::int32_t money, std::int32_t regls, const CraftPairs& pairs) {
    CraftData* data = Data();
    if (data == nullptr || !IsOpen(*data)) {
        return;
    }
    CraftClear(*data);
    bool met = true;
    if (money > 0) {
        met = ShowPaidRequirement(data->NeedMoney, money, hero_param::kMoney) && met;
    }
    if (regls > 0) {
        met = ShowPaidRequirement(data->NeedMoney1, regls, hero_param::kPaidAmount) && met;
    }
    // The slot follows the pair's own index, unlike in ShowRequirementList: if the second of three
    // pairs has no prototype, slots 0 and 2 are filled and slot 1 stays empty. Pairs beyond the
    // last slot are dropped.
    for (std::size_t i = 0; i < pairs.size() && i < data->components.size(); ++i) {
        if (ItemPrototype* component = AnswerItemPrototype(pairs[i].first)) {
            met = ShowComponent(*data, data->components[i], *component, pairs[i].second) && met;
        }
    }
    const ItemPrototype* designPrototype = AnswerItemPrototype(design);
    if (designPrototype == nullptr || designPrototype->itemClass != item_class::kDesign) {
        return;
    }
    // The level comes from the design's prototype and not from the answer, so it can be checked
    // only after that prototype is known.
    met = ShowRequirement(data->NeedEngineering, designPrototype->block.engineeringLevel, hero_param::kEngineering) &&
          met;
    ShowIcon(data->design.image, *designPrototype);
    ItemPrototype* result = AnswerItemPrototype(designPrototype->block.designedPrototype);
    if (result == nullptr) {
        return;
    }
    Decorate(data->design.image, nullptr, designPrototype);
    if (Item* made = MakeShownItem(*result, data->result)) {
        result->InitEntity(*made, 0);
        SetFullHealth(*made);
        // The design's count of items made shares its field with the
        // design's picture colour.
        const std::int32_t produced = designPrototype->block.designIndex;
        // A count of 1 is written out here, unlike in the component slots. Zero or less leaves
        // both the text and the item's amount untouched.
        if (produced > 0) {
            made->SetParam(param_id::kAmount, static_cast<float>(produced), 0);
            if (data->result.amount != nullptr) {
                data->result.amount->SetTextFormat("%d", produced);
                data->result.amount->RebuildText(false);
                SetItemVisible(data->result.amount, true);
            }
        }
    }
    // Comes last because `met` must hold money, regls, components and engineering before it
    // colours the frame.
    ShowResultLook(*data, *result, met);
}

void CraftShowUpgrade(std::int32_t target, const CraftPairs& requirements, const CraftPairs& modifiers) {
    CraftData* data = Data();
    if (data != nullptr && IsOpen(*data)) {
        ShowRequirements(*data, target, requirements, modifiers, false);
    }
}

void CraftShowUncraft(std::int32_t target, const CraftPairs& requirements, const CraftPairs& modifiers) {
    CraftData* data = Data();
    if (data != nullptr && IsOpen(*data)) {
        ShowRequirements(*data, target, requirements, modifiers, true);
    }
}

std::int32_t Menu_Craft(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    CraftData* data = Data();
    if (item == nullptr || data == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        Create(*data, item);
        break;
    case DialogMessage::Refresh:
        // Only the display is emptied; the dropped item stays in the design slot.
        CraftClear(*data);
        break;
    case DialogMessage::Destroy:
        Destroy(*data);
        break;
    case DialogMessage::ChildNotify:
        DlgWrk::ForwardHover(data->ToolTips, param1, param2);
        break;
    case DialogMessage::ToolTipsRequest:
        return ToolTip(*data, param1, param2);
    case DialogMessage::Command:
        if (param1 == inventory_command::kMayDrop) {
            return MayDrop(*data, param2);
        }
        if (param1 == inventory_command::kDropPlace) {
            // The place may be null, and then nothing is dropped. The command is answered with 0
            // in both cases and does not reach the default work.
            if (const auto* place = reinterpret_cast<const DlgWrk::SlotPlace*>(param2)) {
                Drop(*data, place->item);
            }
            return 0;
        }
        break;
    case DialogMessage::ObservedEvent:
        if (param1 == kEventDestroyed && OnDesignGone(*data, param2)) {
            return kWorkHandled;
        }
        break;
    default:
        break;
    }
    // Create, Refresh, Destroy and ChildNotify also come here after the window's own part, so the
    // default work still runs for them.
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t Menu_CraftSlotItem(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Destroy) {
        // Frees what the slot's image shows when the image itself goes. If the window's Destroy
        // was there first, the pointer is already null and nothing is deleted twice.
        ReleaseShownEntity(item != nullptr ? item->AsImage() : nullptr);
        return kWorkHandled;
    }
    return DialogImage::DefaultWorker(item, message, param1, param2);
}

void RegisterCraftWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Craft", &Menu_Craft);
    system.AddWorkFunction("Menu_CraftSlotItem", &Menu_CraftSlotItem);
    // The research window's slots need the same release of shown entities, so the second name
    // leads to the same function.
    system.AddWorkFunction("Menu_ResearchSlotItem", &Menu_CraftSlotItem);
}
