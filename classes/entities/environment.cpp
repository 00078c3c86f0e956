/*
 * Fills the environment objects from server records. Reading only stores values; the sky box takes
 * effect later, when a world step or a finished world load finds its record pending.
 */
#include "classes/entities/environment.h"

#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity_services.h"

#include <bit>

bool Environment::ReadBits(NetBitStream&) {
    return true;
}

bool NightEnvironment::ReadBits(NetBitStream& stream) {
    // Read into locals first, so a record cut short leaves all three floats as they were.
    std::int32_t bits[3] = {};
    for (std::int32_t& word : bits) {
        if (!stream.ReadInt32(word)) {
            return false;
        }
    }
    night1 = std::bit_cast<float>(bits[0]);
    night2 = std::bit_cast<float>(bits[1]);
    night3 = std::bit_cast<float>(bits[2]);
    return true;
}

bool SkyBoxEnvironment::ReadBits(NetBitStream& stream) {
    std::uint32_t on = 0;
    std::int32_t entry = 0;
    if (!stream.ReadBits(on, 1) || !stream.ReadInt32(entry)) {
        return false;
    }
    enabled = static_cast<std::uint8_t>(on);
    skyBox = entry;
    pending = 1;
    return true;
}

void SkyBoxEnvironment::Apply() {
    if (pending == 0) {
        return;
    }
    entity_services::SetSkyBox(enabled != 0, skyBox);
    // Cleared so that later steps do not set the same sky box again.
    pending = 0;
}
