#pragma once

// The client's in-game controller: which hero and robot the player drives,
// what is selected, targeted and followed, where the robot was told to go,
// how the camera sits behind the robot, and the server events that change
// them. One per client, built and destroyed with it; main thread only.
//
// Sections: records; services; the class (life, server events, object
// creation, accessors, per-frame update, world input, scenery and
// notices); free functions.
//
// Files: interface.cpp (life, server events, accessors),
// interface_update.cpp (the per-frame update), interface_input.cpp (world
// input, movement, targeting), interface_scenery.cpp (observer events,
// weapon ranges, markers, ramps, notices), interface_sky.cpp (the sky box,
// its layers and the objects that follow the camera).

#include "classes/client/chat_message.h"
#include "classes/client/game_update_records.h"
#include "classes/client/interface/camera_clip.h"
#include "classes/client/interface/chat_box.h"
#include "classes/client/interface/chat_history.h"
#include "classes/client/interface/container.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/game_camera.h"
#include "classes/common/login_records.h"
#include "classes/common/step_timer.h"
#include "classes/entities/entity_storage.h"

#include "engine/core/vec.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Active;
class ChatWords;
class Client;
class DialogItem;
class Entity;
class EntityPrototype;
class Object;
class Robot;
class World;
struct EffectEntry;
struct SkyEntry;

// ----- records -----

// Which movement or camera keys are held, and the key walk's last request.
struct MoveKeyState {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
    bool keyWalk = false;
    bool shift = false;
    bool ctrl = false;
    bool pageUp = false;
    bool pageDown = false;
    // When the current run of failed key-walk attempts began; 0 when none.
    std::int32_t walkTime = 0;
    // The cell (16-bit column and row) of the last key-walk request.
    std::int32_t cellX = 0;
    std::int32_t cellY = 0;

    bool AnyMoveKey() const { return left || right || up || down; }
    void Clear() { *this = MoveKeyState{}; }
};

// The interface's weapon ranges: weapon 1 and 2 (stats 45 and 44 of the
// weapon items), the attack range (larger maximum), a has-weapon flag.
struct WeaponRanges {
    float max1 = 0.0f;
    float min1 = 0.0f;
    float max2 = 0.0f;
    float min2 = 0.0f;
    float attackRange = 0.0f;
    bool hasWeapon = false;
};

// The auto-aim target under the cursor.
struct AimTarget {
    bool visible = false;
    std::int32_t framesLeft = 0;
    std::uint32_t entityId = 0;
    float screenX = 0.0f;
    float screenY = 0.0f;
};

// The robot show: prototypes applied one after the other to one robot.
struct PendingPrototypeStack {
    float interval = 0.0f;
    std::vector<EntityPrototype*> prototypes;
    std::uint32_t entityId = 0;
};

// One scheduled prototype change of an entity.
struct ScheduledPrototypeChange {
    EntityPrototype* prototype = nullptr; // none: back to nothing
    std::uint32_t entityId = 0;
    float delaySeconds = 0.0f;
};

// A world variable counted one step a second toward its target.
struct WorldVariableRamp {
    float timer = 0.0f;
    std::int32_t target = 0;
};

// An action run once its seconds have passed.
struct DelayedAction {
    float secondsLeft = 0.0f;
    std::function<void()> action;
};

// An object the interface made that follows the camera, with its height
// offset. A sky layer of a sky being replaced fades out: it counts its world
// steps down from kFadeSteps and goes at 0.
struct CameraObject {
    static constexpr std::int32_t kFadeSteps = 375;
    std::unique_ptr<Entity> object;
    float offset = 0.0f;
    bool fading = false;
    std::int32_t fadeCounter = 0;
};

// The sky's choice: the list flag, the index, and whether it was set once.
struct SkyChoice {
    bool listFlag = true;
    std::uint32_t index = 0;
    bool setOnce = false;
};

// The light values the sky fades between.
struct LightFade {
    static constexpr std::size_t kLightValues = 6;
    // How long the light takes to move over to a new sky.
    static constexpr float kSeconds = 30.0f;
    float timer = 0.0f;
    float oldValues[kLightValues] = {};
    float newValues[kLightValues] = {};
    float oldAngle = 0.0f;
    float newAngle = 0.0f;
    // What the update last handed the render layer: the next sky fades
    // from these.
    float currentValues[kLightValues] = {};
    float currentAngle = 0.0f;

    // How far the light has moved over, 0 to 1; 1 once it has.
    float Progress() const { return timer >= kSeconds ? 1.0f : (timer > 0.0f ? timer / kSeconds : 0.0f); }
};

// The dialog items that listen for parameter updates (the third vector
// holds their item ids).
struct ListenerRecord {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> second;
    std::vector<std::int32_t> itemIds;
};

// A point of the route found by the client: a grid cell.
struct RouteCell {
    std::uint16_t column = 0;
    std::uint16_t row = 0;
};

// The timers of the per-frame update, each started at the first frame that
// reaches it, so that a new interface starts fresh.
struct UpdateTimers {
    std::optional<std::int32_t> keyWalkCheckMs;
    std::optional<std::int32_t> autoTargetMs;
    std::optional<std::int32_t> followMs;
    std::optional<std::int32_t> fireMs;
    std::optional<std::int32_t> premiumMs;
    // The aim under the cursor, three times a second like the menus.
    StepTimer aimStep;
    float prototypeStackSeconds = 0.0f;
    bool prototypeStackStarted = false;
    std::int32_t lastFiredWeapon = 1;
    std::optional<float> lastSunAngle;
    std::optional<float> sunHeight;
};

// ----- services -----

// What the marker's hostility asks of the nations, clans and parties.
struct MarkerRelations {
    // Whether `other` is in the friend list of nation `own`.
    std::function<bool(std::int32_t own, std::int32_t other)> friendlyNations;
    // Whether the relation of two different clans is hostile.
    std::function<bool(std::int32_t ownClan, std::int32_t otherClan)> clansHostile;
    // Whether the entity carries the party mark.
    std::function<bool(const Entity& entity)> hasPartyMark;
    // Whether the robot stands inside a zone of its world.
    std::function<bool(Active& robot)> isInZone;
};

// What the interface uses of the render layer, the login menu and the
// platform that are not in the tree yet (or that tests watch): each has a
// neutral default.
struct InterfaceServices {
    // The render view's size in pixels (its start-up values).
    std::function<void(std::int32_t& width, std::int32_t& height)> renderViewSize;
    // The occlusion visibility of an entity (0..255); above 9 counts.
    std::function<std::int32_t(const Entity& entity)> occlusionVisibility;
    // The render layer's light globals: six values and the sky angle.
    std::function<void(const float (&values)[LightFade::kLightValues], float skyAngle)> setLights;
    std::function<void(const engine::Vec3& direction)> setLightDirection;
    // The render layer's view position and direction.
    std::function<void(const engine::Vec3& position, const engine::Vec3& direction)> setView;
    // The login menu: prints a disconnect reason on the login screen; shows
    // a hero login answer.
    std::function<void(const std::string& reasonKey)> loginConsolePrintNoConnect;
    std::function<void(std::int32_t result, const std::string& worldText)> loginAnswerShowText;
    // The window title.
    std::function<void(const std::string& title)> setWindowTitle;
    // The crash reports' state text.
    std::function<void(const std::string& text)> addCrashUserInfo;
    // The mouse cursor over the window, in pixels.
    std::function<void(float& x, float& y)> cursorPosition;
    // The window's size in pixels.
    std::function<void(std::int32_t& width, std::int32_t& height)> windowSize;
    MarkerRelations markerRelations;
    // The sky angle (turns) of the current world's own sky settings, else
    // the client's default.
    std::function<float()> worldSkyAngle;
    // The kind of a robot (1: a kind that may select across the bit-15
    // cells); 0 until the robots tell it.
    std::function<std::int32_t(const Robot& robot)> robotKind;
};

// ----- the class -----

class Interface {
public:
    // In-game states.
    static constexpr std::int32_t kNotInGame = 0;
    static constexpr std::int32_t kInGame = 1;
    static constexpr std::int32_t kInLocation = PlayerRecord::kInLocation;
    // Container states.
    static constexpr std::int32_t kContainerAttached = 1;
    // Observer events the interface forwards (0..38).
    static constexpr std::int32_t kLastForwardedEvent = 38;
    // Marker prototypes: hostile, friendly, route.
    static constexpr std::int32_t kHostileMarkerPrototype = 132;
    static constexpr std::int32_t kFriendlyMarkerPrototype = 1644;
    static constexpr std::int32_t kRouteMarkerPrototype = 131;
    static constexpr std::int32_t kSnowPrototype = 134;
    static constexpr std::size_t kMaxTemporaryObjects = 100;
    // The disconnect reasons: lost connection, modified packets, failed
    // connect.
    static constexpr std::int32_t kReasonLostConnection = 1;
    static constexpr std::int32_t kReasonModifiedPackets = 2;
    static constexpr std::int32_t kReasonConnectFailed = 5;

    explicit Interface(Client& client);
    ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // ----- life (interface.cpp)
    void Reset();
    void ClearObjects();
    void SetServices(InterfaceServices services);
    // Gives the entity model the interface's answers (the player's robot,
    // the camera, the watch list, prototype changes); the client does it
    // once its world manager is in place. Withdrawn by the destructor.
    void InstallEntityServices();
    // The client's step before the world's: watched entities that came to
    // rest leave the watch list.
    void DropRestingWatchedEntities();
    const InterfaceServices& GetServices() const { return services_; }

    // ----- server events (interface.cpp)
    // Message 100: the dispatcher stored the hero's server id first.
    void OnEnterGame();
    void OnHeroLoginAnswer(std::int32_t result);
    void OnDisconnect(std::int32_t reason);
    void RefreshInventoryMenus();
    void WatchEntity(Entity& entity);
    void UnwatchEntity(Entity& entity);
    void NotifyListenerDialogs(Entity* entity, std::int32_t event, std::int32_t value);
    void AddListenerDialog(std::int32_t itemId);
    void RemoveListenerDialog(std::int32_t itemId);
    void InvalidateWorldVariable(std::uint32_t variableId);
    // Updates 122 and 123: the server answered a weapon use.
    void ClearSentFlag() { sentFlag = false; }

    // ----- object creation (interface.cpp)
    // An object of the interface's own (not entered into any world); null
    // when the prototype is missing (logged once per index).
    std::unique_ptr<Entity> CreateObject(std::int32_t prototypeIndex, const engine::Vec3& position);

    // ----- accessors (interface.cpp)
    std::int32_t IsInGame() const { return player.inGameState; }
    Entity* GetPlayerEntity() const;
    // The holder of `entity`; of the hero (the player's robot) for null.
    Entity* GetHolder(Entity* entity = nullptr) const;
    Robot* GetPlayerRobot() const;
    // The weapon the server's weapon id 0 or 1 names: the item in the
    // player's robot's slot 8 or 9 (the one the interface fires); null for
    // another id or an empty slot.
    Entity* GetPlayerWeapon(std::int32_t weaponId) const;
    std::int32_t GetPlayerServerId() const;
    std::int32_t GetHolderServerId() const;
    Entity* GetAimTarget() const;
    bool IsAutoAimOn() const;
    bool IsAutoFireOn() const;
    Entity* GetSelectedObject() const;
    std::uint32_t GetSelectedObjectId() const { return selectedObjectId; }
    Client& GetClient() const { return client_; }
    World* GetCurrentWorld() const;
    std::int32_t NowMs() const;
    std::int32_t InputNowMs() const;

    // ----- per-frame update (interface_update.cpp)
    void Update(float dt);
    void UpdateAimTarget();
    bool WorldToScreen(const engine::Vec3& point, float& x, float& y, float& depth) const;
    void UpdateCameraEye();
    void ChooseWeaponForTarget(std::int32_t slot, float distance);

    // ----- world input, movement and targeting (interface_input.cpp)
    bool OnWorldViewInput(std::int32_t message, const void* input);
    bool OnKeyDown(std::int32_t message, std::int32_t keyCode);
    void MoveTo(const engine::Vec3& point);
    void StopMove();
    void SetFollowTarget(Entity* object);
    void SetAttackTarget(Entity* object);
    void SelectObject(std::uint32_t entityId);
    void ClearSelection();
    void PickAutoTarget();
    void OnMoveAnswer(bool confirmed, std::uint16_t column, std::uint16_t row, bool stop);
    void UpdateRoute(bool keepFirst);
    bool IsOnMoveTargetCell() const;
    Entity* FindNearestContainer(bool tellDialog);
    bool IsInReach(Entity* object) const;
    Entity* FindNearestFromList(const std::vector<std::uint32_t>& list, const engine::Vec3& point) const;
    void ToggleMoveType();
    void SetMoveType(bool speed);
    bool GetKeyMoveDirection(engine::Vec3& direction, std::int32_t mode);

    // ----- chat commands (interface_chat_commands.cpp)
    // "/camera" and "/showrobots" with the words behind the command word;
    // false makes the chat show the command's usage.
    bool RunChatCommand(Entity* robot, const char* name, ChatWords& words);

    // ----- scenery, notices and small operations (interface_scenery.cpp)
    void OnObserverEvent(ObserverEventArgs* record, Observer* observer, std::int32_t event);
    // The one entry of chat lines: formatted by the chat styles, kept in the
    // channel's history and the chat box, shown in the game screen's chat
    // when the filters let the channel through (else its button flashes); a
    // whisper received may also reach the desktop.
    void AddChatMessage(const ChatMessage& message);
    // A plain line (the system's) or the player's robot's line on channel 9;
    // printf-style, at most 2047 characters. No robot: no robot line.
    void AddSystemMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AddRobotMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The player's robot died: the walk, the route, the markers, the
    // selection and the attack stop, the item windows close and the
    // robot-death window opens with the record (0: none).
    void ShowRobotDeath(std::intptr_t deathRecord = 0);
    void UpdateWeaponRanges();
    Entity* FindNearbyLocation();
    void SchedulePrototypeChange(Entity& entity, EntityPrototype* prototype, float delaySeconds);
    void SetWorldVariableRamp(std::uint32_t variableId, std::int32_t target);
    void UpdateMarkerHostility(Entity* ownRobot, Entity* target);
    void PlaceClickMarker(const engine::Vec3& point);
    void RemoveClickMarker();
    void ClearRouteObjects();
    // The HUD's chat input field, null without one; a dialog message with
    // `text` (InsertText, SetText) to it, nothing without one.
    DialogItem* GetChatField() const;
    void SendToChatField(std::uint32_t message, const std::string& text);
    // The file-open chooser for a command file ("*.cmd"); the chosen path
    // reaches OnCommandFileChosen on the main thread.
    void SelectCommandFile();
    // "/exec " and the path (relative to the writable folder when inside
    // it) become the chat field's text; an empty path does nothing.
    void OnCommandFileChosen(const std::string& path);
    // The snow follows the camera, 80 above its eye; it is made only in the
    // winter season.
    void UpdateSnowObject();

    // ----- the sky and the camera's followers (interface_sky.cpp)
    // Switches the sky box: the entry `index` (modulo their number) of the
    // world's own list of that kind, else of the client's; the old sky's
    // layers fade out and the light fades over 30 seconds (the first sky of
    // a game comes at once).
    void SetSkyBox(bool listFlag, std::uint32_t index);
    // The sky object of the current world's sky prototype, made once.
    void CreateSkyObject();
    // The terrain's camera-following objects, made once, then kept at the
    // camera's eye raised by their offsets.
    void UpdateWorldCameraObjects();
    // The client tick's step for the interface's own objects, after the
    // world's step: the snow, the click markers and the sky layers (a
    // fading layer counts down and goes; the new sky's wait for the light).
    void TickObjects();

    // ----- drawing in the world render pass (interface_draw.cpp)
    // The sky object, made when missing; nothing without a current world.
    void DrawSkyObject(bool viewChanged);
    // The snow, the objects that follow the camera and, once the light has
    // faded, the sky's layers.
    void DrawSnowAndCameraObjects(bool viewChanged);
    // The click markers and the route, in the open world only.
    void DrawMarkers(bool viewChanged);
    void DrawRouteObjects(bool viewChanged);
    // The "wasd" debug view's lines: from the player's robot's centre (its
    // position raised by half its height) 200 units along the held keys'
    // direction, and two arrow-head strokes from that tip to the points 180
    // units along and 10 units to either side in x. None while no movement
    // key is held, or without the robot.
    std::vector<std::array<engine::Vec3, 2>> MoveDirectionLines();
    // The "sun" debug view's movement vector, the held keys' direction (zero
    // while none is held), and its two points: the move target and the place
    // of the auto-aim target (the origin without one).
    engine::Vec3 MoveVector();
    std::array<engine::Vec3, 2> AimPoints() const;

    // ----- members (the player record first: the client's dispatcher
    // fills it)
    PlayerRecord player;
    Container container{this};
    std::uint8_t menuFlag = 0;
    // The account had no hero when this one entered: the HUD greets it and
    // clears the flag.
    std::uint8_t newHeroFlag = 0;
    // Set and cleared by the console's "show_interface"; the in-game menu
    // then offers to show the interface again. (F12 hides the dialogs with
    // the dialog system's own flag.)
    std::uint8_t interfaceHidden = 0;
    bool sentFlag = false;
    bool markerHostile = false;
    ListenerRecord listeners;
    std::int32_t lastMoveTimeMs = 0;
    float walkingSpeed = 0.0f;
    SkyChoice sky;
    bool gameMaster = false;
    bool administrator = false;
    WeaponRanges weaponRanges;
    MoveKeyState moveKeys;
    MoveKeyState cameraKeys;
    std::int32_t walkHoldMs = 0;
    GameCamera camera;
    CameraClip cameraClip;
    std::vector<std::uint32_t> robotDrawingList;
    std::uint32_t nearbyLocation = 0;
    std::int32_t frameCounter = 0;
    bool headObjects = false;
    // 0 precision (the client finds the path), 1 speed (the server does).
    std::uint8_t moveType = 0;
    std::int32_t autoAimKeyMs = 0;
    std::map<std::uint32_t, std::list<ScheduledPrototypeChange>> scheduledPrototypeChanges;
    PendingPrototypeStack prototypeStack;
    bool rotateFlag = false;
    std::int32_t buttonDownMs = 0;
    float downX = 0.0f;
    float downY = 0.0f;
    std::int32_t moveRequestPending = 0;
    std::int32_t routeState = 0;
    engine::Vec3 moveTarget{-1.0f, -1.0f, -1.0f};
    std::uint32_t followedObjectId = 0;
    std::unique_ptr<ObserverInterface> followedObserver;
    std::uint32_t attackTargetId = 0;
    std::unique_ptr<ObserverInterface> attackObserver;
    std::vector<RouteCell> routeCells;
    std::vector<std::unique_ptr<Entity>> routeObjects;
    std::uint32_t selectedObjectId = 0;
    std::unique_ptr<ObserverInterface> selectedObserver;
    std::int32_t weaponToFire = 0;
    std::vector<std::unique_ptr<Entity>> clickMarkers;
    LightFade lightFade;
    std::unique_ptr<Entity> skyObject;
    std::unique_ptr<Entity> snowObject;
    std::vector<CameraObject> worldCameraObjects;
    std::vector<CameraObject> skyLayerObjects;
    std::unique_ptr<ObserverInterface> worldObserver;
    std::unique_ptr<ObserverInterface> robotObserver;
    std::vector<std::uint32_t> temporaryObjects;
    AimTarget aimTarget;
    std::vector<Entity*> watchList;
    std::unordered_map<std::uint32_t, std::map<std::int32_t, std::int32_t>> hashMap;
    std::string worldName;
    std::int32_t keptHeroServerId = 0;
    std::int32_t keptRobotServerId = 0;
    std::unordered_map<std::uint32_t, WorldVariableRamp> worldVariableRamps;
    std::list<DelayedAction> delayedActions;
    UpdateTimers timers;
    // The key walk's heading in whole degrees, kept while Ctrl is held.
    std::int32_t keyHeadingDegrees = 0;
    // The party as the server last listed it, and the last upgrade
    // requirements.
    std::vector<PartyMember> partyList;
    UpgradeRequirements upgradeRequirements;
    // The chat window's lines and sent lines; every message shown, per
    // channel, for the playing hero.
    ChatBox chatBox;
    ChatHistory chatHistory{this};

private:
    // interface_chat_commands.cpp
    bool ShowRobots(Entity* robot, std::string_view listWord, ChatWords& words);
    // interface_scenery.cpp
    void RemoveOldestTemporaryObject();
    void RemoveFarTemporaryObject();
    Entity* FindTemporaryObject(World& world, std::uint32_t id) const;
    void OnObservedMove(Observer* observer);
    // The item in the player's robot's slot; null when the slot holds none.
    Entity* GetRobotWeapon(std::int32_t slot) const;
    bool HostileByRelations(Active& own, Active& target) const;
    // The followed object went: the walk toward it stops.
    void StopFollowing();
    // interface_sky.cpp
    // Until a sky box comes, the light stays the render layer's own start
    // light.
    void KeepStartLight();
    void StartSkyLayers(const std::vector<EffectEntry>& layers);
    void ApplySkyPicture(std::int32_t shader, const std::string& texture, bool namedByRecord, const SkyEntry& record,
                         bool first);
    void FollowCamera(std::vector<CameraObject>& objects);
    // Steps of the per-frame update (interface_update.cpp).
    void StepWorldVariableRamps(float dt);
    void StepDelayedActions(float dt);
    void StepAutoAimKey();
    void StepPrototypeStack(float dt);
    void StepScheduledPrototypeChanges(float dt);
    void StepLightFade(float dt);
    bool StepCamera(float dt);
    void StepScheduledChangesOf(Active& entity, std::list<ScheduledPrototypeChange>& changes, float dt);
    bool IsBoundKeyHeld(std::size_t binding) const;
    Entity* GetCameraTarget() const;
    bool TurnAndZoom(float dt);
    void StepEyeHeight(float dt, float lastHeight);
    void KeepEyeAboveGround();
    void StepLongPress();
    void StepPeriodicTasks();
    void DropFarSelection();
    void StepPremiumTime();
    bool StepKeyWalk();
    void StepFollow();
    void StepAutoFire();
    bool StepFire();
    void StepMoving();
    void WalkTowardNextRouteCell(Robot& robot, World& world);
    void StepSunDirection();
    std::int32_t RobotKind(const Robot& robot) const;
    void CursorPosition(float& x, float& y) const;
    void WindowSize(std::int32_t& width, std::int32_t& height) const;
    float RenderAspect() const;
    bool IsAimable(Entity& entity, Robot& own, World& world) const;
    bool CursorRay(float robotHeight, engine::Vec3& direction) const;
    void LoseAimTarget();
    engine::Vec3 CellCentreOf(Entity& entity) const;
    bool EnterGameFailed(const char* why);
    void EndLoadingBackground();
    void ZeroRenderView();
    void DeleteObserver(std::unique_ptr<ObserverInterface>& observer);

    Client& client_;
    InterfaceServices services_;
    std::vector<std::int32_t> missingPrototypesLogged_;
    bool entityServicesInstalled_ = false;
    // Held by answers that arrive after a call (the file chooser's): an
    // answer finding it expired finds the interface gone.
    std::shared_ptr<char> lifeToken_ = std::make_shared<char>();
};

// ----- free functions -----

// The step the login and teleportation screens run each frame while their
// loading screen shows; true once the world can be shown. Each condition is
// asked only when the ones before it hold.
struct WorldLoadingChecks {
    // The world's prototypes (models and their textures) are ready.
    std::function<bool()> prototypesReady;
    // Runs one build step of the terrain; true when one was still needed.
    std::function<bool()> terrainBuildStep;
    // Waiting is skipped (the ".skip-wait" marker).
    std::function<bool()> waitSkipped;
    // A texture or a model is still loading.
    std::function<bool()> loadsPending;
};
bool StepWorldLoading(const WorldLoadingChecks& checks);
// The checks of a world: its pending prototypes, its terrain's streaming,
// the marker and the render layer's loads.
WorldLoadingChecks WorldLoadingChecksOf(World& world);
// False without a world.
bool StepWorldLoading(World* world);

// The axis-angle rotation (angle in degrees) applied to `v`; the axis is
// normalised first (lengths below 2e-37 are left as they are).
engine::Vec3 RotateAxisAngle(const engine::Vec3& v, float angleDegrees, const engine::Vec3& axis);

// Persons in order state 0 or 7, or in 1 with sub-state 0 or 1; other
// actives with sub-state 0 or 1; everything else is at rest.
bool IsEntityAtRest(const Entity& entity);
// False in worlds 0, 1, 2, 6 and 15 and where "world_no_aim_player" is set.
bool IsPlayerAttackAllowed();
// Clears the party mark of every entity of the player's world.
void ClearWorldEntityMarks();
// The workshop menus' requirement value and limit of a slot (0..33).
std::int32_t GetRequirementValue(Entity& entity, std::int32_t slot);
std::int32_t GetRequirementLimit(std::int32_t recordValue, std::int32_t slot);

// Messages of the dialog items that the interface sends.
inline constexpr std::int32_t kDialogMessageRefresh = 2;
inline constexpr std::int32_t kDialogMessageObservedEvent = 36;
