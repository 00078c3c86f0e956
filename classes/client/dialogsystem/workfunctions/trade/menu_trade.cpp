// Sections: the records; the offers' totals and status; Create; Refresh;
// buttons, keys and the drag start; observer events; Destroy; the work
// function; registration.
#include "classes/client/dialogsystem/workfunctions/trade/menu_trade.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_invitations.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/trade/menu_offer_money.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/string_helper.h"
#include "classes/entities/active.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "classes/world/world_manager.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kDialog = "Trade";
// The children by their id's offset from the root's.
constexpr std::int32_t kDragImage = 1;
constexpr std::int32_t kEndTrade = 3;
constexpr std::int32_t kPartnerPageBack = 5;
constexpr std::int32_t kPartnerPageForward = 6;
constexpr std::int32_t kOwnPageBack = 7;
constexpr std::int32_t kOwnPageForward = 8;
constexpr std::int32_t kPartnerPortrait = 10;
constexpr std::int32_t kOwnPortrait = 11;
constexpr std::int32_t kPartnerName = 12;
constexpr std::int32_t kOwnName = 13;
constexpr std::int32_t kPartnerMoney = 14;
constexpr std::int32_t kOwnMoney = 15;
constexpr std::int32_t kOwnOk = 21;
constexpr std::int32_t kPartnerOk = 22;
constexpr std::int32_t kOwnLock = 23;
constexpr std::int32_t kPartnerLock = 24;
constexpr std::int32_t kRobotChoiceButton = 25;
constexpr std::int32_t kPartnerRegls = 27;
constexpr std::int32_t kOwnRegls = 28;
constexpr std::int32_t kPartnerSlots = 100;
// The partner's slots are told from the player's by this range of offsets, both ends included;
// LeftDown uses it to refuse drags from them.
constexpr std::int32_t kFirstPartnerSlot = 101;
constexpr std::int32_t kLastPartnerSlot = 112;
constexpr std::int32_t kOwnSlots = 300;
constexpr std::int32_t kToolTips = 700;
constexpr const char* kRobotToolTips = "ToolTipsRobot";
constexpr const char* kRobotChoice = "SelectRobot";
constexpr const char* kOwnRobotSlot = "SlotRobotSelf";
constexpr const char* kPartnerRobotSlot = "SlotRobotPart";
// Dialog shaders of the OK and lock buttons, flag set and clear.
constexpr std::int32_t kOkSetShader = 85;
constexpr std::int32_t kOkClearShader = 84;
constexpr std::int32_t kLockSetShader = 98;
constexpr std::int32_t kLockClearShader = 95;
// Item classes inside a trade container.
constexpr std::int32_t kStatusClass = 14;
constexpr std::int32_t kMoneyClass = 15;
constexpr std::int32_t kReglsClass = 19;
// The status item's parameter that carries the flags.
constexpr std::uint32_t kStatusParam = 2;
// The hero's list of stored robots.
constexpr std::int32_t kStoredRobotsList = 4;
constexpr std::int32_t kNoAddressee = -1;
constexpr const char* kEndCommand = "/te";
constexpr const char* kOkCommand = "/tok";
constexpr const char* kLockCommand = "/tb";
constexpr const char* kUnlockCommand = "/tub";

using Party = TradeState::Party;

// ----- the records

std::unordered_map<const DialogItem*, std::unique_ptr<TradeState>>& Records() {
    // One entry per open trade window, keyed by its root item and owning the state. Menu_Trade
    // adds it on Create and takes it out on Destroy; in between, the other messages find their
    // state here.
    static std::unordered_map<const DialogItem*, std::unique_ptr<TradeState>> records;
    return records;
}

DialogItem* Child(DialogItem* root, std::int32_t offset) {
    return root->GetDialogSystem()->FindItem(root->Id + offset);
}

// Finds a child by name among all descendants of the root, for the panels and robot slots that
// have no fixed offset. The result is null when the layout lacks the name, so callers must pass it
// on to code that accepts null.
DialogItem* Named(DialogItem* root, const char* name) {
    std::vector<DialogItem*> items;
    root->GetDialogSystem()->GetDescendants(root->Id, items);
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const DialogItem* item) { return item->GetName() == name; });
    return found != items.end() ? *found : nullptr;
}

// ----- the offers' totals and status

const std::vector<std::uint32_t>& ChildrenOf(std::int32_t containerId) {
    // Static because the function returns a reference: an unknown container, or an entity that is
    // no Active, gets this lasting empty list.
    static const std::vector<std::uint32_t> kNone;
    const auto* container = dynamic_cast<const Active*>(FindEntity(containerId));
    return container != nullptr ? container->GetChildren() : kNone;
}

Item* ItemChild(std::uint32_t id) {
    // An id of 0 in a child list stands for no item and is not looked up. An entity that is not an
    // item is left to AsItem, and callers test the result for null.
    return id != 0 ? AsItem(FindEntity(static_cast<std::int32_t>(id))) : nullptr;
}

std::int64_t UnitValueOf(Item& item) {
    return static_cast<std::int64_t>(item.GetStat(stat_id::kPrice, 0.0f, false));
}

std::int32_t TotalOfClass(std::int32_t containerId, std::int32_t itemClass) {
    // Amount times unit value is summed in 64 bits and capped at the end. Three coins worth 1000
    // and twenty worth 1 give 3020, while 30000 pieces worth 100000 would be 3000000000 and are
    // reported as 2147483647 instead of wrapping to a negative number.
    std::int64_t total = 0;
    for (const std::uint32_t id : ChildrenOf(containerId)) {
        Item* item = ItemChild(id);
        if (item != nullptr && item->GetItemClass() == itemClass) {
            total += static_cast<std::int64_t>(item->GetAmount()) * UnitValueOf(*item);
        }
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

// The flags of a party travel as a parameter of an item inside its container. The first item of
// the status class is taken; null means that the container is unknown or holds none.
Item* StatusItemOf(std::int32_t containerId) {
    for (const std::uint32_t id : ChildrenOf(containerId)) {
        Item* item = ItemChild(id);
        if (item != nullptr && item->GetItemClass() == kStatusClass) {
            return item;
        }
    }
    return nullptr;
}

// The index into TradeState::kWatchedUnitValues of a money or regls item's
// unit value; -1 for any other item.
int WatchedValueIndex(Entity* entity) {
    Item* item = AsItem(entity);
    if (item == nullptr || (item->GetItemClass() != kMoneyClass && item->GetItemClass() != kReglsClass)) {
        return -1;
    }
    // The unit value must match a listed one exactly, because the index found here also picks the
    // observer slot of that money item.
    const std::int64_t value = UnitValueOf(*item);
    const auto& values = TradeState::kWatchedUnitValues;
    const auto at = std::find(values.begin(), values.end(), value);
    return at != values.end() ? static_cast<int>(at - values.begin()) : -1;
}

void WatchMoneyItem(TradeState& state, std::size_t party, Entity& item, DialogItem* root) {
    const int index = WatchedValueIndex(&item);
    if (index < 0) {
        return;
    }
    std::unique_ptr<ObserverDestroy>& slot = state.moneyObservers[party][static_cast<std::size_t>(index)];
    // A party has one observer slot per watched unit value. A filled slot keeps its observer, so
    // meeting the same value again does not replace it.
    if (slot == nullptr) {
        slot = std::make_unique<ObserverDialog>(&item, root->Id, root->GetDialogSystem());
    }
}

// ----- Create

void Refresh(DialogItem* root, TradeState& state);

void ShowHolderName(DialogItem* text, std::int32_t containerId) {
    const auto* container = dynamic_cast<const Active*>(FindEntity(containerId));
    // The name shown is that of the entity whose slot holds the container, not of the container.
    // Without a container or holder the text is emptied, so no earlier name stays visible.
    const Entity* holder = container != nullptr ? container->GetSlot().GetHolder() : nullptr;
    SetItemText(text, holder != nullptr ? holder->GetDisplayName() : std::string());
}

std::int32_t PrototypeIcon(std::int32_t prototypeId) {
    Client* client = GetClient();
    // A prototype index of 0 means that none was given and is replaced by the default one. If the
    // client, its world or a fitting prototype is missing, the icon falls back to 0.
    const std::int32_t index = prototypeId != 0 ? prototypeId : EntityPrototype::kDefaultPrototypeIndex;
    EntityPrototype* prototype =
        client != nullptr && client->worldManager ? client->worldManager->GetPrototypeByIndex(index) : nullptr;
    const auto* active = dynamic_cast<const ActivePrototype*>(prototype);
    return active != nullptr ? active->icon : 0;
}

std::int32_t HeroIcon() {
    Entity* hero = PlayerHeroEntity();
    const auto* active = dynamic_cast<const Active*>(hero);
    const ActivePrototype* prototype = active != nullptr ? active->GetActivePrototype() : nullptr;
    return prototype != nullptr ? prototype->icon : 0;
}

void Disable(DialogItem* item) {
    if (item != nullptr) {
        item->Flags &= ~DialogItemFlag::Enabled;
    }
}

void Hide(DialogItem* item) {
    if (item != nullptr) {
        item->Flags &= ~DialogItemFlag::Visible;
    }
}

// Prepares the window once its state is in Records. That order matters: the closing Refresh goes
// through the root's worker, which looks the state up again. Names and portraits are set here
// alone, whereas items, sums and flags are left to Refresh because they change during the trade.
void Create(DialogItem* root, TradeState& state) {
    DialogSystem& system = *root->GetDialogSystem();
    system.CloseDialog("InvInst");
    system.CloseDialog("InGame");
    ClearTradeQuery();
    HudStopInvitationFlash();
    // The cargo window is opened only if it is not open yet, and openedCargo remembers that, so
    // that Destroy leaves a window alone which the player had opened before the trade.
    if (!system.IsDialogOpen("InvCargo")) {
        state.openedCargo = system.OpenDialog("InvCargo");
    }
    ShowHolderName(Child(root, kOwnName), state.containers[TradeState::kOwn]);
    ShowHolderName(Child(root, kPartnerName), state.containers[TradeState::kPartner]);
    ShowShaderIcon(Child(root, kOwnPortrait), HeroIcon());
    ShowShaderIcon(Child(root, kPartnerPortrait), PrototypeIcon(state.partnerPrototype));
    // The partner's OK and lock buttons merely show the partner's flags, so they take no clicks.
    // Their shaders are still updated by TradeShowStatus.
    Disable(Child(root, kPartnerOk));
    Disable(Child(root, kPartnerLock));
    LinkInventoryWindows(system, state.pages[TradeState::kOwn], {"InvInst", "InvCargo", kDialog});
    CollectSlotItems(system, Child(root, kOwnSlots), state.pages[TradeState::kOwn]);
    CollectSlotItems(system, Child(root, kPartnerSlots), state.pages[TradeState::kPartner]);
    // The root is given a pointer into the state, so Destroy has to clear it before the state is
    // freed.
    SetInventoryViewState(root, &state.pages[TradeState::kOwn]);
    for (std::size_t party = 0; party < TradeState::kPartyCount; ++party) {
        Entity* container = FindEntity(state.containers[party]);
        // A container that is not known gets no observers, but the other party is still set up.
        if (container == nullptr) {
            continue;
        }
        // Three kinds of observers report to the root: the container's for items that come, go or
        // end the trade, the status item's for the flags, and the money items' for their amounts.
        // Observed tells the container's apart by comparing pointers, so these must stay in the
        // array slot of their party.
        state.containerObservers[party] = std::make_unique<ObserverDialog>(container, root->Id, &system);
        state.statusObservers[party] = TradeObserveStatusItem(state.containers[party], root->Id, system);
        // Money already offered is watched as money that joins later.
        for (const std::uint32_t id : ChildrenOf(state.containers[party])) {
            if (Entity* child = id != 0 ? FindEntity(static_cast<std::int32_t>(id)) : nullptr) {
                WatchMoneyItem(state, party, *child, root);
            }
        }
    }
    Hide(Named(root, kRobotToolTips));
    Hide(Named(root, kRobotChoice));
    // The first fill takes the same path as later refreshes, as a message to the root.
    system.CallWorker(root->Id, DialogMessage::Refresh, 0, 0);
}

// ----- Refresh

void Refresh(DialogItem* root, TradeState& state) {
    // Everything shown is read afresh from the two containers, so this can be called at any time
    // and after any change. The page numbers are the part that comes from the state; the page
    // buttons and robot slots are passed along for ShowTradeItems to handle.
    DialogSystem& system = *root->GetDialogSystem();
    const std::int32_t own = state.containers[TradeState::kOwn];
    const std::int32_t partner = state.containers[TradeState::kPartner];
    ShowTradeItems(FindEntity(own), FindEntity(partner), state.pages[TradeState::kOwn],
                   state.pages[TradeState::kPartner], system,
                   {root->Id + kOwnPageBack, root->Id + kOwnPageForward, Named(root, kOwnRobotSlot)},
                   {root->Id + kPartnerPageBack, root->Id + kPartnerPageForward, Named(root, kPartnerRobotSlot)});
    TradeShowStatus(own, Child(root, kOwnOk), Child(root, kOwnLock));
    TradeShowStatus(partner, Child(root, kPartnerOk), Child(root, kPartnerLock));
    TradeShowMoney(own, Child(root, kOwnMoney));
    TradeShowMoney(partner, Child(root, kPartnerMoney));
    TradeShowRegls(own, Child(root, kOwnRegls));
    TradeShowRegls(partner, Child(root, kPartnerRegls));
}

// ----- buttons, keys and the drag start

void SendCommand(const char* command) {
    // The trade's buttons act by sending a chat command. Nothing in the window changes at that
    // moment; the new flags or the end of the trade show up when the observed entities change.
    // Without a client the press has no effect.
    if (Client* client = GetClient()) {
        client->SendChatMessage(command, kCommandChatChannel, kNoAddressee, false);
    }
}

void SendRobotOffer(std::int32_t robotEntityId) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    const Robot* robot = AsRobot(FindEntity(robotEntityId));
    // The server knows the robot by its own id, not by the client's entity id that the slot holds.
    // An entity that is no robot, or has no positive server id, is sent as 0.
    const std::int32_t serverId = robot != nullptr && robot->GetServerId() > 0 ? robot->GetServerId() : 0;
    NetBitStream stream;
    // The message type must come first, as one byte, followed by the robot's id in 32 bits.
    stream.WriteUInt8(MsgRequestOfferRobotTrade);
    stream.WriteUInt32(static_cast<std::uint32_t>(serverId));
    client->Send(stream);
}

void TurnPage(DialogItem* root, TradeState& state, Party party, std::int32_t step) {
    std::int32_t& page = state.pages[party].page;
    // Going back from page 0 stays on page 0. The upper end is not limited here, as the number of
    // pages is not known at this point.
    page = std::max(page + step, 0);
    Refresh(root, state);
}

// Reports kWorkHandled for the window's own buttons alone; ChildNotify passes a release on any
// other child to the default worker.
std::int32_t LeftUp(DialogItem* root, TradeState& state, std::int32_t childId) {
    switch (childId - root->Id) {
    case kEndTrade:
        // Ending the trade is a request to the server and leaves the window open. It closes when
        // one of the watched containers is destroyed, which Observed handles.
        SendCommand(kEndCommand);
        return kWorkHandled;
    case kOwnOk:
        SendCommand(kOkCommand);
        return kWorkHandled;
    case kOwnLock:
        // One button serves both ways: the locked flag in the player's own container decides
        // whether the press asks to lock or to unlock.
        SendCommand((TradeStatusFlags(state.containers[TradeState::kOwn]) & trade_status::kLocked) != 0 ? kUnlockCommand
                                                                                                        : kLockCommand);
        return kWorkHandled;
    case kRobotChoiceButton:
        TradeFillRobotChoice(Named(root, kRobotChoice));
        return kWorkHandled;
    case kPartnerPageBack:
        TurnPage(root, state, TradeState::kPartner, -1);
        return kWorkHandled;
    case kPartnerPageForward:
        TurnPage(root, state, TradeState::kPartner, 1);
        return kWorkHandled;
    case kOwnPageBack:
        TurnPage(root, state, TradeState::kOwn, -1);
        return kWorkHandled;
    case kOwnPageForward:
        TurnPage(root, state, TradeState::kOwn, 1);
        return kWorkHandled;
    default:
        return kWorkNotHandled;
    }
}

// Climbs the parents from the item and stops at one without a parent or at a parent that cannot be
// found. An item does not lie in itself, and a null ancestor contains nothing, so a layout without
// the robot panel is harmless to the caller.
bool LiesIn(DialogSystem& system, const DialogItem* item, const DialogItem* ancestor) {
    if (ancestor == nullptr) {
        return false;
    }
    for (const DialogItem* at = item; at != nullptr && at->ParentId != 0; at = system.FindItem(at->ParentId)) {
        if (at->ParentId == ancestor->Id) {
            return true;
        }
    }
    return false;
}

void LeftDown(DialogItem* root, TradeState& state, std::int32_t childId) {
    DialogSystem& system = *root->GetDialogSystem();
    const std::int32_t offset = childId - root->Id;
    // The pressed child is asked whether it can be dragged, so this window needs no list of its
    // slots. Only an answer of exactly 1 counts as yes.
    bool draggable = system.CallWorker(childId, DialogMessage::Command, inventory_command::kMayDrag, 0) == 1;
    if (draggable) {
        const std::int32_t item =
            system.CallWorker(childId, DialogMessage::Command, inventory_command::kDraggedItem, 0);
        // A child that does not know the command answers kWorkNotHandled, which must not be
        // mistaken for an item's id; 0 means an empty slot.
        draggable = item != 0 && item != kWorkNotHandled;
    }
    // With a root id of 5000, child 5105 has offset 105 and belongs to the partner, so no drag
    // starts there. Such a press goes on to the robot test below.
    const bool partnerSlot = offset >= kFirstPartnerSlot && offset <= kLastPartnerSlot;
    if (draggable && !partnerSlot) {
        // The source slot is recorded in the player's own page, the one handed to
        // SetInventoryViewState. The drag image then learns the slot's id, the slot gets kShowItem
        // with 0, and the image is raised last so that it lies above the other items.
        state.pages[TradeState::kOwn].dragSource = childId;
        system.CallWorker(root->Id + kDragImage, DialogMessage::Command, inventory_command::kStartDrag, childId);
        system.CallWorker(childId, DialogMessage::Command, inventory_command::kShowItem, 0);
        system.BringToFront(root->Id + kDragImage);
        return;
    }
    DialogItem* panel = Named(root, kRobotChoice);
    DialogItem* child = system.FindItem(childId);
    // A press that starts no drag may be a choice in the robot panel. The slot's UserData is the
    // robot's entity id that TradeFillRobotChoice put there; the panel closes with the choice.
    if (child != nullptr && LiesIn(system, child, panel)) {
        Hide(panel);
        SendRobotOffer(child->UserData);
    }
}

// ----- observer events

std::int32_t Observed(DialogItem* root, TradeState& state, std::intptr_t event, std::intptr_t param2) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(param2);
    const Observer* from = record != nullptr ? record->observer : nullptr;
    // kPartyCount serves as "no party". It remains when the event has no record or comes from a
    // status or money observer, since the loop compares with the container observers alone.
    std::size_t party = TradeState::kPartyCount;
    for (std::size_t at = 0; at < TradeState::kPartyCount; ++at) {
        if (from != nullptr && from == state.containerObservers[at].get()) {
            party = at;
        }
    }
    switch (event) {
    case kEventDestroyed:
        // A trade container that goes ends the trade here as well.
        if (party != TradeState::kPartyCount) {
            // The observer of the vanished container is released before the window closes. Closing
            // leads to Destroy, which frees the state, so the function returns without using it
            // again. The end of a status or money item does not close the window and goes to the
            // default worker.
            state.containerObservers[party].reset();
            root->GetDialogSystem()->CloseDialog(kDialog);
            return kWorkHandled;
        }
        break;
    case kEventParamsChanged:
        // Reached for a change in any watched entity: new flags in a status item alter the
        // buttons, a new amount in a money item alters the sums.
        Refresh(root, state);
        return kWorkHandled;
    case kEventChildDetached:
    case kEventChildAttached: {
        auto* child = record != nullptr ? reinterpret_cast<Entity*>(record->object) : nullptr;
        const int index = WatchedValueIndex(child);
        // An index of 0 or more also proves that child is a real item, which makes the dereference
        // below valid. Events from observers other than the containers' leave the money observers
        // as they are.
        if (party != TradeState::kPartyCount && index >= 0) {
            if (event == kEventChildDetached) {
                // The slot is emptied when the money leaves, so that WatchMoneyItem can fill it
                // again when money of this value returns.
                state.moneyObservers[party][static_cast<std::size_t>(index)].reset();
            } else {
                WatchMoneyItem(state, party, *child, root);
            }
        }
        // Done for other items too, because they fill or empty the slots shown even though they
        // are not watched one by one.
        Refresh(root, state);
        return kWorkHandled;
    }
    default:
        break;
    }
    return DialogItem::DefaultWorker(root, DialogMessage::ObservedEvent, event, param2);
}

// ----- Destroy

void Destroy(DialogItem* root, std::unique_ptr<TradeState> state) {
    // The state arrives already taken out of Records, so a message that reaches the root while the
    // cargo window closes finds no trade.
    DialogSystem& system = *root->GetDialogSystem();
    // The pointer set in Create leads into the state that is freed at the end of this function;
    // left in place it would dangle.
    SetInventoryViewState(root, nullptr);
    if (state->openedCargo) {
        state->openedCargo = false;
        system.CloseDialog("InvCargo");
    }
    // The state goes with its observers and lists here.
}

std::int32_t ChildNotify(DialogItem* root, TradeState& state, std::intptr_t code, std::intptr_t childId) {
    DialogSystem& system = *root->GetDialogSystem();
    switch (code) {
    case DialogMessage::LeftUp:
        // A release on one of the window's own buttons ends here. A press or a mouse move is acted
        // on and then still reaches the default worker.
        if (LeftUp(root, state, static_cast<std::int32_t>(childId)) == kWorkHandled) {
            return kWorkHandled;
        }
        break;
    case DialogMessage::LeftDown:
        LeftDown(root, state, static_cast<std::int32_t>(childId));
        break;
    case DialogMessage::MouseEnter:
    case DialogMessage::MouseLeave:
        // Both tooltip items get the mouse's coming and going with the same code and child id,
        // since the children themselves notify only the root. A layout may lack either tooltip,
        // hence the null test.
        for (DialogItem* tip : {Child(root, kToolTips), Named(root, kRobotToolTips)}) {
            if (tip != nullptr) {
                system.CallWorker(tip->Id, DialogMessage::ChildNotify, code, childId);
            }
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(root, DialogMessage::ChildNotify, code, childId);
}

// Picks the inventory commands that Menu_Trade hands on to Menu_Inventory. A further drag step has
// to be listed here, or it ends in the default worker.
bool IsDragStep(std::intptr_t code) {
    switch (code) {
    case inventory_command::kDragOver:
    case inventory_command::kDragStartedHere:
    case inventory_command::kDragStartedElsewhere:
    case inventory_command::kDragEnded:
    case inventory_command::kDragEndedElsewhere:
    case inventory_command::kAppendToList:
        return true;
    default:
        return false;
    }
}

} // namespace

std::int32_t TradeMoneyTotal(std::int32_t containerId) {
    return TotalOfClass(containerId, kMoneyClass);
}

std::int32_t TradeReglsTotal(std::int32_t containerId) {
    return TotalOfClass(containerId, kReglsClass);
}

std::int32_t TradeStatusFlags(std::int32_t containerId) {
    const Item* status = StatusItemOf(containerId);
    // No status item reads as no flag set, so the lock button then asks to lock.
    return status != nullptr ? static_cast<std::int32_t>(status->GetParam(kStatusParam)) : 0;
}

void TradeShowStatus(std::int32_t containerId, DialogItem* okItem, DialogItem* lockItem) {
    // Without a status item the buttons keep their present shaders rather than being shown as
    // clear. This test is needed because TradeStatusFlags returns 0 both for no item and for no
    // flags.
    if (StatusItemOf(containerId) == nullptr) {
        return;
    }
    const std::int32_t flags = TradeStatusFlags(containerId);
    if (DialogButton* ok = okItem != nullptr ? okItem->AsButton() : nullptr) {
        ok->SetNormalShader((flags & trade_status::kConfirmed) != 0 ? kOkSetShader : kOkClearShader);
    }
    if (DialogButton* lock = lockItem != nullptr ? lockItem->AsButton() : nullptr) {
        lock->SetNormalShader((flags & trade_status::kLocked) != 0 ? kLockSetShader : kLockClearShader);
    }
}

void TradeShowMoney(std::int32_t containerId, DialogItem* textItem) {
    SetItemText(textItem, IntToGroupedString(TradeMoneyTotal(containerId)));
}

void TradeShowRegls(std::int32_t containerId, DialogItem* textItem) {
    SetItemText(textItem, IntToGroupedString(TradeReglsTotal(containerId)));
}

std::unique_ptr<ObserverDestroy> TradeObserveStatusItem(std::int32_t containerId, std::int32_t itemId,
                                                        DialogSystem& system) {
    // The status item is looked up once, at the time of the call. The caller owns the observer
    // returned and must keep it for as long as it wants the events; null means there was nothing
    // to watch.
    Item* status = StatusItemOf(containerId);
    if (status == nullptr) {
        return nullptr;
    }
    return std::make_unique<ObserverDialog>(status, itemId, &system);
}

void TradeFillRobotChoice(DialogItem* panel) {
    DialogSystem* system = panel != nullptr ? panel->GetDialogSystem() : nullptr;
    if (system == nullptr) {
        return;
    }
    // The same button opens and closes the panel: a press while it is visible hides it and leaves
    // the slots as they are.
    if (panel->HasFlag(DialogItemFlag::Visible)) {
        Hide(panel);
        return;
    }
    panel->Flags |= DialogItemFlag::Visible;
    system->BringToFront(panel->Id);
    std::vector<DialogItem*> slots;
    system->GetChildren(panel->Id, slots);
    for (DialogItem* slot : slots) {
        // Slots are emptied before the robots are handed out, because a UserData of 0 marks a free
        // slot below. The refresh makes a slot drop the robot of an earlier opening, and raising
        // it keeps it above the panel, which was raised just before.
        slot->UserData = 0;
        system->CallWorker(slot->Id, DialogMessage::Refresh, 0, 0);
        system->BringToFront(slot->Id);
    }
    auto* hero = dynamic_cast<Active*>(PlayerHeroEntity());
    const std::vector<std::uint32_t>* stored = hero != nullptr ? hero->GetChildList(kStoredRobotsList, 0) : nullptr;
    if (stored == nullptr) {
        return;
    }
    // A robot goes to the slot of its own position when that is free, else
    // to the first free one.
    for (std::size_t position = 0; position < stored->size(); ++position) {
        // With two slots and the stored list 7, 0, 9, robot 7 goes to slot 0, the gap is skipped,
        // and 9, whose position 2 has no slot, goes to the free slot 1.
        const auto robot = static_cast<std::int32_t>((*stored)[position]);
        if (robot == 0) {
            continue;
        }
        DialogItem* target = position < slots.size() && slots[position]->UserData == 0 ? slots[position] : nullptr;
        if (target == nullptr) {
            const auto free =
                std::find_if(slots.begin(), slots.end(), [](const DialogItem* slot) { return slot->UserData == 0; });
            target = free != slots.end() ? *free : nullptr;
        }
        // Once no slot is free, the remaining robots are not offered.
        if (target == nullptr) {
            return;
        }
        target->UserData = robot;
        system->CallWorker(target->Id, DialogMessage::Refresh, 0, 0);
    }
}

// The state travels with the opening; a window that did not take it leaves
// it here, where it ends.
bool OpenTradeWindow(DialogSystem& system, std::unique_ptr<TradeState> state) {
    // Kept for comparison, since state is empty once the window has taken it. The pointer is not
    // dereferenced here.
    const TradeState* handed = state.get();
    // The pointer is passed as an object the Create message can move from: Menu_Trade fetches it
    // with OpeningRecord and stores it in Records.
    const bool opened = system.OpenDialogWith(kDialog, state);
    const DialogInfo* info = system.GetDialogInfo(kDialog);
    // That the dialog has a root is not enough, as it may be a window already open with another
    // trade. Only when the root's record is the very state handed over did this call succeed.
    const bool taken = info != nullptr && info->rootItem != nullptr && FindTradeState(info->rootItem) == handed;
    return opened && taken;
}

TradeState* FindTradeState(const DialogItem* root) {
    const auto at = Records().find(root);
    return at != Records().end() ? at->second.get() : nullptr;
}

std::int32_t Menu_Trade(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (item == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    if (message == DialogMessage::Create) {
        // The type asked for must be the one given to OpenDialogWith, the owning pointer itself.
        // When the dialog is opened without a record, or its pointer is empty, no state is stored.
        auto* handed = item->GetDialogSystem()->OpeningRecord<std::unique_ptr<TradeState>>();
        if (handed != nullptr && *handed != nullptr) {
            // The reference is taken before the move. Moving the owning pointer does not move the
            // state, so the reference stays valid while Records owns it.
            TradeState& state = *handed->get();
            Records()[item] = std::move(*handed);
            Create(item, state);
        }
        // The default worker runs with or without a trade, but its result is dropped: Create
        // counts as handled either way.
        DialogItem::DefaultWorker(item, message, param1, param2);
        return kWorkHandled;
    }
    TradeState* state = FindTradeState(item);
    if (state == nullptr) {
        // Opened without a trade (a layout tool): nothing to show.
        if (message == DialogMessage::Update) {
            item->GetDialogSystem()->CloseDialog(kDialog);
        }
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Destroy: {
        const auto at = Records().find(item);
        // Ownership leaves the map before Destroy runs. The pointer found above stays valid until
        // owned is handed over, and is not used afterwards in this case.
        std::unique_ptr<TradeState> owned = std::move(at->second);
        Records().erase(at);
        Destroy(item, std::move(owned));
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    case DialogMessage::Refresh:
        Refresh(item, *state);
        return kWorkHandled;
    case DialogMessage::Update: {
        // A lost connection ends the trade: nothing more can be sent.
        Client* client = GetClient();
        // Checked at each Update, because without a connection the end of the trade could not
        // arrive from the server and the window would stay open.
        if (client == nullptr || client->GetConnectionState() == Client::kNotConnected) {
            item->GetDialogSystem()->CloseDialog(kDialog);
            return kWorkHandled;
        }
        break;
    }
    case DialogMessage::KeyDown:
        if (param1 == DialogKey::Escape) {
            // Escape acts as a released mouse button on the end button, so it takes that button's
            // path and does not close the window directly.
            item->GetDialogSystem()->CallWorker(item->Id + kEndTrade, DialogMessage::LeftUp, 0, 0);
            return kWorkHandled;
        }
        break;
    case DialogMessage::ChildNotify:
        return ChildNotify(item, *state, param1, param2);
    case DialogMessage::Command:
        if (IsDragStep(param1)) {
            // Drags over this window follow the inventory's own rules, working on the page that
            // Create registered for the root.
            return Menu_Inventory(item, message, param1, param2);
        }
        break;
    case DialogMessage::ObservedEvent:
        return Observed(item, *state, param1, param2);
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterTradeWorkFunctions(DialogSystem& system) {
    // The two amount windows are registered together with the trade they belong to, so one call
    // makes all three names known to the dialog system.
    system.AddWorkFunction("Menu_Trade", &Menu_Trade);
    system.AddWorkFunction("Menu_OfferMoney", &Menu_OfferMoney);
    system.AddWorkFunction("Menu_OfferMoney1", &Menu_OfferMoney1);
}
