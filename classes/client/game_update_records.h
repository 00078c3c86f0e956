#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Records the server's party, trade and upgrade updates fill for the
// interface and the dialogs that show them.

// One entry of the interface's party list.
struct PartyMember {
    std::int32_t firstValue = 0;
    std::int32_t secondValue = 0;
    std::int32_t kindValue = 0;
    std::int32_t position = 0; // a signed byte value
    std::string name;
    std::int32_t prototypeId = 0; // a 16-bit value; 0 when absent
};

// A trade between two containers, handed to the "Trade" dialog, which owns
// it from then on.
struct TradeSession {
    static constexpr std::size_t kFirstListRoom = 32;
    static constexpr std::size_t kCounterCount = 13;

    TradeSession(std::int32_t mode, std::int32_t firstId, std::int32_t secondId)
        : tradeMode(mode), firstContainerId(firstId), secondContainerId(secondId) {
        firstList.reserve(kFirstListRoom);
    }

    std::int32_t tradeMode = 0;
    std::int32_t firstContainerId = 0;
    std::int32_t secondContainerId = 0;
    std::int32_t reserved = 0;
    std::vector<std::int32_t> firstList;
    std::vector<std::int32_t> secondList;
    std::vector<std::int32_t> thirdList;
    std::int32_t counters[kCounterCount] = {};
};

// The client's upgrade requirements, which the interface keeps: the last
// answer of the server to a research, craft (update 126) or robot-upgrade
// (update 140) request, for the windows that show it.
struct RobotUpgradeOffer {
    using Pair = std::pair<std::int32_t, std::int32_t>;

    std::uint8_t kind = 0;        // the flag byte, kept unread
    std::uint16_t a = 0;          // money share: research, percent of the item's price
    std::uint16_t b = 0;          // regls
    std::vector<Pair> firstList;  // requirements: (prototype id, amount)
    std::vector<Pair> secondList; // modifiers of the result: (modifier prototype id, count)
    std::int32_t value = 0;       // the kind of upgrade asked about: 100 craft, 101 uncraft, 0..33 research
    std::int32_t target = 0;      // local id of the item asked about (update 126 only); 0 none
};
