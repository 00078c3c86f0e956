#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

// Rule bits of a zone, each set by the attribute named beside it.
namespace zone_flag {
inline constexpr std::int32_t kSafe = 0x1;                // "Safe"
inline constexpr std::int32_t kPvp = 0x2;                 // "Pvp"
inline constexpr std::int32_t kNoTeleport = 0x4;          // "NoTeleport"
inline constexpr std::int32_t kNoEnterGame = 0x8;         // "NoEnterGame"
inline constexpr std::int32_t kConstCrime = 0x10;         // "ConstCrime"
inline constexpr std::int32_t kDamage = 0x20;             // an influence zone with a "Damage" child
inline constexpr std::int32_t kNoRecharge = 0x40;         // "NoRecharge"
inline constexpr std::int32_t kFutBox = 0x80;             // "FutBox"
inline constexpr std::int32_t kNoUseTeleportator = 0x100; // "NoUseTeleportator"
inline constexpr std::int32_t kNoInitMonster = 0x200;     // "NoInitMonster"
} // namespace zone_flag

// A rectangle of a world's ground with rules. It holds the points with
// x1 <= x < x2 and y1 <= y < y2.
class Zone {
public:
    static constexpr std::int32_t kTypePlain = 0;
    static constexpr std::int32_t kTypeInfluence = 1;

    Zone() = default;
    virtual ~Zone() = default;

    // Reads a "Zone" element; every field is set, absent attributes to their
    // defaults.
    virtual void Load(const tinyxml2::XMLElement& element);

    bool Contains(std::int32_t x, std::int32_t y) const { return x1 <= x && x < x2 && y1 <= y && y < y2; }
    bool HasFlag(std::int32_t flag) const { return (flags & flag) != 0; }

    std::int32_t flags = 0;
    std::int32_t id = 0;
    std::int32_t type = kTypePlain;
    std::string name;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    bool enabled = true;

protected:
    explicit Zone(std::int32_t zoneType) : type(zoneType) {}
};

// A zone that hurts what stands in it.
class InfluenceZone : public Zone {
public:
    InfluenceZone() : Zone(kTypeInfluence) {}

    // The zone's attributes, then the "Damage" child when there is one.
    void Load(const tinyxml2::XMLElement& element) override;

    float impact = 0.0f;
    float energy = 0.0f;
};

// The zones of a world in file order; later zones cover earlier ones.
class ZoneList {
public:
    // Room kept from the start: worlds have fewer zones than this.
    static constexpr std::size_t kReservedZones = 128;

    ZoneList() { zones_.reserve(kReservedZones); }

    // Replaces the list with the zones of a "Zones" element (none for null).
    // Only "Zone" children of type "None" or "Influence" make zones.
    void Load(const tinyxml2::XMLElement* element);

    // The last enabled zone with a name that holds the point.
    const Zone* FindNamedZoneAt(std::int32_t x, std::int32_t y) const;
    // The last enabled player-versus-player zone that holds the point; when
    // all such zones there are disabled, the first of them in the list.
    const Zone* FindPvpZoneAt(std::int32_t x, std::int32_t y) const;

    std::int32_t GetHighestId() const { return highestId_; }
    const std::vector<std::unique_ptr<Zone>>& GetZones() const { return zones_; }

private:
    std::int32_t highestId_ = 0;
    std::vector<std::unique_ptr<Zone>> zones_;
};
