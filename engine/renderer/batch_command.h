#pragma once

#include "engine/core/mat4.h"
#include "engine/renderer/render_command.h"
#include "engine/renderer/render_types.h"

#include <cstdint>

namespace engine {

class GLProgram;
class TextureAtlas;

// Draws every quad of a texture atlas in one call: the renderer draws what
// is pending, makes the program current with its built-in uniforms for the
// transform, binds the texture and blend function, and has the atlas draw.
class BatchCommand : public RenderCommand {
public:
    BatchCommand();
    ~BatchCommand() override;

    void init(float globalOrder, std::uint32_t textureName, GLProgram* program, const BlendFunc& blendFunc,
              TextureAtlas* textureAtlas, const Mat4& modelViewTransform, std::uint32_t flags);

    std::uint32_t getTextureName() const { return textureName_; }
    GLProgram* getGLProgram() const { return program_; }
    const BlendFunc& getBlendFunc() const { return blendFunc_; }
    TextureAtlas* getTextureAtlas() const { return textureAtlas_; }
    const Mat4& getModelView() const { return transform_; }

private:
    std::uint32_t textureName_ = 0;
    GLProgram* program_ = nullptr;
    BlendFunc blendFunc_;
    TextureAtlas* textureAtlas_ = nullptr;
    Mat4 transform_;
};

} // namespace engine
