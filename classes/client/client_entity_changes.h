#pragma once

// Message 103: the changed parameters and texts of an entity, with the chat
// notices of the changes the player sees. The message's flags byte picks
// one of three short forms or two 32-bit masks; each set mask bit brings one
// field, in the order of its table below (not in bit order).

#include <cstdint>
#include <span>
#include <string>

namespace entity_changes {

// The message's flags.
inline constexpr std::uint8_t kFirstMask = 0x01;
inline constexpr std::uint8_t kSecondMask = 0x02;
inline constexpr std::uint8_t kHitPointsOnly = 0x04;
inline constexpr std::uint8_t kHitPointsShort = 0x08;
inline constexpr std::uint8_t kAmountOnly = 0x10;
inline constexpr std::uint8_t kAmountShort = 0x20;
inline constexpr std::uint8_t kParam8Only = 0x40;

// The parameters the short forms write.
inline constexpr std::uint32_t kHitPointsParam = 2;
inline constexpr std::uint32_t kAmountParam = 0x800000;
inline constexpr std::uint32_t kParam8 = 8;

enum class FieldKind : std::uint8_t {
    UInt8,
    UInt16,
    UInt32,
    Int32,
    Float32,
    Name,         // string, expanded; the entity's name
    QuestText,    // string, raw; only a quest reads it
    LocationText, // string, expanded; only a location reads it
    SecondText,   // string, expanded; a robot's line after the hero's name
    Portrait,     // a person's portrait part list
};

// One mask bit: its field, the parameter it writes (for texts the changed
// bit it marks), the key of its chat notice (none: null) and the notice's
// channel.
struct ChangeField {
    std::uint32_t bit = 0;
    FieldKind kind = FieldKind::UInt8;
    std::uint32_t parameter = 0;
    const char* noticeKey = nullptr;
    std::uint8_t channel = 0;
};

// The two tables in reading order.
std::span<const ChangeField> FirstMaskFields();
std::span<const ChangeField> SecondMaskFields();

} // namespace entity_changes
