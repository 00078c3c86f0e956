#pragma once

#include "engine/core/mat4.h"
#include "engine/renderer/render_command.h"
#include "engine/renderer/render_types.h"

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
    TrianglesCommand(const TrianglesCommand&) = default;
    TrianglesCommand& operator=(const TrianglesCommand&) = default;

    // Index counts that are not a multiple of 3 are cut down to one. The
    // material id is recomputed only when the texture, blend function or
    // program state changed.
    void init(float globalOrder, std::uint32_t textureName, GLProgramState* programState, const BlendFunc& blendFunc,
              const Triangles& triangles, const Mat4& modelViewTransform, std::uint32_t flags);

    // Commands of equal material id may share a draw call.
    std::uint32_t getMaterialId() const { return materialId_; }
    std::uint32_t getTextureName() const { return textureName_; }
    GLProgramState* getGLProgramState() const { return programState_; }
    const BlendFunc& getBlendFunc() const { return blendFunc_; }
    const Triangles& getTriangles() const { return triangles_; }
    std::int32_t getVertexCount() const { return triangles_.vertCount; }
    std::int32_t getIndexCount() const { return triangles_.indexCount; }
    // The model-view matrix the batcher applies to the positions.
    const Mat4& getModelView() const { return transform_; }
    // A separate alpha texture bound on unit 1 for the draw; 0 for none. Set
    // by the owner after init.
    std::uint32_t getAlphaTextureName() const { return alphaTextureName_; }
    void setAlphaTextureName(std::uint32_t textureName) { alphaTextureName_ = textureName; }

protected:
    void updateMaterialId(std::uint32_t textureName, GLProgramState* programState, const BlendFunc& blendFunc);

    std::uint32_t materialId_ = 0;
    std::uint32_t textureName_ = 0;
    GLProgramState* programState_ = nullptr;
    BlendFunc blendFunc_;
    Triangles triangles_;
    Mat4 transform_;
    std::uint32_t alphaTextureName_ = 0;
};

} // namespace engine
