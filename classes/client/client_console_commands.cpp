// The client's console commands: the first word of a line of the command
// buffer names one of them, and its handler reads the line's words through
// cmd_Argv / cmd_ArgvInt / cmd_Args. Sections:
//   - helpers: the dialog system, the in-game test, the installer tag
//   - the commands, one function each, in the order of the table
//   - the system report of "send_stats"
//   - the table and its registration
// The render commands ("config", "renderer") are in
// client_render_commands.cpp, "ui", "game" and the terrain editor's saves in
// client_ui_commands.cpp.

#include "classes/client/client.h"
#include "classes/client/client_console_command_set.h"
#include "classes/client/client_options.h"
#include "classes/client/client_requests.h"
#include "classes/client/client_tick.h"
#include "classes/client/commands_manager.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/game_messages.h"
#include "classes/client/screenshot_panel.h"
#include "classes/common/command_buffer.h"
#include "classes/common/engine_helper.h"
#include "classes/common/launcher_state.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/program_version.h"
#include "classes/common/string_helper.h"
#include "classes/entities/hero.h"
#include "classes/entities/var_id.h"
#include "classes/platforms/platform.h"
#include "classes/render/gl_capabilities.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/application.h"
#include "net/peer.h"
#include "net/statistics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

// "show_interface" words that hide and show the interface.
constexpr std::int32_t kHideInterface = 0;
constexpr std::int32_t kShowInterface = 1;
constexpr std::int32_t kFirstRenderSwitch = 2;
constexpr std::int32_t kLastRenderSwitch = 9;
// "world" sends its text as this chat command.
constexpr const char* kWorldChatFormat = "/world %s";
// "addmark" runs as this slash command.
constexpr const char* kAddMarkFormat = "/addmark %s";
// Chat messages of the commands go to nobody in particular.
constexpr std::int32_t kNoAddressee = -1;

// ---- helpers

bool InGame(const Client& client) {
    return client.GetConnectionState() == Client::kInGame;
}

// The word as a dialog or item name; null for a missing word, so that no
// command acts on the name "".
const char* NameWord(std::size_t index) {
    const std::string& word = cmd_Argv(index);
    return word.empty() ? nullptr : word.c_str();
}

void OpenAddress(const std::string& address) {
    engine::Application* application = engine::Application::getInstance();
    if (application == nullptr) {
        engine::log("Console: no application to open \"%s\" with", address.c_str());
        return;
    }
    application->openURL(address);
}

// The separator between an address and the installer tag: a new query, a
// further parameter, or none when the address ends its query mark itself.
const char* TagSeparator(const std::string& address) {
    const std::size_t mark = address.find('?');
    if (mark == std::string::npos) {
        return "?";
    }
    return mark + 1 == address.size() ? "" : "&";
}

// ---- the commands

void DestroyGame(Client& client) {
    client.gameInterface.player.inGameState = Interface::kNotInGame;
    client.Disconnect();
    if (client.worldManager != nullptr) {
        client.worldManager->UnloadWorld();
    }
    client.ReloadResources();
}

void DeleteAllMenu(Client& client) {
    client.dialogSystem->CloseAllDialogs();
}

void DeleteMenu(Client& client) {
    if (const char* dialog = NameWord(1)) {
        client.dialogSystem->CloseDialog(dialog);
    }
}

// Deletes a panel of the information panels by name.
void Ddgm(Client& client) {
    const std::string& name = cmd_Argv(1);
    if (name.empty()) {
        return;
    }
    DialogSystem& system = *client.dialogSystem;
    if (DialogItem* panel = system.GetInfoPanelRoot()->FindChild(name)) {
        system.DeleteItem(panel);
    }
}

// A world variable's ramp toward a value; -1 removes it.
void TimerSet(Client& client) {
    client.gameInterface.SetWorldVariableRamp(VarId(cmd_Argv(1)), cmd_ArgvInt(2));
}

void Quit(Client& /*client*/) {
    EngineHelper::destroyInstance();
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        director->end();
    }
}

// Opens a dialog that is not open; an open one stays as it is.
void CreateMenu(Client& client) {
    const char* dialog = NameWord(1);
    DialogSystem& system = *client.dialogSystem;
    if (dialog == nullptr || system.IsDialogOpen(dialog)) {
        return;
    }
    const std::intptr_t param1 = cmd_Argv(2).empty() ? 0 : cmd_ArgvInt(2);
    system.OpenDialog(dialog, param1, 0);
}

void CommandGame(Client& /*client*/) {
    CommandsManager::Execute(cmd_Argv(1), CommandsManager::kGameGroup);
}

void CommandChat(Client& /*client*/) {
    CommandsManager::Execute(cmd_Argv(1), CommandsManager::kChatGroup);
}

// Drives a scripted camera clip: starts one, or pauses, plays and stops
// the one that flies.
void GameClip(Client& client) {
    CameraClip& clip = client.gameInterface.cameraClip;
    const std::string& action = cmd_Argv(1);
    if (action == "start") {
        if (!cmd_Argv(2).empty()) {
            clip.PlayClip(cmd_Argv(2), cmd_ArgvInt(3), cmd_ArgvInt(4), cmd_Argv(5));
        }
        return;
    }
    if (!clip.IsScriptedClip() || clip.GetPlayIndex() < 0) {
        return;
    }
    if (action == "play" || action == "pause") {
        clip.SetPaused(action == "pause");
    } else if (action == "stop") {
        if (!clip.GetPoints().empty() && !clip.GetPoints().back().command.empty()) {
            cmd_QueueText(clip.GetPoints().back().command);
        }
        clip.End();
    }
}

// Server scripts send it; the client has nothing to make of it.
void Create(Client& /*client*/) {}

void ShowInterface(Client& client) {
    const std::int32_t n = cmd_ArgvInt(1);
    if (n == kHideInterface || n == kShowInterface) {
        client.gameInterface.interfaceHidden = n == kHideInterface ? 1 : 0;
    }
    const Interface& ui = client.gameInterface;
    const auto* hero = dynamic_cast<const Hero*>(ui.GetPlayerEntity());
    if (ui.IsInGame() == Interface::kNotInGame || ui.GetPlayerServerId() == 0 || hero == nullptr ||
        hero->GetUserLevel() != CommandManager::kLevelAdmin) {
        return;
    }
    // Administrators switch the parts of the world off and on: 2 and 3 the
    // terrain, 4 and 5 passive objects, 6 and 7 active ones, 8 and 9 the sky.
    RenderSwitches& switches = GetRenderSwitches();
    std::uint8_t* parts[] = {&switches.terrain, &switches.passiveObjects, &switches.activeObjects, &switches.skyBox};
    if (n >= kFirstRenderSwitch && n <= kLastRenderSwitch) {
        const auto part = static_cast<std::size_t>((n - kFirstRenderSwitch) / 2);
        *parts[part] = (n - kFirstRenderSwitch) % 2 == 0 ? 1 : 0;
    }
}

void Quest(Client& client) {
    if (!InGame(client)) {
        return;
    }
    client.SendScriptAnswer(static_cast<std::uint32_t>(cmd_ArgvInt(1)), static_cast<std::uint32_t>(cmd_ArgvInt(2)),
                            static_cast<std::uint32_t>(cmd_ArgvInt(3)), static_cast<std::uint32_t>(cmd_ArgvInt(4)));
}

// Toggles a dialog.
void CdMenu(Client& client) {
    const char* dialog = NameWord(1);
    if (dialog == nullptr) {
        return;
    }
    DialogSystem& system = *client.dialogSystem;
    if (system.IsDialogOpen(dialog)) {
        system.CloseDialog(dialog);
    } else {
        system.OpenDialog(dialog, 0, 0);
    }
}

void World(Client& client) {
    if (!InGame(client)) {
        return;
    }
    std::string text;
    StringFormat(text, kWorldChatFormat, cmd_Args().c_str());
    client.SendChatMessage(text, kCommandChatChannel, kNoAddressee, false);
}

// A chat line from a button: a slash command of the client, else chat.
void ChatCmd(Client& client) {
    if (!InGame(client)) {
        return;
    }
    const std::string& line = cmd_Args();
    if (!client.commandManager.ProcessCommand(client.gameInterface.GetHolder(), line.c_str())) {
        client.SendChatMessage(line, kCommandChatChannel, kNoAddressee, false);
    }
}

void AddMark(Client& client) {
    std::string line;
    StringFormat(line, kAddMarkFormat, cmd_Args().c_str());
    client.commandManager.ProcessCommand(client.gameInterface.GetHolder(), line.c_str());
}

void OpenUrl(Client& /*client*/) {
    OpenAddress(cmd_Args());
}

// The address with the installer's tag as a query parameter, so that the
// page knows where the install came from.
void OpenUrlUtm(Client& /*client*/) {
    std::string address = cmd_Args();
    address += TagSeparator(address);
    address += ReadInstallerTag();
    OpenAddress(address);
}

// ---- the system report

// One line of the report, every line break written as a backslash and "n",
// so that the server logs it as one line.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else {
            line += c;
        }
    }
    return line;
}

std::string NetworkStatistics(const Client& client) {
    const net::Peer* peer = client.GetPeer();
    if (peer == nullptr) {
        return {};
    }
    const std::optional<net::Statistics> statistics = peer->GetStatistics(peer->GetSystemAddressFromIndex(0));
    return statistics ? net::StatisticsToString(*statistics, 1) : std::string();
}

// The frame-time lines of the statistics in the order the server's reports
// list them (the draw time's share before its total); none before the first
// statistics interval.
constexpr std::array<std::size_t, 7> kReportedTextLines = {1, 3, 2, 4, 5, 6, 7};

void AppendPerformanceLines(const Client& client, std::string& report) {
    if (client.GetTextLine(kReportedTextLines[0]).empty()) {
        return;
    }
    for (const std::size_t line : kReportedTextLines) {
        report += "\n" + client.GetTextLine(line);
    }
}

std::string SystemReport(Client& client) {
    const ClientOptions& options = client.GetOptions();
    Tarnhold::Platform* platform = Tarnhold::Platform::getInstance();
    std::string part;
    StringFormat(part, "\n%d.%d.%d OS %s %s %d %s", kProgramVersionMajor, kProgramVersionMinor, kProgramVersionBuild,
                 platform->getPlatformName().c_str(), platform->getOSVersionName().c_str(), platform->getOSVersion(),
                 options.languageCode.c_str());
    StringAppendFormat(part, "\n%s", gl_GetRenderer().c_str());
    StringAppendFormat(part, " GL=%.2f", static_cast<double>(gl_GetVersion()));
    StringAppendFormat(part, " SL=%.2f", static_cast<double>(gl_GetShadingLanguageVersion()));
    StringAppendFormat(part, "\n%dx%d", client.GetWindowWidth(), client.GetWindowHeight());
    if (options.fullScreen) {
        StringAppendFormat(part, " FullScreen Monitor #%d", options.monitorNumber);
    }
    const FrameStatistics& frames = client.GetFrameStatistics();
    StringAppendFormat(part, "\nFPS: %.1f min: %.1f", static_cast<double>(frames.currentFps),
                       static_cast<double>(frames.minimumFps));
    const net::Peer* peer = client.GetPeer();
    const net::SystemAddress server = peer != nullptr ? peer->GetSystemAddressFromIndex(0) : net::SystemAddress{};
    StringAppendFormat(part, "\nPing last: %d avg: %d", peer != nullptr ? peer->GetLastPing(server) : 0,
                       peer != nullptr ? peer->GetAveragePing(server) : 0);
    part += FormatRenderTargetLines(options);
    std::string report = part;
    const RenderCounters& counters = client.renderCounters;
    StringAppendFormat(report, "\nPassive: %i around: %i visible: %i cut: %i", counters.worldEntities,
                       counters.quadtreeHits, counters.visiblePassives, counters.culledPassives);
    StringAppendFormat(report, "\nActive: %i visible: %i cut: %i shad: %i", counters.activeCandidates,
                       counters.visibleActives, counters.culledActives, counters.shadowActives);
    AppendPerformanceLines(client, report);
    report += "\n" + NetworkStatistics(client);
    return OneLine(report);
}

void SendStats(Client& client) {
    if (!InGame(client)) {
        return;
    }
    NetBitStream stream;
    stream.WriteUInt8(MsgClientStats);
    stream.WriteUInt8(0);
    stream.WriteString(SystemReport(client));
    client.Send(stream);
}

// ---- "screenshot": its options, a shot, the settings panel

// The options that exclude each other: the MSAA group, the file formats,
// the sizes, each by its first and last name in the flag table.
struct ScreenshotGroup {
    const char* first;
    const char* last;
};
constexpr std::array<ScreenshotGroup, 3> kScreenshotGroups = {
    {{"msaa16", "msaa2"}, {"png", "tgaToPng"}, {"x0", "x16"}}};
constexpr const char* kScreenshotCheckFormat = "ui check ScreenShot::%s %d;";
constexpr const char* kScreenshotPanel = "Screenshot";

// The panel's check buttons follow the options at the next frame.
void QueueScreenshotChecks(Client& client) {
    const ClientOptions& options = client.GetOptions();
    for (std::size_t i = 0; i < ClientOptions::kScreenshotFlagCount; ++i) {
        std::string line;
        StringFormat(line, kScreenshotCheckFormat, ClientOptions::kScreenshotFlagNames[i],
                     options.screenshotFlags[i] != 0 ? 1 : 0);
        cmd_QueueText(line);
    }
}

void SetScreenshotOption(Client& client) {
    ClientOptions& options = client.GetOptions();
    std::uint8_t* flag = options.FindScreenshotFlag(cmd_Argv(2));
    if (flag == nullptr) {
        return;
    }
    if (!cmd_Argv(3).empty()) {
        *flag = cmd_ArgvInt(3) != 0 ? 1 : 0;
    } else {
        *flag = *flag != 0 ? 0 : 1;
        for (const ScreenshotGroup& group : kScreenshotGroups) {
            std::uint8_t* first = options.FindScreenshotFlag(group.first);
            std::uint8_t* last = options.FindScreenshotFlag(group.last);
            if (*flag != 0 && flag >= first && flag <= last) {
                std::fill(first, last + 1, std::uint8_t{0});
                *flag = 1;
            }
        }
    }
    if (client.screenshotPanelOpen) {
        QueueScreenshotChecks(client);
    }
}

// As if the screenshot key went down and up, so that a shot from the
// console is taken exactly as one from the key.
void MakeScreenshot(Client& client) {
    ClientOptions& options = client.GetOptions();
    if (cmd_Argv(2) == "debug") {
        options.debugScreenshot = true;
    }
    const std::int32_t key = options.keyCodes[kKeyScreenShot];
    client.dialogSystem->OnKey(key, 1);
    client.dialogSystem->OnKey(key, 0);
}

void Screenshot(Client& client) {
    const std::string& word = cmd_Argv(1);
    if (word == "set") {
        SetScreenshotOption(client);
    } else if (word == "make") {
        MakeScreenshot(client);
    } else if (word == "close") {
        client.screenshotPanelOpen = false;
    } else if (word.empty()) {
        client.dialogSystem->ShowInfoPanel(kScreenshotPanel, GetScreenshotPanelLayout());
        client.screenshotPanelOpen = true;
        QueueScreenshotChecks(client);
    }
}

// ---- the table

struct ConsoleCommandEntry {
    const char* name;
    void (*run)(Client& client);
};

constexpr std::array kConsoleCommands = {
    ConsoleCommandEntry{"destroy_game", &DestroyGame},
    ConsoleCommandEntry{"delete_all_menu", &DeleteAllMenu},
    ConsoleCommandEntry{"delete_menu", &DeleteMenu},
    ConsoleCommandEntry{"ddgm", &Ddgm},
    ConsoleCommandEntry{"command_game", &CommandGame},
    ConsoleCommandEntry{"command_chat", &CommandChat},
    ConsoleCommandEntry{"timer_set", &TimerSet},
    ConsoleCommandEntry{"quit", &Quit},
    ConsoleCommandEntry{"create_menu", &CreateMenu},
    ConsoleCommandEntry{"game_clip", &GameClip},
    ConsoleCommandEntry{"save-normal", &console_commands::SaveNormal},
    ConsoleCommandEntry{"save-layers", &console_commands::SaveLayers},
    ConsoleCommandEntry{"save-pass", &console_commands::SavePass},
    ConsoleCommandEntry{"save-unity", &console_commands::SaveUnity},
    ConsoleCommandEntry{"save-from-unity", &console_commands::SaveFromUnity},
    ConsoleCommandEntry{"save-atlas", &console_commands::SaveAtlas},
    ConsoleCommandEntry{"create", &Create},
    ConsoleCommandEntry{"show_interface", &ShowInterface},
    ConsoleCommandEntry{"quest", &Quest},
    ConsoleCommandEntry{"cd_menu", &CdMenu},
    ConsoleCommandEntry{"world", &World},
    ConsoleCommandEntry{"chat_cmd", &ChatCmd},
    ConsoleCommandEntry{"send_stats", &SendStats},
    ConsoleCommandEntry{"addmark", &AddMark},
    ConsoleCommandEntry{"open_url", &OpenUrl},
    ConsoleCommandEntry{"open_url_utm", &OpenUrlUtm},
    ConsoleCommandEntry{"config", &console_commands::Config},
    ConsoleCommandEntry{"renderer", &console_commands::Renderer},
    ConsoleCommandEntry{"screenshot", &Screenshot},
    ConsoleCommandEntry{"ui", &console_commands::Ui},
    ConsoleCommandEntry{"game", &console_commands::Game},
};

} // namespace

void Client::RegisterConsoleCommands() {
    for (const ConsoleCommandEntry& entry : kConsoleCommands) {
        AddConsoleCommand(entry.name, [this, run = entry.run] { run(*this); });
    }
}

void Client::AddConsoleCommand(const std::string& name, ConsoleCommandHandler handler) {
    consoleCommands.try_emplace(name, std::move(handler));
}
