#pragma once

#include "engine/core/mat4.h"
#include "engine/renderer/rendercommand.h"
#include "engine/renderer/rendertypes.h"

#include <cstdint>

namespace engine {

class GLProgramState;

// Indexed triangles with one texture, blend function and program state. The
// renderer merges consecutive triangles commands of equal material into one
// draw call through its staging arrays, which bound the size of a command.
class TrianglesCommand : public RenderCommand {
public:
    // The geometry: not owned; it must stay valid until the renderer has drawn
    // the command.
    struct Triangles {
        TexturedVertex* verts = nullptr;
        std::uint16_t* indices = nullptr;
        std::int32_t vertCount = 0;
        std::int32_t indexCount = 0;
    };

    TrianglesCommand();
    ~TrianglesCommand() override;

    const Triangles& getTriangles() const { return triangles_; }
    std::int32_t getVertexCount() const { return triangles_.vertCount; }
    std::int32_t getIndexCount() const { return triangles_.indexCount; }

protected:
    TrianglesCommand(const TrianglesCommand&) = default;
    TrianglesCommand& operator=(const TrianglesCommand&) = default;

    std::uint32_t materialId_ = 0;
    std::uint32_t textureName_ = 0;
    GLProgramState* programState_ = nullptr;
    BlendFunc blendFunc_;
    Triangles triangles_;
    Mat4 transform_;
    std::uint32_t alphaTextureName_ = 0;
};

} // namespace engine
