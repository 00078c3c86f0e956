#pragma once

#include "classes/client/chat_message.h"
#include "classes/client/client_options.h"
#include "classes/client/client_requests.h"
#include "classes/client/client_seams.h"
#include "classes/client/client_tick.h"
#include "classes/client/command_manager.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/localization_table.h"
#include "classes/client/interface/interface.h"
#include "classes/client/packet_name_tables.h"
#include "classes/client/queued_packet.h"
#include "classes/client/queued_packet_pool.h"
#include "classes/client/traffic_statistics.h"
#include "classes/client/visible_system.h"
#include "classes/common/case_map.h"
#include "classes/common/command_buffer.h"
#include "classes/common/login_records.h"
#include "classes/entities/item_render_settings.h"
#include "classes/entities/observers.h"
#include "classes/entities/robot_label.h"
#include "classes/world/resource_list.h"
#include "classes/world/world_manager.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class EntityPrototype;
class NetBitStream;
class VarMap;
namespace net {
class Peer;
}

// The interface's design size, which the virtual screen scales to the view.
constexpr float kVirtualScreenWidth = 800.0f;
constexpr float kVirtualScreenHeight = 600.0f;

// Where the interface's 800 x 600 design lands in the view: one scale for
// both axes and the margins of the longer axis, in design units. The dialog
// system takes it over when it is built.
struct VirtualScreen {
    float scale = 1.0f;
    float marginX = 0.0f;
    float marginY = 0.0f;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    // The dialog system draws the mouse cursor itself, with this default.
    bool ownCursor = false;
    std::int32_t defaultCursorIndex = 0;
};

// The context action button's pictures: entries of the resources' shader
// list (0 shows none), a default one and a pair for each group of actions.
struct ActionImageTable {
    struct Pair {
        std::int32_t hovered = 0;
        std::int32_t normal = 0;
    };
    static constexpr std::size_t kPairCount = 5;
    std::int32_t defaultImage = 0;
    std::array<Pair, kPairCount> pairs{};
};

// The virtual screen of a view of width x height pixels.
VirtualScreen ComputeVirtualScreen(std::int32_t width, std::int32_t height);

// Camera settings of "ClientGameSettings.xml" (root "GameSettings", child
// elements with a "Value" attribute), kept for the world manager.
struct ClientGameSettings {
    static constexpr const char* kFileName = "ClientGameSettings.xml";
    static constexpr float kCameraHeightMin = 50.0f;
    static constexpr float kCameraHeightMax = 800.0f;
    // The farthest interface camera range with updates; a folder that skips
    // them is a developer's and keeps what it says.
    static constexpr float kInterfaceCameraRangeLimit = 3000.0f;

    float interfaceCameraRangeMin = 0.0f;
    float interfaceCameraRangeMax = 0.0f;
    float cameraHeight = 0.0f;
};

// Reads the file's text; false when it does not parse as XML (fatal error 5
// for the client). A missing "GameSettings" root gives zeros; a value that
// is no finite number reads 0. The camera height is clamped; the range
// maximum is capped unless updates are skipped.
bool ParseClientGameSettings(const std::string& text, bool updatesSkipped, ClientGameSettings& settings);
// The same from the game file through the search paths; false when it is
// missing too.
bool LoadClientGameSettings(ClientGameSettings& settings);

// The values of "ClientConfig.xml" (root "Client", child elements with a
// "Value" attribute). A missing child reads 0 or empty; the secrets keep
// what the record held (the compiled defaults) unless the file names them.
struct ClientConfigValues {
    float visionRange = 0.0f;
    // As the file names it; ResolveServerAddress gives the one to use.
    std::string address;
    std::int32_t networkThreadPriority = 0;
    std::string connectionPassword;
    std::string loginProofConstant;
    // "ActionImages": eleven whole numbers, the default image then each
    // pair as hovered and normal; a value that does not read so leaves
    // every image 0 (none).
    ActionImageTable actionImages;
};

// Digits of the login proof constant (hexadecimal).
constexpr std::size_t kLoginProofHexDigits = 32;

// Reads the file's text into `values`; false when it does not parse or has
// no "Client" root (fatal error 3 for the client). A login proof constant
// that is not 32 hex digits is ignored with a log line that does not show it.
bool ParseClientConfig(const std::string& text, ClientConfigValues& values);

// The address to connect to for a configured one: a retired game-server
// address gives the current one, anything else stays.
std::string ResolveServerAddress(const std::string& configured);
// The compiled current game-server address.
const char* CurrentServerAddress();
// The retired game-server addresses.
const std::array<const char*, 2>& RetiredServerAddresses();

// The one game client: the main scene makes it, starts it on a worker, then
// drives it once per frame. Its start runs through four states:
//   0 constructed, 1 Init finished on the worker (configuration read), 2
//   every sprite sheet loaded, 3 ready (AfterInitAsync done).
// The subsystems that are not built yet (world manager, dialog system,
// interface, render settings, command manager, free camera) are skipped
// with a log line at the steps where they belong. The options are read from
// the settings store when the client is made.
class Client : public Observers {
public:
    enum StartState : std::int32_t {
        kConstructed = 0,
        kInitialized = 1,
        kSheetsLoaded = 2,
        kStarted = 3,
    };

    static constexpr const char* kConfigFileName = "ClientConfig.xml";
    static constexpr const char* kPrototypeTableFileName = "worlds/EntityPrototypes.bin";
    static constexpr const char* kDialogConfigFileName = "ui/ui.xml";
    static constexpr std::size_t kTimingGroupCount = 15;
    // Nesting of text placeholders: deeper ones stay as written, so that a
    // text that names itself ends.
    static constexpr std::int32_t kMaxTextDepth = 8;
    // Placeholders one GetText / ExpandText / CollectTextKeys call resolves
    // in all its nesting; later ones stay as written, so that texts that
    // name each other many times cannot multiply without end.
    static constexpr std::int32_t kMaxTextResolutions = 4096;
    // Digits of a number in a placeholder (an int32 has at most 10); a
    // longer number leaves the placeholder as written.
    static constexpr std::size_t kMaxTextOperandDigits = 10;

    struct TimingGroup {
        std::int32_t count = 0;
        std::int32_t totalMs = 0;
        std::int32_t startMs = 0;
    };

    Client();
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The configuration stage on a worker: configuration files, sprite-sheet
    // list, virtual screen, then state 1. Missing or damaged configuration
    // ends the program with its fatal code; true on success.
    virtual bool Init();
    // The worker's entry: takes the client clock base, runs Init; a failed
    // Init or an exception out of it is fatal.
    void InitAsync();
    // The start's main-thread end, once the last sprite sheet has arrived:
    // key-binding texts, state 3, the first dialog.
    virtual void AfterInitAsync();
    // Reads the render settings for the window and quality in effect and
    // offers their item values to the entity model.
    void InitVisibleSystem();
    // The visible system's seams into the world, the dialogs and the texts.
    VisibleSystemServices MakeVisibleSystemServices();
    // The options the dialog system's keys read and change, and the input
    // the world view takes.
    void InstallDialogInputServices();
    // Per frame, in state 3: statistics, chat save, network, world steps,
    // interface, overlay (client_tick.cpp).
    virtual void Update(float deltaSeconds);
    // Per frame: frame rate, dialogs, model and texture uploads.
    virtual void Draw();

    std::int32_t GetStartState() const { return startState.load(std::memory_order_acquire); }
    bool IsStarted() const { return GetStartState() == kStarted; }
    // The in-game HUD is open: the client has started and the game screen
    // has recorded its root. The loading background stays off meanwhile and
    // the lowest frame rate is kept.
    bool IsHudOpen() const;

    // --- localized texts (client_texts.cpp)
    // The text of `key` with its placeholders expanded (the key itself when
    // the table has none); the raw text before state 3.
    std::string GetText(const std::string& key, const VarMap* source = nullptr);
    // The display name of a prototype: its "entity_name_<id>" text, else its
    // own name.
    std::string GetPrototypeName(const EntityPrototype& prototype);
    // The "entity_description_<index>" text, with the prototype's variables;
    // none when the table has no such text.
    std::optional<std::string> GetPrototypeDescription(std::int32_t index);
    // Expands the placeholders of `text` in place: {key}, {+N}, {-N}, and
    // with a source [name], [:name], [;name], [/name], [$name], [#N op name].
    // True when the text held an opening character and was processed (only
    // in state 3).
    bool ExpandText(std::string& text, const VarMap* source = nullptr);
    // Adds the ids of the variables `text` depends on to `ids`; true when
    // it held "{" or "[" (only in state 3).
    bool CollectTextKeys(const std::string& text, std::set<std::uint32_t>& ids);

    // What the text placeholders read of the game: the interface's in-game
    // flag and the current world's variables (the world manager and the
    // interface fill them in).
    bool IsInGame() const;
    std::int32_t GetWorldVariable(std::uint32_t id) const;
    // Drops pending loads and every loaded resource and forgets every
    // handle, so that everything loads again on its next use.
    void ReloadResources();
    // The parts of it that a teleport runs a frame apart: the worker pool's
    // pending tasks and the functions posted to the main thread dropped;
    // the resolved handles of the world's and the dialogs' lists forgotten.
    void FlushEngineTasks();
    void ForgetResourceHandles();
    // Starts the load of the world the hero's login data named; false when
    // the name is no plain name (nothing loads).
    bool LoadPlayerWorld();

    // --- configuration
    const VirtualScreen& GetVirtualScreen() const { return virtualScreen; }
    const ClientGameSettings& GetGameSettings() const { return gameSettings; }
    ClientOptions& GetOptions() { return options; }
    Resources& GetResourceLists() { return resources; }
    const std::string& GetServerAddress() const { return serverAddress; }
    // Secrets of the connection: never logged.
    const std::string& GetConnectionPassword() const { return connectionPassword; }
    const std::string& GetLoginProofConstant() const { return loginProofConstant; }
    float GetVisionRange() const { return visionRange; }
    void SetVisionRange(float range) { visionRange = range; }
    std::int32_t GetNetworkThreadPriority() const { return networkThreadPriority; }
    std::int32_t GetWindowWidth() const { return windowWidth; }
    std::int32_t GetWindowHeight() const { return windowHeight; }
    // The texts of every key, as the dialog system's configuration fills
    // them (the client makes the key-binding ones).
    // The dialog system keeps every text; the client adds the key names.
    LocalizationTable& GetLocalization() { return dialogSystem->GetLocalizationTable(); }
    const LocalizationTable& GetLocalization() const { return dialogSystem->GetLocalizationTable(); }
    const CaseMap& GetCaseMap() const { return caseMap; }

    // The console commands by name, registered before state 1 and read by
    // the command buffer only from state 1 on.
    // Init fills the table once (client_console_commands.cpp).
    void RegisterConsoleCommands();
    // Adds a command; a name already in the table keeps its first handler.
    void AddConsoleCommand(const std::string& name, ConsoleCommandHandler handler);
    // Puts a handler in place of the one a name has (tests' stand-ins).
    void RegisterConsoleCommand(const std::string& name, ConsoleCommandHandler handler);
    // The command of a name once the client has reached state 1; null
    // before, or for a name with no command.
    const ConsoleCommandHandler* FindConsoleCommand(const std::string& name) const;

    std::atomic<std::int32_t> startState{kConstructed};
    // Set while the screenshot settings panel is open: "screenshot set"
    // then updates its check buttons.
    bool screenshotPanelOpen = false;
    // The dialog system's input entry points and cursor, which the main
    // scene feeds.
    std::unique_ptr<DialogSystem> dialogSystem;
    // The current world manager (WorldManager::Current) for the client's life.
    std::unique_ptr<WorldManager> worldManager;
    // The presentation settings of the world and its labels, read when the
    // client becomes ready.
    std::unique_ptr<VisibleSystem> visibleSystem;
    // The items' view of the render settings, installed while the client
    // lives.
    ItemRenderSettings itemRenderSettings;
    // The robots' labels' view of them, filled once they have been read.
    RobotLabelLook robotLabelLook;
    bool robotLabelLookFilled = false;
    // The floating labels of cities and deposits: shown or not, their font
    // set and the scale of their icons (they hide while the player is inside
    // a location: the interface's game-screen mode is 4).
    bool worldLabels = true;
    std::string worldLabelFont = "Default";
    float labelScale = 1.0f;
    ActionImageTable actionImages;

    // ===== connection, packet queue, frame tick and traffic logs
    // (client_connection.cpp, client_tick.cpp)

    static constexpr std::uint16_t kDefaultServerPort = 60000;
    static constexpr unsigned kConnectionAttempts = 12;
    static constexpr std::uint32_t kConnectionAttemptIntervalMs = 500;
    static constexpr std::uint32_t kConnectionTimeoutMs = 35000;
    static constexpr std::uint32_t kUnreliableTimeoutMs = 5000;
    static constexpr std::uint32_t kShutdownGraceMs = 300;
    // The awaited-id value that means none.
    static constexpr std::uint8_t kNoAwaitedMessage = 134;
    static constexpr std::size_t kTextLineCount = 9;
    // Text line 0 is the login-ready text, 1 to 7 the statistics lines, 8
    // the skin cache's line.
    static constexpr std::size_t kStatisticsLineCount = 7;
    static constexpr std::size_t kSkinCacheLine = 8;
    static constexpr std::int32_t kStatisticsIntervalMs = 10000;
    // Outside loading, textures are uploaded at most this often.
    static constexpr std::int32_t kTexturePassIntervalMs = 200;
    // The upload budget as a share of a frame: while the loading background
    // shows (seconds), with ".skip-wait" and otherwise (frames of the rate).
    static constexpr float kLoadingUploadBudgetSeconds = 0.06f;
    static constexpr float kSkipWaitUploadBudgetFrames = 2.0f;
    static constexpr float kUploadBudgetFrames = 0.25f;

    enum ReceiveMode : std::int32_t {
        kReceiveAll = 1,
        // Only the awaited login answer (and the connection's end) passes.
        kReceiveAwaited = 2,
    };
    enum ConnectionState : std::int32_t {
        kNotConnected = 0,
        kConnectionAccepted = 1,
        kConnectionInfoReceived = 2,
        kLoggedIn = 3,
        kInGame = 4,
    };
    // Statistics timing groups.
    enum TimingGroupIndex : std::size_t {
        kTimingInterval = 0,
        kTimingDrawFrame = 1,
        kTimingDrawLoading = 2,
        kTimingUpdate = 5,
        kTimingWorldStep = 6,
        kTimingReceive = 7,
        kTimingDispatch = 8,
        kTimingDialogs = 9,
        kTimingInterface = 10,
        kTimingViewPass1 = 11,
        kTimingViewPass2 = 12,
        kTimingRenderScene = 13,
        kTimingChatSave = 14,
    };

    // Starts a connection attempt to the server address; true when one was
    // started or a connection exists or is being made. Runs on the login
    // menu's connection thread: it makes no second peer while one exists and
    // leaves the packet queue to the main thread.
    bool Connect();
    // Closes the connection and deletes the peer (main thread).
    void Disconnect();
    // Gives back what the peer holds and frees every queued record.
    void DropPackets();
    // Moves the peer's packets into the packet queue (per receive mode).
    void ReceivePackets();
    // Sends one finished message, reliable and ordered, and counts it. Nothing
    // while not connected or for an empty message.
    void Send(NetBitStream& message);
    // Receive mode 2 until `id` (or the connection's end) arrives.
    void AwaitMessage(std::uint8_t id);

    // The address the next Connect uses ("host[:port]"); Init sets it from
    // the configuration.
    void SetServerAddress(std::string address) { serverAddress = std::move(address); }
    net::Peer* GetPeer() const { return peer.load(std::memory_order_acquire); }
    std::int32_t GetReceiveMode() const { return receiveMode; }
    std::uint8_t GetAwaitedMessageId() const { return awaitedMessageId; }
    std::int32_t GetConnectionState() const { return connectionState.load(); }
    // Text line 0, written by the dispatch (message 51) and emptied for each
    // connection attempt, which may run on another thread.
    std::string GetLoginReadyText() const;
    void SetLoginReadyText(std::string text);

    // The statistics lines of the interval now ending; a new one starts.
    void UpdateStatistics();
    // The frame-rate overlay for the option "ShowFps".
    void UpdateOverlay();

    // The client clock in milliseconds (the game timer since InitAsync);
    // tests give their own.
    using ClientClock = std::function<std::int32_t()>;
    void SetClientClock(ClientClock clock) { clientClock = std::move(clock); }
    std::int32_t NowMs() const { return clientClock ? clientClock() : GetClientTimeMsOfProcess(); }
    ClientFrameHooks& GetFrameHooks() { return frameHooks; }

    const WorldClock& GetWorldClock() const { return worldClock; }
    const StepAccumulator& GetStepAccumulator() const { return stepAccumulator; }
    const FrameStatistics& GetFrameStatistics() const { return frameStatistics; }
    // A new world starts a new lowest frame rate.
    void ResetLowestFrameRate() { frameStatistics.minimumFps = FrameStatistics::kNoMinimumYet; }
    // The frame-rate overlay: the main scene's debug text.
    const std::string& GetOverlayText() const { return overlayText; }
    const std::string& GetTextLine(std::size_t line) const { return textLines[line]; }
    TimingGroup& GetTimingGroup(std::size_t group) { return timingGroups[group]; }
    TrafficStatistics& GetTrafficStatistics() { return trafficStatistics; }
    const PacketNameTables& GetPacketNames() const { return packetNames; }

    // Received messages in arrival order, kept ones first (main thread).
    std::vector<std::unique_ptr<QueuedPacket>> packetQueue;
    std::atomic<std::int32_t> connectionState{kNotConnected};
    // While set Update neither receives nor dispatches, and a dispatch pass
    // that finds it set drops everything pending.
    std::atomic<bool> receivePaused{false};
    // Written by the world's visible-object collection each frame.
    RenderCounters renderCounters;
    // Text lines 1 to 8 (line 0 through the login-ready accessors).
    std::array<std::string, kTextLineCount> textLines;

    // ===== end of connection, packet queue, frame tick and traffic logs

    // --- message dispatch, login exchange and player requests
    // (client_dispatch.cpp, client_login.cpp, client_requests.cpp)

    // A message's handler: true consumes it, false keeps it for the next
    // frame.
    using MessageHandler = std::function<bool(Client& client, QueuedPacket& packet)>;
    // A kept message that has waited this long in client time is consumed.
    static constexpr std::int32_t kKeptMessageLimitMs = 60000;
    // Added to the vision range the server sends on entering the game.
    static constexpr float kVisionRangeMargin = 400.0f;

    // One pass over the packet queue: every message's handler in arrival
    // order; kept ones stay queued ahead of later arrivals.
    void DispatchPackets();
    // Queues a received message for the next pass, in a record of the
    // client's own spares (which the pass takes back).
    void QueuePacket(const net::Packet& packet);
    // Puts the handler of an id (the delegated ids consume until their
    // handlers are installed).
    void SetMessageHandler(std::uint8_t id, MessageHandler handler);
    // The calls into parts of the game not built yet; null puts the no-op
    // back.
    void SetSeams(ClientSeams* seams);
    ClientSeams& Seams() { return *seams_; }

    // Login (client_login.cpp). The password hash of the typed password; an
    // empty one changes nothing.
    void SetPasswordHash(const std::string& password);
    // The proof and the login request; then waits for the connection
    // information.
    void SendLoginPassword(LoginRecord& record);
    void SendCreateHero(const LoginRecord& record, const std::string& heroName, const std::string& extraText);
    // The request for a hero; then waits for the login answer.
    void SendRequestLogin(const HeroListEntry& hero);
    bool ReceiveUpdateConnectionInfo(QueuedPacket& packet);
    bool ReceiveUpdateLoginAnswer(QueuedPacket& packet);
    bool ReceiveUpdateCreateHeroAnswer(QueuedPacket& packet);
    // The platform's machine id, taken once (tests put their own).
    void SetMachineId(std::string machineId) {
        machineId_ = std::move(machineId);
        machineIdTaken_ = true;
    }
    const std::string& GetMachineIdForLogin();

    // Player requests (client_requests.cpp). Entities are named by local
    // id; nothing is sent when a check fails.
    void SendSetAuto(std::uint8_t kind, std::uint8_t value);
    void SendChangeWeapon34();
    void SendChangeWeapon56();
    void SendChangeWeapon78();
    void SendGameEnter();
    // The walks return the client time of sending, or 0 when nothing went.
    std::int32_t SendRobotWalkTo(std::uint16_t column, std::uint16_t row);
    std::int32_t SendRobotWalkDirection(std::uint8_t moveCode);
    void SendChatMessage(const std::string& text, std::uint8_t channel, std::int32_t addressee,
                         bool addresseeIsServerId);
    // Whom a chat message goes to: a server id as given, else the robot a
    // local id (0: the interface's selection) names, else nobody.
    std::optional<std::uint32_t> GetChatAddressee(std::int32_t addressee, bool addresseeIsServerId);
    void SendChatString(const char* text);
    void SendPlayMotion(std::int32_t motion, std::int32_t second);
    // Request 202: fire at the robot of a server id with the weapon of slot
    // 8 (first) or 9. True when it went out (in the game).
    bool SendUseWeapon(std::uint32_t targetServerId, bool firstSlot);
    void SendDropItem(std::int32_t entityId, std::uint32_t amount);
    void SendApplyParams(const ParamIncrements& first, const ParamIncrements& second);
    void SendUseItem(std::int32_t itemId);
    // Request 212: a repair_request kind (client_requests.h) and the server
    // ids it names.
    void SendRepair(std::uint8_t kind, const std::vector<std::uint32_t>& ids);
    void SendInsure(std::uint8_t choice);
    void SendRespawn();
    void SendReplaceItem(const ItemSlot& source, const ItemSlot& target, std::int32_t itemId, std::uint32_t amount);
    void SendScriptAnswer(std::uint32_t idA, std::uint32_t idB, std::uint32_t value, std::uint32_t answer);
    void SendSettingQuest(std::int32_t questId, std::uint32_t action);
    void SendUpgradeItem(std::int32_t itemId, std::uint32_t kind, std::int32_t secondItemId);
    void SendRequireUpgrade(std::int32_t itemId, std::uint32_t kind);
    void SendMoneyTrade(std::uint32_t amount, bool secondField);
    void SendCraft(std::int32_t itemId, std::int32_t count);
    void SendRobotInteract(std::int32_t robotId);
    void SendGetQuestList();
    void SendPollAnswer(std::uint32_t value);
    void SendPollTextAnswer(std::uint32_t value, const std::string& text, bool flag);

    // Entity and world updates (client_updates.cpp, client_entity_changes.cpp);
    // InstallEntityUpdateHandlers puts them into the handler table.
    bool ReceiveUpdateCreatedEntity(QueuedPacket& packet);
    bool ReceiveUpdateActiveVariableChanged(QueuedPacket& packet);
    bool ReceiveUpdateObjectMoved(QueuedPacket& packet);
    bool ReceiveUpdateMovedEntity(QueuedPacket& packet);
    bool ReceiveUpdateReplaceEntity(QueuedPacket& packet);
    bool ReceiveUpdateAttachContainer(QueuedPacket& packet);
    bool ReceiveUpdateTeleportation(QueuedPacket& packet);
    // Message 103 once the dispatch has found the entity: the stream stands
    // after the server id.
    void ReceiveUpdateChangedEntity(NetBitStream& stream, Entity& entity);
    // Chat channels of the change notices: most go to the notice channel,
    // money changes to the trade channel.
    static constexpr std::uint8_t kNoticeChannel = 7;
    static constexpr std::uint8_t kMoneyNoticeChannel = 3;
    // A chat notice of a changed value: the key's text formatted with the
    // change; nothing for a change of 0 or an empty text.
    void AddEntityChangeNotice(const char* key, std::int64_t change, std::uint8_t channel);

    // Chat lines and result notices (client_chat.cpp).
    bool ReceiveUpdateChatMessage(QueuedPacket& packet);
    // Builds, applies and adds the notice of a received result notice.
    bool AddServerChatNotice(QueuedPacket& packet, const ChatMessage& received);

    // Attack, script, party, trade, upgrade and clan updates
    // (client_game_updates.cpp).
    bool ReceiveUpdateAttackConfirm(QueuedPacket& packet);
    bool ReceiveUpdateScriptQuestion(QueuedPacket& packet);
    bool ReceiveUpdatePositionInParty(QueuedPacket& packet);
    bool ReceiveUpdateAttachTradeContainers(QueuedPacket& packet);
    bool ReceiveUpdateUpgradeRobot(QueuedPacket& packet);
    bool ReceiveUpdateClanAddMember(QueuedPacket& packet);
    bool ReceiveUpdateClanDeleteMember(QueuedPacket& packet);
    bool ReceiveUpdateClanChangeMember(QueuedPacket& packet);
    bool ReceiveUpdateClanChangeRelation(QueuedPacket& packet);
    // The network library's average ping to the server in milliseconds; 0
    // without a connection.
    virtual std::int32_t GetAveragePingMs() const;

    LoginRecord loginRecord;

    // The in-game interface; made after the world manager and the dialogs
    // it watches, so that it goes before them.
    Interface gameInterface{*this};
    Interface& GetInterface() { return gameInterface; }
    // The interface's player record, filled by the login answers and the
    // game entry.
    PlayerRecord& player = gameInterface.player;
    // The chat's slash commands.
    CommandManager commandManager{*this};

    // When the game was last entered (client time), and the two counters
    // kept before it, zeroed then.
    std::int32_t enteredGameMs = 0;
    std::int32_t enteredGameCounters[2] = {};
    void MarkEnteredGame(std::int32_t nowMs) {
        enteredGameMs = nowMs;
        enteredGameCounters[0] = 0;
        enteredGameCounters[1] = 0;
    }

private:
    // The used-weapon handler shares the queued-entity lookup and the effects.
    friend struct UsedWeapon;

    bool Handle(std::uint8_t id, QueuedPacket& packet);
    // Client time since the message was queued.
    std::int32_t WaitedMs(const QueuedPacket& packet) const;
    bool ReceiveHeroLoginAnswer(QueuedPacket& packet, bool createdHero);
    // What a world load takes from the client, read when it is queued.
    WorldLoadSettings MakeWorldLoadSettings() const;
    // Reads the hero's login data into the player record.
    void ReceiveHeroLoginData(NetBitStream& stream);
    // The entity a queued message names: looked up by server id on the
    // first attempt and kept by entity id, so that a later attempt finds
    // nothing once it was removed.
    Entity* LookUpQueuedEntity(QueuedPacket& packet, std::int32_t serverId);
    // Reads an int32 server id and looks it up as above.
    Entity* ReadQueuedEntity(QueuedPacket& packet);
    // The inline handlers (client_dispatch.cpp).
    bool ReceiveConnectionEvent(std::uint8_t id, QueuedPacket& packet);
    bool ReceiveLoginReady(QueuedPacket& packet);
    bool ReceiveEntityDeleted(QueuedPacket& packet);
    bool ReceiveEntityChanged(QueuedPacket& packet);
    bool ReceiveActiveDeath(QueuedPacket& packet);
    bool ReceiveWeaponReloaded(QueuedPacket& packet);
    bool ReceiveTeleportNotice(std::uint8_t id, QueuedPacket& packet);
    bool ReceiveModifier(std::uint8_t id, QueuedPacket& packet);
    bool ReceiveRobotStateChanged(QueuedPacket& packet);
    bool ReceiveItemDestructed(QueuedPacket& packet);
    bool ReceiveContainerAnswer(std::uint8_t id, QueuedPacket& packet);
    bool ReceiveInterfaceAnswer(std::uint8_t id, QueuedPacket& packet);
    bool ReceiveTeleportLocations(QueuedPacket& packet);
    bool ReceiveClanMessage(std::uint8_t id, QueuedPacket& packet);
    bool ReceiveCraftComponents(QueuedPacket& packet);
    bool ReceiveEnvironment(QueuedPacket& packet);
    bool ReceiveCreateEffect(QueuedPacket& packet);
    bool ReceiveWorldVariable(QueuedPacket& packet);
    // An effect of the prototype in the current world, entered at
    // `position` when it could be placed there (`placed`); null when none
    // was made.
    Entity* CreateEffect(std::int32_t prototypeIndex, const engine::Vec3& position, bool& placed);
    bool ReceiveGameEntered(QueuedPacket& packet);
    void SendRequest(NetBitStream& stream);
    // The player's robot when it may walk, else null.
    Entity* GetWalkingRobot() const;

    std::array<MessageHandler, 256> messageHandlers_;
    ClientSeams defaultSeams_;
    ClientSeams* seams_ = &defaultSeams_;
    std::string machineId_;
    bool machineIdTaken_ = false;

protected:
    // Loads the dialog system's configuration ("ui/ui.xml"); true without a
    // dialog system.
    virtual bool LoadDialogConfig(const std::string& path);
    // Opens the first dialog; true without a dialog system.
    virtual bool OpenFirstDialog(const std::string& name);

private:
    struct TextScan;

    void ReadClientConfig();
    void ReadGameSettings();
    // Fatal 6 when the table cannot be read or names an unknown class, 7
    // when a newer client wrote it.
    void LoadPrototypeTable();
    void StartSound();
    void BuildKeyNameTexts();
    void ShowDownloadInfo();

    std::string GetTextAt(const std::string& key, const VarMap* source, TextScan& scan);
    bool ExpandTextAt(std::string& text, const VarMap* source, TextScan& scan);
    std::optional<std::string> ResolveBrace(std::string_view inner, const VarMap* source, TextScan& scan);
    std::optional<std::string> ResolveBracket(std::string_view inner, const VarMap& source, TextScan& scan, bool& cut);
    std::string GetPrototypeNameAt(const EntityPrototype& prototype, TextScan& scan);
    std::optional<std::string> GetPrototypeDescriptionAt(std::int32_t index, TextScan& scan);
    void CollectTextKeysAt(const std::string& text, std::set<std::uint32_t>& ids, TextScan& scan);

    Resources resources;
    std::array<TimingGroup, kTimingGroupCount> timingGroups{};
    CaseMap caseMap;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    VirtualScreen virtualScreen;
    ClientOptions options;
    ClientGameSettings gameSettings;
    float visionRange = 0.0f;
    std::string serverAddress;
    std::string connectionPassword;
    std::string loginProofConstant;
    std::int32_t networkThreadPriority = 0;
    std::map<std::string, ConsoleCommandHandler> consoleCommands;

    // ===== connection, packet queue, frame tick and traffic logs
    static std::int32_t GetClientTimeMsOfProcess();
    bool StartPeer(net::Peer& newPeer);
    bool StartAttempt(net::Peer& target);
    void ReceiveAwaited(net::Peer& source);
    void SaveChatPeriodically(std::int32_t now);
    void RunWorldSteps(std::uint32_t steps);
    void StartTiming(std::size_t group);
    void EndTiming(std::size_t group);
    // Takes the frame time into the world clock; the world steps it makes.
    std::uint32_t AdvanceClock(float deltaSeconds);
    void UpdateFrameStatistics();
    bool IsLoadingBackgroundShown() const;
    float UploadBudgetSeconds(bool loading) const;
    void MeterUploads();
    void PublishRenderState();
    void AppendFpsPing();
    void AppendSceneOverlay();
    void AppendConnectionOverlay();
    void AppendFrameBufferOverlay();

    std::atomic<net::Peer*> peer{nullptr};
    // Held by Connect throughout and by Disconnect while it ends the peer.
    std::mutex peerLifeMutex;
    // Set by a Connect that reuses the peer: the main thread empties the
    // packet queue before it receives again.
    std::atomic<bool> queueResetRequested{false};
    std::int32_t receiveMode = kReceiveAll;
    std::uint8_t awaitedMessageId = kNoAwaitedMessage;
    // Consumed records, reused by the next messages received.
    QueuedPacketPool packetRecords;
    mutable std::mutex loginReadyMutex;
    ClientClock clientClock;
    ClientFrameHooks frameHooks;
    WorldClock worldClock;
    StepAccumulator stepAccumulator;
    FrameStatistics frameStatistics;
    // Client time of the last texture pass outside loading; none yet.
    std::optional<std::int32_t> lastTexturePassMs;
    std::string overlayText;
    PacketNameTables packetNames;
    TrafficStatistics trafficStatistics;
    // ===== end of connection, packet queue, frame tick and traffic logs
};

// ===== connection (client_connection.cpp)
// Where the client connects: the server address's host, and its port.
struct ServerEndpoint {
    std::string host;
    std::uint16_t port = Client::kDefaultServerPort;
};
// Splits "host[:port]" at the first colon. The port's leading decimal
// digits, truncated to 16 bits; none, no digits or 0 give the default port.
ServerEndpoint ParseServerEndpoint(const std::string& address);
// ===== end of connection

// The process-wide client pointer, null until the main scene makes one.
Client* GetClient();
// True when the client exists and is ready (state 3).
bool IsClientReady();
// Milliseconds of the client clock: the game timer minus its value when
// InitAsync began.
std::int32_t GetClientTimeMs();

// How the main scene makes the client (tests put a client of their own).
using ClientFactory = std::function<Client*()>;
void SetClientFactory(ClientFactory factory);
// Makes the client through the factory and stores it as the process-wide
// client; null when it cannot be made.
Client* CreateClient();

// The number of texture layers the current world's terrain is drawn with:
// 0 with the debug toggle that draws the map view, without a client or a
// current world, or while the game has no layered terrain program.
std::int32_t GetTerrainLayerCountForRender();

// Releases the render layer's caches (models, particle systems, shader
// registrations, textures, particle scripts, the shader table) after the
// client is gone; the main scene installs it.
using RenderCacheRelease = std::function<void()>;
void SetRenderCacheRelease(RenderCacheRelease release);
// Closes the client: a ready client leaves the game, closes its dialogs
// and saves its options first; then it is deleted, the pointer cleared and
// the render caches released.
void ShutdownClient();
