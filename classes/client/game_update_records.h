#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Records the server's party and upgrade updates fill for the
// interface and the dialogs that show them.

// One destination of a teleport (update 132): a negative id is one that can
// be chosen; a price above 0 (money) or of 1 or more (regls) is shown.
struct TeleportDestination {
    std::string name;
    std::int32_t destinationId = 0;
    std::int32_t priceMoney = 0;
    std::int32_t priceRegls = 0;
};

// One entry of the interface's party list.
struct PartyMember {
    std::int32_t firstValue = 0;
    std::int32_t secondValue = 0;
    std::int32_t kindValue = 0;
    std::int32_t position = 0; // a signed byte value
    std::string name;
    std::int32_t prototypeId = 0; // a 16-bit value; 0 when absent
};

// The upgrade requirements the server last sent (updates 126 and 140): what
// the next level of an upgrade costs and what it brings. The workshop's
// windows show it; it is kept until the next answer overwrites it.
struct UpgradeRequirements {
    using Pair = std::pair<std::int32_t, std::int32_t>;

    // The local id of the item asked about (update 126 only).
    std::int32_t target = 0;
    // Kept; no window reads it.
    std::uint8_t flags = 0;
    // The money needed in percent of the upgraded entity's price (stat 0).
    std::uint16_t moneyShare = 0;
    std::uint16_t regls = 0;
    // (prototype id, amount) of the components needed.
    std::vector<Pair> requirements;
    // (modifier prototype id, count) of the modifiers that come with it.
    std::vector<Pair> modifiers;
    // The kind or upgrade type the answer is for.
    std::int32_t kind = 0;
};
