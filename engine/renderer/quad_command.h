#pragma once

#include "engine/renderer/triangles_command.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// Textured quads drawn as the triangles (0, 1, 2) and (3, 2, 1) of each quad.
// All quad commands share one pre-filled index array that only grows; a
// command that grows it keeps the array it replaced alive until the command
// itself is destroyed, so commands queued earlier in the frame still point at
// valid indices.
class QuadCommand : public TrianglesCommand {
public:
    // The shared index array starts at least this long, grows by a quarter at
    // a time and never beyond what 16-bit indices can address.
    static constexpr int kMinSharedIndices = 2048;
    static constexpr int kMaxSharedIndices = 65536;
    static constexpr double kSharedIndexGrowth = 1.25;
    static constexpr int kIndicesPerQuad = 6;
    static constexpr int kVerticesPerQuad = 4;

    QuadCommand();
    ~QuadCommand() override;
    // A copy takes every field but the replaced index arrays, so that each of
    // them keeps exactly one owner. An assigned-to command keeps its own.
    QuadCommand(const QuadCommand& other);
    QuadCommand& operator=(const QuadCommand& other);

    // The quads must stay valid until the renderer has drawn the command.
    void init(float globalOrder, std::uint32_t textureName, GLProgramState* programState, const BlendFunc& blendFunc,
              TexturedQuad* quads, int quadCount, const Mat4& modelViewTransform, std::uint32_t flags);

    // Shared indices this command last made sure of; -1 before its first init.
    int getIndexSize() const { return indexSize_; }
    int getOwnedIndexBufferCount() const { return static_cast<int>(ownedIndexBuffers_.size()); }

    // The array every quad command indexes into; null and -1 until the first
    // quad command is initialised.
    static const std::uint16_t* getSharedIndices() { return sharedIndices_.get(); }
    static int getSharedIndexCapacity() { return sharedIndexCapacity_; }

private:
    // Makes the shared array hold at least `needed` indices; false when a
    // larger array could not be allocated.
    bool reserveSharedIndices(int needed);
    static std::unique_ptr<std::uint16_t[]> makeQuadIndices(int count);

    int indexSize_ = -1;
    std::vector<std::unique_ptr<std::uint16_t[]>> ownedIndexBuffers_;

    static std::unique_ptr<std::uint16_t[]> sharedIndices_;
    static int sharedIndexCapacity_;
};

} // namespace engine
