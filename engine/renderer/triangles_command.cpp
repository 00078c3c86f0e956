#include "engine/renderer/triangles_command.h"

#include <xxhash.h>

#include <array>
#include <cstddef>

namespace engine {

namespace {

constexpr int kIndicesPerTriangle = 3;

// The program state's address (all 64 bits), texture name and blend
// factors, little-endian, field by field.
constexpr std::size_t kMaterialRecordBytes = 8 + 3 * 4;
using MaterialRecord = std::array<std::uint8_t, kMaterialRecordBytes>;

std::size_t putLittleEndian(MaterialRecord& record, std::size_t at, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        record[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return at + bytes;
}

std::uint32_t hashMaterial(std::uint32_t textureName, const GLProgramState* programState, const BlendFunc& blendFunc) {
    MaterialRecord record{};
    std::size_t at = putLittleEndian(record, 0, reinterpret_cast<std::uintptr_t>(programState), 8);
    at = putLittleEndian(record, at, textureName, 4);
    at = putLittleEndian(record, at, blendFunc.src, 4);
    putLittleEndian(record, at, blendFunc.dst, 4);
    return XXH32(record.data(), record.size(), 0);
}

} // namespace

TrianglesCommand::TrianglesCommand() : RenderCommand(Kind::TRIANGLES) {}

TrianglesCommand::~TrianglesCommand() = default;

void TrianglesCommand::init(float globalOrder, std::uint32_t textureName, GLProgramState* programState,
                            const BlendFunc& blendFunc, const Triangles& triangles, const Mat4& modelViewTransform,
                            std::uint32_t flags) {
    RenderCommand::init(globalOrder, modelViewTransform, flags);
    triangles_ = triangles;
    // Only whole triangles are drawn.
    triangles_.indexCount = triangles_.indexCount / kIndicesPerTriangle * kIndicesPerTriangle;
    transform_ = modelViewTransform;
    updateMaterialId(textureName, programState, blendFunc);
}

// Hashing is skipped while the material stays the same, which is the common
// case of a node drawn frame after frame.
void TrianglesCommand::updateMaterialId(std::uint32_t textureName, GLProgramState* programState,
                                        const BlendFunc& blendFunc) {
    if (textureName == textureName_ && programState == programState_ && blendFunc == blendFunc_) {
        return;
    }
    textureName_ = textureName;
    programState_ = programState;
    blendFunc_ = blendFunc;
    materialId_ = hashMaterial(textureName, programState, blendFunc);
}

} // namespace engine
