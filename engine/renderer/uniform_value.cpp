/*
 * Holds uniform and attribute values on the CPU and sends them to GL when apply is called. A
 * uniform's setters drop what was held before they store the new value; apply picks a route by
 * kind, then a union member by the uniform's declared GL type. The setter used must match that
 * type, since no record is kept of which plain setter ran. The flag ownsTexture_ decides whether a
 * texture reference is given back.
 */
#include "engine/renderer/uniform_value.h"

#include "engine/core/ref.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/texture_2d.h"

#include <GL/glew.h>

#include <cstring>
#include <utility>

namespace engine {

// --- Uniform values --------------------------------------------------------

UniformValue::UniformValue(const GLProgram::Uniform* uniform, GLProgram* program)
    : uniform_(uniform), program_(program) {}

UniformValue::UniformValue(const UniformValue& other)
    : uniform_(other.uniform_), program_(other.program_), kind_(other.kind_), value_(other.value_),
      ownsTexture_(other.ownsTexture_), callback_(other.callback_) {
    // The member-wise copy duplicated only the pointer, so this object takes a reference of its
    // own; each destructor then releases one.
    retainOwned();
}

UniformValue& UniformValue::operator=(const UniformValue& other) {
    if (this != &other) {
        // Takes the new reference before the old one is dropped. If both sides hold the same
        // texture at a count of 2, it goes to 3, back to 2 in clearOwned, and stays there because
        // the copy gives its reference up.
        UniformValue copy(other);
        clearOwned();
        uniform_ = copy.uniform_;
        program_ = copy.program_;
        kind_ = copy.kind_;
        value_ = copy.value_;
        ownsTexture_ = copy.ownsTexture_;
        callback_ = std::move(copy.callback_);
        // The copy's texture reference now belongs to this value.
        copy.ownsTexture_ = false;
    }
    return *this;
}

UniformValue::~UniformValue() {
    clearOwned();
}

void UniformValue::retainOwned() {
    if (ownsTexture_) {
        value_.texture.object->retain();
    }
}

void UniformValue::clearOwned() {
    if (ownsTexture_) {
        value_.texture.object->release();
    }
    ownsTexture_ = false;
    callback_ = nullptr;
    // Plain setters rely on this reset and do not set kind_ themselves.
    kind_ = Kind::VALUE;
    value_ = Value{};
}

void UniformValue::setInt(std::int32_t value) {
    clearOwned();
    value_.intValue = value;
}

void UniformValue::setFloat(float value) {
    clearOwned();
    value_.floatValue = value;
}

void UniformValue::setVec2(const Vec2& value) {
    clearOwned();
    value_.v2Value[0] = value.x;
    value_.v2Value[1] = value.y;
}

void UniformValue::setVec3(const Vec3& value) {
    clearOwned();
    value_.v3Value[0] = value.x;
    value_.v3Value[1] = value.y;
    value_.v3Value[2] = value.z;
}

void UniformValue::setVec4(float x, float y, float z, float w) {
    clearOwned();
    value_.v4Value[0] = x;
    value_.v4Value[1] = y;
    value_.v4Value[2] = z;
    value_.v4Value[3] = w;
}

void UniformValue::setMat4(const Mat4& value) {
    clearOwned();
    std::memcpy(value_.matrixValue, value.m, sizeof value_.matrixValue);
}

// Stores the address, not the floats, so a later change to them is seen by the next apply. The
// count reaches the program's array setter unchanged.
void UniformValue::setFloatv(std::int32_t count, const float* pointer) {
    clearOwned();
    kind_ = Kind::POINTER;
    value_.pointer = {pointer, count};
}

// Same storage as setFloatv: the width of an element comes from the uniform's type in
// applyPointer, not from the setter called.
void UniformValue::setVec2v(std::int32_t count, const float* pointer) {
    setFloatv(count, pointer);
}

void UniformValue::setVec3v(std::int32_t count, const float* pointer) {
    setFloatv(count, pointer);
}

void UniformValue::setVec4v(std::int32_t count, const float* pointer) {
    setFloatv(count, pointer);
}

void UniformValue::setTexture(std::uint32_t textureName, std::int32_t textureUnit) {
    clearOwned();
    // No object comes with a bare name, so nothing is retained and the caller must keep the GL
    // texture alive.
    value_.texture = {textureName, textureUnit, nullptr};
}

void UniformValue::setTexture(Texture2D* texture, std::int32_t textureUnit) {
    // Only a 2-D sampler keeps its texture alive; a cube map's is not counted.
    const bool counted = uniform_ != nullptr && uniform_->type == GL_SAMPLER_2D;
    Ref* object = counted ? texture : nullptr;
    // Retained before the old one goes: it may be the same texture.
    if (object != nullptr) {
        object->retain();
    }
    clearOwned();
    // A null texture stores name 0 and no object, so apply binds name 0 to the unit.
    value_.texture = {texture != nullptr ? texture->getName() : 0u, textureUnit, object};
    ownsTexture_ = object != nullptr;
}

void UniformValue::setCallback(Callback callback) {
    clearOwned();
    kind_ = Kind::CALLBACK;
    callback_ = std::move(callback);
}

void UniformValue::apply() {
    if (uniform_ == nullptr || program_ == nullptr) {
        return;
    }
    switch (kind_) {
    case Kind::CALLBACK:
        if (callback_) {
            callback_(program_, uniform_);
        }
        break;
    case Kind::POINTER:
        applyPointer();
        break;
    case Kind::VALUE:
        applyValue();
        break;
    }
}

// Only float types have an array form here; a pointer set on an int, matrix or sampler uniform
// uploads nothing.
void UniformValue::applyPointer() {
    const std::int32_t location = uniform_->location;
    const float* pointer = value_.pointer.pointer;
    const std::int32_t count = value_.pointer.count;
    switch (uniform_->type) {
    case GL_FLOAT:
        program_->setUniformFloatArray(location, pointer, count);
        break;
    case GL_FLOAT_VEC2:
        program_->setUniformVec2Array(location, pointer, count);
        break;
    case GL_FLOAT_VEC3:
        program_->setUniformVec3Array(location, pointer, count);
        break;
    case GL_FLOAT_VEC4:
        program_->setUniformVec4Array(location, pointer, count);
        break;
    default:
        break;
    }
}

void UniformValue::applyValue() {
    const std::int32_t location = uniform_->location;
    switch (uniform_->type) {
    case GL_INT:
        program_->setUniformInt(location, value_.intValue);
        break;
    case GL_FLOAT:
        program_->setUniformFloat(location, value_.floatValue);
        break;
    case GL_FLOAT_VEC2:
        program_->setUniformFloat2(location, value_.v2Value[0], value_.v2Value[1]);
        break;
    case GL_FLOAT_VEC3:
        // The cache is asked here because glUniform3f is called directly; for an unchanged value
        // it returns false and the upload is skipped.
        if (program_->cacheUniformValue(location, value_.v3Value, sizeof value_.v3Value)) {
            glUniform3f(location, value_.v3Value[0], value_.v3Value[1], value_.v3Value[2]);
        }
        break;
    case GL_FLOAT_VEC4:
        if (program_->cacheUniformValue(location, value_.v4Value, sizeof value_.v4Value)) {
            glUniform4f(location, value_.v4Value[0], value_.v4Value[1], value_.v4Value[2], value_.v4Value[3]);
        }
        break;
    case GL_FLOAT_MAT4:
        program_->setUniformMat4Array(location, value_.matrixValue, 1);
        break;
    case GL_SAMPLER_2D:
        applySampler(false);
        break;
    case GL_SAMPLER_CUBE:
        applySampler(true);
        break;
    default:
        break;
    }
}

// A sampler uniform holds a unit number, not a texture name, so two steps are needed: with name 7
// on unit 2, the uniform is set to 2 and texture 7 is bound to unit 2. The bind is requested on
// each apply, even when the uniform is unchanged.
void UniformValue::applySampler(bool cubeMap) {
    const auto unit = static_cast<std::uint32_t>(value_.texture.unit);
    program_->setUniformInt(uniform_->location, value_.texture.unit);
    if (cubeMap) {
        GLStateCache::bindTextureUnit(unit, value_.texture.name, GL_TEXTURE_CUBE_MAP);
    } else {
        GLStateCache::bindTexture2DUnit(unit, value_.texture.name);
    }
}

// --- Attribute values ------------------------------------------------------

VertexAttribValue::VertexAttribValue(const GLProgram::VertexAttrib* attribute) : attribute_(attribute) {}

// Only records the description; GL sees it in apply. Client memory must stay valid until the draws
// that read it are done.
void VertexAttribValue::setPointer(std::int32_t size, std::uint32_t type, bool normalized, std::int32_t stride,
                                   const void* pointer) {
    pointer_ = {size, type, normalized, stride, pointer};
    callback_ = nullptr;
    useCallback_ = false;
    enabled_ = true;
}

void VertexAttribValue::setCallback(Callback callback) {
    callback_ = std::move(callback);
    useCallback_ = true;
    enabled_ = true;
}

void VertexAttribValue::apply() {
    if (!enabled_ || attribute_ == nullptr) {
        return;
    }
    if (useCallback_) {
        if (callback_) {
            callback_(attribute_);
        }
        return;
    }
    // GL takes the pointer as an offset if a buffer is bound to GL_ARRAY_BUFFER at this call, so
    // the caller must bind the right one first. Enabling the attribute array is also left to the
    // caller.
    glVertexAttribPointer(attribute_->index, pointer_.size, pointer_.type, pointer_.normalized ? GL_TRUE : GL_FALSE,
                          pointer_.stride, pointer_.pointer);
}

} // namespace engine
