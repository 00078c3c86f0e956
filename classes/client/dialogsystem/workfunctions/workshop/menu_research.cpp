// Sections: the window's state and the player's entities; slots, looks and
// texts; the upgrade list; showing an answer; drops; the buttons; creation
// and the work function.

#include "classes/client/dialogsystem/workfunctions/workshop/menu_research.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"
#include "classes/client/dialogsystem/workfunctions/workshop/workshop_display.h"
#include "classes/client/dispatch_helpers.h"
#include "classes/client/game_update_records.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/client/message_box_request.h"
#include "classes/common/game_math.h"
#include "classes/entities/item.h"
#include "classes/entities/location.h"
#include "classes/world/world_manager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using DlgWrk::ChildAs;
using DlgWrk::LocationBuilding;
using ResearchData = DlgWrk::MenuDataResearchMain;
using Slot = ResearchData::Slot;

constexpr std::int32_t kOpenSound = 3;
// This and the regls param below are read from the hero, not from the robot; ShowRequirements
// compares them with the costs of an answer.
constexpr std::uint32_t kMoneyParam = 1024;
constexpr std::uint32_t kReglsParam = 0x1000000;
// The stat that an answer's money share is a percentage of.
constexpr std::int32_t kPriceStat = 0;
constexpr std::int32_t kFullHealthStat = 34;
constexpr float kPercent = 100.0f;
// The bonus item a level asks for is hinted at faintly until one is dropped.
constexpr std::uint8_t kBonusHintOpacity = 100;
// "PersonalInfo" speaks of the last levels of a skill line.
constexpr std::int32_t kPersonalInfoFromLevel = 7;
// Observer events: the item is being destroyed; a modifier came or went.
constexpr std::intptr_t kEventDestroyed = 0;
constexpr TextColor kMet{1.0f, 1.0f, 1.0f, 0.0f};
constexpr TextColor kNotMet{1.0f, 1.0f, 0.0f, 0.0f};

// ----- the window's state and the player's entities

ResearchData* Data() {
    // Null is a possible result, so the button handlers, the work function and
    // ResearchShowRequirements test it before use.
    return ResearchData::instance;
}

// ForgetItems sets the root to null when the window is destroyed, so an answer that comes after
// that finds the window closed here.
bool IsOpen(const ResearchData& data) {
    return data.root != nullptr && data.dialogSystem != nullptr && data.dialogSystem->IsDialogOpen(kResearchDialog);
}

// Id 0 stands for an empty slot. Slots keep ids instead of pointers and look the entity up again
// at each use, so callers must be ready for null even when an id is set.
Entity* EntityById(std::int32_t id) {
    Client* client = GetClient();
    return id != 0 && client != nullptr && client->worldManager ? client->worldManager->GetEntityById(id) : nullptr;
}

Item* ItemById(std::int32_t id) {
    return dispatch_helpers::AsItemObject(EntityById(id));
}

// The entity an image refers to through its UserData.
Entity* EntityIn(const DialogImage* image) {
    return image != nullptr ? EntityById(image->UserData) : nullptr;
}

// The UserData of the design slot's image is the single record of which item is being worked on.
// Code that empties the slot must set it to 0, since changing the picture alone leaves the item
// chosen.
Item* DesignItem(const ResearchData& data) {
    return data.design.image != nullptr ? ItemById(data.design.image->UserData) : nullptr;
}

Entity* PlayerHero() {
    Client* client = GetClient();
    return client != nullptr ? client->GetInterface().GetPlayerEntity() : nullptr;
}

Entity* PlayerRobot() {
    Client* client = GetClient();
    return client != nullptr ? client->GetInterface().GetHolder() : nullptr;
}

// The location the player's robot stands in; null outside one.
const Location* PlayerLocation() {
    Client* client = GetClient();
    Entity* robot = PlayerRobot();
    // A robot that is not null proves that the client is not null either, because PlayerRobot
    // needs the client to find it. That is why the client is used here without a test of its own.
    Entity* holder = robot != nullptr ? client->GetInterface().GetHolder(robot) : nullptr;
    return holder != nullptr && class_code::IsKindOf(holder->GetType(), class_code::kLocation)
               ? static_cast<const Location*>(holder)
               : nullptr;
}

// This decides which lines the list offers (skill lines or class lines) and whether the bonus slot
// works. Outside a location it is false, so the class lines are used.
bool InSkillLaboratory() {
    const Location* location = PlayerLocation();
    return location != nullptr && (location->GetLocationFlags() & upgrade::kSkillLaboratoryFlag) != 0;
}

// Without a hero the value reads as 0, so a cost above 0 counts as not met.
float HeroParam(std::uint32_t id) {
    const Entity* hero = PlayerHero();
    return hero != nullptr ? hero->GetParam(id) : 0.0f;
}

bool RobotCarries(std::int32_t prototypeId, std::int64_t amount) {
    Entity* robot = PlayerRobot();
    // The test must stay in front of the cast: HasItemAmount belongs to Active, and the
    // static_cast itself checks nothing.
    return dispatch_helpers::IsActive(robot) && static_cast<Active*>(robot)->HasItemAmount(prototypeId, amount);
}

// The item prototype of an id (0 stands for the default prototype); null
// for a missing one or one of another class.
ItemPrototype* ItemPrototypeOf(std::int32_t id) {
    Client* client = GetClient();
    EntityPrototype* prototype =
        client != nullptr && client->worldManager
            ? client->worldManager->GetPrototypeByIndex(id != 0 ? id : upgrade::kDefaultPrototype)
            : nullptr;
    // The class code is compared first because the static_cast would accept a prototype of another
    // class without complaint.
    return prototype != nullptr &&
                   class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kItem))
               ? static_cast<ItemPrototype*>(prototype)
               : nullptr;
}

// An entity without a prototype gives -1, so callers can compare ids without a null test.
std::int32_t PrototypeIdOf(const Entity& entity) {
    return entity.GetPrototype() != nullptr ? entity.GetPrototype()->GetId() : -1;
}

// The highest level of the skill types on an item.
std::int32_t HighestSkillLevel(Item& item) {
    // The loop includes both end types. The result starts at 0, so an item without skill levels
    // gives 0.
    std::int32_t highest = 0;
    for (std::int32_t type = upgrade::kFirstSkillType; type <= upgrade::kLastSkillType; ++type) {
        highest = std::max(highest, GetRequirementValue(item, type));
    }
    return highest;
}

// A localised template with its one "%s" filled; the template is data, so
// it is never used as a format.
std::string WithName(std::string text, const std::string& name) {
    // Just the first "%s" is replaced, and a text without one comes back unchanged: "Needs %s"
    // with "Chip" gives "Needs Chip". Percent signs in the name do no harm, as nothing formats the
    // result here.
    const std::size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, name);
}

// ----- slots, looks and texts

void Look(DialogImage* image, const DialogImage* model) {
    // SlotEmpty, SlotGreen and SlotRed are images of the dialog that serve as models: a state is
    // shown by copying the shader of one of them. If either side is missing, the image keeps its
    // look.
    if (image != nullptr && model != nullptr) {
        image->CopyShader(*model);
    }
}

// The icon of a prototype, from the client's picture list.
void ShowPrototypePicture(DialogImage* image, const ActivePrototype& prototype) {
    ShowShaderIcon(image, prototype.icon);
}

// An item's icon with its outline and its design overlay.
void ShowItemPicture(DialogImage* image, Item& item) {
    const ActivePrototype* prototype = item.GetActivePrototype();
    ShowShaderIcon(image, prototype != nullptr ? prototype->icon : 0);
    // The outline and the overlay are put on the sprite after the icon is set, and only when it
    // has frames to carry them.
    if (image != nullptr && image->GetSprite().GetFrameCount() > 0) {
        image->GetSprite().ApplyItemOutline(&item);
        image->GetSprite().ApplyDesignOverlay(item.GetPrototype());
    }
}

void EmptyText(DialogText* text) {
    if (text != nullptr) {
        text->ClearText();
        text->RebuildText(false);
    }
}

// A needed value against what the hero has: yellow when met, red when not.
// The text shows the value truncated; the comparison takes it whole.
void ShowNeed(DialogText* text, float needed, float has, bool& met) {
    // Having exactly the needed value is enough. With 100.6 needed and 100.2 at hand the text
    // reads 100 but is red, because the fractions still count in the comparison.
    const bool enough = needed <= has;
    // The verdict is updated before the test for a missing text, so a dialog without that text
    // still keeps the Research button off. Once false, met stays false through later calls.
    met = met && enough;
    if (text == nullptr) {
        return;
    }
    text->SetTextFormat("%d", SaturatingInt(needed));
    text->SetColor(enough ? kMet : kNotMet);
    text->RebuildText(false);
    DlgWrk::SetEnabled(text, true);
}

// A component slot back to empty: the item it showed goes.
void EmptySlot(const ResearchData& data, Slot& slot) {
    SetItemVisible(slot.image, false);
    // ToolTip describes a component through this entity, so once it is released the slot has
    // nothing to describe.
    slot.shown.reset();
    Look(slot.frame, data.SlotEmpty);
    SetItemVisible(slot.amount, false);
}

// The items the window made to show go with it.
void ReleaseShownItems(ResearchData& data) {
    // The design and bonus slots are left out because they show entities of the world, known by
    // id, which the window does not own.
    data.result.shown.reset();
    for (Slot& slot : data.components) {
        slot.shown.reset();
    }
}

// Clears what an answer put on show, but leaves the ids in the design and bonus images alone.
// Callers rely on this: ResearchRefresh and ShowRequirements call it first and then still find the
// item through DesignItem. The upgrade list and the bonus picture also stay as they are.
void ResearchClear(ResearchData& data) {
    data.chosenType = upgrade::kNoType;
    EmptyText(data.NeedMoney);
    EmptyText(data.NeedMoney1);
    EmptyText(data.CurrentUpgrade);
    Look(data.result.frame, data.SlotEmpty);
    Look(data.bonus.frame, data.SlotEmpty);
    Look(data.design.image, data.SlotEmpty);
    SetItemVisible(data.result.image, false);
    SetItemVisible(data.PersonalInfo, false);
    data.result.shown.reset();
    Look(data.result.frame, data.SlotEmpty);
    for (Slot& slot : data.components) {
        EmptySlot(data, slot);
    }
    // The button stays off until ShowRequirements finds that the costs of an answer are met.
    DlgWrk::SetEnabled(data.Research, false);
}

// Unlike ResearchClear, this really empties the bonus slot: the observer, the id and the hint's
// tooltip go. The frame is not touched here; ResearchClear resets it.
void ResearchClearBonus(ResearchData& data) {
    data.bonusObserver.reset();
    if (data.bonus.image != nullptr) {
        data.bonus.image->UserData = 0;
        data.bonus.image->SetToolTips("");
    }
    Look(data.bonus.image, data.SlotEmpty);
}

// The list window shows or hides with everything in it.
void ShowListWindow(const ResearchData& data, bool shown) {
    if (data.ListWindow != nullptr) {
        shown ? data.ListWindow->Restore() : data.ListWindow->Suspend();
    }
}

// The design slot shows its item again.
void ShowDesign(ResearchData& data, Item& item) {
    ShowItemPicture(data.design.image, item);
    Look(data.design.frame, data.SlotGreen);
}

// ----- the upgrade list

void AddSkillRows(DialogList& list, Item& item) {
    if (!upgrade::TakesSkillLines(item.GetItemClass())) {
        return;
    }
    for (const upgrade::Line& line : upgrade::SkillLines()) {
        const std::int32_t level = GetRequirementValue(item, line.type);
        // A skill line that has reached the cap is left out, so a row here means that at least one
        // more level is possible.
        if (level < upgrade::kSkillLevelCap) {
            AddUpgradeRow(line.key, line.type, list, level, upgrade::kSkillLevelCap);
        }
    }
}

void AddClassRows(DialogList& list, Item& item) {
    const EntityPrototype* prototype = item.GetPrototype();
    if (prototype == nullptr) {
        return;
    }
    for (const upgrade::Line& line : upgrade::ClassLines(item.GetItemClass())) {
        // A negative neededStat means the line asks for no stat. Otherwise the stat is cut to a
        // whole number first, so 0.9 counts as 0 and the line is skipped, while 1.0 keeps it.
        if (line.neededStat >= 0 && static_cast<std::int32_t>(item.GetStat(line.neededStat, 0.0f, true)) == 0) {
            continue;
        }
        // The limit comes from the prototype and the level from the item itself. A limit of 0
        // means the prototype does not offer the line; a line already at its limit is still
        // listed.
        const std::int32_t limit = UpgradeLimitOf(prototype, line.type);
        if (limit != 0) {
            AddUpgradeRow(line.key, line.type, list, GetRequirementValue(item, line.type), limit);
        }
    }
}

void ResearchFillUpgradeList(ResearchData& data, Item& item) {
    if (data.List == nullptr) {
        return;
    }
    // The old rows must go first, since the row functions just append. UpdateRows comes last, when
    // the new rows are in place.
    data.List->Clear();
    if (InSkillLaboratory()) {
        AddSkillRows(*data.List, item);
    } else {
        AddClassRows(*data.List, item);
    }
    data.List->UpdateRows();
}

// Takes the window back to the state before a line was asked for: an answer on show is dropped,
// and the list is rebuilt from the item's present levels. The player has to choose a row again to
// see costs.
void ResearchRefresh(ResearchData& data) {
    ResearchClear(data);
    if (Item* item = DesignItem(data)) {
        ShowDesign(data, *item);
        ResearchFillUpgradeList(data, *item);
    }
}

// ----- showing an answer

// The bonus slot in a skill laboratory: a bonus item of the right kind pays
// for the level (the copy's money, regls and components go); without one,
// the item the level asks for is hinted at.
void ShowBonus(ResearchData& data, Item& item, UpgradeRequirements& copy) {
    // This is the item's present level in the chosen line, so chosenType must be set before the
    // call. DropOnBonus and WarnOfCarriedBonus work out the wanted prototype in the same way, and
    // the three must agree.
    const std::int32_t level = GetRequirementValue(item, data.chosenType);
    const std::int32_t wanted = BonusPrototypeForLevel(level);
    // A slot that holds an entity gets no hint, even if its prototype is not the wanted one; in
    // that case the normal costs stay in force.
    if (Entity* bonus = EntityIn(data.bonus.image)) {
        if (PrototypeIdOf(*bonus) == wanted) {
            if (const ActivePrototype* prototype = ItemPrototypeOf(wanted)) {
                ShowPrototypePicture(data.bonus.image, *prototype);
            }
            Look(data.bonus.frame, data.SlotGreen);
            // With these emptied, ShowNeed compares against 0 and ShowComponents has nothing to
            // check. The modifiers are kept, because ShowResult still needs them to build the
            // preview.
            copy.moneyShare = 0;
            copy.regls = 0;
            copy.requirements.clear();
        }
    } else if (const ItemPrototype* prototype = ItemPrototypeOf(wanted); prototype != nullptr && data.bonus.image) {
        // The hint is a picture only. The image's UserData stays 0, so EntityIn still reports an
        // empty slot and no bonus id is sent with the request.
        ShowPrototypePicture(data.bonus.image, *prototype);
        data.bonus.image->GetSprite().SetOpacity(kBonusHintOpacity);
        Client* client = GetClient();
        const std::string hint =
            client != nullptr ? WithName(client->GetText("research_bonus_info"), client->GetPrototypeName(*prototype))
                              : std::string();
        data.bonus.image->SetToolTips(hint.c_str());
    }
    // Shown when the chosen line has reached the late levels while no skill line on the item is at
    // the cap yet.
    if (data.chosenType != upgrade::kNoType && level >= kPersonalInfoFromLevel &&
        HighestSkillLevel(item) < upgrade::kSkillLevelCap) {
        SetItemVisible(data.PersonalInfo, true);
    }
}

void ShowChosenRow(ResearchData& data) {
    // A missing list gives -1, which the next test turns away before the list is used. The size
    // test covers a selection left over from a longer list.
    const std::int32_t row = data.List != nullptr ? data.List->GetSelected() : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= data.List->GetRows().size() || data.CurrentUpgrade == nullptr) {
        return;
    }
    const DialogButton* button = data.List->GetRows()[static_cast<std::size_t>(row)].button;
    if (button != nullptr) {
        data.CurrentUpgrade->SetText(button->GetText().c_str());
        data.CurrentUpgrade->RebuildText(false);
    }
}

// A component of the answer in its slot, as a new item of its prototype at
// full health; false when the robot does not carry enough of it.
bool ShowComponent(const ResearchData& data, Slot& slot, ItemPrototype& prototype, std::int32_t amount) {
    std::unique_ptr<Entity> made(prototype.CreateEntity());
    if (made == nullptr) {
        // A component that could not be created counts as met, so it does not block the Research
        // button.
        return true;
    }
    prototype.InitEntity(*made, 0);
    // InitEntity runs first, so that the full health stat is read from an initialised item; the
    // tooltip then describes it at full health.
    made->SetParam(param_id::kHitPoints, made->GetStat(kFullHealthStat, 0.0f, true), 0);
    // For a single piece the amount text stays hidden, as EmptySlot left it, and the entity keeps
    // the amount it was made with.
    if (amount > 1) {
        if (slot.amount != nullptr) {
            slot.amount->SetTextFormat("%i", amount);
            slot.amount->RebuildText(false);
        }
        SetItemVisible(slot.amount, true);
        made->SetParam(param_id::kAmount, static_cast<float>(amount), 0);
    }
    slot.shown = std::move(made);
    ShowPrototypePicture(slot.image, prototype);
    SetItemVisible(slot.image, true);
    if (slot.image != nullptr && slot.image->GetSprite().GetFrameCount() > 0) {
        slot.image->GetSprite().ApplyDesignOverlay(&prototype);
    }
    // Components are looked for on the robot, while money and regls are taken from the hero.
    const bool carried = RobotCarries(prototype.GetId(), amount);
    Look(slot.frame, carried ? data.SlotGreen : data.SlotRed);
    return carried;
}

bool ShowComponents(ResearchData& data, const UpgradeRequirements& copy) {
    bool met = true;
    // The smaller of the two counts keeps the index inside both the answer's requirements and the
    // slots that the dialog has.
    const std::size_t count = std::min(copy.requirements.size(), data.components.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& [prototypeId, amount] = copy.requirements[i];
        if (ItemPrototype* prototype = ItemPrototypeOf(prototypeId)) {
            // ShowComponent must stand to the left of the &&. With met first, one missing
            // component would stop the later ones from being drawn. If the first is missing and
            // the second carried, the slots turn red and green and the result is false.
            met = ShowComponent(data, data.components[i], *prototype, amount) && met;
        }
    }
    return met;
}

// The item as it will be: a copy of the design item with the answer's
// modifiers, each added at level 1 as many times as it says.
void ShowResult(ResearchData& data, const Item& item, const UpgradeRequirements& copy) {
    // The modifiers go on a duplicate, so the player's own item is not changed by the preview.
    std::unique_ptr<Entity> made(item.Duplicate());
    Item* result = dispatch_helpers::AsItemObject(made.get());
    if (result == nullptr) {
        return;
    }
    for (const auto& [modifierId, count] : copy.modifiers) {
        // A level never passes the modifiers' cap, so further additions
        // would change nothing.
        const std::int32_t times = std::clamp(count, 0, kMaxModifierLevel);
        for (std::int32_t i = 0; i < times; ++i) {
            result->AddModifier(modifierId, 1);
        }
    }
    data.result.shown = std::move(made);
    if (data.result.image != nullptr && data.design.image != nullptr) {
        // The picture is copied from the design slot, so ShowDesign must have drawn the item there
        // before; ShowRequirements keeps that order.
        data.result.image->CopyShader(*data.design.image);
    }
    SetItemVisible(data.result.image, true);
}

void ShowRequirements(ResearchData& data, const UpgradeRequirements& record) {
    // ShowBonus may strike the costs out, so it works on a copy. The record passed in can be the
    // one the interface keeps, and DropOnBonus shows that one again later.
    UpgradeRequirements copy = record;
    ResearchClear(data);
    Item* item = DesignItem(data);
    if (item == nullptr) {
        return;
    }
    ShowDesign(data, *item);
    // ResearchClear has just reset the chosen type, so it is set again from the answer, and before
    // ShowBonus, which reads the level of that line.
    data.chosenType = copy.kind;
    if (InSkillLaboratory()) {
        ShowBonus(data, *item, copy);
    }
    ShowChosenRow(data);
    bool met = true;
    // The money share is a percentage of the item's price: a share of 25 on a price of 1200 asks
    // for 300. After a fitting bonus the share is 0, and so is the cost.
    const float money = static_cast<float>(copy.moneyShare) * item->GetStat(kPriceStat, 0.0f, true) / kPercent;
    ShowNeed(data.NeedMoney, money, HeroParam(kMoneyParam), met);
    ShowNeed(data.NeedMoney1, static_cast<float>(copy.regls), HeroParam(kReglsParam), met);
    // ShowComponents is called first here too, so the slots are filled even when the money is
    // already short.
    met = ShowComponents(data, copy) && met;
    ShowResult(data, *item, copy);
    Look(data.result.frame, met ? data.SlotGreen : data.SlotRed);
    DlgWrk::SetEnabled(data.Research, met);
}

// ----- drops

void DropOnDesign(ResearchData& data, Item& item) {
    ResearchClear(data);
    ResearchClearBonus(data);
    data.design.image->SetShader(0);
    Look(data.design.frame, data.SlotRed);
    // Assigning the new observer releases the one on the item that was in the slot before.
    // OnObservedEvent later compares against this pointer to tell which item an event is about.
    data.itemObserver = std::make_unique<ObserverDialog>(&item, data.root->Id, data.dialogSystem);
    // From here on DesignItem finds the new item; the buttons and later answers work with this id.
    data.design.image->UserData = static_cast<std::int32_t>(item.GetId());
    ShowDesign(data, item);
    ResearchFillUpgradeList(data, item);
    ShowListWindow(data, true);
}

// A bonus item counts only for the level of the chosen line it pays for.
void DropOnBonus(ResearchData& data, Item& bonus) {
    Item* item = DesignItem(data);
    // Without an item and an answer on show there is no level to pay for, so the drop is ignored.
    // The same happens to a bonus of another prototype, and a bonus already in the slot then
    // stays.
    if (item == nullptr || data.chosenType == upgrade::kNoType ||
        PrototypeIdOf(bonus) != BonusPrototypeForLevel(GetRequirementValue(*item, data.chosenType))) {
        return;
    }
    // This must come before the new id is stored, because it sets UserData to 0 and drops the old
    // observer.
    ResearchClearBonus(data);
    if (const ActivePrototype* prototype = bonus.GetActivePrototype()) {
        ShowPrototypePicture(data.bonus.image, *prototype);
    }
    data.bonus.image->UserData = static_cast<std::int32_t>(bonus.GetId());
    Look(data.bonus.frame, data.SlotGreen);
    data.bonusObserver = std::make_unique<ObserverDialog>(&bonus, data.root->Id, data.dialogSystem);
    Client* client = GetClient();
    if (client != nullptr) {
        // The stored answer is shown again so that the costs fall away. The new id has to be in
        // the slot by now, because ShowBonus looks for the bonus there.
        ShowRequirements(data, client->GetInterface().upgradeRequirements);
    }
}

void Drop(ResearchData& data, std::int32_t entityId) {
    Item* item = ItemById(entityId);
    // The target is the dialog item under the cursor at the moment of the drop. As null is turned
    // away below, a match with a slot image also proves that this image exists, which the drop
    // functions rely on.
    DialogItem* under = data.dialogSystem != nullptr ? data.dialogSystem->FindItemAtCursor() : nullptr;
    if (item == nullptr || under == nullptr) {
        return;
    }
    if (under == data.design.image) {
        DropOnDesign(data, *item);
    } else if (under == data.bonus.image) {
        DropOnBonus(data, *item);
    }
}

std::int32_t MayDrop(const ResearchData& data, const DlgWrk::DropQuery* query) {
    DialogSystem* system = data.dialogSystem;
    // A drag whose source and target lie under the same root dialog is refused.
    if (query == nullptr || system == nullptr ||
        system->GetRootId(query->sourceSlotId) == system->GetRootId(query->targetId)) {
        return 0;
    }
    const DialogItem* under = system->FindItemAtCursor();
    // The bonus slot takes drops only in a skill laboratory; the design slot takes them elsewhere
    // too. The item itself is not judged here: DropOnBonus checks its prototype once it is
    // dropped.
    if (under != nullptr && under == data.bonus.image && InSkillLaboratory()) {
        return 1;
    }
    return under != nullptr && under == data.design.image ? 1 : 0;
}

// ----- the buttons

// A skill line asked for without a bonus item while the robot carries the
// one that would pay for it: the player is told, and nothing is sent.
bool WarnOfCarriedBonus(Item& item, std::int32_t type) {
    Client* client = GetClient();
    const ItemPrototype* bonus = ItemPrototypeOf(BonusPrototypeForLevel(GetRequirementValue(item, type)));
    // If no bonus item exists for this level, or the robot does not carry one, the answer is false
    // and OnResearchButton goes on to send the request.
    if (client == nullptr || PlayerRobot() == nullptr || bonus == nullptr || !RobotCarries(bonus->GetId(), 1)) {
        return false;
    }
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::kNotice;
    request.text = WithName(client->GetText("research_warning_exist_bonus"), client->GetPrototypeName(*bonus));
    // A notice shows its dialog name as its title.
    request.dialogName = client->GetText("research_warning_exist_bonus_title");
    MessageBoxRequest::Show(*client->dialogSystem, request);
    return true;
}

void OnResearchButton(DialogItem* /*button*/, std::int32_t /*value*/) {
    ResearchData* data = Data();
    Client* client = GetClient();
    Item* item = data != nullptr ? DesignItem(*data) : nullptr;
    std::int32_t type = 0;
    if (item == nullptr || client == nullptr || !DlgWrk::SelectedRowData(data->List, type)) {
        return;
    }
    const Entity* bonus = EntityIn(data->bonus.image);
    // An id of 0 tells that no bonus is used. A hint in the slot also gives 0, since it has no
    // entity behind it.
    const std::int32_t bonusId = bonus != nullptr ? static_cast<std::int32_t>(bonus->GetId()) : 0;
    if (bonusId == 0 && upgrade::IsSkillType(data->chosenType) && WarnOfCarriedBonus(*item, data->chosenType)) {
        return;
    }
    // The type sent is that of the selected row, while the warning above looks at the line of the
    // answer on show.
    client->SendUpgradeItem(static_cast<std::int32_t>(item->GetId()), static_cast<std::uint32_t>(type), bonusId);
}

void OnShowListButton(DialogItem* /*button*/, std::int32_t /*value*/) {
    ResearchData* data = Data();
    // Without an item in the design slot there are no lines to choose from, so the list stays as
    // it is.
    if (data != nullptr && DesignItem(*data) != nullptr) {
        ShowListWindow(*data, true);
    }
}

void OnUpgradeRowSelected(DialogItem* /*list*/, std::int32_t /*value*/) {
    ResearchData* data = Data();
    Client* client = GetClient();
    Item* item = data != nullptr ? DesignItem(*data) : nullptr;
    std::int32_t type = 0;
    if (item == nullptr || client == nullptr || !DlgWrk::SelectedRowData(data->List, type)) {
        return;
    }
    client->SendRequireUpgrade(static_cast<std::int32_t>(item->GetId()), static_cast<std::uint32_t>(type));
    // A bonus fits the level of one line, so choosing a row empties the slot; the player drops a
    // bonus again once the answer for the new line is shown.
    ResearchClearBonus(*data);
    ShowListWindow(*data, false);
}

// ----- creation and the work function

Slot FindSlot(DialogItem* parent, bool withAmount) {
    // The slots share the child names "Slot", "State" and "Amount", so the search has to start
    // from the slot's own parent. Where withAmount is false the text stays null, and code that
    // uses it must allow for that.
    Slot slot;
    slot.image = ChildAs<DialogImage>(parent, "Slot");
    slot.frame = ChildAs<DialogImage>(parent, "State");
    slot.amount = withAmount ? ChildAs<DialogText>(parent, "Amount") : nullptr;
    return slot;
}

void ResearchFindItems(ResearchData& data, DialogItem* root) {
    data.dialogSystem = root->GetDialogSystem();
    data.root = root;
    data.parentItem = root;
    data.ToolTips = root->FindChild("ToolTips");
    data.PersonalInfo = root->FindChild("PersonalInfo");
    data.NeedMoney = ChildAs<DialogText>(root, "NeedMoney");
    data.NeedMoney1 = ChildAs<DialogText>(root, "NeedMoney1");
    data.CurrentUpgrade = ChildAs<DialogText>(root, "CurrentUpgrade");
    data.SlotEmpty = ChildAs<DialogImage>(root, "SlotEmpty");
    data.SlotGreen = ChildAs<DialogImage>(root, "SlotGreen");
    data.SlotRed = ChildAs<DialogImage>(root, "SlotRed");
    data.design = FindSlot(root->FindChild("SlotDesign"), false);
    data.result = FindSlot(root->FindChild("SlotItem"), false);
    data.bonus = FindSlot(root->FindChild("SlotBonusItem"), false);
    // The slots are gathered anew for the dialog being opened; without this, slots found earlier
    // would stay in front of the new ones.
    data.components.clear();
    // The dialog decides how many component slots there are. Their order here is the order in
    // which ShowComponents fills them from the answer.
    if (DialogItem* slots = root->FindChild("Slots"); slots != nullptr && data.dialogSystem != nullptr) {
        std::vector<DialogItem*> children;
        data.dialogSystem->GetChildren(slots->Id, children);
        for (DialogItem* child : children) {
            data.components.push_back(FindSlot(child, true));
        }
    }
    data.ListWindow = root->FindChild("ListWindow");
    // The list is searched inside ListWindow and the slider inside the list, so these three lines
    // must keep their order.
    data.List = ChildAs<DialogList>(data.ListWindow, "List");
    data.Slider = ChildAs<DialogSlider>(data.List, "Slider");
    data.Research = ChildAs<DialogButton>(root, "Research");
    data.ShowList = ChildAs<DialogButton>(root, "ShowList");
}

// The items of a closed window are gone: nothing may reach them.
void ForgetItems(ResearchData& data) {
    ReleaseShownItems(data);
    data.root = nullptr;
    data.parentItem = nullptr;
    data.ToolTips = data.PersonalInfo = nullptr;
    data.NeedMoney = data.NeedMoney1 = data.CurrentUpgrade = nullptr;
    data.SlotEmpty = data.SlotGreen = data.SlotRed = nullptr;
    data.design = Slot();
    data.result = Slot();
    data.bonus = Slot();
    data.components.clear();
    data.ListWindow = nullptr;
    data.List = nullptr;
    data.Slider = nullptr;
    data.Research = data.ShowList = nullptr;
}

void ResearchCreate(ResearchData& data, DialogItem* root) {
    ResearchFindItems(data, root);
    if (data.dialogSystem != nullptr) {
        data.data.Load(*data.dialogSystem);
    }
    if (data.Research != nullptr) {
        data.Research->SetHookEvent(DialogHook::ButtonClick, &OnResearchButton);
    }
    if (data.ShowList != nullptr) {
        data.ShowList->SetHookEvent(DialogHook::ButtonClick, &OnShowListButton);
    }
    if (data.List != nullptr) {
        data.List->SetHookEvent(DialogHook::ListSelect, &OnUpgradeRowSelected);
    }
    // The list stays hidden until an item is dropped into the design slot.
    ShowListWindow(data, false);
    Look(data.design.frame, data.SlotRed);
    if (const Location* location = PlayerLocation()) {
        SetItemVisible(root->FindChild("BlackFriday"),
                       (location->GetLocationFlags() & upgrade::kSkillLaboratoryFlag) != 0);
    }
    if (data.dialogSystem != nullptr) {
        data.dialogSystem->PlaySound(kOpenSound);
    }
    // The state object outlives the window, so leftovers of an earlier opening are cleared here.
    data.itemObserver.reset();
    data.bonusObserver.reset();
    data.chosenType = upgrade::kNoType;
    // ResearchDestroy takes this mark back; the two calls belong together.
    DlgWrk::MarkLocationBuilding(LocationBuilding::Research, true);
}

void ResearchDestroy(ResearchData& data) {
    DlgWrk::MarkLocationBuilding(LocationBuilding::Research, false);
    // The observers go before the item pointers are forgotten, because OnObservedEvent uses the
    // slot images without a null test when one of them reports.
    data.itemObserver.reset();
    data.bonusObserver.reset();
    ForgetItems(data);
}

// Each turn of the wheel over the list moves its slider one row on.
void ScrollList(const ResearchData& data) {
    const DialogItem* under = data.dialogSystem != nullptr ? data.dialogSystem->FindItemAtCursor() : nullptr;
    if (under == nullptr || data.List == nullptr || data.Slider == nullptr || data.List->GetRows().empty()) {
        return;
    }
    // The cursor must be over the list window itself or over a direct child of the list; elsewhere
    // the wheel does nothing here.
    if (under != data.ListWindow && under->ParentId != data.List->Id) {
        return;
    }
    // The step is one row's share of the list: with 20 rows it is 0.05, so a position of 0.5
    // becomes 0.55. The test for an empty list above keeps this from dividing by zero.
    const float step = 1.0f / static_cast<float>(data.List->GetRows().size());
    data.Slider->SetPosition(std::max(0.0f, data.List->GetScrollPos() + step));
}

std::int32_t ToolTip(const ResearchData& data, std::intptr_t param1) {
    const DialogItem* hovered = data.dialogSystem != nullptr ? data.dialogSystem->FindItemAtCursor() : nullptr;
    auto* text = reinterpret_cast<DialogText*>(param1);
    // The slot images share the name "Slot", so the name only sorts out other items; the
    // comparisons below find which slot is meant.
    if (hovered == nullptr || text == nullptr || hovered->GetName() != "Slot") {
        return 0;
    }
    Entity* shown = nullptr;
    // Design and bonus slots are looked up in the world by id, while the result and the components
    // are described from the entities the window made itself.
    for (const Slot* slot : {&data.design, &data.bonus}) {
        shown = hovered == slot->image ? EntityIn(slot->image) : shown;
    }
    if (hovered == data.result.image) {
        shown = data.result.shown.get();
    }
    for (const Slot& slot : data.components) {
        shown = hovered == slot.image ? slot.shown.get() : shown;
    }
    Item* item = dispatch_helpers::AsItemObject(shown);
    if (item == nullptr) {
        return 0;
    }
    item->FillDescription(*text);
    return 1;
}

std::int32_t OnObservedEvent(ResearchData& data, std::intptr_t event, std::intptr_t param2) {
    const auto* args = reinterpret_cast<const ObserverEventArgs*>(param2);
    if (event == kEventDestroyed) {
        // Both observers report to the same window, so the sender is matched against the two
        // pointers to learn which slot lost its item.
        const Observer* from = args != nullptr ? args->observer : nullptr;
        if (from != nullptr && from == data.itemObserver.get()) {
            data.itemObserver.reset();
            // The id must be 0 before ResearchRefresh runs, or the refresh could find the item
            // that is being destroyed and draw it again.
            data.design.image->UserData = 0;
            Look(data.design.image, data.SlotEmpty);
        } else if (from != nullptr && from == data.bonusObserver.get()) {
            data.bonusObserver.reset();
            data.bonus.image->UserData = 0;
            Look(data.bonus.image, data.SlotEmpty);
        }
        ResearchRefresh(data);
        return 1;
    }
    // A modifier may change the level that the shown costs were worked out for, so the answer is
    // dropped and the list is filled again.
    if (event == kEventModifierAdded || event == kEventModifierRemoved) {
        ResearchRefresh(data);
        return 1;
    }
    // Tells Menu_Research that the event was not handled here, so it goes on to the default
    // worker.
    return -1;
}

std::int32_t OnCommand(ResearchData& data, std::intptr_t code, std::intptr_t param2) {
    if (code == inventory_command::kMayDrop) {
        // What param2 points to depends on the command: a DropQuery when asking, a SlotPlace when
        // dropping. Reading it as the other type would give wrong data.
        return MayDrop(data, reinterpret_cast<const DlgWrk::DropQuery*>(param2));
    }
    if (const auto* place = reinterpret_cast<const DlgWrk::SlotPlace*>(param2)) {
        Drop(data, place->item);
    }
    return 0;
}

} // namespace

std::int32_t Menu_Research(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    ResearchData* data = Data();
    // Without an item or the window's state, the message goes straight to the default worker.
    if (item == nullptr || data == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        ResearchCreate(*data, item);
        break;
    case DialogMessage::Refresh:
        ResearchRefresh(*data);
        break;
    case DialogMessage::Destroy:
        ResearchDestroy(*data);
        break;
    case DialogMessage::WheelUp:
        ScrollList(*data);
        // The wheel message ends here. Messages that leave the switch by break, such as Create,
        // Refresh and Destroy, also reach the default worker afterwards.
        return 1;
    case DialogMessage::ChildNotify:
        DlgWrk::ForwardHover(data->ToolTips, param1, param2);
        break;
    case DialogMessage::ToolTipsRequest:
        return ToolTip(*data, param1);
    case DialogMessage::Command:
        // Just these two commands are passed on, because OnCommand treats whatever is not kMayDrop
        // as a drop and would misread the param2 of another command.
        if (param1 == inventory_command::kMayDrop || param1 == inventory_command::kDropPlace) {
            return OnCommand(*data, param1, param2);
        }
        break;
    case DialogMessage::ObservedEvent:
        if (const std::int32_t answer = OnObservedEvent(*data, param1, param2); answer != -1) {
            return answer;
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void ResearchShowRequirements(const UpgradeRequirements& record) {
    ResearchData* data = Data();
    // An answer can arrive when the window is already closed; it is then ignored, as there are no
    // dialog items to draw on.
    if (data != nullptr && IsOpen(*data)) {
        ShowRequirements(*data, record);
    }
}

void RegisterResearchWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Research", &Menu_Research);
}
