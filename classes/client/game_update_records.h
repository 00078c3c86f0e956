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

// The robot-upgrade offer the interface keeps for the "UpgradeRobot" dialog.
struct RobotUpgradeOffer {
    using Pair = std::pair<std::int32_t, std::int32_t>;

    std::uint8_t kind = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::vector<Pair> firstList;
    std::vector<Pair> secondList;
    std::int32_t value = 0;
};
