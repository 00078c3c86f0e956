/*
 * Decides which context commands fit a pressed run of text and carries out the chosen one.
 * ReadChatRun collects the run, its neighbours and its place on screen; each command's Accept then
 * judges that record and returns the text to keep. CheckRun stores this text in the command, and
 * Execute later uses only the stored text, so a check must come before it. Finding the sender is
 * shared: the localised patterns propose a name and GetChatLineSender validates it.
 */
#include "classes/client/chat_commands.h"

#include "classes/client/client.h"
#include "classes/client/command_checks.h"
#include "classes/client/commands_manager.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/chat_option_menu.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_history_chat.h"
#include "classes/common/client_services.h"
#include "classes/common/string_helper.h"
#include "engine/core/utf8_routines.h"
#include "engine/platform/application.h"
#include "engine/platform/gl_view_impl.h"

namespace {

constexpr const char* kSendPatternKey = "chat_my_send_message_pattern_for_find";
constexpr const char* kReceivePatternKey = "chat_my_receive_message_pattern_for_find";
constexpr const char* kGmHelpPatternKey = "chat_my_receive_gmhelp_message_pattern_for_find";
// The chat history window's message list, whose rows are chat lines.
constexpr const char* kHistoryMessageListName = "MessageList";
// What separates a chat line's sender from its message: a run of its own.
constexpr const char* kSenderSeparator = "> ";

// The localised find pattern; empty when the texts have none, so that no
// pattern matches everywhere.
std::string Pattern(const char* key) {
    // A lookup that answers with the key itself counts as a missing text.
    std::string text = ClientGetText(key);
    return text == key ? std::string() : text;
}

std::size_t Find(const std::string& text, const std::string& pattern) {
    // std::string::find reports an empty pattern at position 0, which would make every line look
    // like a private or GM-help line.
    return pattern.empty() ? std::string::npos : text.find(pattern);
}

std::optional<std::string> LineText(const DialogText& text, std::int32_t run) {
    std::string out;
    if (!text.GetRenderCache().GetLineText(out, run)) {
        return std::nullopt;
    }
    return out;
}

bool IsHistoryRow(DialogSystem& system, const DialogItem& text) {
    // Both tests are needed: the root tells that the text is in the history window, the parent's
    // name that it is a row of the list and not another text there.
    const DialogInfo* history = system.GetDialogInfo(kHistoryChatDialog);
    const DialogItem* parent = system.FindItem(text.ParentId);
    return history != nullptr && history->rootItem != nullptr && parent != nullptr &&
           system.GetRootId(text.Id) == history->rootItem->Id && parent->HasName() &&
           parent->GetName() == kHistoryMessageListName;
}

// The sender candidate of the run before the name check.
std::optional<std::string> SenderCandidate(const ChatRun& run) {
    const std::string& text = *run.text;
    const std::string send = Pattern(kSendPatternKey);
    // The name follows the send pattern but precedes the receive pattern. If they were "To " and "
    // whispers", then "To Ann" would give "Ann" and "Bob whispers" would give "Bob".
    if (const std::size_t at = Find(text, send); at != std::string::npos) {
        return text.substr(at + send.size());
    }
    if (const std::size_t at = Find(text, Pattern(kReceivePatternKey)); at != std::string::npos) {
        return text.substr(0, at);
    }
    const std::string gmHelp = Pattern(kGmHelpPatternKey);
    // Here the name lies between the pattern and the next '>'. If the pattern were "[GM] ", "[GM]
    // Bob> hello" would give "Bob"; without a '>' there is no candidate.
    if (const std::size_t at = Find(text, gmHelp); at != std::string::npos) {
        const std::size_t from = at + gmHelp.size();
        const std::size_t end = text.find('>', from);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        return text.substr(from, end - from);
    }
    // In the runs "Bob", "> ", "hi", "> " only "Bob" qualifies, because "hi" also has a separator
    // before it. A run with no predecessor passes, as an empty optional differs from any string.
    if (run.next == kSenderSeparator && run.previous != kSenderSeparator) {
        return text;
    }
    return std::nullopt;
}

// The text behind a GM-help line's sender: what follows the first "> "
// after the pattern; none when the run is no such line.
std::optional<std::string> GmHelpMessage(const std::string& text) {
    const std::string gmHelp = Pattern(kGmHelpPatternKey);
    const std::size_t at = Find(text, gmHelp);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // The search wants '>' and a space, while the sender search is content with '>'. A line
    // written "Bob>hello" can therefore have a sender but no message here.
    const std::size_t separator = text.find(kSenderSeparator, at + gmHelp.size());
    if (separator == std::string::npos) {
        return std::nullopt;
    }
    return text.substr(separator + std::char_traits<char>::length(kSenderSeparator));
}

void SendToChatField(std::uint32_t message, const std::string& text) {
    if (Client* client = GetClient()) {
        client->GetInterface().SendToChatField(message, text);
    }
}

} // namespace

// ----- the pressed run

ChatRun ReadChatRun(DialogText* text, std::int32_t run) {
    ChatRun read;
    if (text == nullptr) {
        return read;
    }
    read.text = LineText(*text, run);
    read.previous = LineText(*text, run - 1);
    read.next = LineText(*text, run + 1);
    if (DialogSystem* system = text->GetDialogSystem()) {
        const std::int32_t chatDisplay = system->GetGameMenuData().data.chatDisplayId;
        // A display id of 0 is not compared, so a text whose own id is 0 is not taken for the
        // chat.
        read.fromChat = (chatDisplay != 0 && text->Id == chatDisplay) || IsHistoryRow(*system, *text);
        const DialogItem* parent = system->FindItem(text->ParentId);
        read.inQuestDesc = parent != nullptr && parent->HasName() && parent->GetName() == kQuestDescName;
    }
    return read;
}

std::string GetChatLineSender(const ChatRun& run, bool excludeOwn) {
    if (!run.text) {
        return {};
    }
    const std::optional<std::string> candidate = SenderCandidate(run);
    // The candidate is just a piece of text cut out by position, so it counts as a sender only
    // once it passes the login name check.
    if (!candidate || !IsValidLoginName(candidate->c_str())) {
        return {};
    }
    if (excludeOwn) {
        const Entity* own = GetPlayerRobot();
        if (own != nullptr && own->GetName() == *candidate) {
            return {};
        }
    }
    return *candidate;
}

// The player's own name counts as no sender here, so commands that refuse lines with a sender
// still accept the player's own.
bool ChatLineHasSender(const ChatRun& run) {
    return !GetChatLineSender(run, true).empty();
}

std::vector<ChatCommandEntry> AcceptingChatCommands(DialogText& text, std::int32_t run) {
    std::vector<ChatCommandEntry> accepting;
    const CommandsManager* manager = CommandsManager::Get();
    if (manager == nullptr) {
        return accepting;
    }
    // A copy: a check must not see the list change under it.
    const std::vector<CommandGame*> commands = manager->GetCommands(CommandGame::kChatGroup);
    for (CommandGame* command : commands) {
        // The check also overwrites the command's stored text. After this loop every listed
        // command holds the text for this run, and a check on another run would replace it.
        if (command->CheckText(&text, run)) {
            accepting.push_back({command->GetName(), command->GetTitle()});
        }
    }
    return accepting;
}

// ----- the commands

bool ChatCommand::CheckText(DialogText* text, std::int32_t run) {
    return CheckRun(ReadChatRun(text, run));
}

bool ChatCommand::CheckRun(const ChatRun& run) {
    std::optional<std::string> accepted = Accept(run);
    // Moving the string out leaves the optional engaged, so the result is still right below. An
    // accepted empty text is a success, although nothing is stored.
    stored_ = accepted ? std::move(*accepted) : std::string();
    return accepted.has_value();
}

std::optional<std::string> chat_copy::Accept(const ChatRun& run) const {
    if (!run.fromChat || !run.text || ChatLineHasSender(run)) {
        return std::nullopt;
    }
    return run.text;
}

bool chat_copy::Execute() {
    if (!stored_.empty()) {
        engine::setClipboardText(stored_);
    }
    return true;
}

std::optional<std::string> chat_nick_enter_text_field::Accept(const ChatRun& run) const {
    std::string sender = run.fromChat ? GetChatLineSender(run, true) : std::string();
    return sender.empty() ? std::nullopt : std::optional<std::string>(std::move(sender));
}

bool chat_nick_enter_text_field::Execute() {
    SendToChatField(DialogMessage::InsertText, stored_);
    return true;
}

std::optional<std::string> chat_enter_text_field::Accept(const ChatRun& run) const {
    if (!run.fromChat || !run.text) {
        return std::nullopt;
    }
    // This must come before the sender test: a GM-help line has a sender and would be refused
    // there, though its message is wanted.
    if (std::optional<std::string> message = GmHelpMessage(*run.text)) {
        return message;
    }
    return ChatLineHasSender(run) ? std::nullopt : run.text;
}

bool chat_enter_text_field::Execute() {
    SendToChatField(DialogMessage::InsertText, stored_);
    return true;
}

std::optional<std::string> chat_execute::Accept(const ChatRun& run) const {
    // The size test refuses a lone "/" and also guards front(), which is undefined on an empty
    // string.
    if (!run.fromChat || !run.text || run.text->size() <= 1 || run.text->front() != '/') {
        return std::nullopt;
    }
    return run.text;
}

bool chat_execute::Execute() {
    Client* client = GetClient();
    if (client == nullptr || stored_.empty()) {
        return true;
    }
    client->GetInterface().chatBox.AddSentLine(stored_.c_str());
    client->SendChatString(stored_.c_str());
    return true;
}

std::optional<std::string> SenderLineCommand::Accept(const ChatRun& run) const {
    const std::string sender = run.fromChat ? GetChatLineSender(run, true) : std::string();
    if (sender.empty()) {
        return std::nullopt;
    }
    // The prefix and suffix are bare pointers that must live as long as the command; the string
    // literals passed by the derived classes do.
    return prefix_ + sender + suffix_;
}

bool SenderLineCommand::Execute() {
    SendToChatField(DialogMessage::SetText, stored_);
    return true;
}

std::optional<std::string> chat_gm_message::Accept(const ChatRun& run) const {
    // Only GM-help lines get past this test; the base class then finds the sender and builds the
    // line.
    if (!run.text || Find(*run.text, Pattern(kGmHelpPatternKey)) == std::string::npos) {
        return std::nullopt;
    }
    return SenderLineCommand::Accept(run);
}

std::optional<std::string> chat_search_in_history::Accept(const ChatRun& run) const {
    if (!run.fromChat && !run.inQuestDesc) {
        return std::nullopt;
    }
    // Unlike the other commands, this one keeps the player's own name as a sender, so the player
    // can search for their own lines.
    if (std::string sender = GetChatLineSender(run, false); !sender.empty()) {
        return sender;
    }
    // Characters are counted, not bytes: 30 two-byte letters take 60 bytes and still pass. A
    // missing or empty run counts as 0 and is refused.
    const std::int32_t length = run.text ? Utf8Length(run.text->c_str()) : 0;
    if (length < 1 || static_cast<std::size_t>(length) > kMaxSearchChars) {
        return std::nullopt;
    }
    return run.text;
}

bool chat_search_in_history::Execute() {
    Client* client = GetClient();
    if (client != nullptr && client->dialogSystem != nullptr) {
        SearchHistoryChat(*client->dialogSystem, stored_);
    }
    return true;
}

std::optional<std::string> text_open_url::Accept(const ChatRun& run) const {
    // Searching backwards from position 0 can match only at the start, so an address in the middle
    // of a run is refused. The run's place is not tested, which lets the command work outside the
    // chat.
    if (!run.text || (run.text->rfind("http://", 0) != 0 && run.text->rfind("https://", 0) != 0)) {
        return std::nullopt;
    }
    return run.text;
}

bool text_open_url::Execute() {
    if (engine::Application* application = engine::Application::getInstance()) {
        application->openURL(stored_);
    }
    return true;
}
