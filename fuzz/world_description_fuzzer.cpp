// Feeds arbitrary bytes to the world's description reader as "World.xml":
// the world's own values, its terrain's description, its zones, file
// mapper, map and marks.

#include "classes/entities/entity_storage.h"
#include "classes/world/world.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
        return 0;
    EntityStorage actives;
    World world(1, actives);
    world.ReadDescription(document, "Fuzz");
    // The zones are looked up by position right after a load.
    world.zones.FindPvpZoneAt(0, 0);
    world.terrain.GetHeight(0.0f, 0.0f);
    return 0;
}
