#include "engine/renderer/quad_command.h"

#include "engine/core/log.h"

#include <algorithm>
#include <new>

namespace engine {

std::unique_ptr<std::uint16_t[]> QuadCommand::sharedIndices_;
int QuadCommand::sharedIndexCapacity_ = -1;

QuadCommand::QuadCommand() = default;

QuadCommand::~QuadCommand() = default;

QuadCommand::QuadCommand(const QuadCommand& other) : TrianglesCommand(other), indexSize_(other.indexSize_) {}

QuadCommand& QuadCommand::operator=(const QuadCommand& other) {
    if (this != &other) {
        TrianglesCommand::operator=(other);
        indexSize_ = other.indexSize_;
    }
    return *this;
}

void QuadCommand::init(float globalOrder, std::uint32_t textureName, GLProgramState* programState,
                       const BlendFunc& blendFunc, TexturedQuad* quads, int quadCount, const Mat4& modelViewTransform,
                       std::uint32_t flags) {
    const int count = std::max(quadCount, 0);
    const int needed = count * kIndicesPerQuad;
    if (needed > indexSize_) {
        reserveSharedIndices(needed);
    }
    Triangles triangles;
    triangles.verts = quads != nullptr ? &quads[0].vertices[0] : nullptr;
    triangles.indices = sharedIndices_.get();
    triangles.vertCount = count * kVerticesPerQuad;
    // Never more indices than the shared array holds: a command beyond its
    // largest size could not be drawn anyway, and must not read past it.
    triangles.indexCount = std::min(needed, std::max(sharedIndexCapacity_, 0) / kIndicesPerQuad * kIndicesPerQuad);
    TrianglesCommand::init(globalOrder, textureName, programState, blendFunc, triangles, modelViewTransform, flags);
}

bool QuadCommand::reserveSharedIndices(int needed) {
    int size = needed;
    if (sharedIndexCapacity_ < 0 && size < kMinSharedIndices) {
        size = kMinSharedIndices;
    }
    // Once the array addresses every 16-bit index it is not replaced again:
    // a command beyond it would otherwise allocate anew every frame.
    if (size > sharedIndexCapacity_ && sharedIndexCapacity_ < kMaxSharedIndices) {
        size = std::min(static_cast<int>(size * kSharedIndexGrowth), kMaxSharedIndices);
        std::unique_ptr<std::uint16_t[]> grown = makeQuadIndices(size);
        if (!grown) {
            log("QuadCommand: no memory for %d shared quad indices; the quads beyond %d are not drawn", size,
                std::max(sharedIndexCapacity_, 0) / kIndicesPerQuad);
            return false;
        }
        // Commands queued before this one may still point at the old array.
        if (sharedIndices_) {
            ownedIndexBuffers_.push_back(std::move(sharedIndices_));
        }
        sharedIndices_ = std::move(grown);
        sharedIndexCapacity_ = size;
    }
    indexSize_ = std::min(size, sharedIndexCapacity_);
    return true;
}

// Every whole quad q gets 4q, 4q+1, 4q+2, 4q+3, 4q+2, 4q+1.
std::unique_ptr<std::uint16_t[]> QuadCommand::makeQuadIndices(int count) {
    std::unique_ptr<std::uint16_t[]> indices(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(count)]());
    if (!indices) {
        return indices;
    }
    for (int quad = 0; quad < count / kIndicesPerQuad; ++quad) {
        const auto first = static_cast<std::uint16_t>(quad * kVerticesPerQuad);
        std::uint16_t* at = &indices[static_cast<std::size_t>(quad * kIndicesPerQuad)];
        at[0] = first;
        at[1] = static_cast<std::uint16_t>(first + 1);
        at[2] = static_cast<std::uint16_t>(first + 2);
        at[3] = static_cast<std::uint16_t>(first + 3);
        at[4] = static_cast<std::uint16_t>(first + 2);
        at[5] = static_cast<std::uint16_t>(first + 1);
    }
    return indices;
}

} // namespace engine
