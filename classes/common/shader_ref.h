#pragma once

#include <cstdint>

namespace engine {
class Texture2D;
}

// What a surface, a draw-list entry, a particle script or an entity override
// draws with: nothing, a shader script of the shader table (handle 1 to
// 3071), or a texture taken directly. A texture is held together with the
// texture generation it was taken under: a flush of the render layer's
// textures advances the generation and frees them, so a holder compares the
// generation before it touches the texture and looks the name up again when
// it differs. The reference does not own the texture.
class ShaderRef {
public:
    enum class Kind : std::uint8_t { None, Shader, Texture };

    // The highest handle of the shader table; 0 is no shader.
    static constexpr std::int32_t kMaxShaderHandle = 3071;

    constexpr ShaderRef() = default;

    // A handle outside 1 to 3071 gives no reference.
    static constexpr ShaderRef shader(std::int32_t handle) {
        ShaderRef ref;
        if (handle >= 1 && handle <= kMaxShaderHandle) {
            ref.kind_ = Kind::Shader;
            ref.handle_ = handle;
        }
        return ref;
    }
    // A null texture gives no reference.
    static constexpr ShaderRef texture(engine::Texture2D* texture, std::int32_t generation) {
        ShaderRef ref;
        if (texture != nullptr) {
            ref.kind_ = Kind::Texture;
            ref.texture_ = texture;
            ref.generation_ = generation;
        }
        return ref;
    }

    constexpr Kind kind() const { return kind_; }
    constexpr bool isNone() const { return kind_ == Kind::None; }
    constexpr bool isShader() const { return kind_ == Kind::Shader; }
    constexpr bool isTexture() const { return kind_ == Kind::Texture; }

    // The shader handle; 0 unless the reference is a shader.
    constexpr std::int32_t handle() const { return handle_; }
    // The texture; null unless the reference is a texture.
    constexpr engine::Texture2D* texturePointer() const { return texture_; }
    // The texture generation the texture was taken under; 0 unless a texture.
    constexpr std::int32_t textureGeneration() const { return generation_; }
    // A texture taken under `currentGeneration` (not freed since); false for
    // the other kinds.
    constexpr bool isCurrentTexture(std::int32_t currentGeneration) const {
        return isTexture() && generation_ == currentGeneration;
    }

    friend constexpr bool operator==(const ShaderRef&, const ShaderRef&) = default;

private:
    Kind kind_ = Kind::None;
    std::int32_t handle_ = 0;
    engine::Texture2D* texture_ = nullptr;
    std::int32_t generation_ = 0;
};
