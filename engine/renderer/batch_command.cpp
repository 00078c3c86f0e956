/*
 * Records what one atlas draw needs: init passes order, transform and flags to the base, keeps its
 * transform copy, and stores program and atlas as raw pointers it never deletes.
 */
#include "engine/renderer/batch_command.h"

namespace engine {

BatchCommand::BatchCommand() : RenderCommand(Kind::BATCH) {}

BatchCommand::~BatchCommand() = default;

void BatchCommand::init(float globalOrder, std::uint32_t textureName, GLProgram* program, const BlendFunc& blendFunc,
                        TextureAtlas* textureAtlas, const Mat4& modelViewTransform, std::uint32_t flags) {
    RenderCommand::init(globalOrder, modelViewTransform, flags);
    textureName_ = textureName;
    program_ = program;
    blendFunc_ = blendFunc;
    textureAtlas_ = textureAtlas;
    transform_ = modelViewTransform;
}

} // namespace engine
