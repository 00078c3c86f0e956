/*
 * Builds a world's list of rectangular zones from XML and finds the zone that applies at a point.
 * ZoneList::Load picks a class for each "Zone" element by its "Type", lets the new object read its
 * own attributes through the virtual Load, and keeps it in file order. Both lookups walk the list
 * backwards, so a later enabled zone wins over an earlier one. The list owns the zones: a pointer
 * from a lookup is good only until the next Load.
 */
#include "classes/world/zones.h"

#include <cstdio>
#include <cstring>
#include <tinyxml2.h>

namespace {

struct FlagAttribute {
    const char* name;
    std::int32_t flag;
};

// kDamage is absent because it comes from a child element, not an attribute; InfluenceZone::Load
// sets it.
constexpr FlagAttribute kFlagAttributes[] = {
    {"Safe", zone_flag::kSafe},
    {"Pvp", zone_flag::kPvp},
    {"NoTeleport", zone_flag::kNoTeleport},
    {"NoEnterGame", zone_flag::kNoEnterGame},
    {"ConstCrime", zone_flag::kConstCrime},
    {"NoRecharge", zone_flag::kNoRecharge},
    {"FutBox", zone_flag::kFutBox},
    {"NoUseTeleportator", zone_flag::kNoUseTeleportator},
    {"NoInitMonster", zone_flag::kNoInitMonster},
};

// Attributes read as decimal text ("%d", "%f"); true when one was read.
// tinyxml2's own queries also take hexadecimal and "true", which the world
// files never meant.
bool ReadInt(const tinyxml2::XMLElement& element, const char* name, std::int32_t& value) {
    // On failure `value` stays untouched, so a caller can tell an unreadable attribute from a
    // zero. Parsing stops at the first character that doesn't fit: "12abc" gives 12 and "0x10"
    // gives 0.
    const char* text = element.Attribute(name);
    int read = 0;
    if (text == nullptr || std::sscanf(text, "%d", &read) != 1) {
        return false;
    }
    value = read;
    return true;
}

std::int32_t IntOrZero(const tinyxml2::XMLElement& element, const char* name) {
    std::int32_t value = 0;
    return ReadInt(element, name, value) ? value : 0;
}

float FloatOrZero(const tinyxml2::XMLElement& element, const char* name) {
    const char* text = element.Attribute(name);
    float value = 0.0f;
    return text != nullptr && std::sscanf(text, "%f", &value) == 1 ? value : 0.0f;
}

// Null for a missing or unknown type; the comparison is case-sensitive.
std::unique_ptr<Zone> MakeZone(const tinyxml2::XMLElement& element) {
    const char* type = element.Attribute("Type");
    if (type == nullptr) {
        return nullptr;
    }
    if (std::strcmp(type, "None") == 0) {
        return std::make_unique<Zone>();
    }
    if (std::strcmp(type, "Influence") == 0) {
        return std::make_unique<InfluenceZone>();
    }
    return nullptr;
}

} // namespace

void Zone::Load(const tinyxml2::XMLElement& element) {
    id = IntOrZero(element, "Id");
    const char* text = element.Attribute("Name");
    name = text != nullptr ? text : "";
    flags = 0;
    for (const FlagAttribute& attribute : kFlagAttributes) {
        if (IntOrZero(element, attribute.name) != 0) {
            flags |= attribute.flag;
        }
    }
    std::int32_t enable = 1;
    // Only a readable zero disables the zone; an absent or non-numeric "Enable" leaves it on.
    enabled = !ReadInt(element, "Enable", enable) || enable != 0;
    // Corners are stored unsorted, so X1=10 with X2=5 makes a zone that holds no point.
    x1 = IntOrZero(element, "X1");
    y1 = IntOrZero(element, "Y1");
    x2 = IntOrZero(element, "X2");
    y2 = IntOrZero(element, "Y2");
}

void InfluenceZone::Load(const tinyxml2::XMLElement& element) {
    // Must come first: the base resets flags to 0 and would wipe the kDamage bit set below.
    Zone::Load(element);
    impact = 0.0f;
    energy = 0.0f;
    const tinyxml2::XMLElement* damage = element.FirstChildElement("Damage");
    if (damage == nullptr) {
        return;
    }
    flags |= zone_flag::kDamage;
    impact = FloatOrZero(*damage, "Impact");
    energy = FloatOrZero(*damage, "Energy");
}

void ZoneList::Load(const tinyxml2::XMLElement* element) {
    zones_.clear();
    highestId_ = 0;
    if (element == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("Zone"); child != nullptr;
         child = child->NextSiblingElement("Zone")) {
        std::unique_ptr<Zone> zone = MakeZone(*child);
        if (!zone) {
            continue; // unknown or missing type
        }
        zone->Load(*child);
        // Skipped elements don't count, and negative ids alone leave the result at 0.
        if (zone->id > highestId_) {
            highestId_ = zone->id;
        }
        zones_.push_back(std::move(zone));
    }
}

const Zone* ZoneList::FindNamedZoneAt(std::int32_t x, std::int32_t y) const {
    for (auto it = zones_.rbegin(); it != zones_.rend(); ++it) {
        const Zone& zone = **it;
        if (zone.enabled && !zone.name.empty() && zone.Contains(x, y)) {
            return &zone;
        }
    }
    return nullptr;
}

const Zone* ZoneList::FindPvpZoneAt(std::int32_t x, std::int32_t y) const {
    // With disabled PvP zones A and B in list order, both holding the point, the result is A; an
    // enabled one there is returned instead, wherever it stands in the list.
    const Zone* earliestDisabled = nullptr;
    for (auto it = zones_.rbegin(); it != zones_.rend(); ++it) {
        const Zone& zone = **it;
        if (!zone.HasFlag(zone_flag::kPvp) || !zone.Contains(x, y)) {
            continue;
        }
        if (zone.enabled) {
            return &zone;
        }
        earliestDisabled = &zone; // the walk runs backwards: the last seen is the earliest
    }
    return earliestDisabled;
}
