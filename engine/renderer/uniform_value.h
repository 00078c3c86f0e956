#pragma once

#include "engine/core/mat4.h"
#include "engine/core/vec.h"
#include "engine/renderer/gl_program.h"

#include <cstdint>
#include <functional>

namespace engine {

class Ref;
class Texture2D;

// The value of one user uniform of a program: a plain value, a pointer to
// floats that the owner keeps alive, or a callback that uploads by itself.
// A 2-D sampler's texture object is retained while the value holds it.
class UniformValue {
public:
    using Callback = std::function<void(GLProgram*, const GLProgram::Uniform*)>;

    enum class Kind : std::uint8_t {
        VALUE = 0,
        POINTER = 1,
        CALLBACK = 2,
    };

    UniformValue() = default;
    UniformValue(const GLProgram::Uniform* uniform, GLProgram* program);
    UniformValue(const UniformValue& other);
    UniformValue& operator=(const UniformValue& other);
    ~UniformValue();

    // Uploads the value through the program's cached setters, so an
    // unchanged value makes no GL call. Nothing without a uniform record.
    void apply();

    void setInt(std::int32_t value);
    void setFloat(float value);
    void setVec2(const Vec2& value);
    void setVec3(const Vec3& value);
    void setVec4(float x, float y, float z, float w);
    void setMat4(const Mat4& value);
    // The floats stay the caller's and must outlive the value's use.
    void setFloatv(std::int32_t count, const float* pointer);
    void setVec2v(std::int32_t count, const float* pointer);
    void setVec3v(std::int32_t count, const float* pointer);
    void setVec4v(std::int32_t count, const float* pointer);
    // A sampler: the texture unit it reads and the GL texture bound there.
    void setTexture(std::uint32_t textureName, std::int32_t textureUnit);
    // The same with a texture object, retained for a 2-D sampler.
    void setTexture(Texture2D* texture, std::int32_t textureUnit);
    void setCallback(Callback callback);

    const GLProgram::Uniform* getUniform() const { return uniform_; }
    void setUniform(const GLProgram::Uniform* uniform) { uniform_ = uniform; }
    Kind getKind() const { return kind_; }

private:
    struct TextureValue {
        std::uint32_t name;
        std::int32_t unit;
        Ref* object;
    };
    struct PointerValue {
        const float* pointer;
        std::int32_t count;
    };
    // The value's storage, 64 bytes as the largest member (a 4 x 4 matrix).
    union Value {
        std::int32_t intValue;
        float floatValue;
        float v2Value[2];
        float v3Value[3];
        float v4Value[4];
        float matrixValue[16];
        TextureValue texture;
        PointerValue pointer;
    };

    void applyValue();
    void applyPointer();
    void applySampler(bool cubeMap);
    // Drops a held texture object and callback before a new value is set.
    void clearOwned();
    void retainOwned();

    const GLProgram::Uniform* uniform_ = nullptr;
    GLProgram* program_ = nullptr;
    Kind kind_ = Kind::VALUE;
    Value value_{};
    // Whether value_.texture.object holds a reference (2-D samplers only).
    bool ownsTexture_ = false;
    Callback callback_;
};

// The value of one vertex attribute: a pointer description for
// glVertexAttribPointer, or a callback that sets the attribute up itself.
class VertexAttribValue {
public:
    using Callback = std::function<void(const GLProgram::VertexAttrib*)>;

    VertexAttribValue() = default;
    explicit VertexAttribValue(const GLProgram::VertexAttrib* attribute);

    // Points the attribute at client memory (or a buffer offset); enables it.
    void setPointer(std::int32_t size, std::uint32_t type, bool normalized, std::int32_t stride, const void* pointer);
    // Lets the callback set the attribute up; enables it.
    void setCallback(Callback callback);
    // Makes the GL call for an enabled value; nothing for a disabled one or
    // one without an attribute record.
    void apply();

    const GLProgram::VertexAttrib* getAttribute() const { return attribute_; }
    void setAttribute(const GLProgram::VertexAttrib* attribute) { attribute_ = attribute; }
    bool isEnabled() const { return enabled_; }

private:
    struct PointerDescription {
        std::int32_t size = 0;
        std::uint32_t type = 0;
        bool normalized = false;
        std::int32_t stride = 0;
        const void* pointer = nullptr;
    };

    const GLProgram::VertexAttrib* attribute_ = nullptr;
    bool useCallback_ = false;
    bool enabled_ = false;
    PointerDescription pointer_;
    Callback callback_;
};

} // namespace engine
