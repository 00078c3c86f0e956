#pragma once

// The poll window (dialog "Poll"): the server's polls in three levels, the
// categories, the polls of one category and one poll's details with its
// answers, their votes and the player's marks. The player votes for an
// answer or adds one of their own. The window asks for the list and the
// details with message 243 and asks again every 10 seconds while it is
// open; the server answers with update 250, which PollReceive reads. Its
// state is DlgWrk::MenuDataPollMain.

#include <cstdint>

class DialogItem;
class DialogSystem;
class NetBitStream;

inline constexpr const char* kPollDialog = "Poll";

// The kinds of message 243 and of update 250.
inline constexpr std::uint8_t kPollList = 0;
inline constexpr std::uint8_t kPollDetails = 1;
inline constexpr std::uint8_t kPollVote = 2;
inline constexpr std::uint8_t kPollTextAnswer = 3;
// The window asks again after this much client time.
inline constexpr std::int32_t kPollRequestIntervalMs = 10000;

std::int32_t Menu_Poll(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Update 250, the stream after its id: the poll list or one poll's details
// replace what was kept; a message cut short changes nothing. The open
// window shows it. Always true.
bool PollReceive(NetBitStream& stream);

void RegisterPollWorkFunctions(DialogSystem& system);
