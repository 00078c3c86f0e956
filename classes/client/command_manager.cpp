// Sections: the word reader and number readers; the manager's tables and
// ProcessCommand; the commands in the order of the table; the shared
// helpers.

#include "classes/client/command_manager.h"

#include "classes/client/chat_message.h"
#include "classes/client/client.h"
#include "classes/client/client_launcher_services.h"
#include "classes/client/client_requests.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/common/command_buffer.h"
#include "classes/common/file_helper.h"
#include "classes/common/keyboard_tables.h"
#include "classes/common/string_helper.h"
#include "classes/entities/hero.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/platform/file_utils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

namespace {

// Robot messages are private-type lines of the robot channel.
constexpr std::int32_t kRobotMessageType = 2;
constexpr std::uint8_t kRobotChannel = 9;
// Lines sent to the server go to nobody in particular.
constexpr std::int32_t kNoAddressee = -1;
// "/exec" reads its file in pieces of at most this many characters.
constexpr std::size_t kExecPieceChars = 2047;
// "/down" holds a key at most this many milliseconds.
constexpr std::int32_t kDownMaxMs = 1000;
constexpr float kMillisecondsPerSecond = 1000.0f;
constexpr const char* kGameDialog = "Game";
// "/addmark" types.
constexpr std::int32_t kMarkCity = 1;
constexpr std::int32_t kMarkTeleport = 2;
constexpr std::int32_t kMarkDeposit = 3;
constexpr std::int32_t kMarkOther = 4;
// Console text that "/cmd" passes for everybody; the rest only for admins.
constexpr std::string_view kOpenConsolePrefixes[] = {"config frame", "config move", "renderer", "screenshot"};

// The console buffer splits its text into commands at these, outside
// double quotes.
bool isConsoleSeparator(char c) {
    return c == ';' || c == '\n' || c == '\r';
}

bool startsWithOpenPrefix(std::string_view command) {
    return std::any_of(std::begin(kOpenConsolePrefixes), std::end(kOpenConsolePrefixes),
                       [command](std::string_view prefix) { return command.substr(0, prefix.size()) == prefix; });
}

// Whether "/cmd" may queue the text for every player: each command the
// buffer would split it into is blank or begins with an open prefix. The
// buffer keeps its quote state from the text queued before this one to the
// text queued after it, so a separator inside quotes, or a quote left open,
// could split differently there than here: such text is refused.
bool IsOpenConsoleText(std::string_view text) {
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted && isConsoleSeparator(c)) {
            return false;
        }
    }
    if (quoted) {
        return false;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto separator =
            std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), isConsoleSeparator);
        const auto end = static_cast<std::size_t>(separator - text.begin());
        std::string_view command = text.substr(start, end - start);
        command.remove_prefix(std::min(command.find_first_not_of(" \t"), command.size()));
        if (!command.empty() && !startsWithOpenPrefix(command)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool isChatBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view skipChatBlanks(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isChatBlank(text[at])) {
        ++at;
    }
    return text.substr(at);
}

} // namespace

// ----- the word reader and number readers

std::string_view ChatWords::Next() {
    while (at_ < text_.size() && isChatBlank(text_[at_])) {
        ++at_;
    }
    const std::size_t begin = at_;
    while (at_ < text_.size() && !isChatBlank(text_[at_])) {
        ++at_;
    }
    return text_.substr(begin, at_ - begin);
}

std::string_view ChatWords::Rest() const {
    return skipChatBlanks(text_.substr(at_));
}

std::int32_t ReadChatInt(std::string_view word) {
    const std::string text(word);
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

double ReadChatDouble(std::string_view word) {
    const std::string text(word);
    return std::strtod(text.c_str(), nullptr);
}

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// ----- the manager

CommandManager::CommandManager(Client& client) : client_(client) {
    commands_ = {
        {"exec", {&CommandManager::Exec, "/exec <filename>"}},
        {"calc", {&CommandManager::Calc, "/calc 5 + 6"}},
        {"addmark", {&CommandManager::AddMark, "/addmark type x y name"}},
        {"unlockgm", {&CommandManager::UnlockGm, ""}},
        {"unlockadmin", {&CommandManager::UnlockAdmin, ""}},
        {"camera", {&CommandManager::Camera, "/camera help"}},
        {"showrobots", {&CommandManager::ShowRobots, "/showrobots help"}},
        // "//" lines are comments and never get here; the entry names the
        // rule.
        {"/", {&CommandManager::Comment, "//comment"}},
        {"clear", {&CommandManager::Clear, "/clear"}},
        {"cls", {&CommandManager::Clear, "/clear"}},
        {"down", {&CommandManager::Down, "/down key [>0 - time ms]"}},
        {"cmd", {&CommandManager::Cmd, ""}},
        {"link", {&CommandManager::Link, "/link [0-1]"}},
        {"\xD1\x8F\xD1\x80\xD0\xBB\xD1\x8B\xD0\xBA",
         {&CommandManager::Link, "/\xD1\x8F\xD1\x80\xD0\xBB\xD1\x8B\xD0\xBA [0-1]"}},
    };
    levelNames_ = {
        {kLevelPlayer, "player"}, {kLevelPrefect, "prefect"}, {kLevelAdmin, "admin"}, {kLevelModerator, "moderator"}};
}

CommandManager::~CommandManager() {
    commands_.clear();
    levelNames_.clear();
}

const char* CommandManager::GetLevelName(std::int32_t level) const {
    const auto found = levelNames_.find(level);
    return found != levelNames_.end() ? found->second.c_str() : "";
}

bool CommandManager::ProcessCommand(Entity* robot, const char* line) {
    if (robot == nullptr || line == nullptr) {
        return false;
    }
    const std::string copy(line);
    ChatWords words(copy);
    const std::string_view first = words.Next();
    if (first.empty() || first.front() != '/') {
        return false;
    }
    if (first.size() >= 2 && first[1] == '/') {
        return true;
    }
    const auto found = commands_.find(first.substr(1));
    if (found == commands_.end()) {
        return false;
    }
    ChatWords* args = words.AtEnd() ? nullptr : &words;
    if ((this->*found->second.handler)(robot, args)) {
        return true;
    }
    Reply(robot, found->second.usage);
    return false;
}

void CommandManager::Reply(Entity* robot, const std::string& text) {
    ChatMessage message(kRobotMessageType, kRobotChannel,
                        robot != nullptr ? static_cast<std::int32_t>(robot->GetId()) : 0);
    // A robot's line keeps its text where a private line does.
    message.secondText = text;
    client_.gameInterface.AddChatMessage(message);
}

float CommandManager::HoldSeconds(std::int32_t milliseconds) {
    return static_cast<float>(std::min(milliseconds, kDownMaxMs)) / kMillisecondsPerSecond;
}

// ----- the commands

// Sends the lines of a text file of the player's as chat lines.
bool CommandManager::Exec(Entity* robot, ChatWords* args) {
    if (args == nullptr) {
        return false;
    }
    const std::string name(args->Rest());
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string path = files->isAbsolutePath(name) ? name : files->getWritablePath() + name;
    std::string bytes;
    // A file that is not read whole (missing, too large, no regular file)
    // runs nothing.
    if (ReadBoundedFile(files->toFopenPath(path), kExecMaxFileBytes, "/exec", bytes) != BoundedReadResult::Read) {
        Reply(robot, "File not found");
        return false;
    }
    std::string separator;
    StringFormat(separator, "----------------- %s --------------------", name.c_str());
    Reply(robot, separator);
    const std::string_view text(bytes);
    std::size_t at = 0;
    while (at < text.size()) {
        // A piece ends after its line break or at the buffer's length.
        const std::size_t lineEnd = text.find('\n', at);
        const std::size_t end =
            std::min(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1, at + kExecPieceChars);
        std::string_view piece = text.substr(at, end - at);
        at = end;
        if (piece.size() >= 3 && piece.substr(0, 2) == "//") {
            continue;
        }
        while (!piece.empty() && static_cast<unsigned char>(piece.back()) < ' ') {
            piece.remove_suffix(1);
        }
        client_.SendChatMessage(std::string(piece), kCommandChatChannel, kNoAddressee, false);
    }
    Reply(robot, "File execute");
    Reply(robot, "-------------------------------------------------------");
    return true;
}

bool CommandManager::Calc(Entity* robot, ChatWords* args) {
    if (args == nullptr) {
        return false;
    }
    const std::string_view a = args->Next();
    const std::string_view op = args->Next();
    const std::string_view b = args->Next();
    if (a.empty() || op.empty() || b.empty()) {
        return false;
    }
    const double x = ReadChatDouble(a);
    const double y = ReadChatDouble(b);
    double result = x;
    switch (op.front()) {
    case '*':
        result = x * y;
        break;
    case '+':
        result = x + y;
        break;
    case '-':
        result = x - y;
        break;
    case '/':
        result = y != 0.0 ? x / y : x;
        break;
    default:
        break;
    }
    std::string answer;
    StringFormat(answer, "%.*s%.*s%.*s=%f", static_cast<int>(a.size()), a.data(), static_cast<int>(op.size()),
                 op.data(), static_cast<int>(b.size()), b.data(), result);
    Reply(robot, answer);
    return true;
}

// Puts a mark on the current world's map, or moves the mark of that name.
bool CommandManager::AddMark(Entity* /*robot*/, ChatWords* args) {
    if (args == nullptr) {
        return false;
    }
    const std::string_view typeWord = args->Next();
    if (typeWord.empty()) {
        return false;
    }
    std::int32_t type = kMarkOther;
    if (SameWord(typeWord, "city")) {
        type = kMarkCity;
    } else if (SameWord(typeWord, "teleport")) {
        type = kMarkTeleport;
    } else if (SameWord(typeWord, "deposit")) {
        type = kMarkDeposit;
    }
    // A missing number reads as 0, as the console reads its numbers.
    const std::int32_t x = ReadChatInt(args->Next());
    const std::int32_t y = ReadChatInt(args->Next());
    const std::string name(args->Rest());
    World* world = client_.worldManager != nullptr ? client_.worldManager->GetCurrentWorld() : nullptr;
    if (world == nullptr) {
        return true;
    }
    auto& marks = world->marks;
    auto found = std::find_if(marks.begin(), marks.end(), [&](const WorldMark& mark) { return mark.name == name; });
    if (found == marks.end()) {
        marks.push_back(WorldMark{type, name, x, y});
    } else {
        found->type = type;
        found->x = x;
        found->y = y;
    }
    return true;
}

bool CommandManager::UnlockGm(Entity* robot, ChatWords* /*args*/) {
    if (PilotUserLevel(robot) == kLevelPrefect) {
        client_.gameInterface.gameMaster = true;
        Reply(robot, "Функции ГМа разблокированы");
    }
    return true;
}

bool CommandManager::UnlockAdmin(Entity* robot, ChatWords* /*args*/) {
    if (PilotUserLevel(robot) == kLevelAdmin) {
        client_.gameInterface.administrator = true;
        Reply(robot, "Функции Администратора разблокированы");
    }
    return true;
}

bool CommandManager::Camera(Entity* robot, ChatWords* args) {
    return args != nullptr && client_.gameInterface.RunChatCommand(robot, "camera", *args);
}

bool CommandManager::ShowRobots(Entity* robot, ChatWords* args) {
    return args != nullptr && client_.gameInterface.RunChatCommand(robot, "showrobots", *args);
}

bool CommandManager::Comment(Entity* /*robot*/, ChatWords* /*args*/) {
    return true;
}

// Empties the HUD's chat display.
bool CommandManager::Clear(Entity* /*robot*/, ChatWords* /*args*/) {
    DialogSystem& dialogs = *client_.dialogSystem;
    if (!dialogs.IsDialogOpen(kGameDialog)) {
        return true;
    }
    const std::int32_t displayId = dialogs.GetGameMenuData().data.chatDisplayId;
    DialogItem* display = displayId != 0 ? dialogs.FindItem(displayId) : nullptr;
    if (DialogText* text = display != nullptr ? display->AsText() : nullptr) {
        text->SetText("");
        text->RebuildText(true);
    }
    return true;
}

// Presses a key as if the player did, and releases it at once or after a
// hold.
bool CommandManager::Down(Entity* /*robot*/, ChatWords* args) {
    if (args == nullptr) {
        return false;
    }
    const std::string_view keyName = args->Next();
    if (keyName.empty()) {
        return false;
    }
    const std::int32_t milliseconds = std::min(ReadChatInt(args->Next()), kDownMaxMs);
    const std::int32_t keyCode = KeyCodeFromName(keyName);
    if (keyCode == 0) {
        return true;
    }
    DialogSystem& dialogs = *client_.dialogSystem;
    ReturnFocusFromChatInput(dialogs);
    dialogs.OnKey(keyCode, 1);
    if (milliseconds <= 0) {
        dialogs.OnKey(keyCode, 0);
        return true;
    }
    client_.gameInterface.delayedActions.push_back(
        DelayedAction{HoldSeconds(milliseconds), [this, keyCode] { ReleaseKey(keyCode); }});
    return true;
}

void CommandManager::ReleaseKey(std::int32_t keyCode) {
    DialogSystem& dialogs = *client_.dialogSystem;
    ReturnFocusFromChatInput(dialogs);
    dialogs.OnKey(keyCode, 0);
}

// Queues console text: the render, screenshot and move settings for
// everybody, anything for admins. Text that would run any other command,
// after a separator too, is dropped whole.
bool CommandManager::Cmd(Entity* robot, ChatWords* args) {
    if (args == nullptr) {
        return true;
    }
    const std::string_view text = args->Rest();
    if (PilotUserLevel(robot) == kLevelAdmin || IsOpenConsoleText(text)) {
        cmd_QueueText(std::string(text));
    }
    return true;
}

bool CommandManager::Link(Entity* robot, ChatWords* args) {
    const bool withConfig = args != nullptr && ReadChatInt(args->Next()) != 0;
    const Robot* asRobot = AsRobot(robot);
    const Entity* pilot = asRobot != nullptr ? asRobot->GetPilot() : nullptr;
    if (pilot == nullptr || pilot->GetName().empty()) {
        return false;
    }
    const auto& create = GetClientLauncherServices().CreateHeroShortcut;
    if (!create || !create(pilot->GetName(), withConfig)) {
        return false;
    }
    Reply(robot, client_.GetText("chat_link_created"));
    return true;
}

// ----- the shared helpers

std::int32_t PilotUserLevel(const Entity* robot) {
    const Robot* asRobot = AsRobot(robot);
    const Entity* pilot = asRobot != nullptr ? asRobot->GetPilot() : nullptr;
    const auto* hero = dynamic_cast<const Hero*>(pilot);
    return hero != nullptr ? hero->GetUserLevel() : CommandManager::kLevelPlayer;
}

void ReturnFocusFromChatInput(DialogSystem& dialogs) {
    const std::int32_t inputId = dialogs.GetGameMenuData().data.chatInputId;
    if (!dialogs.IsDialogOpen(kGameDialog) || inputId == 0 || dialogs.GetFocusId() != inputId) {
        return;
    }
    DialogItem* input = dialogs.FindItem(inputId);
    if (input == nullptr || !input->HasExData() || input->GetExData().previousFocusId == 0) {
        return;
    }
    const std::int32_t previous = input->GetExData().previousFocusId;
    input->GetExData().previousFocusId = 0;
    dialogs.SetFocus(previous);
}
