// Sections: the state and the wait; the steps; Create, Update and Destroy;
// the work function.

#include "classes/client/dialogsystem/workfunctions/location/menu_teleportation.h"

#include "classes/client/background_render.h"
#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/interface/interface.h"
#include "classes/common/client_services.h"
#include "classes/common/game_random.h"
#include "classes/world/resource_list.h"
#include "classes/world/world_manager.h"

namespace {

// ----- the state and the wait

TeleportationState& State() {
    // One state serves the whole program; Create resets its fields, so each teleport starts with a
    // fresh queue and deadline.
    static TeleportationState state;
    return state;
}

bool WorldReady() {
    Client* client = GetClient();
    // Without a client or a world manager the world counts as not ready, and Update keeps waiting.
    return client != nullptr && client->worldManager != nullptr &&
           StepWorldLoading(client->worldManager->GetCurrentWorld());
}

// ----- Create, Update and Destroy

void Create() {
    SetTeleportLoading(true);
    if (BackgroundRender* background = BackgroundRender::getInstanceIfExists()) {
        background->SwitchOn();
    }
    TeleportationState& state = State();
    Client* client = GetClient();
    state.deadlineMs = client != nullptr ? client->NowMs() : 0;
    if (!IsWaitSkipped()) {
        // The wait is added to the current time: at 10000 ms, a draw of 0 gives a deadline of
        // 12858. When the wait is skipped, the deadline is simply now.
        state.deadlineMs += TeleportWaitMs(GameRandom::Shared().NextDraw());
    }
    state.done = false;
    // Steps left over from a screen that closed early must not run ahead of the new ones.
    state.steps.clear();
    state.steps.emplace_back(&TeleportFlushEngineTasks);
    state.steps.emplace_back(&TeleportFlushRenderCaches);
    state.steps.emplace_back(&TeleportLoadWorld);
}

// One step a frame; once they have run, the game is entered again when the
// world is ready and the wait is over.
void Update() {
    TeleportationState& state = State();
    // Once the game has been entered, later updates must not send the request again.
    if (state.done) {
        return;
    }
    if (!state.steps.empty()) {
        // The step is taken off the queue before it runs. The return after it gives each step an
        // update of its own, so with three steps the world is first checked on the fourth.
        const std::function<void()> step = std::move(state.steps.front());
        state.steps.pop_front();
        step();
        return;
    }
    Client* client = GetClient();
    // Readiness is tested before the clock, so StepWorldLoading is called on these updates even
    // while the minimum wait is still running.
    if (client == nullptr || !WorldReady() || client->NowMs() <= state.deadlineMs) {
        return;
    }
    client->SendGameEnter();
    state.done = true;
    SetTeleportLoading(false);
}

void Destroy() {
    if (BackgroundRender* background = BackgroundRender::getInstanceIfExists()) {
        background->SwitchOff();
    }
    // Cleared here too, for a screen that closes before Update has finished.
    SetTeleportLoading(false);
}

} // namespace

const TeleportationState& GetTeleportationState() {
    return State();
}

std::int32_t TeleportWaitMs(std::int32_t draw) {
    // A draw of 16384 gives a spread of about 133.5, so the wait is 2991 ms after truncation.
    const float spread =
        static_cast<float>(draw) * static_cast<float>(kTeleportWaitSpreadMs) / static_cast<float>(GameRandom::kMaxDraw);
    return static_cast<std::int32_t>(spread + static_cast<float>(kTeleportShortestWaitMs));
}

// ----- the steps

void TeleportFlushEngineTasks() {
    if (Client* client = GetClient()) {
        client->FlushEngineTasks();
    }
    // The models are flushed even when there is no client.
    FlushRenderModels();
}

void TeleportFlushRenderCaches() {
    FlushRenderCaches();
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    // Handles are forgotten after the caches are freed, so the next use has to resolve them anew.
    client->ForgetResourceHandles();
    if (client->worldManager != nullptr) {
        client->worldManager->nations.ReleaseNationTextures();
    }
}

void TeleportLoadWorld() {
    if (Client* client = GetClient()) {
        client->LoadPlayerWorld();
    }
}

std::int32_t Menu_Teleportation(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    switch (message) {
    case DialogMessage::Create:
        Create();
        break;
    case DialogMessage::Update:
        Update();
        break;
    case DialogMessage::Destroy:
        Destroy();
        break;
    default:
        break;
    }
    // The default worker sees each message as well, including the three handled above.
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterTeleportationWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Teleportation", &Menu_Teleportation);
}
