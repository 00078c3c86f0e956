// Sections: the robot and its lines; the display; the requests; the
// events; creation and the work function.

#include "classes/client/dialogsystem/workfunctions/workshop/menu_upgrade_robot.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_action.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"
#include "classes/client/dialogsystem/workfunctions/workshop/workshop_display.h"
#include "classes/client/game_messages.h"
#include "classes/client/game_update_records.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/item.h"
#include "classes/entities/modifier.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

using DlgWrk::ChildAs;
using UpgradeData = DlgWrk::MenuDataUpgradeRobotMain;

// Raises one line of a robot's frame at a time by asking the server. Refresh fills the list from
// the frame, and choosing a row sends that line's type as an offer request. The requirements
// arrive separately as a command message, which Show turns into price, components and effects, and
// the Upgrade button sends the selected type under a second request. Observers on the robot and
// its frame redraw the list, or close the window when the robot goes; Update closes it once the
// robot leaves the upgrade cells. The handlers share one record, whose widget pointers Create must
// fill first.
constexpr std::int32_t kOpenSound = 3;
// Counted from 0, so a child list needs at least 14 entries to have this place.
constexpr std::int32_t kFramePlace = 13;
// The two child lists that may hold the frame; the spare one is asked only when this one gives no
// id.
constexpr std::int32_t kFrameList = 1;
constexpr std::int32_t kSpareFrameList = 2;
// The stat that an answer's money share is a percentage of.
constexpr std::int32_t kStatPrice = 0;
constexpr float kPercent = 100.0f;
constexpr const char* kParamsRobotDialog = "ParamsRobot";
constexpr const char* kParamsHeroDialog = "ParamsHero";
// A text key like those of the lines, used for a type that no line has.
constexpr const char* kNoQualityKey = "empty";
// The effects text's colour.
constexpr TextColor kEffectsColor{1.0f, 50.0f / 255.0f, 200.0f / 255.0f, 1.0f};

UpgradeData* Data() {
    return UpgradeData::instance;
}

// ----- the robot and its lines

Robot* PlayerRobot(Client& client) {
    return AsRobot(client.gameInterface.GetHolder());
}

// An id can outlast its entity, so the lookup may find nothing or something already marked
// deleted. Both give null, as does id 0.
Entity* LiveEntity(std::uint32_t id) {
    Entity* entity = id != 0 ? entity_services::GetEntityById(id) : nullptr;
    return entity != nullptr && !entity->IsDeleted() ? entity : nullptr;
}

// A missing list, or one with fewer than 14 entries, gives 0, the same as a place with no item in
// it.
std::uint32_t PlaceOf(Robot& robot, std::int32_t list) {
    const std::vector<std::uint32_t>* ids = robot.GetChildList(list, 0);
    return ids != nullptr && ids->size() > static_cast<std::size_t>(kFramePlace) ? (*ids)[kFramePlace] : 0;
}

// 0 means no cap, which is how Capped reads it and what a robot without a prototype gets.
std::int32_t UpgradeCap(const Robot& robot) {
    const EntityPrototype* prototype = robot.GetPrototype();
    return prototype != nullptr ? prototype->GetVars().Get(vars::robot_not_upgraded_up) : 0;
}

// With a cap of 5, a value of 8 becomes 5 and 3 stays 3; with a cap of 0, 8 stays 8.
std::int32_t Capped(std::int32_t value, std::int32_t cap) {
    return cap != 0 && cap < value ? cap : value;
}

const char* QualityKey(std::int32_t type) {
    for (const RobotUpgradeLine& line : kRobotUpgradeLines) {
        if (line.type == type) {
            return line.key;
        }
    }
    return kNoQualityKey;
}

// ----- the display

DialogItem* ItemAt(const UpgradeData& data, std::int32_t offset, std::size_t index) {
    // Component widgets are found by arithmetic on ids, not by name, so the layout must number
    // each kind in one unbroken run. If the root's id were 1000 and the offset 20, component 3
    // would be item 1023.
    return data.dialogSystem->FindItem(data.root->Id + offset + static_cast<std::int32_t>(index));
}

void Clear(UpgradeData& data) {
    // Show alone enables the button again, once it has found each shown requirement met.
    DlgWrk::SetEnabled(data.Upgrade, false);
    for (DialogText* text : {data.NeedMoney, data.NeedMoney1, data.Text, data.TextType}) {
        workshop::EmptyText(text);
    }
    for (std::size_t i = 0; i < UpgradeData::kComponentCount; ++i) {
        // Released before the check below, so the items go even when there is no dialog whose
        // widgets could be hidden.
        data.components[i].reset();
        if (data.dialogSystem == nullptr || data.root == nullptr) {
            continue;
        }
        // ShowComponent turns the marker and the amount on only where they apply and never turns
        // them off, so it relies on this pass.
        for (const std::int32_t offset : {kUpgradeImageOffset, kUpgradeMarkerOffset, kUpgradeAmountOffset}) {
            DlgWrk::SetShown(ItemAt(data, offset, i), false);
        }
    }
}

void Observe(UpgradeData& data, std::unique_ptr<ObserverDestroy>& observer, Entity* subject) {
    // An observer already in place is kept, so Refresh can call this on each redraw without making
    // a second one. To follow another entity, the old observer has to be reset first.
    if (observer == nullptr && subject != nullptr) {
        observer = std::make_unique<ObserverDialog>(subject, data.root->Id, data.dialogSystem);
    }
}

void Refresh(UpgradeData& data) {
    Client* client = GetClient();
    Robot* robot = client != nullptr ? PlayerRobot(*client) : nullptr;
    if (robot == nullptr || data.root == nullptr) {
        return;
    }
    Observe(data, data.robotObserver, robot);
    // The price on display belongs to a row of the old list, so it goes before the rows are
    // rebuilt.
    Clear(data);
    Entity* frame = RobotFrameItem(*robot);
    Observe(data, data.frameObserver, frame);
    if (data.UpgradeList == nullptr) {
        return;
    }
    data.UpgradeList->Clear();
    if (frame != nullptr) {
        for (const RobotUpgradeLine& line : kRobotUpgradeLines) {
            const RobotUpgradeLevel shown = RobotUpgradeLevelOf(*robot, *frame, line.type);
            // A limit of 0 means the frame has nothing to raise in this line, so the line gets no
            // row.
            if (shown.limit != 0) {
                AddUpgradeRow(line.key, line.type, *data.UpgradeList, shown.level, shown.limit);
            }
        }
    }
    // Reached without a frame as well, so that the list is brought up to date after being emptied.
    data.UpgradeList->UpdateRows();
}

// met is only ever turned to false here, never back to true, so one missing component decides the
// outcome whatever comes after it. The caller starts it off.
void ShowComponent(UpgradeData& data, std::size_t i, EntityPrototype& prototype, std::int32_t amount,
                   const Robot& robot, bool& met) {
    // Kept in the data because ToolTip later describes the item stored at this index.
    data.components[i] = workshop::MakeShownItem(prototype, amount);
    // A single piece gets no number; from 2 on the amount is written out.
    if (amount > 1) {
        if (auto* text = dynamic_cast<DialogText*>(ItemAt(data, kUpgradeAmountOffset, i))) {
            text->ClearText();
            text->AppendTextFormat("%i", amount);
            text->RebuildText(false);
            DlgWrk::SetShown(text, true);
        }
    }
    workshop::ShowPrototypeIcon(dynamic_cast<DialogImage*>(ItemAt(data, kUpgradeImageOffset, i)), prototype);
    if (!robot.HasItemAmount(prototype.GetId(), amount)) {
        DlgWrk::SetShown(ItemAt(data, kUpgradeMarkerOffset, i), true);
        met = false;
    }
}

// The effects the modifiers bring, merged where key and kind agree, in the
// order of their keys. A modifier counts as often as the answer says, up to
// the level cap: further levels would change nothing on the item.
std::vector<EffectRecord> MergedEffects(const std::vector<UpgradeRequirements::Pair>& modifiers) {
    std::vector<EffectRecord> merged;
    // Maps stat and kind to a position in merged. Positions stay valid when push_back moves the
    // records to new memory; pointers would not.
    std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> index;
    for (const auto& [id, count] : modifiers) {
        const ModifierPrototype* modifier = FindModifierPrototype(id);
        // A negative count becomes 0 and adds nothing.
        const std::int32_t times = std::clamp(count, 0, kMaxModifierLevel);
        // The null test sits in the loop condition, so an id without a modifier prototype is
        // passed over.
        for (std::int32_t n = 0; modifier != nullptr && n < times; ++n) {
            for (const EffectRecord& effect : modifier->effects) {
                // merged.size() is the place a new record would take; for a known key try_emplace
                // leaves the stored place alone. A modifier with one effect of 5, counted twice,
                // appends a record of 5 at place 0 on the first round, and the second round finds
                // place 0 and makes it 10.
                const auto [at, added] = index.try_emplace({effect.stat, effect.kind}, merged.size());
                if (added) {
                    merged.push_back(effect);
                } else {
                    merged[at->second].value += effect.value;
                }
            }
        }
    }
    // Stable: records of one rank keep the order they first came in.
    std::stable_sort(merged.begin(), merged.end(), EffectOrdersBefore);
    return merged;
}

void ShowEffects(const UpgradeData& data, const UpgradeRequirements& record) {
    if (data.Text == nullptr) {
        return;
    }
    // The record's kind is a line type, while effects are keyed by stat. It is converted so that
    // the effect on the stat being upgraded can be left out of the text.
    const std::int32_t upgraded = UpgradeSlotToParam(record.kind);
    data.Text->ClearText();
    data.Text->AppendColor(kEffectsColor);
    bool first = true;
    for (const EffectRecord& effect : MergedEffects(record.modifiers)) {
        if (effect.stat == upgraded) {
            continue;
        }
        // One effect a line, so that two values never run together.
        if (!first) {
            data.Text->AppendNewLine();
        }
        data.Text->AppendText(FormatEffectValue(effect));
        // Changes only after an effect has been written, so a record skipped at the start causes
        // no blank first line.
        first = false;
    }
    data.Text->RebuildText(false);
}

void ShowQuality(const UpgradeData& data, Client& client, std::int32_t type) {
    if (data.TextType != nullptr) {
        data.TextType->ClearText();
        data.TextType->AppendText(client.GetText(QualityKey(type)));
        data.TextType->RebuildText(false);
    }
}

void Show(UpgradeData& data, const UpgradeRequirements& record) {
    Client* client = GetClient();
    Robot* robot = client != nullptr ? PlayerRobot(*client) : nullptr;
    // Comes before the checks below, so that an earlier offer vanishes and the button goes dead
    // even when nothing new can be shown.
    Clear(data);
    if (robot == nullptr || data.root == nullptr) {
        return;
    }
    Entity* hero = client->gameInterface.GetPlayerEntity();
    // A missing hero owns 0 of everything, so any money or regls asked for keeps the button off.
    auto have = [hero](std::uint32_t param) { return hero != nullptr ? hero->GetParam(param) : 0.0f; };
    bool met = true;
    // The answer states money as a percentage of the robot's price: a share of 15 at a price of
    // 2000 makes 15 * 2000 / 100 = 300. A share of 0 leaves the text empty.
    const float money = static_cast<float>(record.moneyShare) * robot->GetStat(kStatPrice, 0.0f, true) / kPercent;
    if (money > 0.0f) {
        // ShowRequirement has to stand left of "&& met": it also draws the text, and the short
        // circuit would skip it after a miss.
        met = workshop::ShowRequirement(data.NeedMoney, money, have(workshop::kParamMoney)) && met;
        DlgWrk::SetEnabled(data.NeedMoney, true);
    }
    if (record.regls != 0) {
        met = workshop::ShowRequirement(data.NeedMoney1, record.regls, have(workshop::kParamRegls)) && met;
        DlgWrk::SetEnabled(data.NeedMoney1, true);
    }
    // Both the array and the widgets have kComponentCount places, so a longer list is cut here to
    // keep the index in range.
    const std::size_t count = std::min(record.requirements.size(), UpgradeData::kComponentCount);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& [id, amount] = record.requirements[i];
        // Places follow the record's own order, so an id without an item prototype leaves its
        // place empty and the later components do not move up.
        if (EntityPrototype* prototype = workshop::ItemPrototypeOf(id)) {
            ShowComponent(data, i, *prototype, amount, *robot, met);
        }
    }
    ShowEffects(data, record);
    ShowQuality(data, *client, record.kind);
    // Only the met case needs an action, because Clear has already disabled the button.
    if (met) {
        DlgWrk::SetEnabled(data.Upgrade, true);
    }
}

// ----- the requests

void SendForType(std::uint8_t request, std::int32_t type) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    NetBitStream stream;
    // The request byte comes first and the 32-bit type after it. Both requests of this window
    // share this form, so the order and widths here are part of what the server reads.
    stream.WriteUInt8(request);
    stream.WriteInt32(type);
    client->Send(stream);
}

void OnRowSelected(DialogItem* /*item*/, std::int32_t /*value*/) {
    UpgradeData* data = Data();
    std::int32_t type = 0;
    if (data == nullptr) {
        return;
    }
    // With no row selected there is no line to ask about, and the price of the former row is taken
    // off the screen.
    if (!DlgWrk::SelectedRowData(data->UpgradeList, type)) {
        Clear(*data);
        return;
    }
    // Nothing is drawn at this point; the display changes when a requirements record reaches Show.
    SendForType(MsgRequestRobotUpgradeOffer, type);
}

void OnUpgradeButton(DialogItem* /*item*/, std::int32_t /*value*/) {
    UpgradeData* data = Data();
    std::int32_t type = 0;
    // The type is taken from the row selected at the moment of the click. It is all the request
    // carries: the price shown here is not sent.
    if (data != nullptr && DlgWrk::SelectedRowData(data->UpgradeList, type)) {
        SendForType(MsgRequestUpgradeRobot, type);
    }
}

// ----- the events

std::int32_t Observed(UpgradeData& data, std::intptr_t event, std::intptr_t param2) {
    const auto* args = reinterpret_cast<const ObserverEventArgs*>(param2);
    const Observer* observer = args != nullptr ? args->observer : nullptr;
    switch (event) {
    case kEventDestroyed:
        // The event does not say which entity went, so the sender is compared with the two
        // observers held here.
        if (observer != nullptr && observer == data.robotObserver.get()) {
            data.robotObserver.reset();
            Client* client = GetClient();
            // Out of a game the observer is dropped and the dialog left alone.
            if (client != nullptr && client->GetInterface().IsInGame() != 0 && data.dialogSystem != nullptr) {
                data.dialogSystem->CloseDialog(kUpgradeRobotDialog);
            }
        } else if (observer != nullptr && observer == data.frameObserver.get()) {
            // The window stays open. Emptying the pointer is what lets the next Refresh observe a
            // new frame, because Observe only fills an empty one.
            data.frameObserver.reset();
        }
        return kWorkHandled;
    case kEventChildDetached:
    case kEventChildAttached:
    case kEventModifierAdded:
    case kEventModifierRemoved:
        // An item or modifier coming or going may change the frame, its levels or its limits, so
        // the rows are rebuilt in full and the price is cleared with them.
        Refresh(data);
        return kWorkHandled;
    default:
        // Tells the work function to hand the event on to DefaultWorker.
        return kWorkNotHandled;
    }
}

std::uint16_t CellFlagsUnder(Robot& robot, const World& world) {
    const engine::Vec3 at = robot.GetPosition();
    const GridPos cell = world.passability.PositionToCell(at.x, at.y);
    // The cell is tested before it is read, as a position may lie outside the grid; 0 then stands
    // for a cell with no flag set.
    const std::uint16_t* flags = world.passability.IsInside(cell) ? world.passability.GetCell(cell) : nullptr;
    return flags != nullptr ? *flags : 0;
}

void Update(const UpgradeData& data) {
    Client* client = GetClient();
    if (client == nullptr || data.dialogSystem == nullptr) {
        return;
    }
    Robot* robot = PlayerRobot(*client);
    const World* world = client->gameInterface.GetCurrentWorld();
    // Off the grid there is no upgrade area either.
    const std::uint16_t flags = robot != nullptr && world != nullptr ? CellFlagsUnder(*robot, *world) : 0;
    // No robot and no world also end up as flags of 0, so the window closes in those cases too.
    if ((flags & hud::kUpgradeCellBit) == 0) {
        data.dialogSystem->CloseDialog(kUpgradeRobotDialog);
    }
}

std::int32_t ToolTip(const UpgradeData& data, std::intptr_t param1, std::intptr_t param2) {
    // The reverse of ItemAt for the pictures: with a root id of 1000 and an offset of 20, widget
    // 1023 gives index 3. Without a root, -1 fails the range test below, as do ids on either side
    // of the pictures.
    const std::intptr_t index = data.root != nullptr ? param2 - (data.root->Id + kUpgradeImageOffset) : -1;
    if (index < 0 || index >= static_cast<std::intptr_t>(UpgradeData::kComponentCount)) {
        return 0;
    }
    return DlgWrk::DescribeItem(AsItem(data.components[static_cast<std::size_t>(index)].get()), param1);
}

// ----- creation and the work function

void FindItems(UpgradeData& data, DialogItem* root) {
    data.dialogSystem = root->GetDialogSystem();
    data.root = root;
    data.parentItem = root;
    data.ToolTips = root->FindChild("ToolTips");
    data.UpgradeList = ChildAs<DialogList>(root, "UpgradeList");
    data.NeedMoney = ChildAs<DialogText>(root, "NeedMoney");
    data.NeedMoney1 = ChildAs<DialogText>(root, "NeedMoney1");
    data.Text = ChildAs<DialogText>(root, "Text");
    data.TextType = ChildAs<DialogText>(root, "TextType");
    data.Upgrade = ChildAs<DialogButton>(root, "Upgrade");
}

void Create(UpgradeData& data, DialogItem* root) {
    Client* client = GetClient();
    // Both are used unchecked further down, so nothing is stored or hooked unless both exist.
    if (root->GetDialogSystem() == nullptr || client == nullptr) {
        return;
    }
    FindItems(data, root);
    data.data.Load(*data.dialogSystem);
    if (data.Upgrade != nullptr) {
        data.Upgrade->SetHookEvent(DialogHook::ButtonClick, &OnUpgradeButton);
    }
    if (data.UpgradeList != nullptr) {
        data.UpgradeList->SetHookEvent(DialogHook::ListSelect, &OnRowSelected);
    }
    // Observers left from an earlier opening are replaced, not kept.
    data.robotObserver.reset();
    data.frameObserver.reset();
    if (Robot* robot = PlayerRobot(*client)) {
        Observe(data, data.robotObserver, robot);
        Observe(data, data.frameObserver, RobotFrameItem(*robot));
    }
    data.dialogSystem->PlaySound(kOpenSound);
    // Finds the observers already in place, so it only builds the rows and clears the offer.
    Refresh(data);
    if (!data.dialogSystem->IsDialogOpen(kParamsRobotDialog)) {
        // The robot's parameters are shown next to this window. An open hero window is exchanged
        // for them; otherwise the toggle opens them, since the test above has found them closed.
        data.dialogSystem->IsDialogOpen(kParamsHeroDialog) ? SwitchParamsHeroToRobot() : ToggleParamsRobot();
    }
}

void Destroy(UpgradeData& data) {
    // An ObserverDialog is built on the root's id and the dialog system, so it must not outlive
    // the dialog.
    data.robotObserver.reset();
    data.frameObserver.reset();
    for (std::unique_ptr<Entity>& component : data.components) {
        component.reset();
    }
    // A null list makes a later Refresh stop before it touches any rows.
    data.UpgradeList = nullptr;
    data.Upgrade = nullptr;
    // The call is a toggle and would open the window if it were closed, so its state is tested
    // first. This undoes what Create did.
    if (data.dialogSystem != nullptr && data.dialogSystem->IsDialogOpen(kParamsRobotDialog)) {
        ToggleParamsRobot();
    }
}

} // namespace

// The spare list is asked only when the first gives id 0. A first id that is set but whose entity
// is gone yields null without a second try.
Entity* RobotFrameItem(Robot& robot) {
    const std::uint32_t id = PlaceOf(robot, kFrameList);
    return LiveEntity(id != 0 ? id : PlaceOf(robot, kSpareFrameList));
}

// Level and limit come from the frame, the cap from the robot's prototype, and the cap applies to
// both. With a cap of 6, level 4 of 10 becomes 4 of 6 and level 8 of 10 becomes 6 of 6; with a cap
// of 0 they stay as they are.
RobotUpgradeLevel RobotUpgradeLevelOf(Robot& robot, Entity& frame, std::int32_t type) {
    const std::int32_t cap = UpgradeCap(robot);
    return {Capped(GetRequirementValue(frame, type), cap), Capped(UpgradeLimitOf(frame.GetPrototype(), type), cap)};
}

std::int32_t Menu_UpgradeRobot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    UpgradeData* data = Data();
    if (item != nullptr && data != nullptr) {
        // Cases that break go on to DefaultWorker below; tooltips, the show command and handled
        // events return at once.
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
        case DialogMessage::Command:
            if (param1 == kUpgradeRobotShowCommand) {
                // param2 carries the record's address. Show reads it during this call and keeps no
                // pointer to it; a null record draws nothing but still counts as handled.
                if (const auto* record = reinterpret_cast<const UpgradeRequirements*>(param2)) {
                    Show(*data, *record);
                }
                return kWorkHandled;
            }
            break;
        case DialogMessage::ObservedEvent:
            if (const std::int32_t handled = Observed(*data, param1, param2); handled == kWorkHandled) {
                return handled;
            }
            break;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterUpgradeRobotWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_UpgradeRobot", &Menu_UpgradeRobot);
}
