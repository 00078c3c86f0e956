#pragma once

// The player's requests to the game server: the messages the client's
// Send... operations build (client_requests.cpp), and the record a server
// question becomes before the interface shows it.

#include "classes/client/message_box_request.h"
#include "classes/common/net_bit_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One parameter-increment record of the parameters menu: five increments,
// each sent only when not 0, under its bit of the record's mask.
struct ParamIncrements {
    static constexpr std::array<std::uint32_t, 5> kMaskBits = {0x8000u, 0x40000u, 0x80000u, 0x100000u, 0x200000u};
    std::array<std::uint16_t, 5> values{};
};

// Where an item lies or goes: the holder's local entity id, the slot kind
// and the slot index (0-based).
struct ItemSlot {
    std::int32_t holderId = 0;
    std::uint8_t kind = 0;
    std::uint16_t index = 0;
};

// Move code of a walk to a cell; 0 to 7 are path steps, 9 to 16 keyboard
// steps (direction + kKeyboardMoveOffset).
constexpr std::uint8_t kMoveCodeWalkTo = 8;
constexpr std::uint8_t kKeyboardMoveOffset = 9;
// The chat channel of typed commands and motions.
constexpr std::uint8_t kCommandChatChannel = 2;

// What a repair request (212, Client::SendRepair) asks for; the item list
// goes only with kSlotItems, kSlotWeapons (the items' server ids) and
// kRestoreRobot (the robot's).
namespace repair_request {
inline constexpr std::uint8_t kAutomaticStep = 0;
inline constexpr std::uint8_t kRobotBody = 1;
inline constexpr std::uint8_t kRobotItems = 2;
inline constexpr std::uint8_t kSlotItems = 3;
inline constexpr std::uint8_t kRobotWeapons = 4;
inline constexpr std::uint8_t kSlotWeapons = 5;
inline constexpr std::uint8_t kRestoreRobot = 6;
} // namespace repair_request

std::uint32_t ParamMask(const ParamIncrements& increments);

NetBitStream BuildRobotWalkToMessage(std::uint16_t column, std::uint16_t row);
NetBitStream BuildRobotWalkDirectionMessage(std::uint8_t moveCode);
// Empty for an empty text (nothing is sent).
NetBitStream BuildChatMessage(std::string_view text, std::uint8_t channel, std::optional<std::uint32_t> addressee);
// Empty when both masks are 0.
NetBitStream BuildApplyParamsMessage(const ParamIncrements& first, const ParamIncrements& second);
// The slot index goes out one higher (slot 0 as 1).
NetBitStream BuildReplaceItemMessage(std::uint32_t targetHolderServerId, std::uint8_t slotKind, std::uint16_t slotIndex,
                                     std::uint32_t itemServerId, std::uint32_t amount);
