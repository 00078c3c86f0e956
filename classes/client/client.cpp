/*
 * Builds, starts and tears down the single client object that ties the dialogs, world, options,
 * resources and connection together. CreateClient makes it, InitAsync runs the loading part on a
 * worker under a mutex, and AfterInitAsync then completes the visible system and opens the first
 * dialog. The start state moves to initialised and then to started, and other code tests it before
 * relying on the client. ShutdownClient takes the same mutex, so it waits for a running Init
 * before it deletes the object. The parsers for the configuration and game settings are free
 * functions that work on text and fill a passed record.
 */
#include "classes/client/client.h"
#include "classes/client/client_updates.h"
#include "classes/client/program_services.h"

#include "classes/client/background_render.h"
#include "classes/client/client_launcher_services.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_context_menu.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_messages.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_clan_main.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_clan_politic.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_color.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_game.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_get_quest.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_history_chat.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_in_game.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_painting_robot.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_params_hero.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_params_robot.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_poll.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_premium_account.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_quests.h"
#include "classes/client/dialogsystem/workfunctions/help/menu_help.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_location.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_shop.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_teleport_before_location.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_teleportation.h"
#include "classes/client/dialogsystem/workfunctions/login/login_answers.h"
#include "classes/client/dialogsystem/workfunctions/login/menu_login.h"
#include "classes/client/dialogsystem/workfunctions/options/menu_options.h"
#include "classes/client/dialogsystem/workfunctions/trade/menu_trade.h"
#include "classes/client/dialogsystem/workfunctions/work_function_registry.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_craft.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_repair.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_research.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_restore.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_upgrade_robot.h"
#include "classes/client/dialogsystem/workfunctions/world_view/item_world_view.h"
#include "classes/client/interface/menu_editor_game_clip.h"
#include "classes/client/render_client_settings.h"
#include "classes/common/client_services.h"
#include "classes/common/engine_helper.h"
#include "classes/common/file_helper.h"
#include "classes/common/game_clock.h"
#include "classes/common/keyboard_tables.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/sound_system.h"
#include "classes/common/sprite_sheet_manager.h"
#include "classes/common/xml_helper.h"
#include "classes/entities/robot.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/world/world.h"
#include "classes/world/world_view.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/platform/gl_view.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <mutex>
#include <new>
#include <sstream>

#ifndef TARNHOLD_CONNECTION_PASSWORD
#error "the build names the default connection password"
#endif
#ifndef TARNHOLD_LOGIN_PROOF_CONSTANT
#error "the build names the default login proof constant"
#endif
#ifndef TARNHOLD_GAME_SERVER_ADDRESS
#error "the build names the game-server addresses"
#endif

namespace {

// The registry's table, then the menus that live above the dialog system
// (they reach the client); the editor's mode knows only its own function.
void RegisterClientWorkFunctions(DialogSystem& system, bool editorMode) {
    RegisterWorkFunctions(system, editorMode);
    if (!editorMode) {
        RegisterLoginWorkFunctions(system);
        RegisterGameWorkFunctions(system);
        RegisterInGameWorkFunctions(system);
        RegisterWorldViewWorkFunctions(system);
        RegisterCameraClipWorkFunctions(system);
        RegisterInventoryWorkFunctions(system);
        RegisterOptionsWorkFunctions(system);
        RegisterHelpWorkFunctions(system);
        RegisterPaintingWorkFunctions(system);
        RegisterHistoryChatWorkFunctions(system);
        RegisterColorWorkFunctions(system);
        RegisterParamsHeroWorkFunctions(system);
        RegisterParamsRobotWorkFunctions(system);
        RegisterClanMainWorkFunctions(system);
        RegisterClanPoliticWorkFunctions(system);
        RegisterPollWorkFunctions(system);
        RegisterPremiumAccountWorkFunctions(system);
        RegisterQuestsWorkFunctions(system);
        RegisterGetQuestWorkFunctions(system);
        RegisterMessageWindowWorkFunctions(system);
        RegisterContextMenuWorkFunctions(system);
        RegisterTeleportBeforeLocationWorkFunctions(system);
        RegisterTeleportationWorkFunctions(system);
        RegisterLocationWorkFunctions(system);
        RegisterTradeWorkFunctions(system);
        RegisterRepairWorkFunctions(system);
        RegisterShopWorkFunctions(system);
        RegisterRestoreWorkFunctions(system);
        RegisterUpgradeRobotWorkFunctions(system);
        RegisterCraftWorkFunctions(system);
        RegisterResearchWorkFunctions(system);
    }
}

} // namespace

namespace {

constexpr const char* kConfigRoot = "Client";
constexpr const char* kStartDialog = "StartMenu";
constexpr const char* kEditorDialog = "DialogEditor";
constexpr const char* kDownloadInfoPanel = "DownloadInfo";
constexpr std::int32_t kDefaultCursorIndex = 2;
// The render debug flag that turns the lighting off.
constexpr std::size_t kDebugLightOff = 7;

DialogScreenshotSettings screenshotSettings(const ClientOptions& options) {
    DialogScreenshotSettings settings;
    settings.keepInterface = options.IsScreenshotFlagSet("ui");
    settings.msaa16 = options.IsScreenshotFlagSet("msaa16");
    settings.msaa8 = options.IsScreenshotFlagSet("msaa8");
    settings.msaa4 = options.IsScreenshotFlagSet("msaa4");
    settings.msaa2 = options.IsScreenshotFlagSet("msaa2");
    // Only the presence of a size flag is recorded here, not which one was given.
    settings.scaled = options.IsScreenshotFlagSet("x0") || options.IsScreenshotFlagSet("x2") ||
                      options.IsScreenshotFlagSet("x4") || options.IsScreenshotFlagSet("x8") ||
                      options.IsScreenshotFlagSet("x16");
    settings.layers = options.IsScreenshotFlagSet("layers");
    settings.lightOff = options.debugToggles[kDebugLightOff] != 0;
    settings.antialiasingLevel = options.antialiasingLevel;
    return settings;
}

constexpr std::array<const char*, 2> kRetiredServerAddresses = {TARNHOLD_RETIRED_SERVER_ADDRESS_1,
                                                                TARNHOLD_RETIRED_SERVER_ADDRESS_2};

// The owning pointer: CreateClient sets it, ShutdownClient deletes the object and clears it.
Client* clientInstance = nullptr;
// Held while a client's Init runs on its worker: the main scene may leave
// the screen (and delete the client) before the start has finished.
std::mutex clientStartMutex;
// Atomic because the worker stores it in InitAsync while other threads may read the client time.
// Until then it is 0 and client time equals game time.
std::atomic<std::int32_t> clientClockBase{0};

// A static inside a function is built on first use, so a factory can be set even while other
// files' globals are still being initialised.
ClientFactory& clientFactory() {
    static ClientFactory factory;
    return factory;
}

RenderCacheRelease& renderCacheRelease() {
    static RenderCacheRelease release;
    return release;
}

bool isLoginProofConstant(const std::string& text) {
    // The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte can be.
    return text.size() == kLoginProofHexDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The "Value" of a child element; false when the child or its value is
// missing or empty.
bool readChildValue(const tinyxml2::XMLElement* root, const char* childName, std::string& out) {
    // On failure the output is left untouched, so a caller can put a default in it beforehand.
    const tinyxml2::XMLElement* child = root->FirstChildElement(childName);
    const char* value = child != nullptr ? child->Attribute("Value") : nullptr;
    if (value == nullptr || *value == '\0') {
        return false;
    }
    out = value;
    return true;
}

// The eleven pictures of the action button, all or none.
ActionImageTable readActionImages(const std::string& text) {
    std::istringstream in(text);
    // The first number is the default picture and the rest are read in twos: pair 0 takes numbers
    // 1 and 2, pair 1 takes 3 and 4, and so on.
    std::array<std::int32_t, 1 + 2 * ActionImageTable::kPairCount> numbers{};
    for (std::int32_t& number : numbers) {
        if (!(in >> number)) {
            return {};
        }
    }
    std::string rest;
    // Anything left after the last number, such as one number too many, rejects the whole list
    // just as a missing number does.
    if (in >> rest) {
        return {};
    }
    ActionImageTable table;
    table.defaultImage = numbers[0];
    for (std::size_t i = 0; i < table.pairs.size(); ++i) {
        table.pairs[i] = {numbers[1 + 2 * i], numbers[2 + 2 * i]};
    }
    return table;
}

float finiteChildValue(const tinyxml2::XMLElement* root, const char* name) {
    const tinyxml2::XMLElement* child = root != nullptr ? root->FirstChildElement(name) : nullptr;
    float value = 0.0f;
    // Infinity and NaN are turned into 0 here. A NaN would otherwise pass through the later
    // std::clamp unchanged, since its comparisons are all false.
    if (child == nullptr || child->QueryFloatAttribute("Value", &value) != tinyxml2::XML_SUCCESS ||
        !std::isfinite(value)) {
        return 0.0f;
    }
    return value;
}

} // namespace

// Fails only for empty or malformed XML. A missing root or child reads as 0, so the camera height
// then becomes whatever the clamp makes of 0.
bool ParseClientGameSettings(const std::string& text, bool updatesSkipped, ClientGameSettings& settings) {
    tinyxml2::XMLDocument document;
    if (text.empty() || document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("GameSettings");
    settings.interfaceCameraRangeMin = finiteChildValue(root, "InterfaceCameraRangeMin");
    settings.interfaceCameraRangeMax = finiteChildValue(root, "InterfaceCameraRangeMax");
    settings.cameraHeight = std::clamp(finiteChildValue(root, "CameraHeight"), ClientGameSettings::kCameraHeightMin,
                                       ClientGameSettings::kCameraHeightMax);
    // The upper limit on the camera range holds only for a client that did not skip its updates;
    // with updates skipped the file's value stands.
    if (!updatesSkipped && settings.interfaceCameraRangeMax > ClientGameSettings::kInterfaceCameraRangeLimit) {
        settings.interfaceCameraRangeMax = ClientGameSettings::kInterfaceCameraRangeLimit;
    }
    return true;
}

bool LoadClientGameSettings(ClientGameSettings& settings) {
    return ParseClientGameSettings(ReadTextFile(ClientGameSettings::kFileName), IsUpdateSkipped(), settings);
}

// The record comes in with the caller's defaults. A missing or empty password or login proof
// leaves its default in place, and only unreadable XML or a missing root makes the parse fail.
bool ParseClientConfig(const std::string& text, ClientConfigValues& values) {
    tinyxml2::XMLDocument document;
    if (text.empty() || document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement(kConfigRoot);
    if (root == nullptr) {
        return false;
    }
    ReadXmlChildFloat(root, values.visionRange, "VisionRange");
    ReadXmlChildString(root, values.address, "Address");
    ReadXmlChildValue(root, values.networkThreadPriority, "RakThreadPriority");
    readChildValue(root, "ConnectionPassword", values.connectionPassword);
    if (std::string images; readChildValue(root, "ActionImages", images)) {
        // A value that is present but malformed replaces the pictures with an empty table rather
        // than keeping the earlier ones.
        values.actionImages = readActionImages(images);
    }
    std::string proof;
    if (readChildValue(root, "LoginProofConstant", proof)) {
        // A malformed constant is logged and skipped instead of failing the parse, so one bad
        // entry does not stop the start.
        if (isLoginProofConstant(proof)) {
            values.loginProofConstant = proof;
        } else {
            engine::log("%s: LoginProofConstant is not %zu hex digits; the built-in one stays", Client::kConfigFileName,
                        kLoginProofHexDigits);
        }
    }
    return true;
}

// Fits the design area into the window at one scale and turns the leftover space into margins. If
// the design were 800 x 600, a 1600 x 900 window would give ratios 2 and 1.5, scale 1.5, marginX
// 200 and marginY 0, with bounds from -200 to 933 across and 0 to 600 down.
VirtualScreen ComputeVirtualScreen(std::int32_t width, std::int32_t height) {
    VirtualScreen screen;
    const float sx = static_cast<float>(width) / kVirtualScreenWidth;
    const float sy = static_cast<float>(height) / kVirtualScreenHeight;
    const float scale = std::min(sx, sy);
    // Written as a negation so that a NaN would end up here too, along with a zero or negative
    // window side.
    if (!(scale > 0.0f)) {
        // No view yet: the design size as it is, so that no bound divides by 0.
        screen.right = static_cast<std::int32_t>(kVirtualScreenWidth);
        screen.bottom = static_cast<std::int32_t>(kVirtualScreenHeight);
        return screen;
    }
    screen.scale = scale;
    // The scale equals the smaller ratio, so at least one of the two margins is 0.
    screen.marginX = sx > scale ? (sx - scale) * kVirtualScreenWidth * 0.5f : 0.0f;
    screen.marginY = sy > scale ? (sy - scale) * kVirtualScreenHeight * 0.5f : 0.0f;
    // The left and top bounds are the margins themselves; the dialog layouts
    // are placed against these values.
    screen.left = static_cast<std::int32_t>(-screen.marginX);
    screen.right = static_cast<std::int32_t>(kVirtualScreenWidth + screen.marginX / scale);
    screen.top = static_cast<std::int32_t>(-screen.marginY);
    screen.bottom = static_cast<std::int32_t>(kVirtualScreenHeight + screen.marginY / scale);
    return screen;
}

const char* CurrentServerAddress() {
    return TARNHOLD_GAME_SERVER_ADDRESS;
}

const std::array<const char*, 2>& RetiredServerAddresses() {
    return kRetiredServerAddresses;
}

std::string ResolveServerAddress(const std::string& configured) {
    // The comparison is exact. An address that matches neither retired one, even an empty one, is
    // returned as configured.
    for (const char* retired : kRetiredServerAddresses) {
        if (configured == retired) {
            return CurrentServerAddress();
        }
    }
    return configured;
}

Client::Client()
    : dialogSystem(std::make_unique<DialogSystem>()), worldManager(std::make_unique<WorldManager>()),
      connectionPassword(TARNHOLD_CONNECTION_PASSWORD), loginProofConstant(TARNHOLD_LOGIN_PROOF_CONSTANT) {
    InstallEntityUpdateHandlers(*this);
    // Set here so that the registrar is in place before Init loads the dialog configuration.
    dialogSystem->SetWorkFunctionRegistrar(&RegisterClientWorkFunctions);
    InstallLoginAnswers(*this);
    // Loaded before they are published on the next line, so that the renderer's settings are taken
    // from the saved options and not from defaults.
    options.Load();
    PublishRenderClientSettings(options);
    visibleSystem = std::make_unique<VisibleSystem>();
    JoinProgramServices(*this);
}

// What items and their icons read of the render settings: the unique
// modifiers, the outline of each count of them and the designs' overlays.
static ItemRenderSettings MakeItemRenderSettings(const RenderSettingsRecord& settings) {
    ItemRenderSettings items;
    items.uniqueModifierIds = settings.uniqueModifierIds;
    items.highestUniqueLevel = settings.largestUniqueType;
    // The outline styles are keyed by the number of unique modifiers, the design colours below by
    // the design's index.
    for (const auto& [count, style] : settings.uniqueItems) {
        items.outlineStyles[count] = {style.colour, style.scale, style.scaleBlack, style.scaleBase};
    }
    for (const auto& [index, design] : settings.itemDesigns) {
        items.designColors[index] = {design.colour, design.scale};
    }
    return items;
}

// Runs from AfterInitAsync because it needs the window size and interface scale that Init works
// out.
void Client::InitVisibleSystem() {
    VisibleSystemEnvironment environment;
    environment.interfaceScale = dialogSystem != nullptr ? dialogSystem->GetInterfaceScale() : 1.0f;
    environment.windowWidth = windowWidth;
    environment.windowHeight = windowHeight;
    environment.lowestQuality = options.lowestQuality;
    environment.maxTextureSize = engine::Configuration::getInstance()->maxTextureSize;
    visibleSystem->Init(dialogSystem.get(), environment);
    // The programs' shadow defines follow the settings file's entry in use.
    SetCurrentShadowQualitySource([this] { return visibleSystem->settings.shadows.GetCurrent(); });
    itemRenderSettings = MakeItemRenderSettings(visibleSystem->settings);
    // The address of a member is handed out, so the destructor has to withdraw it before the
    // member goes.
    SetItemRenderSettings(&itemRenderSettings);
}

// The callbacks capture this client and read its state at each call, so whoever holds them must
// drop them before the client is deleted.
VisibleSystemServices Client::MakeVisibleSystemServices() {
    VisibleSystemServices services;
    services.findChatSender = [this](std::int32_t id) -> std::optional<ChatSender> {
        // An id without an entity, or a client without a world manager, gives no sender at all
        // rather than one with an empty name.
        Entity* entity = worldManager != nullptr ? worldManager->GetEntityById(id) : nullptr;
        if (entity == nullptr)
            return std::nullopt;
        ChatSender sender;
        sender.name = entity->GetName();
        // The chat shows the prototype's name only in place of the
        // entity's own; looking its text up costs more than the line.
        EntityPrototype* prototype = entity->GetPrototype();
        if (prototype != nullptr && sender.name.empty())
            sender.prototypeName = GetPrototypeName(*prototype);
        // The player's own lines come from the player's robot or from what
        // it holds (the hero in it).
        Entity* playerRobot = gameInterface.GetHolder();
        sender.ownedByPlayer =
            playerRobot != nullptr && (entity == playerRobot || gameInterface.GetHolder(entity) == playerRobot);
        // The party's robots carry the party mark, as their markers show it.
        const auto& hasPartyMark = gameInterface.GetServices().markerRelations.hasPartyMark;
        sender.inPlayerParty = hasPartyMark && hasPartyMark(*entity);
        // An entity that is no robot has no colour to compare, so the field keeps its default.
        if (const Robot* robot = AsRobot(entity))
            sender.colourDiffersOrUnknown = robot->CompareColorWithPlayer() != 0;
        return sender;
    };
    services.isDialogOpen = [this](const char* name) { return dialogSystem->IsDialogOpen(name); };
    services.getText = [this](const char* key) { return GetText(key); };
    return services;
}

Client::~Client() {
    Notify(0, 0, 0);
    Disconnect();
    trafficStatistics.Dump(packetNames);
    // The global pointer is cleared only if it still points at this client's table, so one set by
    // someone else survives. This happens in the destructor's body, while the members still exist.
    if (::GetResources() == &resources) {
        SetResources(nullptr);
    }
    if (&GetItemRenderSettings() == &itemRenderSettings) {
        SetItemRenderSettings(nullptr);
    }
    WithdrawRenderClientSettings();
    LeaveProgramServices(*this);
}

// Runs on the worker, called by InitAsync. The order counts: the window size feeds the virtual
// screen, the resources are published before the dialogs load, and the start state is raised last.
bool Client::Init() {
    RegisterConsoleCommands();
    ReadClientConfig();
    windowWidth = r_GetViewWidth();
    windowHeight = r_GetViewHeight();
    StartSound();
    // A missing list is only logged, unlike the configuration files read here, whose failure
    // raises a runtime assert.
    if (!SpriteSheetManager::getInstance()->LoadList(SpriteSheetManager::kListFileName)) {
        engine::log("No sprite-sheet list \"%s\": sprites come from single textures",
                    SpriteSheetManager::kListFileName);
    }
    virtualScreen = ComputeVirtualScreen(windowWidth, windowHeight);
    // With a real window the dialog system gets its size. Without one it is given the virtual
    // screen's fallback scale and margins directly.
    if (windowWidth > 0 && windowHeight > 0) {
        dialogSystem->SetWindowSize(static_cast<float>(windowWidth), static_cast<float>(windowHeight));
    } else {
        dialogSystem->interfaceScale = virtualScreen.scale;
        dialogSystem->interfaceOffsetX = virtualScreen.marginX;
        dialogSystem->interfaceOffsetY = virtualScreen.marginY;
    }
    SetResources(&resources);
    resources.LoadFile(Resources::kFileName, IsWinterSeasonOnce());
    gameInterface.Reset();
    // The group starts at the current client time, which is near 0 because InitAsync set the clock
    // base just before calling Init.
    timingGroups[0] = TimingGroup{0, 0, GetClientTimeMs()};
    if (!LoadDialogConfig(kDialogConfigFileName)) {
        RuntimeAssert(kFatalConfigUi, __FILE__, __LINE__, "Client::Init");
    }
    caseMap.Build();
    virtualScreen.ownCursor = true;
    virtualScreen.defaultCursorIndex = kDefaultCursorIndex;
    dialogSystem->drawCursor = virtualScreen.ownCursor;
    dialogSystem->defaultCursorIndex = virtualScreen.defaultCursorIndex;
    ReadGameSettings();
    LoadPrototypeTable();
    // Applied after ReadGameSettings has given the world manager its camera range.
    SetCameraDistanceInRange(options.cameraDistance);
    // The release store makes everything written above visible to a thread that reads the state
    // with acquire.
    startState.store(kInitialized, std::memory_order_release);
    return true;
}

// The options the dialog system's keys read and change; the camera clips,
// the interface and the text cache add theirs when they land.
void Client::InstallDialogInputServices() {
    // Each callback reads the options when it is called, so later changes to them need no new
    // installation.
    DialogInputServices input;
    input.getStatisticsLevel = [this] { return options.overlayMode; };
    input.setStatisticsLevel = [this](std::int32_t level) { options.overlayMode = level; };
    input.getScreenshotKey = [this] { return options.keyCodes[kKeyScreenShot]; };
    input.getScreenshotSettings = [this] { return screenshotSettings(options); };
    input.setDebugScreenshot = [this] { options.debugScreenshot = true; };
    input.isUpdateSkipped = [] { return IsUpdateSkipped(); };
    input.getWorldTimeMs = [this] { return static_cast<std::int64_t>(worldClock.steppedTimeMs); };
    input.isScriptedClipRunning = [this] { return gameInterface.cameraClip.IsScriptedClip(); };
    // A right press over the world view turns the camera: every mouse
    // message goes to the interface until it is released.
    input.isWorldViewHoldingMouse = [this] {
        // In camera mode the rotate flag does not count as holding the mouse, so the messages
        // follow their normal path.
        return gameInterface.rotateFlag && !gameInterface.cameraClip.IsCameraMode();
    };
    input.onWorldViewInput = [this](std::uint32_t message, const DialogInputRecord& record) {
        gameInterface.OnWorldViewInput(static_cast<std::int32_t>(message), &record);
    };
    dialogSystem->SetInputServices(std::move(input));
}

void Client::ReadClientConfig() {
    ClientConfigValues values;
    // The current values go in first, because the parser leaves them alone when the file does not
    // name its own.
    values.connectionPassword = connectionPassword;
    values.loginProofConstant = loginProofConstant;
    if (!ParseClientConfig(ReadTextFile(kConfigFileName), values)) {
        RuntimeAssert(kFatalConfigClient, __FILE__, __LINE__, "Client::Init");
    }
    visionRange = values.visionRange;
    // A configuration that still names a retired server is redirected here, without the file being
    // changed.
    serverAddress = ResolveServerAddress(values.address);
    networkThreadPriority = values.networkThreadPriority;
    connectionPassword = values.connectionPassword;
    loginProofConstant = values.loginProofConstant;
    actionImages = values.actionImages;
}

void Client::ReadGameSettings() {
    if (!LoadClientGameSettings(gameSettings)) {
        RuntimeAssert(kFatalConfigWorldManager, __FILE__, __LINE__, "Client::Init");
    }
    // The world manager gets its own copies, so a later change to gameSettings has no effect on it
    // until it is copied again.
    worldManager->cameraRangeMin = gameSettings.interfaceCameraRangeMin;
    worldManager->cameraRangeMax = gameSettings.interfaceCameraRangeMax;
    worldManager->cameraHeight = gameSettings.cameraHeight;
}

bool Client::IsInGame() const {
    return gameInterface.IsInGame() != Interface::kNotInGame;
}

std::int32_t Client::GetWorldVariable(std::uint32_t id) const {
    const World* world = worldManager != nullptr ? worldManager->GetCurrentWorld() : nullptr;
    // Without a world the answer is 0, which a caller cannot tell from a variable whose value is
    // 0.
    return world != nullptr ? world->variables.Get(id) : 0;
}

void Client::ReloadResources() {
    // Waiting work is dropped first, so that it cannot deliver into resources that are being
    // released. The handles are forgotten after the flush, so the lists do not go on holding what
    // was flushed.
    FlushEngineTasks();
    FlushRenderResources();
    ForgetResourceHandles();
    worldManager->nations.ReleaseNationTextures();
}

void Client::FlushEngineTasks() {
    using Kind = engine::WorkerTaskPool::TaskKind;
    engine::WorkerTaskPool* pool = engine::WorkerTaskPool::getInstance();
    for (const Kind kind : {Kind::FILE_IO, Kind::MODEL, Kind::TEXTURE, Kind::OTHER, Kind::SPARE}) {
        pool->clearTasks(kind);
    }
    // Functions already posted to the scheduler would still run if only the worker pool were
    // cleared. The lookup does not create a director when there is none.
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        director->getScheduler()->clearPostedFunctions();
    }
}

void Client::ForgetResourceHandles() {
    resources.ForgetHandles();
    dialogSystem->GetShaderList().ForgetHandles();
    dialogSystem->GetModelList().ForgetHandles();
}

void Client::LoadPrototypeTable() {
    const PrototypeTableResult result = worldManager->LoadPrototypes(FindFileInSearchPaths(kPrototypeTableFileName));
    switch (result.status) {
    case PrototypeTableResult::Status::Loaded:
        return;
    case PrototypeTableResult::Status::NewerVersion:
        RuntimeAssert(kFatalPrototypeNewerVersion, __FILE__, __LINE__, "PrototypesManager::Load");
    case PrototypeTableResult::Status::UnknownTypeId:
        // The id and offset are logged because the assert that follows carries only a general code
        // for a bad table.
        engine::log("Prototype table: unknown type id 0x%08X at offset %d", result.typeId, result.offset);
        RuntimeAssert(kFatalConfigPrototype, __FILE__, __LINE__, "AbstractFactory::CreateEntityPrototype");
    case PrototypeTableResult::Status::Unreadable:
        // Leaves the switch for the general prototype assert below it.
        break;
    }
    RuntimeAssert(kFatalConfigPrototype, __FILE__, __LINE__, "Client::Init");
}

void Client::StartSound() {
    SoundSystem* sound = SoundSystem::getInstance();
    // With sound disabled the audio engine is not initialised and audioAvailable keeps the value
    // it had.
    if (!options.soundDisabled) {
        sound->audioAvailable = engine::experimental::AudioEngine::lazyInit();
    }
}

bool Client::LoadDialogConfig(const std::string& path) {
    return dialogSystem->LoadConfig(FindFileInSearchPaths(path));
}

bool Client::OpenFirstDialog(const std::string& name) {
    // The result tells AfterInitAsync whether there is anything to show; it ends the program if
    // not.
    return dialogSystem->OpenDialog(name.c_str());
}

void Client::InitAsync() {
    // Taken outside the try block, so it is still held while an exception is being reported.
    // ShutdownClient therefore waits for the handlers as well.
    const std::lock_guard<std::mutex> starting(clientStartMutex);
    // Stored before Init, which already reads the client time for its first timing group.
    clientClockBase.store(GetGameTimeMs());
    // Exceptions are logged and turned into an assert with their text here, instead of unwinding
    // into the code that runs the worker.
    try {
        if (!Init()) {
            RuntimeAssert(kFatalInitClient, __FILE__, __LINE__, "Client::InitAsync");
        }
    } catch (const std::exception& error) {
        engine::log("Exception:\n%s", error.what());
        RuntimeAssertText(error.what(), __FILE__, __LINE__, "Client::InitAsync");
    } catch (...) {
        engine::log("Exception:\n%s", "unknown exception");
        RuntimeAssertText("unknown exception", __FILE__, __LINE__, "Client::InitAsync");
    }
}

// Must follow a finished InitAsync, since it builds on the window size, options and dialog
// configuration loaded there.
void Client::AfterInitAsync() {
    InitVisibleSystem();
    LoadBuiltinPrograms();
    BuildKeyNameTexts();
    // Raised before the first dialog opens, so that code run by its opening already finds
    // IsClientReady true.
    startState.store(kStarted, std::memory_order_release);
    const bool editor = IsUiEditorMode();
    // With no first dialog there is nothing the player could use, so the director is told to end
    // and the remaining steps are skipped.
    if (!OpenFirstDialog(editor ? kEditorDialog : kStartDialog)) {
        // As the quit command does.
        EngineHelper::destroyInstance();
        if (engine::Director* director = engine::Director::getInstanceIfExists()) {
            director->end();
        }
        return;
    }
    if (!editor) {
        // Shown after the start dialog has been opened, and not in the editor.
        ShowDownloadInfo();
    }
#ifndef NDEBUG
    // A debug or test build names every service the start left empty.
    ReportUnjoinedServices();
#endif
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        if (engine::GLView* view = director->getOpenGLView()) {
            // The system cursor is hidden because Init told the dialog system to draw its own;
            // otherwise two would be seen.
            view->setCursorVisible(false);
        }
    }
}

// What the update left to tell the player about the downloaded version.
void Client::ShowDownloadInfo() {
    const ClientLauncherServices& launcher = GetClientLauncherServices();
    const std::string text = launcher.pendingDownloadInfo ? launcher.pendingDownloadInfo() : std::string();
    // An empty text, which is also the result when no launcher callback is set, shows no panel.
    if (!text.empty()) {
        dialogSystem->ShowInfoPanel(kDownloadInfoPanel, text.c_str());
    }
}

void Client::BuildKeyNameTexts() {
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        const std::string name = KeyNameFromCode(options.keyCodes[i]);
        // The key bindings and the key codes share one index. A binding whose key is named "Tab"
        // gets the text "{keyboard_Tab}" under its settings key. The texts are built once here, so
        // a changed binding needs another call to be reflected.
        GetLocalization().Set(kKeyBindings[i].settingsKey, "{keyboard_" + name + "}");
    }
}

void Client::RegisterConsoleCommand(const std::string& name, ConsoleCommandHandler handler) {
    // Registering a name again replaces its handler.
    consoleCommands[name] = std::move(handler);
}

const ConsoleCommandHandler* Client::FindConsoleCommand(const std::string& name) const {
    // The worker registers the commands during Init; the acquire of state 1
    // makes them visible here.
    if (GetStartState() < kInitialized) {
        return nullptr;
    }
    const auto found = consoleCommands.find(name);
    // The pointer leads into the command table, so it should be used at once and not kept across
    // changes to the table.
    return found != consoleCommands.end() ? &found->second : nullptr;
}

// Null before CreateClient and after ShutdownClient. A non-null result does not mean the start has
// finished; IsClientReady tells that.
Client* GetClient() {
    return clientInstance;
}

bool IsClientReady() {
    return clientInstance != nullptr && clientInstance->IsStarted();
}

std::int32_t GetClientTimeMs() {
    // If the game clock stood at 5000 when InitAsync began and reads 7500 now, the client time is
    // 2500.
    return GetGameTimeMs() - clientClockBase.load();
}

void SetClientFactory(ClientFactory factory) {
    clientFactory() = std::move(factory);
}

// The pointer is simply replaced, so an earlier client has to be removed with ShutdownClient
// first. A factory, when set, decides which object is made and may return null.
Client* CreateClient() {
    const ClientFactory& factory = clientFactory();
    // The assignment happens after construction, so code reached from the constructor does not
    // find the new client through GetClient. The nothrow form gives null when memory runs out.
    clientInstance = factory ? factory() : new (std::nothrow) Client();
    return clientInstance;
}

std::int32_t GetTerrainLayerCountForRender() {
    // The map view's debug toggle draws the terrain without layers.
    constexpr std::size_t kMapViewToggle = 13;
    Client* client = GetClient();
    const World* world = client != nullptr ? client->worldManager->GetCurrentWorld() : nullptr;
    // The client needs no test of its own here: a world can only have come from an existing
    // client.
    if (world == nullptr || client->GetOptions().debugToggles[kMapViewToggle] != 0) {
        return 0;
    }
    // Asked each time rather than once: the built-in programs are registered
    // only when the client becomes ready, and a map lookup costs nothing.
    const ShaderProgramManager& programs = GetShaderProgramManager();
    // Either a recipe or a finished program is enough. With neither, the count is 0 and the
    // renderer is offered no layers.
    const bool programAvailable = programs.HasRecipe(kShaderTerrain) || programs.HasProgram(kShaderTerrain);
    return programAvailable ? static_cast<std::int32_t>(world->terrain.layers.size()) : 0;
}

void SetRenderCacheRelease(RenderCacheRelease release) {
    renderCacheRelease() = std::move(release);
}

void ShutdownClient() {
    // Waits for an Init still running on the worker, so that the client is not deleted while it is
    // being set up.
    const std::lock_guard<std::mutex> startFinished(clientStartMutex);
    // A client that did not get as far as started is deleted without closing dialogs or saving, so
    // its half-finished state does not reach the options file.
    if (clientInstance != nullptr && clientInstance->IsStarted()) {
        // Set before the dialogs close, so that anything run by their closing sees the player as
        // out of the game.
        clientInstance->GetInterface().player.inGameState = Interface::kNotInGame;
        clientInstance->dialogSystem->CloseAllDialogs();
        clientInstance->GetOptions().Save(clientInstance->loginRecord.remember != 0);
    }
    // The pointer is cleared only after the delete, so code called from the destructor still gets
    // this client from GetClient.
    delete clientInstance;
    clientInstance = nullptr;
    // The caches are released last, when the client is gone. The condition skips the call if no
    // release function was set.
    if (const RenderCacheRelease& release = renderCacheRelease()) {
        release();
    }
}
