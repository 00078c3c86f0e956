// The interface's life, its server events, its own objects and the
// accessors the rest of the client reads.
//
// Sections: helpers; life; server events; object creation; accessors;
// free functions.

#include "classes/client/interface/interface.h"

#include "classes/client/background_render.h"
#include "classes/client/client.h"
#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "classes/entities/person.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include "engine/core/log.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// Looked for in the writable path and removed by OnEnterGame once the game is entered.
constexpr const char* kErrorMarkerFile = ".error";
constexpr const char* kGameDialog = "Game";
constexpr const char* kLoginDialog = "Login";
constexpr const char* kDisconnectDialog = "Disconnect";
constexpr std::size_t kWorldVariableRampBuckets = 8;
const engine::Vec3 kResetEye{-200.0f, 0.0f, 50.0f};
const engine::Vec3 kResetLookAt{0.0f, 0.0f, 0.0f};

// OnDisconnect uses the reason code as the index, so a key's place is its code: 0 is the server
// stop, 5 the failed connect. Inserting a key in the middle would shift the texts of the codes
// after it.
constexpr std::array<const char*, 6> kDisconnectReasonKeys = {
    "DISCONNECT_REASON_SERVER_STOP",      "DISCONNECT_REASON_LOST_CONNECTION",
    "DISCONNECT_REASON_MODIFIED_PACKETS", "DISCONNECT_REASON_MSG_UNKNOWN_IDENTIFIER",
    "DISCONNECT_REASON_EXIT_GAME",        "DISCONNECT_REASON_CONNECT_FAILED",
};

// The dialogs RefreshInventoryMenus goes through by name; a further menu that shows item contents
// has to be added here to be refreshed.
constexpr std::array<const char*, 7> kInventoryDialogs = {
    "InvInst", "InvCargo", "InvContainer", "LocShop", "LocStoreHouse", "LocRobotStoreHouse", "Trade",
};

// The class code stands in for a dynamic cast: a true answer is what permits the static_cast to
// Active elsewhere in the code. Null answers false.
bool IsActive(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive);
}

bool IsRobot(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kRobot);
}

Entity* HolderOf(const Entity* entity) {
    return IsActive(entity) ? static_cast<const Active*>(entity)->GetSlot().GetHolder() : nullptr;
}

// The second line a robot's label shows under its name.
std::string SecondNameText(Entity& robot) {
    return IsActive(&robot) ? static_cast<Active&>(robot).GetDisplayName() : robot.GetName();
}

} // namespace

// ----- life -----

Interface::Interface(Client& client) : cameraClip(camera, *this), client_(client) {
    // Room for the full number is taken up front, so filling the list up to that number does not
    // reallocate it.
    temporaryObjects.reserve(kMaxTemporaryObjects);
    KeepStartLight();
    // A clip still loading for an earlier interface is dropped.
    RaiseClipLoadSerial();
}

Interface::~Interface() {
    // Saving comes before clearing, while the messages are still there to be written.
    chatHistory.Save();
    chatHistory.Clear();
    ClearObjects();
    // The installed functions capture this interface, so they must be gone before it is. The code
    // edits a copy of the current set and puts it back, which leaves other owners' services in
    // place. A service added to InstallEntityServices needs its own line here.
    if (entityServicesInstalled_) {
        EntityServices services = GetEntityServices();
        services.getInterfaceView = nullptr;
        services.getPlayerHolder = nullptr;
        services.selectObject = nullptr;
        services.unwatchEntity = nullptr;
        services.schedulePrototypeChange = nullptr;
        services.isOnMoveTargetCell = nullptr;
        services.updateRoute = nullptr;
        services.isEntityAtRest = nullptr;
        services.addRobotMessage = nullptr;
        services.worldToScreen = nullptr;
        SetEntityServices(std::move(services));
    }
}

void Interface::InstallEntityServices() {
    // Starts from the set already in place, so services that others installed survive.
    EntityServices services = GetEntityServices();
    // The view is built anew on each call, so entities see the current camera, selection and
    // options and hold no pointer into the interface.
    services.getInterfaceView = [this] {
        EntityInterfaceView view;
        view.cameraPosition = camera.eye;
        view.listenerPosition = camera.eye;
        view.playerServerId = GetPlayerServerId();
        view.holderServerId = GetHolderServerId();
        view.selectedObjectId = selectedObjectId;
        view.inGame = player.inGameState != kNotInGame;
        view.aimTargetId = aimTarget.entityId;
        view.showHeadObjects = headObjects;
        view.clientTimeMs = client_.NowMs();
        view.interfaceScale = client_.robotLabelLook.interfaceScale;
        view.screenMode = player.inGameState;
        view.worldLabels = client_.worldLabels;
        view.worldLabelFont = client_.worldLabelFont;
        view.labelScale = client_.labelScale;
        return view;
    };
    services.worldToScreen = [this](const engine::Vec3& point, float& x, float& y) {
        // WorldToScreen also yields a depth, which this service has no place for; it is dropped.
        float depth = 0.0f;
        return WorldToScreen(point, x, y, depth);
    };
    services.getPlayerHolder = [this] { return GetHolder(); };
    services.selectObject = [this](Object* object) { SelectObject(object != nullptr ? object->GetId() : 0); };
    services.unwatchEntity = [this](Entity& entity) { UnwatchEntity(entity); };
    services.schedulePrototypeChange = [this](Entity& entity, EntityPrototype* prototype, float delaySeconds) {
        SchedulePrototypeChange(entity, prototype, delaySeconds);
    };
    services.isOnMoveTargetCell = [this] { return IsOnMoveTargetCell(); };
    services.updateRoute = [this](std::int32_t mode) { UpdateRoute(mode != 0); };
    services.isEntityAtRest = [](Entity& entity) { return IsEntityAtRest(entity); };
    // The text goes in as an argument and not as the format, so a percent sign in it is shown as
    // written.
    services.addRobotMessage = [this](const std::string& text) { AddRobotMessage("%s", text.c_str()); };
    SetEntityServices(std::move(services));
    entityServicesInstalled_ = true;
}

void Interface::DropRestingWatchedEntities() {
    // Works on a copy, because UnwatchEntity erases from watchList and would invalidate the
    // iterators of this loop.
    const std::vector<Entity*> watched = watchList;
    for (Entity* entity : watched) {
        if (IsEntityAtRest(*entity)) {
            UnwatchEntity(*entity);
        }
    }
}

void Interface::SetServices(InterfaceServices services) {
    services_ = std::move(services);
}

void Interface::DeleteObserver(std::unique_ptr<ObserverInterface>& observer) {
    observer.reset();
}

// Lets go of the objects, observers and queued work of one game. Both Reset and the destructor
// call it, often one after the other, so each step has to be harmless on a member that is already
// empty.
void Interface::ClearObjects() {
    DeleteObserver(attackObserver);
    DeleteObserver(followedObserver);
    DeleteObserver(selectedObserver);
    DeleteObserver(worldObserver);
    DeleteObserver(robotObserver);
    robotDrawingList.clear();
    watchList.clear();
    temporaryObjects.clear();
    delayedActions.clear();
    skyObject.reset();
    snowObject.reset();
    worldCameraObjects.clear();
    skyLayerObjects.clear();
    clickMarkers.clear();
    routeCells.clear();
    routeObjects.clear();
    weaponToFire = 0;
    moveKeys.Clear();
    cameraKeys.Clear();
}

// The view the world render pass fills: nothing of the last game's camera,
// light or time is left for the next one.
void Interface::ZeroRenderView() {
    RenderView& view = WorldViewDraw::GetPassState().renderView;
    // Zeroing raw memory is valid for a trivially copyable type alone; a member such as a string
    // added to RenderView stops the build here instead of being overwritten.
    static_assert(std::is_trivially_copyable_v<RenderView>);
    std::memset(static_cast<void*>(&view), 0, sizeof view);
}

// Brings the interface back to its state outside a game. keptHeroServerId and keptRobotServerId
// are left as they are, so GetPlayerServerId and GetHolderServerId go on answering with the last
// game's ids.
void Interface::Reset() {
    ClearObjects();
    player.heroServerId = 0;
    player.heroEntityId = 0;
    player.inGameState = kNotInGame;
    menuFlag = 0;
    rotateFlag = false;
    lightFade.timer = 0.0f;
    sky = SkyChoice{};
    // The assignment replaces the whole camera, so the eye and the look-at point have to be set
    // after it.
    camera = GameCamera{};
    camera.eye = kResetEye;
    camera.LookAt(kResetLookAt);
    ZeroRenderView();
    aimTarget = AimTarget{};
    followedObjectId = 0;
    attackTargetId = 0;
    selectedObjectId = 0;
    moveRequestPending = 0;
    walkHoldMs = 0;
    sentFlag = false;
    markerHostile = false;
    routeState = 0;
    moveTarget = engine::Vec3(0.0f, 0.0f, 0.0f);
    nearbyLocation = 0;
    frameCounter = 0;
    gameMaster = false;
    administrator = false;
    prototypeStack = PendingPrototypeStack{};
    scheduledPrototypeChanges.clear();
    worldVariableRamps.clear();
    worldVariableRamps.reserve(kWorldVariableRampBuckets);
    // These two start from the player's options and not from zero, so a choice made there holds
    // for the next game.
    headObjects = client_.GetOptions().showHeadObjects;
    moveType = client_.GetOptions().moveType ? 1 : 0;
    container.Reset();
    RaiseClipLoadSerial();
    cameraClip.End();
    timers = UpdateTimers{};
}

// ----- server events -----

void Interface::EndLoadingBackground() {
    // Asks for the instance only if there is one, so that ending the background does not create
    // it.
    if (BackgroundRender* background = BackgroundRender::getInstanceIfExists()) {
        background->SwitchOff();
    }
}

bool Interface::EnterGameFailed(const char* why) {
    // The server let us in without the entities we drive: leave the game
    // as a refused connection instead of ending the program.
    engine::log("Interface::OnEnterGame: %s; the game entry failed", why);
    // Reset runs first, so the interface already counts as out of the game when the connection
    // closes and the player is told.
    Reset();
    client_.Disconnect();
    OnDisconnect(kReasonModifiedPackets);
    return false;
}

// Ties the interface to the hero and its robot once the server has let the player in.
// player.heroServerId must be set before the call, because the hero is found by it. The state
// becomes in-game before the hero and robot are checked; if either is missing, EnterGameFailed
// takes that back through Reset.
void Interface::OnEnterGame() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string marker = files->getWritablePath() + kErrorMarkerFile;
    if (files->fileExists(marker)) {
        files->removeFile(marker);
    }
    World* world = GetCurrentWorld();
    // Without a world nothing is entered: the state stays as it was and the loading background is
    // not switched off.
    if (world == nullptr) {
        return;
    }
    EndLoadingBackground();
    player.inGameState = kInGame;
    Entity* hero = client_.worldManager->GetEntityByNetworkId(player.heroServerId);
    // Stored before the null check, so a failed lookup leaves 0, which GetPlayerEntity treats as
    // no hero.
    player.heroEntityId = hero != nullptr ? hero->GetId() : 0;
    if (hero == nullptr) {
        EnterGameFailed("no hero has the server id of the entry");
        return;
    }
    // Made only when there is none; ClearObjects drops it, so an entry after a Reset gets a new
    // one for the current world.
    if (!worldObserver) {
        worldObserver = std::make_unique<ObserverInterface>(world, *this);
    }
    Entity* robot = GetHolder(hero);
    if (robot == nullptr) {
        EnterGameFailed("the hero has no robot");
        return;
    }
    if (!robotObserver) {
        robotObserver = std::make_unique<ObserverInterface>(robot, *this);
    }
    // These copies are the fallback of GetPlayerServerId and GetHolderServerId for when the
    // entities cannot be found.
    keptHeroServerId = hero->GetServerId();
    keptRobotServerId = robot->GetServerId();
    client_.MarkEnteredGame(client_.NowMs());
    if (DialogSystem* dialogs = client_.dialogSystem.get()) {
        // Closing has to come first, or the game dialog would be closed along with the rest.
        dialogs->CloseAllDialogs();
        dialogs->OpenDialog(kGameDialog, 0, 0);
    }
    const std::string second = SecondNameText(*robot);
    const std::string title = hero->GetName() + " " + second;
    // A title service, when set, takes the place of the engine's own call; the two are not both
    // used.
    if (services_.setWindowTitle) {
        services_.setWindowTitle(title);
    } else {
        engine::setWindowTitle(title);
    }
    if (services_.addCrashUserInfo) {
        services_.addCrashUserInfo(client_.GetOptions().lastLoginName + " " + hero->GetName() + " " + second);
    }
    UpdateCameraEye();
}

void Interface::OnHeroLoginAnswer(std::int32_t result) {
    // The login answer names the world; the interface's own copy is kept
    // for later answers.
    if (!player.worldName.empty()) {
        worldName = player.worldName;
    }
    // The name becomes part of a text key: a world named "alpha" gives "{world_name_alpha}", which
    // ExpandText then works on.
    std::string worldText = "{world_name_" + worldName + "}";
    client_.ExpandText(worldText);
    ClearWorldEntityMarks();
    if (services_.loginAnswerShowText) {
        services_.loginAnswerShowText(result, worldText);
    }
}

void Interface::OnDisconnect(std::int32_t reason) {
    // A code outside the table, such as -1 or 6, is reported as a lost connection; the check has
    // to precede the indexing below.
    if (reason < 0 || reason >= static_cast<std::int32_t>(kDisconnectReasonKeys.size())) {
        reason = kReasonLostConnection;
    }
    const char* key = kDisconnectReasonKeys[static_cast<std::size_t>(reason)];
    DialogSystem* dialogs = client_.dialogSystem.get();
    // With the login dialog open the player is still connecting, so the reason goes to its console
    // as the bare key. Otherwise the translated text goes to a desktop notice and to the
    // disconnect dialog, if there is a dialog system.
    if (dialogs != nullptr && dialogs->IsDialogOpen(kLoginDialog)) {
        EndLoadingBackground();
        if (services_.loginConsolePrintNoConnect) {
            services_.loginConsolePrintNoConnect(key);
        }
        return;
    }
    const std::string text = client_.GetText(key);
    NotifyUser(client_.GetText("notification_server"), text);
    if (dialogs != nullptr) {
        // The dialog copies the text while it opens.
        dialogs->OpenDialogWith(kDisconnectDialog, text);
    }
}

void Interface::RefreshInventoryMenus() {
    DialogSystem* dialogs = client_.dialogSystem.get();
    if (dialogs == nullptr) {
        return;
    }
    for (const char* name : kInventoryDialogs) {
        DialogInfo* info = dialogs->GetDialogInfo(name);
        // A known dialog need not be open: its Id may be 0, or the item with that Id may be gone.
        // Only one that is really there gets the refresh message.
        if (info != nullptr && info->Id != 0 && dialogs->FindItem(info->Id) != nullptr) {
            dialogs->CallWorker(info->Id, kDialogMessageRefresh, 0, 0);
        }
    }
}

void Interface::WatchEntity(Entity& entity) {
    // The flag on the entity answers whether it is already listed, which keeps duplicates out
    // without a search. The list holds bare pointers, so an entity has to leave it before it is
    // destroyed.
    if (entity.HasFlag(entity_flag::kWatched)) {
        return;
    }
    entity.AddFlags(entity_flag::kWatched);
    watchList.push_back(&entity);
}

void Interface::UnwatchEntity(Entity& entity) {
    const auto at = std::find(watchList.begin(), watchList.end(), &entity);
    if (at != watchList.end()) {
        watchList.erase(at);
    }
    // Cleared even when the entity was not in the list, so that a later WatchEntity can add it.
    entity.ClearFlags(entity_flag::kWatched);
}

void Interface::NotifyListenerDialogs(Entity* /*entity*/, std::int32_t event, std::int32_t value) {
    DialogSystem* dialogs = client_.dialogSystem.get();
    if (dialogs == nullptr) {
        return;
    }
    // A copy: a listener may remove itself while it is told.
    const std::vector<std::int32_t> ids = listeners.itemIds;
    for (std::int32_t id : ids) {
        // The copied list may name a dialog that an earlier listener closed during this same
        // round, so each id is looked up again before its call.
        if (dialogs->FindItem(id) != nullptr) {
            dialogs->CallWorker(id, kDialogMessageObservedEvent, event, value);
        }
    }
}

void Interface::AddListenerDialog(std::int32_t itemId) {
    // An id is listed once, so a dialog that registers twice still gets each event a single time.
    if (std::find(listeners.itemIds.begin(), listeners.itemIds.end(), itemId) == listeners.itemIds.end()) {
        listeners.itemIds.push_back(itemId);
    }
}

void Interface::RemoveListenerDialog(std::int32_t itemId) {
    const auto at = std::find(listeners.itemIds.begin(), listeners.itemIds.end(), itemId);
    if (at != listeners.itemIds.end()) {
        listeners.itemIds.erase(at);
    }
}

void Interface::InvalidateWorldVariable(std::uint32_t variableId) {
    // find is used because operator[] would add an entry for a variable that has no ramp.
    const auto at = worldVariableRamps.find(variableId);
    if (at != worldVariableRamps.end()) {
        at->second.timer = 0.0f;
    }
}

// ----- object creation -----

std::unique_ptr<Entity> Interface::CreateObject(std::int32_t prototypeIndex, const engine::Vec3& position) {
    // Index 0 asks for the default prototype.
    const std::int32_t index = prototypeIndex != 0 ? prototypeIndex : EntityPrototype::kDefaultPrototypeIndex;
    EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeByIndex(index);
    Entity* made = prototype != nullptr ? prototype->CreateEntity() : nullptr;
    if (made == nullptr) {
        // Each failing index is logged once, so repeated requests for the same missing prototype
        // do not flood the log.
        if (std::find(missingPrototypesLogged_.begin(), missingPrototypesLogged_.end(), index) ==
            missingPrototypesLogged_.end()) {
            missingPrototypesLogged_.push_back(index);
            engine::log("Interface::CreateObject: prototype %d makes no object; none is shown", index);
        }
        return nullptr;
    }
    // Ownership is taken before the setup below, so the entity is freed if a later step throws.
    std::unique_ptr<Entity> object(made);
    prototype->InitEntity(*object, 0);
    object->SetWorld(GetCurrentWorld());
    // Only kinds of kObject have a position; another entity is returned without being placed. The
    // ground rectangle is updated after the position, in that order.
    if (class_code::IsKindOf(object->GetType(), class_code::kObject)) {
        auto& placed = static_cast<Object&>(*object);
        placed.SetPosition(position, true);
        placed.UpdateGroundRect();
    }
    return object;
}

// ----- accessors -----

World* Interface::GetCurrentWorld() const {
    return client_.worldManager != nullptr ? client_.worldManager->GetCurrentWorld() : nullptr;
}

std::int32_t Interface::NowMs() const {
    return client_.GetWorldClock().clientTimeMs;
}

// Reads the client's own clock, where NowMs reads the world clock. A time difference should take
// both of its ends from the same one.
std::int32_t Interface::InputNowMs() const {
    return client_.NowMs();
}

Entity* Interface::GetPlayerEntity() const {
    if (client_.worldManager == nullptr || player.heroEntityId == 0) {
        return nullptr;
    }
    // The hero is kept as an id and looked up on each call, so no pointer to it can go stale
    // between frames.
    return client_.worldManager->GetEntityById(static_cast<std::int32_t>(player.heroEntityId));
}

Entity* Interface::GetHolder(Entity* entity) const {
    // Null stands for the player's own hero. A holder marked deleted is answered as none, so
    // callers need no check of their own for that.
    Entity* of = entity != nullptr ? entity : GetPlayerEntity();
    Entity* holder = HolderOf(of);
    return holder != nullptr && !holder->IsDeleted() ? holder : nullptr;
}

Robot* Interface::GetPlayerRobot() const {
    Entity* robot = GetHolder();
    return IsRobot(robot) ? static_cast<Robot*>(robot) : nullptr;
}

std::int32_t Interface::GetPlayerServerId() const {
    // Outside a game, or when the hero cannot be found, the id kept by the last successful entry
    // is the answer.
    Entity* hero = player.inGameState != kNotInGame ? GetPlayerEntity() : nullptr;
    return hero != nullptr ? hero->GetServerId() : keptHeroServerId;
}

std::int32_t Interface::GetHolderServerId() const {
    Entity* robot = player.inGameState != kNotInGame ? GetHolder() : nullptr;
    return robot != nullptr ? robot->GetServerId() : keptRobotServerId;
}

Entity* Interface::GetAimTarget() const {
    if (client_.worldManager == nullptr || aimTarget.entityId == 0) {
        return nullptr;
    }
    return client_.worldManager->GetEntityById(static_cast<std::int32_t>(aimTarget.entityId));
}

Entity* Interface::GetSelectedObject() const {
    if (client_.worldManager == nullptr || selectedObjectId == 0) {
        return nullptr;
    }
    return client_.worldManager->GetEntityById(static_cast<std::int32_t>(selectedObjectId));
}

bool Interface::IsAutoAimOn() const {
    Entity* hero = player.inGameState != kNotInGame ? GetPlayerEntity() : nullptr;
    return hero != nullptr && hero->GetVar(vars::auto_aim) != 0;
}

bool Interface::IsAutoFireOn() const {
    Entity* hero = player.inGameState != kNotInGame ? GetPlayerEntity() : nullptr;
    return hero != nullptr && hero->GetVar(vars::auto_fire) != 0;
}

// ----- free functions -----

namespace {

// The kind an item's prototype gives it (its category); -1 for others.
std::int32_t ItemKindOf(const Entity& entity) {
    const auto* prototype = PrototypeAs<ItemPrototype>(entity, class_code::PrototypeCodeOf(class_code::kItem));
    return prototype != nullptr && class_code::IsKindOf(entity.GetType(), class_code::kItem) ? prototype->category : -1;
}

// Whether a modifier of the item's list is of the kind: one of its
// effects changes that stat (a skill modifier raises its skill).
bool IsModifierOfKind(const ItemModifier& modifier, std::int32_t kind) {
    const ModifierPrototype* prototype = FindModifierPrototype(modifier.id);
    return prototype != nullptr && std::any_of(prototype->effects.begin(), prototype->effects.end(),
                                               [kind](const EffectRecord& effect) { return effect.stat == kind; });
}

} // namespace

// An entity that is not active is at rest, and an active one is judged by its motion alone. For a
// person the order decides first: states 0 and 7 count as rest whatever the motion, state 1 only
// while the motion is none or stay, and other states do not. A person with no order is treated as
// state 0.
bool IsEntityAtRest(const Entity& entity) {
    const std::uint32_t type = entity.GetType();
    if (!class_code::IsKindOf(type, class_code::kActive)) {
        return true;
    }
    const auto& active = static_cast<const Active&>(entity);
    const std::int32_t sub = active.GetMotionKind();
    const bool subAtRest = sub == kMotionNone || sub == kMotionStay;
    if (!class_code::IsKindOf(type, class_code::kPerson)) {
        return subAtRest;
    }
    const Order* order = static_cast<const Person&>(entity).GetOrder();
    const std::int32_t state = order != nullptr ? order->state : 0;
    return state == 0 || state == 7 || (state == 1 && subAtRest);
}

bool IsPlayerAttackAllowed() {
    WorldManager* manager = WorldManager::Current();
    World* world = manager != nullptr ? manager->GetCurrentWorld() : nullptr;
    // With no world loaded there is nothing to forbid the attack, so the answer is true.
    if (world == nullptr) {
        return true;
    }
    // The listed worlds refuse whatever their variables say; elsewhere a non-zero
    // world_no_aim_player refuses.
    switch (world->worldId) {
    case 0:
    case 1:
    case 2:
    case 6:
    case 15:
        return false;
    default:
        return world->variables.Get(vars::world_no_aim_player) == 0;
    }
}

// Clears the hide flag of the robots in the world the player's robot is in. It does nothing
// outside a game or without such a robot, so it may be called at a login answer, before any game
// is entered.
void ClearWorldEntityMarks() {
    Client* client = GetClient();
    if (client == nullptr || client->gameInterface.IsInGame() == Interface::kNotInGame) {
        return;
    }
    const Robot* own = client->gameInterface.GetPlayerRobot();
    const EntityWorld* world = own != nullptr ? own->GetWorld() : nullptr;
    if (world == nullptr) {
        return;
    }
    const EntityStorage& entities = client->worldManager->entities;
    for (std::size_t position = 0; position < entities.Size(); ++position) {
        Entity* entity = entities.At(position);
        if (IsRobot(entity) && !entity->IsDeleted() && entity->GetWorld() == world) {
            static_cast<Robot*>(entity)->SetHideFlag(false);
        }
    }
}

// Gives the value an entity brings to one upgrade requirement. Slots 0 to 18 are stats; slots 19
// to 33 are counts, of matching modifiers for an item or of matching child items for an active.
// Slots outside 0 to 33, and count slots of other entities, give 0.
std::int32_t GetRequirementValue(Entity& entity, std::int32_t slot) {
    constexpr std::int32_t kLastStatSlot = 18;
    constexpr std::int32_t kLastSlot = 33;
    if (slot < 0 || slot > kLastSlot) {
        return 0;
    }
    const std::int32_t mapped = UpgradeSlotToParam(slot);
    if (slot <= kLastStatSlot) {
        // The cast drops the fraction, so a stat of 12.9 counts as 12.
        return static_cast<std::int32_t>(entity.GetStat(mapped, 0.0f, true));
    }
    // An item's skill level is the number of its modifiers of that skill.
    if (class_code::IsKindOf(entity.GetType(), class_code::kItem)) {
        const std::vector<ItemModifier>& modifiers = static_cast<Item&>(entity).GetModifiers();
        return static_cast<std::int32_t>(
            std::count_if(modifiers.begin(), modifiers.end(),
                          [mapped](const ItemModifier& m) { return IsModifierOfKind(m, mapped); }));
    }
    if (!IsActive(&entity)) {
        return 0;
    }
    std::int32_t count = 0;
    for (std::uint32_t childId : static_cast<Active&>(entity).GetChildren()) {
        Entity* child = entity_services::GetEntityById(childId);
        // A child id that no longer resolves is skipped. With three children of which two are
        // items of the mapped category, the count is 2.
        if (child != nullptr && ItemKindOf(*child) == mapped) {
            ++count;
        }
    }
    return count;
}

// The counterpart of GetRequirementValue, split at the same slots, so the constants of both must
// change together. A record value of 25 gives 25 for slot 18, but slot 19 gives 10 whatever the
// record says.
std::int32_t GetRequirementLimit(std::int32_t recordValue, std::int32_t slot) {
    constexpr std::int32_t kLastStatSlot = 18;
    constexpr std::int32_t kLastSlot = 33;
    constexpr std::int32_t kCountLimit = 10;
    if (slot < 0 || slot > kLastSlot) {
        return 0;
    }
    return slot <= kLastStatSlot ? recordValue : kCountLimit;
}
