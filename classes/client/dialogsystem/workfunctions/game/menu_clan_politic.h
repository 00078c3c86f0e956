#pragma once

// The clan politics window ("ClanPolitic"): the player's clan (name, icon,
// neutrality mark) and the other clans in three lists by their relation to
// it: war, union and neutral. The leader declares war, makes peace, forms
// or breaks a union with "/clanchrel" chat commands. The window asks for
// the clan list (request 239) whenever it refreshes; the answer, update
// 147, comes through ClanPoliticReceiveRelations.

#include <cstdint>
#include <map>
#include <string>

class DialogItem;
class DialogSystem;
class NetBitStream;

inline constexpr const char* kClanPoliticDialog = "ClanPolitic";

namespace clan_politic {

// The list shown, and the relation code of its rows.
enum Filter : std::int32_t {
    kNeutral = 0,
    kWar = 1,
    kUnion = 2,
};

// The clans of the last update 147, by name (byte order), with their ids.
using ClanMap = std::map<std::string, std::int32_t>;
const ClanMap& Clans(Filter relation);
Filter CurrentFilter();

} // namespace clan_politic

// Update 147, the stream after its id byte: int32 count, then count pairs
// of a string (the clan's name, text templates expanded) and an int32 id.
// Sorted into the three lists by the player's clan's relations while the
// window is open and the player is in a clan; dropped otherwise. Always
// consumes the message.
bool ClanPoliticReceiveRelations(NetBitStream& stream);

std::int32_t Menu_ClanPolitic(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterClanPoliticWorkFunctions(DialogSystem& system);
