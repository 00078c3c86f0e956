#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class NetBitStream;

// A requirement record of the settings list (position 1: founding a clan).
struct GameRequirement {
    std::int32_t reqA = 0;
    std::int32_t reqLevel = 0;  // hero level needed
    std::int32_t reqAmount = 0; // money needed
    std::int32_t reqD = 0;
    bool operator==(const GameRequirement&) const = default;
};

// The settings block of the "game entered" message, kept for the stay in the
// game. Values not yet received are the defaults below.
struct GameEntrySettings {
    std::uint8_t expMultiplier = 1;
    bool fullParams = false;
    std::int32_t value0 = 0;
    std::int32_t attachRadius = 100;
    std::int32_t locationRadius = 800;
    std::int32_t value3 = 0;
    std::int32_t value4 = 30;
    std::int32_t pointsPerLevel = 5;
    std::int32_t redistributePrice = 0;
    std::int32_t renamePrice = 500;
    std::int32_t aliasPrice = 50;
    std::int32_t startFreePoints = 0;
    std::int32_t defenceBonus = 15;
    std::int32_t minInstallLevel = 50;
    std::int32_t intA = 0;
    std::int32_t intB = 10;
    std::uint8_t defaultPercent = 70;
    std::int32_t money1Rate = 0;
    std::int32_t gradeThreshold = 5;
    std::int32_t intD = 99999;
    std::uint8_t insuranceMin = 80;
    std::uint8_t insuranceMid = 90;
    std::uint8_t insuranceMax = 100;
    std::int32_t tradePartyQuerySteps = 0;
    std::int32_t nationClanQuerySteps = 0;
    std::uint8_t entryCount = 0;
    // entryCount + 1 positions, each empty or a record.
    std::vector<std::unique_ptr<GameRequirement>> requirements;

    // Prototype indices the client looks up after loading the prototype
    // table; the message leaves them alone.
    std::int32_t nextCircleIndex = 0;
    std::int32_t heroMoney1Index = 0;
    std::int32_t heroMoney2Index = 0;
    std::int32_t heroSkillEngineeringIndex = 0;

    // Reads the whole block and replaces the stored values; a message cut
    // short changes nothing (false, the stream failed).
    bool ReadBits(NetBitStream& stream);
    // The requirement record of a position, null when empty or missing.
    const GameRequirement* GetRequirement(std::size_t position) const;
};
