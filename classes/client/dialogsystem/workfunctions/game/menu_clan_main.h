#pragma once

// The clan window ("ClanMain"). Without a clan it shows what founding one
// costs and founds one under a typed name; in a clan it lists the members
// (online first) and offers, by role, leaving, dissolving, expelling,
// handing over the leadership and setting the clan icon from a PNG file.
// Every clan action is a chat command on the clan channel, the dangerous
// ones confirmed first in the window's question panel; the icon goes as
// request 229. The window never changes clan data itself: it redraws when
// the server's clan updates reach the hero's, the robot's or the clan's
// observers.

#include "classes/platforms/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class DialogItem;
class DialogSystem;
class NetBitStream;

inline constexpr const char* kClanMainDialog = "ClanMain";

namespace clan_window {

// Clan commands travel as chat on this channel.
inline constexpr std::uint8_t kClanChatChannel = 5;
// A clan name is 2 to 20 bytes of digits, Latin letters and the signs the
// server allows.
inline constexpr std::size_t kMinNameBytes = 2;
inline constexpr std::size_t kMaxNameBytes = 20;
// The clan icon: a 32 x 32 PNG of at most this many bytes.
inline constexpr std::int32_t kMaxIconBytes = 16384;
inline constexpr std::int32_t kIconSide = 32;

bool IsValidClanName(std::string_view name);

// Request 229: the icon file's size and bytes, unchanged.
NetBitStream BuildClanIconRequest(const std::uint8_t* data, std::uint32_t size);

// The file-open request of the icon button: the pictures folder, the
// window's title and the PNG filter; its answer goes to IconChosen.
Tarnhold::Platform::GetFileOpenDataIn BuildIconFileRequest();
// The chooser's answer: a cancelled choice does nothing; a file that is
// missing, too large, not a PNG or not 32 x 32 is refused with a system
// message and nothing is sent; otherwise the file goes as request 229.
void IconChosen(const Tarnhold::Platform::GetFileOpenDataOut& result);

// The command that the question panel's "yes" sends; empty when none.
const std::string& PendingCommand();
bool IsLeader();

} // namespace clan_window

std::int32_t Menu_ClanMain(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterClanMainWorkFunctions(DialogSystem& system);
