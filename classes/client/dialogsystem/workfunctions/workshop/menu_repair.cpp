// Sections: the prices and rules; lookups; the prices shown; Create; the
// buttons; Update; the robot's events; the slots; the work functions.
#include "classes/client/dialogsystem/workfunctions/workshop/menu_repair.h"

#include "classes/client/client.h"
#include "classes/client/client_requests.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/robot_card_source.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_action.h"
#include "classes/client/dialogsystem/workfunctions/game/params_window.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/login/login_answers.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using RepairMenu = DlgWrk::MenuDataRepairMain;
using params_window::PlayerRobot;
using params_window::Text;

// The name under which the window closes itself, from Update when the robot leaves the repair area
// and from OnObservedEvent when the robot is destroyed.
constexpr const char* kDialog = "Repair";
constexpr std::int32_t kOpenSound = 3;
// The model turns this far (half the angle of the quaternion) about the
// vertical axis on every update: about half a degree.
constexpr float kHalfTurnPerUpdate = 0.0045692613f;
constexpr std::uint32_t kParamHealth = 2;
constexpr std::uint32_t kParamEnergy = 8;
// Full health is read with GetStat and current health with GetParam, so 34 and the 2 of
// kParamHealth belong to different numberings and can't be swapped.
constexpr std::int32_t kStatFullHealth = 34;
// A slot's bar never looks emptier than this, and takes the mid and the
// low picture below these shares of full health.
constexpr float kLeastShownHealth = 0.03f;
constexpr float kMidHealthShare = 0.4f;
constexpr float kLowHealthShare = 0.2f;
// A slot image's children by position.
constexpr std::size_t kAmountBackChild = 1;
constexpr std::size_t kAmountChild = 2;
constexpr std::size_t kHealthBarChild = 3;

// Cuts the fraction off towards zero, so 99.9 becomes 99. The clamp to two thousand million either
// way keeps the cast inside the int32 range, where it would otherwise be undefined, and NaN or
// infinity becomes 0.
std::int32_t Whole(float value) {
    constexpr float kLimit = 2.0e9f;
    return std::isfinite(value) ? static_cast<std::int32_t>(std::clamp(value, -kLimit, kLimit)) : 0;
}

} // namespace

// ----- the prices and rules

namespace repair {

// Both healths are cut to whole numbers before the subtraction, and the integer division then
// drops a step that is not complete. With 100.9 full and 90.2 left, 100 - 90 = 10 points are
// divided by kBodyHealthStep, and a loss smaller than one step costs 0.
std::int32_t BodyPrice(float fullHealth, float health) {
    return (Whole(fullHealth) - Whole(health)) / kBodyHealthStep * kBodyPricePerStep;
}

// Rounds up, so any cost above zero shows as at least 1: 0.2 gives 1 and 12.1 gives 13. An exact 0
// stays 0, which ShowPrice turns into the text for no price.
std::int32_t ShownItemsPrice(float cost) {
    return Whole(std::ceil(cost));
}

// Counter 0 passes the modulo test, so a step can be due on the first update after Create. The
// energy loses its fraction and must then lie above the limit, not on it, while the healths are
// compared unrounded, so even a loss below one point counts.
bool IsAutomaticStepDue(std::uint32_t counter, float energy, float fullHealth, float health) {
    return counter % kAutomaticStepUpdates == 0 && Whole(energy) > kAutomaticStepEnergy && fullHealth > health;
}

// An id that finds no entity, or one that is not an item, is refused like a design or a destroyed
// item. MayDrop gives this answer to a drop on a slot.
bool SlotTakesEntity(std::int32_t entityId) {
    const Item* item = AsItem(FindEntity(entityId));
    return item != nullptr && item->GetItemClass() != item_class::kDesign && !item->HasFlag(entity_flag::kDestroyed);
}

} // namespace repair

namespace {

// ----- lookups

RepairMenu* Record() {
    // May be null, so callers test it before use; Create gives up without it.
    return RepairMenu::instance;
}

// The root pointer doubles as the mark of an open window: FindItems sets it and Destroy clears it.
// Code that can run outside that span, such as a slot's refresh or a click, goes through here and
// not through Record.
RepairMenu* OpenRecord() {
    RepairMenu* menu = Record();
    return menu != nullptr && menu->root != nullptr ? menu : nullptr;
}

float FullHealth(Entity& entity) {
    return entity.GetStat(kStatFullHealth, 0.0f, true);
}

float Health(const Entity& entity) {
    return entity.GetParam(kParamHealth);
}

// The entities the slots show, in slot order, that are items.
std::vector<Item*> SlotItems(RepairMenu& menu) {
    std::vector<Item*> items;
    std::vector<DialogItem*> slots;
    if (menu.Slots != nullptr) {
        menu.dialogSystem->GetChildren(menu.Slots->Id, slots);
    }
    for (DialogItem* slot : slots) {
        const DlgWrk::SlotItemState* state = FindSlotItemState(slot);
        // Slots keep entity ids and not pointers, since the entity can go away between two
        // messages. An empty slot or an id that no longer finds an item is left out here.
        if (Item* item = state != nullptr ? AsItem(FindEntity(state->item)) : nullptr) {
            items.push_back(item);
        }
    }
    return items;
}

// The items of the robot's cargo, then of its installed slots.
std::vector<Item*> RobotItems(Robot& robot) {
    std::vector<Item*> items;
    // List 0 is the cargo, the same list that Refresh prices.
    for (const std::int32_t list : {0, kSlotKindInstalled}) {
        const std::vector<std::uint32_t>* ids = robot.GetChildList(list, 0);
        // A list the robot does not have is read as empty. The conditional yields a copy of the
        // ids, so the loop does not depend on the robot's own vector.
        for (const std::uint32_t id : ids != nullptr ? *ids : std::vector<std::uint32_t>{}) {
            if (Item* item = AsItem(FindEntity(static_cast<std::int32_t>(id)))) {
                items.push_back(item);
            }
        }
    }
    return items;
}

// These are the local entity ids that SumRepairCost is given in Refresh. Requests to the server
// need ServerIdsOf instead.
std::vector<std::uint32_t> IdsOf(const std::vector<Item*>& items) {
    std::vector<std::uint32_t> ids;
    for (const Item* item : items) {
        ids.push_back(static_cast<std::uint32_t>(item->GetId()));
    }
    return ids;
}

// The menu owns the observer, and assigning a new one deletes the one before it. It is made with
// the root's id, so the root must be set first; its events arrive in Menu_Repair as ObservedEvent.
void WatchRobot(RepairMenu& menu, Robot& robot) {
    menu.robotObserver = std::make_unique<ObserverDialog>(&robot, menu.root->Id, menu.dialogSystem);
}

// ----- the prices shown

void ShowPrice(DialogItem* text, std::int32_t price, const char* noneKey) {
    // Zero and negative prices show the text of noneKey, prices from 1 up the formatted amount.
    SetItemText(text, price < 1 ? Text(noneKey) : FormatLoginText(Text("repair_price"), {price}));
}

// Works out the price texts from the current state, so it can be called at any time while the
// window is open. Without a robot the slots' price is still renewed, but the two prices of the
// robot keep the text they had.
void Refresh(RepairMenu& menu) {
    Robot* robot = PlayerRobot();
    // The observer is missing when the window opened without a robot or the watched one was
    // destroyed. The next refresh that finds a robot starts to watch it here.
    if (robot != nullptr && menu.robotObserver == nullptr) {
        WatchRobot(menu, *robot);
    }
    if (robot != nullptr) {
        const std::int32_t body = repair::BodyPrice(FullHealth(*robot), Health(*robot));
        // The body price is also 0 when less than a whole step of health is missing, so a slightly
        // damaged robot can show as needing no repair.
        SetItemText(menu.PriceGorm,
                    body == 0 ? Text("repair_price_gorm_not_need") : FormatLoginText(Text("repair_price"), {body}));
    }
    ShowPrice(menu.PriceItem, repair::ShownItemsPrice(SumRepairCost(IdsOf(SlotItems(menu)))), "repair_price_not");
    if (robot != nullptr) {
        const std::vector<std::uint32_t>* cargo = robot->GetChildList(0, 0);
        const std::vector<std::uint32_t>* installed = robot->GetChildList(kSlotKindInstalled, 0);
        // The two costs are added as fractions and rounded up once. Costs of 1.2 and 1.3 make 2.5
        // and show as 3, where rounding them apart would show 4.
        const float cost = (cargo != nullptr ? SumRepairCost(*cargo) : 0.0f) +
                           (installed != nullptr ? SumRepairCost(*installed) : 0.0f);
        ShowPrice(menu.PriceItemGorm, repair::ShownItemsPrice(cost), "repair_price_not");
    }
}

// ----- Create

void FindItems(RepairMenu& menu, DialogItem* root) {
    // Has to run before the rest of Create, because loading the data, hooking the buttons and
    // watching the robot use the pointers set here.
    menu.dialogSystem = root->GetDialogSystem();
    menu.root = root;
    menu.parentItem = root;
    DialogItem* parent = menu.parentItem;
    menu.ToolTips = parent->FindChild("ToolTips");
    menu.RepairRobot = parent->FindChild("RepairRobot");
    menu.Model = parent->FindChild("Model");
    menu.Slots = parent->FindChild("Slots");
    menu.PriceGorm = parent->FindChild("PriceGorm");
    menu.PriceItemGorm = parent->FindChild("PriceItemGorm");
    menu.PriceItem = parent->FindChild("PriceItem");
    menu.RepairAllItemGorm = parent->FindChild("RepairAllItemGorm");
    menu.RepairAllItem = parent->FindChild("RepairAllItem");
    menu.LoadWeaponGorm = parent->FindChild("LoadWeaponGorm");
    menu.LoadWeapon = parent->FindChild("LoadWeapon");
    menu.RepairGorm = parent->FindChild("RepairGorm");
}

// Gives null both for a null item and for one that is not a progress bar, so a lookup result can
// be passed in untested.
DialogProgress* AsProgress(DialogItem* item) {
    return dynamic_cast<DialogProgress*>(item);
}

// Gives the model item the look of the player's robot. If the item is no model, or the client or
// the card source is missing, it returns before changing anything and the window works on without
// the picture.
void ShowRobotModel(RepairMenu& menu, Robot& robot) {
    auto* model = dynamic_cast<DialogModel*>(menu.Model);
    Client* client = GetClient();
    std::unique_ptr<RobotCardSource> source = FindRobotCardSource(static_cast<std::uint32_t>(robot.GetId()));
    if (model == nullptr || client == nullptr || source == nullptr) {
        return;
    }
    model->SetModelList(&client->GetResourceLists().models);
    model->SetShaderList(&client->GetResourceLists().shaders);
    // The model and the shader are given as indices, which have a meaning only together with the
    // two lists set just before.
    model->Model = source->GetModelIndex();
    model->Shader = source->GetShaderIndex();
    model->renderValue = source->GetPaintedTexture();
    source->ApplyColors();
    source->CopyAppearance(model->instance);
    model->scaleVector = robot.GetRenderScale();
}

// Kinds that concern the robot as a whole are sent with the default empty list; the two slot kinds
// pass the server ids of the items meant. Without a client nothing is sent.
void SendRepair(std::uint8_t kind, const std::vector<std::uint32_t>& serverIds = {}) {
    if (Client* client = GetClient()) {
        client->SendRepair(kind, serverIds);
    }
}

// Declared early because Create calls it, while its definition has to follow the button handlers
// it refers to.
void HookButtons(RepairMenu& menu);

void Create(DialogItem* root) {
    RepairMenu* menu = Record();
    if (menu == nullptr) {
        return;
    }
    FindItems(*menu, root);
    menu->data.Load(*menu->dialogSystem);
    HookButtons(*menu);
    Robot* robot = PlayerRobot();
    if (robot != nullptr) {
        WatchRobot(*menu, *robot);
        ShowRobotModel(*menu, *robot);
    }
    // Restarts the count that spaces the automatic steps, so their rhythm begins anew with each
    // opening.
    menu->updateCount = 0;
    // The starting point for the progress bar: ShareLeftToRepair measures the remaining damage
    // against the damage at this moment.
    menu->healthAtCreate = robot != nullptr ? Health(*robot) : 0.0f;
    if (DialogProgress* bar = AsProgress(menu->RepairRobot)) {
        // A full bar means that all of the damage is still there. The first Update that finds the
        // robot in the repair area replaces it with the real share, which is 0 for an undamaged
        // robot.
        bar->SetValue(1.0f);
    }
    menu->dialogSystem->PlaySound(kOpenSound);
    Refresh(*menu);
}

// ----- the buttons

void FillMagazine(Item& weapon) {
    const ItemPrototype* prototype = weapon.GetItemPrototype();
    weapon.SetAmmo(prototype != nullptr ? static_cast<std::uint16_t>(prototype->block.magazine) : 0);
}

// The slots' items that have a server id (the request names items by it).
std::vector<std::uint32_t> ServerIdsOf(const std::vector<Item*>& items) {
    // Items without a server id are dropped silently, so the result can be shorter than the input
    // or empty. The callers send their request even then.
    std::vector<std::uint32_t> ids;
    for (const Item* item : items) {
        if (item->HasServerId()) {
            ids.push_back(static_cast<std::uint32_t>(item->GetServerId()));
        }
    }
    return ids;
}

void RepairSlotItems() {
    if (RepairMenu* menu = OpenRecord()) {
        SendRepair(repair_request::kSlotItems, ServerIdsOf(SlotItems(*menu)));
    }
}

// Destroyed weapons are reloaded and named as well: the player chose them.
void ReloadSlotWeapons() {
    RepairMenu* menu = OpenRecord();
    if (menu == nullptr) {
        return;
    }
    // Magazines are filled locally before the request goes out, without waiting for an answer.
    // Items in the slots that are not weapons are neither changed nor named.
    std::vector<Item*> weapons;
    for (Item* item : SlotItems(*menu)) {
        if (item->GetItemClass() == item_class::kWeapon) {
            FillMagazine(*item);
            weapons.push_back(item);
        }
    }
    SendRepair(repair_request::kSlotWeapons, ServerIdsOf(weapons));
}

// Unlike the reload of the slots, this request carries no ids, its kind alone says what is meant.
// Destroyed weapons are skipped in the local filling, and the request is sent even if no robot was
// found.
void ReloadRobotWeapons() {
    if (Robot* robot = PlayerRobot()) {
        for (Item* item : RobotItems(*robot)) {
            if (item->GetItemClass() == item_class::kWeapon && !item->HasFlag(entity_flag::kDestroyed)) {
                FillMagazine(*item);
            }
        }
    }
    SendRepair(repair_request::kRobotWeapons);
}

// The handlers capture nothing and look up the record or the robot again at the click, so they
// hold no reference to this menu that could outlive the window.
void HookButtons(RepairMenu& menu) {
    HookClick(menu.RepairAllItemGorm, [](DialogItem*) { SendRepair(repair_request::kRobotItems); });
    HookClick(menu.RepairAllItem, [](DialogItem*) { RepairSlotItems(); });
    HookClick(menu.LoadWeaponGorm, [](DialogItem*) { ReloadRobotWeapons(); });
    HookClick(menu.LoadWeapon, [](DialogItem*) { ReloadSlotWeapons(); });
    HookClick(menu.RepairGorm, [](DialogItem*) { SendRepair(repair_request::kRobotBody); });
}

// ----- Update

bool InRepairArea(Robot& robot) {
    // Tests the flags of the map cell under the robot. A missing client or world counts as outside
    // the area, which makes Update close the window.
    Client* client = GetClient();
    const World* world = client != nullptr ? client->GetInterface().GetCurrentWorld() : nullptr;
    return world != nullptr && (hud::CellFlagsUnder(robot, *world) & hud::kRepairCellBit) != 0;
}

// A robot undamaged when the window opened has nothing left to repair.
float ShareLeftToRepair(const RepairMenu& menu, Robot& robot) {
    const float missing = FullHealth(robot) - Health(robot);
    const float missingAtCreate = FullHealth(robot) - menu.healthAtCreate;
    // Written as a negated comparison so that NaN ends here too, and the division below has a
    // divisor above zero.
    if (!(missingAtCreate > 0.0f)) {
        return 0.0f;
    }
    // With 200 full health, 100 at the opening and 150 now, 50 of 100 are missing and the bar
    // stands at 0.5. Damage taken after the opening can push the quotient above 1, which the clamp
    // holds at a full bar.
    return std::clamp(missing / missingAtCreate, 0.0f, 1.0f);
}

// Without a robot the window stays open and unchanged. Otherwise the area test comes first, so no
// step is requested for a robot that has left the repair area.
void Update(RepairMenu& menu) {
    Robot* robot = PlayerRobot();
    if (robot == nullptr) {
        return;
    }
    if (!InRepairArea(*robot)) {
        menu.dialogSystem->CloseDialog(kDialog);
        // Leaves at once, as the close has been asked for and the items below should no longer be
        // touched.
        return;
    }
    if (auto* model = dynamic_cast<DialogModel*>(menu.Model)) {
        // The turn is per call and not per time, so its speed follows the update rate. A full
        // circle takes about 688 updates.
        model->Turn(engine::Quaternion(0.0f, 0.0f, std::sin(kHalfTurnPerUpdate), std::cos(kHalfTurnPerUpdate)));
    }
    // The old value is tested and the member moves on, so the first update sees 0.
    const std::uint32_t counter = menu.updateCount++;
    if (repair::IsAutomaticStepDue(counter, robot->GetParam(kParamEnergy), FullHealth(*robot), Health(*robot))) {
        SendRepair(repair_request::kAutomaticStep);
    }
    if (DialogProgress* bar = AsProgress(menu.RepairRobot)) {
        bar->SetValue(ShareLeftToRepair(menu, *robot));
    }
}

// ----- the robot's events

bool OnObservedEvent(RepairMenu& menu, std::intptr_t event, std::intptr_t record) {
    // The third argument carries a pointer to the event's record. Events that do not come from the
    // window's present observer, such as one already replaced, return false and go on to the
    // default worker.
    const auto* args = reinterpret_cast<const ObserverEventArgs*>(record);
    if (args == nullptr || args->observer == nullptr || args->observer != menu.robotObserver.get()) {
        return false;
    }
    switch (event) {
    case kEventDestroyed: {
        // The robot is going, so the observer is dropped before anything else. The args record
        // names that observer and must not be used for it after this line.
        menu.robotObserver.reset();
        Client* client = GetClient();
        // Outside the game the window is not closed from here; it stays without an observer until
        // Refresh finds a robot again.
        if (client != nullptr && client->GetInterface().IsInGame() != 0) {
            menu.dialogSystem->CloseDialog(kDialog);
        }
        return true;
    }
    case kEventParamsChanged:
    case kEventChildDetached:
    case kEventChildAttached:
        // Changed parameters can mean other health, and attached or detached children another set
        // of items, so the prices are worked out again.
        Refresh(menu);
        return true;
    default:
        return false;
    }
}

void Destroy(RepairMenu& menu) {
    // The observer goes first, so that no event of the robot reaches a window whose pointers are
    // being cleared. The null root then makes OpenRecord report the window as closed.
    menu.robotObserver.reset();
    menu.root = nullptr;
    menu.parentItem = nullptr;
    menu.ToolTips = nullptr;
    menu.RepairRobot = nullptr;
    menu.Model = nullptr;
    menu.Slots = nullptr;
}

// ----- the slots

void SendToSlot(DialogItem* slot, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    // Sends the message through the dialog system by the slot's id, so it takes the same way
    // through Image_SlotItemRepair as one from elsewhere.
    if (DialogSystem* system = slot->GetDialogSystem()) {
        system->CallWorker(slot->Id, message, param1, param2);
    }
}

std::int32_t PictureForShare(float share) {
    Client* client = GetClient();
    if (client == nullptr || client->visibleSystem == nullptr) {
        return 0;
    }
    // Health full, mid, small.
    const auto& pictures = client->visibleSystem->settings.weaponShaders;
    // The limits themselves belong to the better picture: 0.4 takes index 0, 0.39 index 1, 0.2
    // still index 1 and 0.19 index 2.
    return pictures[share < kLowHealthShare ? 2 : share < kMidHealthShare ? 1 : 0];
}

void ShowSlotEntity(DialogItem* slot, Entity& entity, const std::vector<DialogItem*>& children) {
    // A slot whose dialog defines fewer children gives null here instead of reading past the end
    // of the list.
    const auto child = [&children](std::size_t index) { return index < children.size() ? children[index] : nullptr; };
    const std::int32_t amount = Whole(entity.GetParam(param_id::kAmount));
    if (amount > 1) {
        if (DialogText* text = child(kAmountChild) != nullptr ? child(kAmountChild)->AsText() : nullptr) {
            text->SetTextFormat("%d", amount);
            text->RebuildText(true);
        }
    }
    // Also hides the number again when a stack shrinks: 5 pieces show "5", while a single piece
    // shows neither number nor background.
    SetItemVisible(child(kAmountBackChild), amount > 1);
    SetItemVisible(child(kAmountChild), amount > 1);
    ShowItemIcon(slot, entity.GetId());
    DialogProgress* bar = AsProgress(child(kHealthBarChild));
    SetItemVisible(bar, true);
    if (bar != nullptr) {
        // An item with 1 of 100 health gets 0.03 and not 0.01, so a sliver of the bar stays
        // visible. The picture is chosen from this raised share, which still falls in the low
        // range.
        const float share = std::clamp(std::max(kLeastShownHealth, Health(entity) / FullHealth(entity)), 0.0f, 1.0f);
        bar->SetValue(share);
        bar->SetShader(PictureForShare(share));
    }
}

// Redraws the slot from the id in its state and leaves the state itself alone. If the id finds no
// entity, the icon is cleared and the amount and the bar are hidden.
void RefreshSlot(DialogItem* slot, const DlgWrk::SlotItemState& state) {
    std::vector<DialogItem*> children;
    slot->GetDialogSystem()->GetChildren(slot->Id, children);
    if (Entity* entity = FindEntity(state.item)) {
        ShowSlotEntity(slot, *entity, children);
    } else {
        if (DialogImage* image = slot->AsImage()) {
            image->SetShader(0);
        }
        for (const std::size_t index : {kAmountBackChild, kAmountChild, kHealthBarChild}) {
            SetItemVisible(index < children.size() ? children[index] : nullptr, false);
        }
    }
    // What the slot shows is part of the price for the slots, so the window's prices follow. A
    // slot can be refreshed while the window is not open, hence the test.
    if (RepairMenu* menu = OpenRecord()) {
        Refresh(*menu);
    }
}

void ShowInSlot(DialogItem* slot, DlgWrk::SlotItemState& state, std::int32_t id) {
    Entity* entity = FindEntity(id);
    if (entity != nullptr) {
        // Showing the same entity again keeps the observer it has. For another entity the
        // assignment deletes the old observer, so the slot stops hearing of the item it showed
        // before.
        if (state.item != id || state.observer == nullptr) {
            state.item = id;
            state.observer = std::make_unique<ObserverDialog>(entity, slot->Id, slot->GetDialogSystem());
        }
    } else {
        // An id without an entity empties the slot; the 0 that MayDrop sends to a sibling is meant
        // for this.
        state.item = 0;
        state.observer.reset();
    }
    SendToSlot(slot, DialogMessage::Refresh, 0, 0);
}

// A drop from another slot of the window moves the item: the slot that
// showed it is emptied first.
std::int32_t MayDrop(DialogItem* slot, const DlgWrk::DropQuery* query) {
    // A drop of a slot's item on the slot itself is refused, so it keeps what it shows.
    if (query == nullptr || query->sourceSlotId == slot->Id) {
        return 0;
    }
    std::vector<DialogItem*> siblings;
    if (DialogItem* parent = slot->GetParent()) {
        slot->GetDialogSystem()->GetChildren(parent->Id, siblings);
    }
    for (DialogItem* sibling : siblings) {
        const DlgWrk::SlotItemState* state = FindSlotItemState(sibling);
        // Without this an item could stand in two slots and be counted twice in the price. The
        // test for 0 matters because empty slots hold 0 as their item and would otherwise match.
        if (sibling->AsImage() != nullptr && state != nullptr && query->item != 0 && state->item == query->item) {
            SendToSlot(sibling, DialogMessage::Command, inventory_command::kShowItem, 0);
            break;
        }
    }
    return repair::SlotTakesEntity(query->item) ? 1 : 0;
}

// The meaning of param2 depends on the code: a pointer to a query or a place for the first two
// cases, an entity id for kShowItem.
std::int32_t SlotCommand(DialogItem* slot, DlgWrk::SlotItemState& state, std::intptr_t code, std::intptr_t param2) {
    switch (code) {
    case inventory_command::kMayDrop:
        return MayDrop(slot, reinterpret_cast<const DlgWrk::DropQuery*>(param2));
    case inventory_command::kDropPlace:
        if (const auto* place = reinterpret_cast<const DlgWrk::SlotPlace*>(param2)) {
            // A drop is turned into the command that shows the item. The slot merely notes the id,
            // so nothing is moved in the inventory here.
            SendToSlot(slot, DialogMessage::Command, inventory_command::kShowItem, place->item);
        }
        return 0;
    case inventory_command::kDraggedItem:
        // The id a drag out of this slot carries; 0 means that there is nothing to drag, as for an
        // empty slot.
        return state.placeKind == DlgWrk::slot_place::kOverride ? 0 : state.item;
    case inventory_command::kShowItem:
        ShowInSlot(slot, state, static_cast<std::int32_t>(param2));
        return kWorkHandled;
    default:
        return DialogImage::DefaultWorker(slot, DialogMessage::Command, code, param2);
    }
}

std::int32_t SlotObserved(DialogItem* slot, DlgWrk::SlotItemState& state, std::intptr_t event, std::intptr_t param2) {
    switch (event) {
    // An item that is destroyed or changes its place in the inventory leaves the repair slot. The
    // state is emptied before the refresh, since RefreshSlot draws from it.
    case kEventDestroyed:
    case kEventSlotChanged:
        state.observer.reset();
        state.item = 0;
        SendToSlot(slot, DialogMessage::Refresh, 0, 0);
        return kWorkHandled;
    case kEventParamsChanged:
    case kEventChildDetached:
    case kEventChildAttached:
        // The item stays, but its health or amount may differ, so the slot is redrawn and through
        // it the prices are renewed.
        SendToSlot(slot, DialogMessage::Refresh, 0, 0);
        return kWorkHandled;
    default:
        return DialogImage::DefaultWorker(slot, DialogMessage::ObservedEvent, event, param2);
    }
}

std::int32_t SlotToolTip(const DlgWrk::SlotItemState& state, std::intptr_t param1) {
    return DlgWrk::DescribeItem(AsItem(FindEntity(state.item)), param1);
}

} // namespace

// ----- the work functions

std::int32_t Menu_Repair(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    // Messages can arrive before Create or after Destroy, so the cases that use the window's items
    // ask OpenRecord first. Most cases break and so reach the default worker as well; a tooltip
    // request and a handled event return early.
    RepairMenu* menu = Record();
    if (item != nullptr && menu != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            Create(item);
            break;
        case DialogMessage::Refresh:
            if (OpenRecord() != nullptr) {
                Refresh(*menu);
            }
            break;
        case DialogMessage::Destroy:
            Destroy(*menu);
            break;
        case DialogMessage::Update:
            if (OpenRecord() != nullptr) {
                Update(*menu);
            }
            break;
        case DialogMessage::ChildNotify:
            if (OpenRecord() != nullptr) {
                DlgWrk::ForwardHover(menu->ToolTips, param1, param2);
            }
            break;
        case DialogMessage::ToolTipsRequest:
            return 0;
        case DialogMessage::ObservedEvent:
            if (OpenRecord() != nullptr && OnObservedEvent(*menu, param1, param2)) {
                return kWorkHandled;
            }
            break;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t Image_SlotItemRepair(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (item == nullptr) {
        return kWorkNotHandled;
    }
    if (message == DialogMessage::Create) {
        // The state must exist before other messages come, because a slot without one goes to the
        // default worker alone.
        CreateSlotItemState(item, "Image_SlotItemRepair");
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
    DlgWrk::SlotItemState* state = FindSlotItemState(item);
    // Everything below can rely on a state. On Destroy the state goes before the default worker
    // runs, and its observer with it, so the pointer found above must not be used in this branch.
    if (message == DialogMessage::Destroy || state == nullptr) {
        DeleteSlotItemState(item);
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Refresh:
        RefreshSlot(item, *state);
        break;
    case DialogMessage::Command:
        return SlotCommand(item, *state, param1, param2);
    case DialogMessage::ObservedEvent:
        return SlotObserved(item, *state, param1, param2);
    case DialogMessage::ToolTipsRequest:
        return SlotToolTip(*state, param1);
    default:
        break;
    }
    return DialogImage::DefaultWorker(item, message, param1, param2);
}

void RegisterRepairWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Repair", &Menu_Repair);
    system.AddWorkFunction("Image_SlotItemRepair", &Image_SlotItemRepair);
}
