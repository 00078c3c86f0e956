// Sections: the target and its price; the display; the button; creation
// and the work function.

#include "classes/client/dialogsystem/workfunctions/workshop/menu_restore.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/dialogsystem/workfunctions/workshop/workshop_display.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/group.h"
#include "classes/entities/item.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/world_manager.h"

#include <cmath>
#include <vector>

namespace {

using DlgWrk::ChildAs;
using RestoreData = DlgWrk::MenuDataRestoreMain;

// Runs one dialog whose state lives in a single shared record, reached through Data(). Create
// finds the widgets and hooks the button; Refresh then empties the display, looks for a target and
// lets Show walk the price group's members, filling texts and slots and storing the robot's id.
// The button handler starts from that id, not from the selection, and checks the price again
// before it sends anything. Update applies the same target test as Refresh and closes the dialog
// when it fails. Create has to come first, since the other handlers work on the pointers it
// stores.
constexpr std::int32_t kOpenSound = 3;
// Restore groups are prototype ids below this.
constexpr std::int32_t kRestoreGroupLimit = 10000;

// May be null; the work function and the button handler both test it before use.
RestoreData* Data() {
    return RestoreData::instance;
}

// ----- the target and its price

float GroundDistance(Object& a, Object& b) {
    // Height is left out: offsets of 300 and 100 give about 316, within the reach of 330, whatever
    // the difference in z.
    const engine::Vec3 from = a.GetPosition();
    const engine::Vec3 to = b.GetPosition();
    return std::hypot(to.x - from.x, to.y - from.y);
}

// 0 stands for no restore group and is also the answer for a robot without a prototype;
// RestoreTarget turns both away.
std::int32_t RestoreGroupOf(const Robot& robot) {
    const RobotPrototype* prototype = robot.GetRobotPrototype();
    return prototype != nullptr ? prototype->GetRestoreGroup() : 0;
}

// The group prototype that prices the robot's restore; null when it names
// none or one out of range.
const GroupPrototype* RestorePrice(const Robot& robot) {
    const std::int32_t id = RestoreGroupOf(robot);
    // Usable ids run from 1 to 9999; anything else never reaches the lookup.
    if (id < 1 || id >= kRestoreGroupLimit) {
        return nullptr;
    }
    EntityPrototype* prototype = GetPrototypeByIndex(id);
    // The lookup can return a prototype of another kind, so the class code is checked before the
    // static_cast, which does no check of its own.
    const bool group = prototype != nullptr &&
                       class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kGroup));
    return group ? static_cast<const GroupPrototype*>(prototype) : nullptr;
}

// The ids that stand for the hero's engineering, money and regls.
struct SpecialIds {
    // 0 matches nothing: the loops over a group's members skip id 0 before they compare.
    std::int32_t engineering = 0;
    std::int32_t money = 0;
    std::int32_t regls = 0;
};

SpecialIds SpecialIdsOf(const Client& client) {
    const GameEntrySettings& rules = client.worldManager->rules;
    // The order must follow the struct's fields. All three are plain integers, so a swapped pair
    // would still compile and check the wrong value.
    return {rules.heroSkillEngineeringIndex, rules.heroMoney1Index, rules.heroMoney2Index};
}

// Resolves a stored id afresh, so that no pointer to the robot has to be kept between messages. Id
// 0, an id nothing answers to and a deleted entity all give null.
Robot* LiveRobot(Client& client, std::uint32_t id) {
    Entity* entity = id != 0 ? client.worldManager->GetEntityById(static_cast<std::int32_t>(id)) : nullptr;
    return entity != nullptr && !entity->IsDeleted() ? AsRobot(entity) : nullptr;
}

// ----- the display

void Clear(RestoreData& data) {
    workshop::EmptyText(data.NeedMoney);
    workshop::EmptyText(data.NeedMoney1);
    workshop::EmptyText(data.NeedEngineering);
    // Slots are emptied, not removed: FindItems builds the list once per opening and Show refills
    // it from index 0.
    for (DlgWrk::WorkshopComponentSlot& slot : data.slots) {
        workshop::ClearComponentSlot(slot, data.SlotEmpty);
    }
}

// One entry that stands for a hero's value: shown when above 0; true when
// the hero has it.
bool ShowValue(DialogText* text, std::int32_t amount, float have, bool enable) {
    // Nothing is asked for, so the entry counts as met and its text stays as Clear left it.
    if (amount <= 0) {
        return true;
    }
    const bool met = workshop::ShowRequirement(text, static_cast<float>(amount), have);
    if (enable) {
        DlgWrk::SetEnabled(text, true);
    }
    return met;
}

void Show(RestoreData& data, Client& client, Robot& robot) {
    Clear(data);
    const GroupPrototype* group = RestorePrice(robot);
    if (group == nullptr) {
        return;
    }
    // The id is kept for the button, which looks the robot up again at the click and so notices
    // when it is gone.
    data.robot = robot.GetId();
    Entity* hero = client.gameInterface.GetPlayerEntity();
    // Without a hero each value reads as 0, so a positive price counts as not met.
    auto have = [hero](std::uint32_t param) { return hero != nullptr ? hero->GetParam(param) : 0.0f; };
    // Components are paid from what the holder carries. A holder that is no Active gives null
    // here, which fails each component below.
    const auto* own = dynamic_cast<const Active*>(client.gameInterface.GetHolder());
    const SpecialIds special = SpecialIdsOf(client);
    bool met = true;
    std::size_t nextSlot = 0;
    for (const GroupMember& entry : group->members) {
        const std::int32_t id = entry.prototypeId;
        if (id == 0) {
            continue;
        }
        if (id == special.engineering) {
            // The call stands left of "&& met" so that it runs even after an earlier miss. The
            // other way round, the first unmet entry would leave the later texts blank.
            met = ShowValue(data.NeedEngineering, entry.amount, have(workshop::kParamEngineering), false) && met;
        } else if (id == special.money) {
            met = ShowValue(data.NeedMoney, entry.amount, have(workshop::kParamMoney), true) && met;
        } else if (id == special.regls) {
            met = ShowValue(data.NeedMoney1, entry.amount, have(workshop::kParamRegls), true) && met;
        } else if (EntityPrototype* component = workshop::ItemPrototypeOf(id)) {
            // The layout decides how many components fit; the rest are
            // still required.
            if (nextSlot < data.slots.size()) {
                // nextSlot moves on only when a slot is filled, so the hero's values leave no
                // gaps: members money, A, regls, B put A in slot 0 and B in slot 1.
                workshop::ShowComponent(data.slots[nextSlot++], *component, entry.amount, own, data.SlotGreen,
                                        data.SlotRed);
            }
            met = own != nullptr && own->HasItemAmount(id, entry.amount) && met;
        }
    }
    // Set both ways, so that a button enabled for an earlier target goes dead when this price is
    // not met.
    DlgWrk::SetEnabled(data.Restore, met);
}

void Refresh(RestoreData& data) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    // Done before the target is looked up, so that a selection that no longer qualifies leaves no
    // old price on screen.
    Clear(data);
    Interface& ui = client->gameInterface;
    if (Robot* target = RestoreTarget(ui.GetHolder(), ui.GetSelectedObject())) {
        Show(data, *client, *target);
    }
}

// ----- the button

// Whether the pilot and the player's robot still have everything the
// price asks for.
bool CanPay(const Client& client, const GroupPrototype& group, const Entity* pilot, const Active* own) {
    // Goes through the same members as Show but stops at the first miss, since nothing is drawn.
    // For a price of 500 money and 2 of an item, a player with 500 money and 1 item passes the
    // first entry and fails at the second.
    const SpecialIds special = SpecialIdsOf(client);
    for (const GroupMember& entry : group.members) {
        const std::int32_t id = entry.prototypeId;
        if (id == 0) {
            continue;
        }
        const auto amount = static_cast<float>(entry.amount);
        if (id == special.engineering || id == special.money || id == special.regls) {
            // The condition above lets in three ids only, so what is neither engineering nor money
            // must be regls.
            const std::uint32_t param = id == special.engineering ? workshop::kParamEngineering
                                        : id == special.money     ? workshop::kParamMoney
                                                                  : workshop::kParamRegls;
            // Having exactly the amount is enough; having no pilot is a miss.
            if (pilot == nullptr || pilot->GetParam(param) < amount) {
                return false;
            }
        } else if (own == nullptr || !own->HasItemAmount(id, entry.amount)) {
            return false;
        }
    }
    return true;
}

void OnRestoreButton(DialogItem* /*item*/, std::int32_t /*value*/) {
    RestoreData* data = Data();
    Client* client = GetClient();
    Robot* robot = data != nullptr && client != nullptr ? LiveRobot(*client, data->robot) : nullptr;
    const GroupPrototype* group = robot != nullptr ? RestorePrice(*robot) : nullptr;
    // A null group stands for each earlier miss too: robot is set only when data and client are,
    // and group only when robot is. That is what makes the uses of robot and client below valid.
    if (group == nullptr || !robot->HasServerId()) {
        return;
    }
    Robot* own = AsRobot(client->gameInterface.GetHolder());
    // The hero's values are read from the pilot of the player's robot here, while Show reads them
    // from the player entity.
    const Entity* pilot = own != nullptr ? own->GetPilot() : nullptr;
    if (CanPay(*client, *group, pilot, own)) {
        // The request names the robot by its server id, not by the local id kept in the data,
        // hence the HasServerId test above.
        client->SendRepair(kRepairKindRestore, {static_cast<std::uint32_t>(robot->GetServerId())});
    }
}

// ----- creation and the work function

void FindItems(RestoreData& data, DialogItem* root) {
    // Stored first because the search for the slots' children further down goes through it.
    data.dialogSystem = root->GetDialogSystem();
    data.root = root;
    data.parentItem = root;
    data.ToolTips = root->FindChild("ToolTips");
    data.NeedMoney = ChildAs<DialogText>(root, "NeedMoney");
    data.NeedMoney1 = ChildAs<DialogText>(root, "NeedMoney1");
    data.NeedEngineering = ChildAs<DialogText>(root, "NeedEngineering");
    data.SlotEmpty = ChildAs<DialogImage>(root, "SlotEmpty");
    data.SlotGreen = ChildAs<DialogImage>(root, "SlotGreen");
    data.SlotRed = ChildAs<DialogImage>(root, "SlotRed");
    data.Restore = ChildAs<DialogButton>(root, "Restore");
    // The record outlives the dialog, so old slots are dropped before new ones are appended.
    data.slots.clear();
    DialogItem* slots = root->FindChild("Slots");
    std::vector<DialogItem*> children;
    if (slots != nullptr) {
        data.dialogSystem->GetChildren(slots->Id, children);
    }
    // One slot for each child, in the order GetChildren gives them, which is also the order Show
    // fills them in. Without a "Slots" item the list stays empty and Show only checks the
    // components.
    for (DialogItem* child : children) {
        DlgWrk::WorkshopComponentSlot slot;
        slot.Slot = ChildAs<DialogImage>(child, "Slot");
        slot.State = ChildAs<DialogImage>(child, "State");
        slot.Amount = ChildAs<DialogText>(child, "Amount");
        data.slots.push_back(std::move(slot));
    }
}

void Create(RestoreData& data, DialogItem* root) {
    // Tested before anything is stored, because the dialog system is used without a further check
    // from here on.
    if (root->GetDialogSystem() == nullptr) {
        return;
    }
    FindItems(data, root);
    data.data.Load(*data.dialogSystem);
    if (data.Restore != nullptr) {
        data.Restore->SetHookEvent(DialogHook::ButtonClick, &OnRestoreButton);
    }
    // Reset before Refresh, which sets it again only when there is a price to show. Otherwise the
    // button could still act on the robot of an earlier opening.
    data.robot = 0;
    data.dialogSystem->PlaySound(kOpenSound);
    Refresh(data);
}

void Destroy(RestoreData& data) {
    // The items go with the dialog; the temporary ones with their slots.
    data.slots.clear();
    data.Restore = nullptr;
}

void Update(const RestoreData& data) {
    Client* client = GetClient();
    if (client == nullptr || data.dialogSystem == nullptr) {
        return;
    }
    Interface& ui = client->gameInterface;
    // The selection is looked up afresh and not compared with the stored id, so selecting another
    // robot that qualifies keeps the window open.
    if (RestoreTarget(ui.GetHolder(), ui.GetSelectedObject()) == nullptr) {
        data.dialogSystem->CloseDialog(kRestoreDialog);
    }
}

std::int32_t ToolTip(const RestoreData& data, std::intptr_t param1, std::intptr_t param2) {
    for (const DlgWrk::WorkshopComponentSlot& slot : data.slots) {
        // param2 is a widget id and only a slot's picture answers to it; another id ends in 0, no
        // tooltip.
        if (slot.Slot != nullptr && slot.Slot->Id == param2) {
            return DlgWrk::DescribeItem(AsItem(slot.item.get()), param1);
        }
    }
    return 0;
}

} // namespace

Robot* RestoreTarget(Entity* ownRobot, Entity* selected) {
    Robot* robot = selected != nullptr && !selected->IsDeleted() ? AsRobot(selected) : nullptr;
    auto* own = dynamic_cast<Object*>(ownRobot);
    // A null ownRobot ends here too, since dynamic_cast passes null through. The group is only
    // tested against 0; RestorePrice is stricter about range and kind, so a target may still turn
    // out to have no price, and Show then stops after clearing.
    if (robot == nullptr || own == nullptr || !robot->IsDead() || RestoreGroupOf(*robot) == 0) {
        return nullptr;
    }
    return GroundDistance(*own, *robot) < kRestoreReach ? robot : nullptr;
}

std::int32_t Menu_Restore(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    RestoreData* data = Data();
    if (item != nullptr && data != nullptr) {
        // Cases that break still go on to DefaultWorker below; only the tooltip request returns an
        // answer of its own.
        switch (message) {
        case DialogMessage::Create:
            Create(*data, item);
            break;
        case DialogMessage::Refresh:
            Refresh(*data);
            break;
        case DialogMessage::Destroy:
            Destroy(*data);
            break;
        case DialogMessage::Update:
            Update(*data);
            break;
        case DialogMessage::ChildNotify:
            DlgWrk::ForwardHover(data->ToolTips, param1, param2);
            break;
        case DialogMessage::ToolTipsRequest:
            return ToolTip(*data, param1, param2);
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterRestoreWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Restore", &Menu_Restore);
}
