/*
 * Decodes the settings message field by field into a fresh block and moves that over the stored
 * one if the stream has not failed by the end. The small readers do not report a failed read
 * themselves; the stream's failed flag is tested instead, so the field order below is the wire
 * order.
 */
#include "classes/entities/game_entry_settings.h"

#include "classes/common/net_bit_stream.h"
#include "classes/common/world_steps.h"

namespace {

std::int32_t ReadWord(NetBitStream& stream) {
    std::uint16_t value = 0;
    stream.ReadUInt16(value);
    return value;
}

std::uint8_t ReadByteValue(NetBitStream& stream) {
    std::uint8_t value = 0;
    stream.ReadByte(value);
    return value;
}

std::int32_t ReadInt(NetBitStream& stream) {
    std::int32_t value = 0;
    stream.ReadInt32(value);
    return value;
}

} // namespace

bool GameEntrySettings::ReadBits(NetBitStream& stream) {
    // Read into a copy: the stored block changes only when the whole message
    // was there.
    GameEntrySettings next;
    // The message does not carry these four indices; without the copy the final move would reset
    // them to 0.
    next.nextCircleIndex = nextCircleIndex;
    next.heroMoney1Index = heroMoney1Index;
    next.heroMoney2Index = heroMoney2Index;
    next.heroSkillEngineeringIndex = heroSkillEngineeringIndex;
    next.expMultiplier = ReadByteValue(stream);
    next.fullParams = ReadByteValue(stream) != 0;
    // Each of these is an unsigned 16-bit word on the wire, so it lands in 0..65535.
    for (std::int32_t* word : {&next.value0, &next.attachRadius, &next.locationRadius, &next.value3, &next.value4,
                               &next.pointsPerLevel, &next.redistributePrice, &next.renamePrice, &next.aliasPrice,
                               &next.startFreePoints, &next.defenceBonus, &next.minInstallLevel}) {
        *word = ReadWord(stream);
    }
    next.intA = ReadInt(stream);
    next.intB = ReadInt(stream);
    next.defaultPercent = ReadByteValue(stream);
    next.money1Rate = ReadInt(stream);
    next.gradeThreshold = ReadInt(stream);
    next.intD = ReadInt(stream);
    next.insuranceMin = ReadByteValue(stream);
    next.insuranceMid = ReadByteValue(stream);
    next.insuranceMax = ReadByteValue(stream);
    next.tradePartyQuerySteps = MsToWorldSteps(ReadInt(stream));
    next.nationClanQuerySteps = MsToWorldSteps(ReadInt(stream));
    next.entryCount = ReadByteValue(stream);
    // One position more than the count says: a count of 2 gives positions 0, 1 and 2, and a count
    // of 255 gives 256.
    next.requirements.resize(static_cast<std::size_t>(next.entryCount) + 1);
    for (auto& position : next.requirements) {
        // The loop ends at the first failure, since the whole block is dropped below anyway.
        if (stream.IsFailed()) {
            break;
        }
        // One bit tells whether a record follows; a clear bit leaves the position null.
        if (!stream.ReadBit()) {
            continue;
        }
        auto record = std::make_unique<GameRequirement>();
        // The wire order differs from the field order.
        record->reqAmount = ReadInt(stream);
        record->reqA = ReadInt(stream);
        record->reqLevel = ReadInt(stream);
        record->reqD = ReadInt(stream);
        position = std::move(record);
    }
    if (stream.IsFailed()) {
        return false;
    }
    *this = std::move(next);
    return true;
}

const GameRequirement* GameEntrySettings::GetRequirement(std::size_t position) const {
    return position < requirements.size() ? requirements[position].get() : nullptr;
}
