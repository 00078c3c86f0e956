// Sections: the list; the robot's texts; the model view; clicks; the work
// function.
#include "classes/client/dialogsystem/workfunctions/location/robot_list_state.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/robot_card_source.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/location/shop_item_grid.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/string_helper.h"
#include "classes/entities/active.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace robot_list {

namespace {

// The texts a robot fills, by their relative id.
constexpr std::int32_t kName = 20;
constexpr std::int32_t kPrototypeByte = 21;
constexpr std::int32_t kHealth = 23;
constexpr std::int32_t kCapacity = 25;
constexpr std::int32_t kSpeed = 27;
constexpr std::int32_t kPower = 32;
constexpr std::int32_t kEnergy = 34;
constexpr std::int32_t kArmour = 43;
constexpr std::int32_t kShield = 45;
constexpr std::int32_t kCase = 47;
constexpr std::int32_t kPriceRegls = 49;
constexpr std::int32_t kRepairRate = 52;
// The texts an empty list clears.
constexpr std::int32_t kClearedTexts[] = {kName, kCase, kHealth, kCapacity, kSpeed, kPower, kEnergy, kArmour, kShield};

// Robot statistics.
constexpr std::int32_t kStatPriceMoney = 0;
constexpr std::int32_t kStatPriceRegls = 1;
constexpr std::int32_t kStatSpeed = 2;
constexpr std::int32_t kStatArmour = 27;
constexpr std::int32_t kStatShield = 28;
constexpr std::int32_t kStatCapacity = 29;
constexpr std::int32_t kStatCapacityLimit = 30;
constexpr std::int32_t kStatPower = 32;
constexpr std::int32_t kStatEnergy = 33;
constexpr std::int32_t kStatHealth = 34;

// Indexed by the robot's kind, so the order matters: 0 is the fighter and 3 the miner.
constexpr const char* kCaseKeys[] = {"robot_case_fighter", "robot_case_scout", "robot_case_trader", "robot_case_miner"};
constexpr const char* kNoPrice = "-";

using shop_grid::Child;

DialogModel* ModelView(const DialogItem* root) {
    DialogItem* item = Child(root, kModelView);
    // The class is checked before the cast, so an item of a different type at this id counts as no
    // model view.
    return item != nullptr && item->GetType() == DialogClass::Model ? static_cast<DialogModel*>(item) : nullptr;
}

void SetText(const DialogItem* root, std::int32_t offset, const std::string& value) {
    SetItemText(Child(root, offset), value);
}

std::int32_t Whole(float value) {
    // Converting a float that an integer cannot hold is undefined, so the value is limited first:
    // 12.9 gives 12, 3.0e9 gives 2000000000, and NaN or infinity gives 0.
    return std::isfinite(value) ? static_cast<std::int32_t>(std::clamp(value, -2.0e9f, 2.0e9f)) : 0;
}

std::string Format(const char* format, std::int32_t value) {
    char text[32];
    // Each format used here takes one integer, at most 11 characters with its sign, so the buffer
    // is large enough.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A variable of the robot's own (the server's), 0 when unset.
std::int32_t OwnVariable(const Entity& robot, std::uint32_t id) {
    if (const auto* active = dynamic_cast<const Active*>(&robot)) {
        // The server's value wins when it is not 0. A 0 counts as unset and falls through to the
        // entity's own variables.
        if (const std::int32_t value = active->GetServerVars().Get(id); value != 0) {
            return value;
        }
    }
    const VarMap* own = robot.GetOwnVars();
    return own != nullptr ? own->Get(id) : 0;
}

std::string CaseText(std::int32_t kind) {
    Client* client = GetClient();
    // A kind outside the key table gives an empty text instead of reading past the array.
    if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(kCaseKeys)) || client == nullptr) {
        return std::string();
    }
    return client->GetText(kCaseKeys[kind]);
}

// The robot record carries no self-repair, so every robot shows "0".
std::string RepairRate(const Robot* robot) {
    const auto* prototype = robot != nullptr ? dynamic_cast<const RobotPrototype*>(robot->GetPrototype()) : nullptr;
    const std::int32_t amount = prototype != nullptr ? prototype->GetRepairAmount() : 0;
    const std::int32_t period = prototype != nullptr ? prototype->GetRepairPeriod() : 0;
    Client* client = GetClient();
    // The rate needs both an amount and a period; if either is 0 there is nothing to format.
    if (amount == 0 || period == 0 || client == nullptr) {
        return "0";
    }
    VarMap variables;
    // The text's placeholders are filled from variables stored under the hashed names "hp" and
    // "sec".
    variables.Set(ComputeVarId("hp"), amount);
    variables.Set(ComputeVarId("sec"), period);
    return client->GetText("params_robot_repair_hp_value", &variables);
}

void ShowStats(const DialogItem* root, RobotCardSource& robot) {
    const auto stat = [&robot](std::int32_t id) { return robot.GetStat(id, true); };
    SetText(root, kHealth, Format("%d", Whole(stat(kStatHealth))));
    std::string capacity = Format("%d", Whole(stat(kStatCapacity)));
    // The limit is added only when there is one: 40 with a limit of 60 reads "40/60", with a limit
    // of 0 just "40".
    if (const std::int32_t limit = Whole(stat(kStatCapacityLimit)); limit != 0) {
        capacity += Format("/%d", limit);
    }
    SetText(root, kCapacity, capacity);
    char speed[32];
    // Speed keeps one decimal, 4.26 reading "4.3", while the other statistics are cut to whole
    // numbers.
    std::snprintf(speed, sizeof speed, "%.1f", static_cast<double>(stat(kStatSpeed)));
    SetText(root, kSpeed, speed);
    SetText(root, kPower, Format("%d", Whole(stat(kStatPower))));
    SetText(root, kEnergy, Format("%d", Whole(stat(kStatEnergy))));
    SetText(root, kArmour, Format("%d", Whole(stat(kStatArmour))));
    SetText(root, kShield, Format("%d", Whole(stat(kStatShield))));
}

void ShowModel(DialogItem* root, RobotCardSource& source, const Entity& robot) {
    DialogModel* model = ModelView(root);
    if (model == nullptr) {
        return;
    }
    model->Model = source.GetModelIndex();
    model->Shader = source.GetShaderIndex();
    model->renderValue = source.GetPaintedTexture();
    // Colours are applied to the source before its appearance is copied to the view; keep the two
    // calls in this order.
    source.ApplyColors();
    source.CopyAppearance(model->instance);
    model->scaleVector = source.GetPrototypeScale();
    if (const auto* object = dynamic_cast<const Object*>(&robot)) {
        // Each time a robot is shown the view starts again from the robot's own orientation, and
        // TurnModel turns it from there.
        model->orientation = object->GetBasis();
    }
}

} // namespace

std::unique_ptr<RobotListState> CreateState(const char* function) {
    std::unique_ptr<RobotListState> state(new (std::nothrow) RobotListState());
    if (state == nullptr) {
        // The caller's name goes into the report, because several windows share this function.
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, function);
    }
    return state;
}

// ----- the list

std::vector<Entity*> CollectRobots(RobotListState& state, Entity* owner, std::int32_t kind, std::int32_t key) {
    std::vector<Entity*> robots;
    // The cast gives null for a null owner as well as for one that is not an Active; both lead to
    // an empty list.
    auto* active = dynamic_cast<Active*>(owner);
    const std::vector<std::uint32_t>* list = active != nullptr ? active->GetChildList(kind, key) : nullptr;
    if (list != nullptr) {
        for (const std::uint32_t id : *list) {
            // Ids of 0 and ids whose entity cannot be found are skipped, so the count covers only
            // robots that can be shown.
            if (Entity* entity = id != 0 ? FindEntity(static_cast<std::int32_t>(id)) : nullptr) {
                robots.push_back(entity);
            }
        }
    }
    state.count = static_cast<std::int32_t>(robots.size());
    // The list may have shrunk since the last call: index 4 with 3 robots becomes 2. The empty
    // case is separate because clamp needs its upper bound to be no less than its lower one, and
    // count - 1 would be -1.
    state.index = robots.empty() ? 0 : std::clamp(state.index, 0, state.count - 1);
    return robots;
}

Entity* RobotAtIndex(const RobotListState& state, const std::vector<Entity*>& robots) {
    // For an empty list the index is 0 and the size is 0, so the result is null. CollectRobots has
    // already ruled out a negative index.
    return state.index < static_cast<std::int32_t>(robots.size()) ? robots[static_cast<std::size_t>(state.index)]
                                                                  : nullptr;
}

// ----- the robot's texts

void ShowRobot(RobotListState& state, DialogItem* root, Entity& robot) {
    // Set before the card is looked up; if there is no card, ShowNoRobot puts it back to 0.
    state.shownId = robot.GetId();
    std::unique_ptr<RobotCardSource> source = FindRobotCardSource(static_cast<std::uint32_t>(robot.GetId()));
    if (source == nullptr) {
        ShowNoRobot(state, root);
        return;
    }
    ShowModel(root, *source, robot);
    SetText(root, kName, source->GetPrototypeName());
    SetText(root, kCase, CaseText(source->GetRobotKind()));
    SetText(root, kPrototypeByte, Format("%d", source->GetLevel()));
    ShowStats(root, *source);
    SetText(root, kRepairRate, RepairRate(AsRobot(&robot)));
}

void ShowNoRobot(RobotListState& state, DialogItem* root) {
    // An id of 0 tells the click handlers that no robot is on view, so the sell dialog is not
    // opened.
    state.shownId = 0;
    if (DialogModel* model = ModelView(root)) {
        model->Model = 0;
        model->Shader = 0;
        model->renderValue = 0;
        // A default instance replaces the last robot's appearance, which would otherwise stay in
        // the view.
        model->instance = ModelViewInstance{};
    }
    for (const std::int32_t offset : kClearedTexts) {
        SetText(root, offset, std::string());
    }
    SetText(root, kRepairRate, std::string());
    // This text holds a price in one use and a position such as "1/3" in another; the dash
    // replaces either.
    SetText(root, kPriceOrPosition, kNoPrice);
}

void ShowPrices(DialogItem* root, Entity& robot) {
    const std::int32_t money = OwnVariable(robot, vars::sale_cost_money);
    const std::int32_t regls = OwnVariable(robot, vars::sale_cost_money1);
    SetText(root, kPriceOrPosition,
            IntToGroupedString(money != 0 ? money : Whole(robot.GetStat(kStatPriceMoney, 0.0f, true))));
    SetText(root, kPriceRegls, Format("%d", regls != 0 ? regls : Whole(robot.GetStat(kStatPriceRegls, 0.0f, true))));
}

// ----- the model view

void GiveResourceLists(DialogItem* root) {
    DialogModel* model = ModelView(root);
    Client* client = GetClient();
    // Without a model view or a client no lists are given. A window calls this while it is being
    // created, before its first robot is drawn.
    if (model != nullptr && client != nullptr) {
        model->SetModelList(&client->GetResourceLists().models);
        model->SetShaderList(&client->GetResourceLists().shaders);
    }
}

void TurnModel(DialogItem* root) {
    if (DialogModel* model = ModelView(root)) {
        // The angle is fixed for each Update message, so the turning speed follows how often that
        // message arrives.
        model->TurnAboutVertical(kTurnHalfAngle);
    }
}

// ----- clicks

bool StepClick(RobotListState& state, std::int32_t offset) {
    if (offset == kPreviousRobot) {
        // The first robot stays selected when stepping back from it. The click still counts as
        // handled, so the caller redraws.
        state.index = std::max(state.index - 1, 0);
        return true;
    }
    if (offset == kNextRobot) {
        // With 3 robots, index 2 stays 2. The inner max covers an empty list, whose last index
        // would otherwise be -1.
        state.index = std::min(state.index + 1, std::max(state.count - 1, 0));
        return true;
    }
    return false;
}

Entity* RequestableRobot(std::int32_t entityId) {
    Entity* entity = FindEntity(entityId);
    // A request names the robot to the server, so the entity must still exist, have a server id
    // and be of the robot kind.
    if (entity == nullptr || !entity->HasServerId() || !class_code::IsKindOf(entity->GetType(), class_code::kRobot)) {
        return nullptr;
    }
    return entity;
}

// ----- the work function

namespace {

void Destroy(RobotWindow& window, const WindowKind& kind) {
    shop_grid::DetachIfAttached(false);
    // With the state and the root cleared, Work sends later messages to the default worker until
    // the next Create.
    window.state.reset();
    window.root = nullptr;
    DlgWrk::MarkLocationBuilding(kind.building, false);
}

std::int32_t Click(RobotWindow& window, const WindowKind& kind, std::intptr_t child) {
    // Stepping is common to the windows that use this worker and is tried first; a different
    // button goes to the window's own click callback.
    if (StepClick(*window.state, static_cast<std::int32_t>(child - window.root->Id))) {
        // The callback collects the robots again, which also corrects the new index if the list
        // has changed since the last draw.
        kind.refresh();
        return kWorkHandled;
    }
    return kind.click(child);
}

} // namespace

std::int32_t Work(RobotWindow& window, const WindowKind& kind, DialogItem* item, std::uint32_t message,
                  std::intptr_t param1, std::intptr_t param2) {
    if (item == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // Create is handled ahead of the check below, because the window has no root or state for this
    // item yet.
    if (message == DialogMessage::Create) {
        kind.create(item);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // The callbacks dereference the root and the state without testing them, so this check must
    // stay ahead of the switch.
    if (window.root != item || window.state == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Destroy:
        Destroy(window, kind);
        break;
    case DialogMessage::Refresh:
        kind.refresh();
        return kWorkHandled;
    case DialogMessage::Update:
        TurnModel(item);
        // A close asked for earlier is carried out here, on an Update message, instead of at the
        // moment it was requested.
        if (window.closePending) {
            item->GetDialogSystem()->CloseDialog(kind.dialog);
        }
        break;
    case DialogMessage::ChildNotify:
        if (param1 == DialogMessage::LeftUp) {
            // The click's result is returned as it is, so the window's callback decides whether
            // the default worker sees the event.
            return Click(window, kind, param2);
        }
        if (param1 == DialogMessage::MouseEnter || param1 == DialogMessage::MouseLeave) {
            // Hover events are passed on and then also reach the default worker, unlike clicks.
            shop_grid::ForwardHover(item, param1, param2);
        }
        break;
    case DialogMessage::ObservedEvent:
        return kind.observed(param1, param2);
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

} // namespace robot_list
