// Reads arbitrary bytes as a render settings file, twice into one record (a
// second read grows the lists), and checks what the reader promises: chat
// channels and modifier ids within their bounds, low maps on objects only
// with an added low map, map sizes capped, a shadow entry always at hand.

#include "classes/vantor/renderer/render_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::int32_t kMaxTextureSize = 4096;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkRecord(RenderSettingsRecord& record) {
    for (const std::int32_t id : record.uniqueModifierIds)
        Require(id >= RenderSettingsRecord::kFirstModifierId && id <= RenderSettingsRecord::kLastModifierId);
    for (const auto& [type, style] : record.uniqueItems)
        Require(type <= record.largestUniqueType);
    for (const ShadowQuality& quality : record.shadows.qualities) {
        Require(quality.mapSize <= kMaxTextureSize && quality.lowMapSize <= kMaxTextureSize);
        Require(!quality.lowMapOnObjects || quality.useAddedLowMap);
    }
    for (const SkyEntry& sky : record.skyBox.skies)
        for (const EffectEntry& effect : sky.effects)
            Require(effect.prototypeId != 0);
    Require(record.skyBox.skyPrototypeIndex == 0); // no prototype table here
    const ShadowQuality& current = record.shadows.GetCurrent(3);
    Require(!record.shadows.qualities.empty() && &current >= &record.shadows.qualities.front());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RenderSettingsRecord record;
    const bool first = ReadRenderSettings(text, kMaxTextureSize, record);
    const std::size_t skies = record.skyBox.skies.size();
    const bool second = ReadRenderSettings(text, kMaxTextureSize, record);
    Require(first == second);
    Require(record.skyBox.skies.size() == 2 * skies);
    checkRecord(record);
    return 0;
}
