#pragma once

// The chat history window ("HistoryChat") and its limits dialog
// ("HistoryChatSettings"). The window lists the interface's chat history
// (ChatHistory) by channel buttons, a text or day filter and a line count,
// quotes a message into the chat line or the clipboard, keeps it in channel
// 0, deletes it, and saves the listing as HTML or text through the file-save
// chooser. The limits dialog checks and stores the per-channel limits. Their
// state is DlgWrk::MenuDataHistoryChatMain.

#include "classes/platforms/platform.h"

#include <array>
#include <cstdint>
#include <string>

class DialogButton;
class DialogItem;
class DialogSystem;

inline constexpr const char* kHistoryChatDialog = "HistoryChat";
inline constexpr const char* kHistoryChatSettingsDialog = "HistoryChatSettings";

std::int32_t Menu_HistoryChat(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Menu_HistoryChatSettings(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);

// What the channel buttons select: one channel when exactly one is checked
// (else -1), and the mask of the checked ones but channel 0 (-1, all, when
// none is checked).
struct HistoryChannelSelection {
    std::int32_t channel = -1;
    std::int32_t mask = -1;
};
HistoryChannelSelection SelectHistoryChannels(const std::array<bool, 12>& checked);

// Applies a channel button's click (radio-like unless Control is held; none
// given: no click) and lists the messages again. Nothing while the window is
// closed.
void HistoryChatRefresh(DialogButton* clicked);
// A message was stored in `channel`: the open window lists again, keeping
// its scroll, unless a filter is stored or the channel is not shown.
void HistoryChatOnNewMessage(std::int32_t channel);
// The search of the chat: the filter the window lists with, put into its
// filter field when it is open.
void SetHistoryChatFilter(const std::string& filter);
const std::string& GetHistoryChatFilter();
// The chat's search in the history: the text becomes the filter, and the
// window lists with it (opened when closed).
void SearchHistoryChat(DialogSystem& system, const std::string& text);

// The file-save request of the window's save: the documents folder's game
// folder, the HTML and text types, and the export of the current listing to
// the chosen path.
Tarnhold::Platform::GetFileOpenDataIn BuildHistorySaveRequest();

// A limit typed into the limits dialog: the warning of how many messages a
// lower limit would drop; out of 100..100000 the field shows the channel's
// limit again. Rows are channels 0..11.
void CheckHistoryLimitRow(std::int32_t channel, std::int32_t value);

void RegisterHistoryChatWorkFunctions(DialogSystem& system);
