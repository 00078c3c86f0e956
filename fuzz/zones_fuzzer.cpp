// libFuzzer target over the zone reader: arbitrary bytes parsed as XML, the
// first "Zones" element (the root or a child of it) read into a zone list,
// and the lookups run at every zone's corners.

#include "classes/world/zones.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

const tinyxml2::XMLElement* FindZones(const tinyxml2::XMLDocument& document) {
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) {
        return nullptr;
    }
    return root->Name() != nullptr && std::string(root->Name()) == "Zones" ? root : root->FirstChildElement("Zones");
}

// The last point inside a zone's half-open edge.
std::int32_t Before(std::int32_t edge) {
    return edge == std::numeric_limits<std::int32_t>::min() ? edge : edge - 1;
}

void Probe(const ZoneList& list, std::int32_t x, std::int32_t y) {
    if (const Zone* zone = list.FindNamedZoneAt(x, y)) {
        Require(zone->enabled && !zone->name.empty() && zone->Contains(x, y));
    }
    if (const Zone* zone = list.FindPvpZoneAt(x, y)) {
        Require(zone->HasFlag(zone_flag::kPvp) && zone->Contains(x, y));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    ZoneList list;
    list.Load(FindZones(document));
    std::int32_t highest = 0;
    for (const auto& zone : list.GetZones()) {
        Require(zone->type == Zone::kTypePlain || zone->type == Zone::kTypeInfluence);
        highest = zone->id > highest ? zone->id : highest;
        Probe(list, zone->x1, zone->y1);
        Probe(list, zone->x2, zone->y2);
        Probe(list, Before(zone->x2), Before(zone->y2));
    }
    Require(highest == list.GetHighestId());
    return 0;
}
