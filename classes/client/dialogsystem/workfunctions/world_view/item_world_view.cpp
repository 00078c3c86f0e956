#include "classes/client/dialogsystem/workfunctions/world_view/item_world_view.h"

#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/interface/container.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/runtime_assert.h"
#include "classes/entities/active.h"
#include "classes/entities/entity.h"
#include "classes/entities/entity_services.h"
#include "classes/render/render_client_state.h"

#include <new>
#include <unordered_map>

namespace {

// The entity state value that forbids dropping an item held by a robot.
constexpr std::int32_t kUndroppableState = 1;
// Answers of the drop requests.
constexpr std::int32_t kDropRefused = 0;
constexpr std::int32_t kDropAllowed = 1;
constexpr std::int32_t kDroppedIntoWorld = 2;
// The container's observer events the item ends its watch on.
constexpr std::intptr_t kContainerGone = kEventDestroyed;
constexpr std::intptr_t kContainerAttached = Container::kEventAttached;
constexpr std::intptr_t kContainerRejected = Container::kEventAttachRejected;
constexpr const char* kContainerDialog = "InvContainer";
constexpr std::int32_t kOutOfMemory = 1;

// The records of the live world-view items, by item.
std::unordered_map<const DialogItem*, std::unique_ptr<WorldViewState>>& States() {
    static std::unordered_map<const DialogItem*, std::unique_ptr<WorldViewState>> states;
    return states;
}

Interface* FindInterface() {
    Client* client = GetClient();
    return client != nullptr ? &client->GetInterface() : nullptr;
}

// The state the drop rule compares: the active's motion, as the
// interface's rest test reads it; 0 for any other entity.
std::int32_t EntityStateValue(const Entity& entity) {
    if (!class_code::IsKindOf(entity.GetType(), class_code::kActive)) {
        return 0;
    }
    return static_cast<const Active&>(entity).GetMotionKind();
}

Entity* HolderOf(const Entity& entity) {
    if (!class_code::IsKindOf(entity.GetType(), class_code::kActive)) {
        return nullptr;
    }
    return static_cast<const Active&>(entity).GetSlot().GetHolder();
}

void OnCreate(DialogItem* item) {
    std::unique_ptr<WorldViewState> state(new (std::nothrow) WorldViewState());
    if (state == nullptr) {
        RuntimeAssert(kOutOfMemory, __FILE__, __LINE__, "Item_WorldView");
    }
    // The switches as they are now, so that the first frame does not take
    // them for a change.
    const RenderClientState& client = GetRenderClientState();
    state->lastFreeCamera = client.freeCameraOn ? 1 : 0;
    state->lastShadowFront = client.debugFlag(RenderDebugFlag::ShadowFront) ? 1 : 0;
    state->lastMapMatrix = client.debugFlag(RenderDebugFlag::ScreenshotMapMatrix) ? 1 : 0;
    States()[item] = std::move(state);
    WorldViewDraw::SeedRenderView(client.clientTimeMs);
}

void OnDestroy(DialogItem* item) {
    States().erase(item);
}

bool IsMouseMessage(std::uint32_t message) {
    switch (message) {
    case DialogMessage::LeftDown:
    case DialogMessage::LeftUp:
    case DialogMessage::RightDown:
    case DialogMessage::RightUp:
    case DialogMessage::MouseMove:
        return true;
    default:
        return false;
    }
}

bool HandToInterface(std::uint32_t message, std::intptr_t param1) {
    Interface* ui = FindInterface();
    return ui != nullptr &&
           ui->OnWorldViewInput(static_cast<std::int32_t>(message), reinterpret_cast<const void*>(param1));
}

// May the dragged entity (the record's first value) be dropped into the
// world? False in `answered` leaves it to the default handling.
std::int32_t AnswerMayDrop(std::intptr_t record, bool& answered) {
    answered = true;
    if (record == 0) {
        return kDropRefused;
    }
    const Entity* entity = entity_services::GetEntityById(*reinterpret_cast<const std::uint32_t*>(record));
    if (entity == nullptr) {
        return kDropRefused;
    }
    const Entity* holder = HolderOf(*entity);
    if (holder == nullptr || !class_code::IsKindOf(holder->GetType(), class_code::kRobot)) {
        answered = false;
        return kDropRefused;
    }
    Interface* ui = FindInterface();
    const Entity* ownRobot = ui != nullptr ? ui->GetHolder() : nullptr;
    if (ownRobot != nullptr && ownRobot->IsHeld()) {
        return kDropRefused;
    }
    return EntityStateValue(*entity) != kUndroppableState ? kDropAllowed : kDropRefused;
}

// An entity offered as a container: ask for it and watch the container for
// this item. A watch of an earlier offer is ended first, so that only one
// observer ever forwards the container's events to the item.
void OfferContainer(DialogItem* item, std::intptr_t entityWord) {
    Interface* ui = FindInterface();
    WorldViewState* state = FindWorldViewState(item);
    auto* entity = reinterpret_cast<Entity*>(entityWord);
    if (ui == nullptr || state == nullptr || entity == nullptr) {
        return;
    }
    Container& container = ui->container;
    if (container.GetState() != Container::kIdle || !ui->IsInReach(entity)) {
        return;
    }
    container.Attach(*entity, false);
    state->observer.reset();
    state->observer = std::make_unique<ObserverDialog>(&container, item->Id, item->GetDialogSystem());
}

bool AnswerCommand(DialogItem* item, std::intptr_t code, std::intptr_t record, std::int32_t& answer) {
    switch (code) {
    case WorldViewCommand::MayDrop: {
        bool answered = false;
        answer = AnswerMayDrop(record, answered);
        return answered;
    }
    case WorldViewCommand::DropItem:
    case WorldViewCommand::DropStack:
        answer = kDroppedIntoWorld;
        return true;
    case WorldViewCommand::OfferContainer:
        OfferContainer(item, record);
        return false;
    default:
        return false;
    }
}

// The container's word to this item's observer; true when the item took it.
bool OnObservedEvent(DialogItem* item, std::intptr_t event, std::intptr_t recordWord) {
    WorldViewState* state = FindWorldViewState(item);
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(recordWord);
    if (state == nullptr || record == nullptr || state->observer == nullptr ||
        record->observer != state->observer.get()) {
        return false;
    }
    if (event != kContainerGone && event != kContainerRejected && event != kContainerAttached) {
        return false;
    }
    // The observer is deleted inside its own notification; it touches
    // nothing of itself once the item has answered.
    state->observer.reset();
    if (event == kContainerAttached && item->GetDialogSystem() != nullptr) {
        item->GetDialogSystem()->OpenDialog(kContainerDialog, 0, 0);
    }
    return true;
}

} // namespace

WorldViewState::WorldViewState() {
    lastCamera.firstValue = 0.0f;
    lastCamera.fieldOfView = 0.0f;
    lastCamera.right = {};
    lastCamera.forward = {};
    lastCamera.up = {};
}

WorldViewState::~WorldViewState() = default;

WorldViewState* FindWorldViewState(const DialogItem* item) {
    const auto found = States().find(item);
    return found != States().end() ? found->second.get() : nullptr;
}

std::int32_t Item_WorldView(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Create) {
        OnCreate(item);
    } else if (message == DialogMessage::Destroy) {
        OnDestroy(item);
    } else if (IsMouseMessage(message)) {
        if (HandToInterface(message, param1)) {
            return 1;
        }
    } else if (message == DialogMessage::Command) {
        std::int32_t answer = 0;
        if (AnswerCommand(item, param1, param2, answer)) {
            return answer;
        }
    } else if (message == DialogMessage::ObservedEvent) {
        if (OnObservedEvent(item, param1, param2)) {
            return 1;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterWorldViewWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Item_WorldView", &Item_WorldView);
    system.AddWorkShowFunction("Item_WorldView_Show", &Item_WorldView_Show);
}
