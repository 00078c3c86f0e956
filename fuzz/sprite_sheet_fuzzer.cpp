// Feeds arbitrary bytes to the property-list reader as a sprite sheet, and
// reads every frame entry of the sheet in the format its metadata names, as
// the sprite-frame cache does before it makes frames of a texture. A mesh
// that passes the reader's checks must index only its own vertices.

#include "engine/platform/file_utils.h"
#include "engine/scene/sprite_sheet_format.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// The content scale factor the mesh positions are divided by.
constexpr float kContentScale = 2.0f;

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void checkMesh(const engine::SheetFrame& frame) {
    require(frame.meshVertices.size() <= engine::kSheetMeshMaxVertices);
    require(frame.meshIndices.size() % 3 == 0);
    for (std::uint16_t index : frame.meshIndices) {
        require(index < frame.meshVertices.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return 0;
    }
    const engine::ValueMap sheet = engine::FileUtils::getInstance()->getValueMapFromData(
        reinterpret_cast<const char*>(data), static_cast<int>(size));
    const engine::ValueMap* frames = engine::getSheetFrames(sheet);
    if (frames == nullptr) {
        return 0;
    }
    const engine::SheetMetadata metadata = engine::readSheetMetadata(sheet);
    for (const auto& [name, entry] : *frames) {
        engine::SheetFrame frame;
        if (engine::readSheetFrame(name, entry, metadata, kContentScale, frame)) {
            checkMesh(frame);
        }
    }
    return 0;
}
