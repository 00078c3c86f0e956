#pragma once

// The game screen's chat line: the large and the small chat panel, the
// input field (worker "Edit_Chat") with the sent-line history, the channel
// selection and the channel filters. Typed text goes out as chat messages
// or runs as the player's own slash commands; lines from the interface are
// appended to the display on show. Main thread only; the state lives in
// the game-main record. Each call does nothing while the game screen does
// not exist.

#include <cstdint>
#include <string>

class DialogItem;
namespace DlgWrk {
class MenuDataGameMain;
} // namespace DlgWrk

// The chat line's items as the game screen opens: the channel buttons keep
// their channel, the filters show the chat box's mask, the new-line marks
// are cleared, the hooks are set.
void BindChatChannelButtons(DlgWrk::MenuDataGameMain& game);
// Selects a channel as its SelectChannel button does, without taking the
// keyboard focus (the channel kept in the game data, at Create).
void SelectChatChannel(std::int32_t channel);
// Fills a chat display with the lines of the chat box.
void FillChatDisplay(DialogItem* display);
// Appends a line to the display on show; when the text no longer fits, the
// display is refilled from the chat box, which drops the oldest lines.
void AppendChatLog(const std::string& line);
// A line arrived on a channel that the filters hide: that channel's filter
// button flashes, once until the player clicks it.
void MarkChatChannel(std::int32_t channel);
// The chat key: a minimised chat is maximised and the input field takes the
// keyboard focus; nothing while the in-game menu is open or the player's
// robot is destroyed.
void FocusChatInput();
// The Send button and Enter in the input field: the typed line goes out.
void SendChatLine();
// Shows the small or the large chat panel, each with all its items, and
// hides the other.
void ShowChatPanels(DlgWrk::MenuDataGameMain& game, bool small);
// The two panels (the Minimize and Maximize buttons).
void MinimizeChat();
void MaximizeChat();

std::int32_t Edit_Chat(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
