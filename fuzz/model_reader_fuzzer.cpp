// Parses arbitrary bytes as a model file, with and without the load options
// that smooth, sum face normals and make tangents, and checks that what the
// reader kept agrees with its own counts.

#include "classes/vantor/renderer/model_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkSurface(const ModelSurface& surface) {
    const auto vertices = static_cast<std::size_t>(surface.vertexCount);
    Require(surface.texCoords.size() == vertices * 2);
    Require(surface.positions.size() == vertices * static_cast<std::size_t>(surface.frameCount) * 3);
    Require(surface.indices.size() == static_cast<std::size_t>(surface.indexCount));
    for (std::uint16_t index : surface.indices)
        Require(index < vertices);
    for (std::uint16_t index : surface.stripIndices)
        Require(index < vertices);
}

void checkModel(const ModelRecord& record) {
    Require(record.lods.size() == static_cast<std::size_t>(record.lodCount));
    for (const ModelLod& lod : record.lods) {
        Require(lod.surfaces.size() == static_cast<std::size_t>(lod.surfaceCount));
        for (const ModelSurface& surface : lod.surfaces)
            checkSurface(surface);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    // The last byte picks the load options, so every path is reached.
    ModelLoadOptions options;
    options.flags = size > 0 ? data[size - 1] & 7 : 0;
    options.smoothAngleAttribute = 45;
    ModelReadSettings settings;
    settings.lightingDisabled = size > 0 && (data[size - 1] & 8) != 0;
    ModelRecord record;
    std::string fault;
    if (ParseModelFile(file, record, options, settings, fault))
        checkModel(record);
    return 0;
}
