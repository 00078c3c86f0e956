/*
 * Keeps one shared state for each GL program and replays the program's uniform and attribute
 * values at draw time. A lookup by program or name ends in the program-state cache, which builds
 * and initialises a state on first request. Setters only store values in the state; nothing
 * reaches GL until apply makes the program current and then sends attributes and uniforms. A dirty
 * flag ties the two halves together: init and the attribute setters raise it, and the next use
 * refreshes the program records and the mask of enabled arrays. Automatic bindings are offered to
 * globally registered resolvers when a node is bound.
 */
#include "engine/renderer/gl_program_state.h"

#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/texture_2d.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <utility>

// Sections: program-state cache; shared states and their lookup; init and
// apply; binding to nodes; value setters.

namespace engine {

namespace {

// A plain pointer, so the cache lives until destroyInstance is called and is not torn down by
// static destruction at exit.
GLProgramStateCache* programStateCacheInstance = nullptr;

// The resolvers of automatic bindings, in order of registration.
std::vector<GLProgramState::AutoBindingResolver*>& autoBindingResolvers() {
    // Being local to the function, the list is built on first use, so a resolver that is itself a
    // static object can register before this file's globals are initialised. It is also complete
    // before that resolver's constructor ends, so it outlives the resolver and the destructor can
    // still erase from it.
    static std::vector<GLProgramState::AutoBindingResolver*> resolvers;
    return resolvers;
}

struct AlphaVariant {
    const char* name;
    const char* variant;
};

// Programs with a variant for textures that keep their alpha apart.
constexpr AlphaVariant kAlphaVariants[] = {
    {kShaderPositionTextureColor, kShaderETC1ASPositionTextureColor},
    {kShaderPositionTextureColorNoMVP, kShaderETC1ASPositionTextureColorNoMVP},
    {kShaderUIGrayScale, kShaderETC1ASPositionTextureGrayNoMVP},
};

} // namespace

// --- Program-state cache ---------------------------------------------------

GLProgramStateCache* GLProgramStateCache::getInstance() {
    if (programStateCacheInstance == nullptr) {
        programStateCacheInstance = new GLProgramStateCache();
    }
    return programStateCacheInstance;
}

void GLProgramStateCache::destroyInstance() {
    // Deleting null does nothing, so this may be called before any cache exists or twice in a row.
    delete programStateCacheInstance;
    programStateCacheInstance = nullptr;
}

GLProgramStateCache::~GLProgramStateCache() {
    removeAllGLProgramState();
}

GLProgramState* GLProgramStateCache::getGLProgramState(GLProgram* program) {
    auto found = states_.find(program);
    if (found != states_.end()) {
        return found->second;
    }
    // The reference that comes with creation becomes the cache's own, which is why nothing is
    // retained here and removeAllGLProgramState releases once per entry. Callers receive a
    // borrowed pointer. The state retains its program, so the program's address stays a valid key
    // and cannot be reused by another program while the entry exists.
    auto* state = new GLProgramState();
    state->init(program);
    states_.emplace(program, state);
    return state;
}

void GLProgramStateCache::removeAllGLProgramState() {
    // Moved out first: releasing a state may release its program, and nothing
    // may find a half-emptied map meanwhile.
    auto states = std::move(states_);
    // A moved-from map has no guaranteed content, so it is cleared explicitly to make it certainly
    // empty before the releases start.
    states_.clear();
    for (auto& entry : states) {
        entry.second->release();
    }
}

// --- Shared states ---------------------------------------------------------

GLProgramState* GLProgramState::getOrCreateForProgram(GLProgram* program) {
    // Stops null here, because init dereferences the program without a check. The lookups by name
    // rely on this when the program cache has no such program.
    if (program == nullptr) {
        return nullptr;
    }
    return GLProgramStateCache::getInstance()->getGLProgramState(program);
}

GLProgramState* GLProgramState::getOrCreateForProgramName(const std::string& name) {
    return getOrCreateForProgram(GLProgramCache::getInstance()->getProgram(name));
}

GLProgramState* GLProgramState::getOrCreateForProgramName(const std::string& name, Texture2D* texture) {
    // The variant is chosen only when the alpha texture also has a nonzero GL name, since 0 is
    // never a generated texture. An alpha object without a GL texture therefore draws with the
    // plain program.
    if (texture != nullptr && texture->getAlphaTexture() != nullptr && texture->getAlphaTexture()->getName() != 0) {
        return getOrCreateForProgramName(alphaTextureProgramName(name));
    }
    return getOrCreateForProgramName(name);
}

std::string GLProgramState::alphaTextureProgramName(const std::string& name) {
    for (const AlphaVariant& entry : kAlphaVariants) {
        // Compares text, not pointers, because the left side is a std::string. An unlisted name
        // falls through and is returned as it came, so callers need not test whether a variant
        // exists.
        if (name == entry.name) {
            return entry.variant;
        }
    }
    return name;
}

void GLProgramState::clearCache() {
    GLProgramStateCache::destroyInstance();
}

// --- Init and apply --------------------------------------------------------

GLProgramState::GLProgramState() = default;

GLProgramState::~GLProgramState() {
    // The values hold records of the program: they go first.
    uniforms_.clear();
    attributes_.clear();
    // Still null when the state was constructed but never initialised.
    if (program_ != nullptr) {
        program_->release();
    }
}

bool GLProgramState::init(GLProgram* program) {
    // Retained before the old program is released: if both are the same object, the opposite order
    // could drop its last reference and destroy it. The program must not be null.
    program->retain();
    if (program_ != nullptr) {
        program_->release();
    }
    program_ = program;
    for (const auto& [name, attribute] : program->getVertexAttribs()) {
        // The loop variable is a reference, so the value gets the address of the program's record
        // rather than of a local copy. This is why the state must keep the program alive as long
        // as its values.
        attributes_.emplace(name, VertexAttribValue(&attribute));
    }
    for (const auto& [name, uniform] : program->getUserUniforms()) {
        // Values are stored by location and names only lead to locations. Setting by name
        // therefore takes one more lookup than setting by location, and both reach the same value.
        uniforms_.emplace(uniform.location, UniformValue(&uniform, program));
        uniformLocations_[name] = uniform.location;
    }
    // Makes the first use run updateUniformsAndAttributes, which computes the array mask that init
    // leaves alone.
    dirty_ = true;
    return true;
}

// Runs at the start of every apply step and uniform lookup, so each can be called alone. It costs
// one test while nothing has changed.
void GLProgramState::updateUniformsAndAttributes() {
    if (!dirty_) {
        return;
    }
    for (const auto& [name, location] : uniformLocations_) {
        // Looks the record up again by name, but keeps the value under the location that init
        // stored. The record may come back null, which getUniformValue checks for.
        uniforms_[location].setUniform(program_->getUniform(name));
    }
    // Rebuilt from zero, so an attribute that is no longer enabled loses its bit. For example,
    // enabled values at indices 0 and 2 give 1 | 4 = 5.
    vertexAttribsFlags_ = 0;
    for (auto& [name, value] : attributes_) {
        const GLProgram::VertexAttrib* attribute = program_->getVertexAttrib(name);
        value.setAttribute(attribute);
        if (value.isEnabled() && attribute != nullptr) {
            vertexAttribsFlags_ |= 1u << attribute->index;
        }
    }
    dirty_ = false;
}

// The program comes first because GL uniform uploads go to whichever program is current. Calling
// applyUniforms alone is right only while this state's program is in use.
void GLProgramState::apply(const Mat4& modelView) {
    applyGLProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

void GLProgramState::applyGLProgram(const Mat4& modelView) {
    updateUniformsAndAttributes();
    GLStateCache::useProgram(program_->getProgram());
    program_->setBuiltinUniforms(modelView);
}

void GLProgramState::applyAttributes(bool enableArrays) {
    updateUniformsAndAttributes();
    if (vertexAttribsFlags_ == 0) {
        return;
    }
    // This goes before the values are applied because enableVertexAttribs also unbinds a bound
    // vertex array object. Attribute pointers set earlier would be recorded in that object instead
    // of in array 0. A caller passing false looks after the enabled arrays and the bound object
    // itself.
    if (enableArrays) {
        GLStateCache::enableVertexAttribs(vertexAttribsFlags_);
    }
    for (auto& entry : attributes_) {
        entry.second.apply();
    }
}

void GLProgramState::applyUniforms() {
    updateUniformsAndAttributes();
    for (auto& entry : uniforms_) {
        entry.second.apply();
    }
}

std::uint32_t GLProgramState::getVertexAttribsFlags() {
    updateUniformsAndAttributes();
    return vertexAttribsFlags_;
}

// --- Binding to nodes ------------------------------------------------------

GLProgramState::AutoBindingResolver::AutoBindingResolver() {
    autoBindingResolvers().push_back(this);
}

GLProgramState::AutoBindingResolver::~AutoBindingResolver() {
    auto& resolvers = autoBindingResolvers();
    // Removes every occurrence of this resolver and keeps the others in order, which matters
    // because bindToNode asks them in that order.
    resolvers.erase(std::remove(resolvers.begin(), resolvers.end(), this), resolvers.end());
}

void GLProgramState::bindToNode(Node* node) {
    // Only the pointer is stored, with no reference taken, so the node must outlive its use here
    // or be replaced by another bindToNode.
    node_ = node;
    for (const auto& [uniformName, binding] : autoBindings_) {
        for (AutoBindingResolver* resolver : autoBindingResolvers()) {
            // The first resolver that answers true takes the binding and later ones are not asked;
            // if all answer false, the binding is passed over silently. Both containers are being
            // iterated, so a resolver must not create or destroy resolvers, or add automatic
            // bindings to this state, from inside this call.
            if (resolver->resolveAutoBinding(this, node, uniformName, binding)) {
                break;
            }
        }
    }
}

void GLProgramState::setParameterAutoBinding(const std::string& uniformName, const std::string& autoBinding) {
    // A second request for the same uniform replaces the first.
    autoBindings_[uniformName] = autoBinding;
    // With a node already recorded, the request is resolved at once, and all the state's other
    // bindings are offered again too, so resolvers must cope with repeated offers. Without a node
    // it waits for bindToNode.
    if (node_ != nullptr) {
        bindToNode(node_);
    }
}

// --- Attribute values ------------------------------------------------------

VertexAttribValue* GLProgramState::getVertexAttribValue(const std::string& name) {
    auto found = attributes_.find(name);
    return found == attributes_.end() ? nullptr : &found->second;
}

bool GLProgramState::setVertexAttribPointer(const std::string& name, std::int32_t size, std::uint32_t type,
                                            bool normalized, std::int32_t stride, const void* pointer) {
    VertexAttribValue* value = getVertexAttribValue(name);
    if (value == nullptr) {
        return false;
    }
    value->setPointer(size, type, normalized, stride, pointer);
    // Setting a pointer can change whether the value counts as enabled, and the array mask depends
    // on that. Changes made directly through getVertexAttribValue do not raise this flag.
    dirty_ = true;
    return true;
}

bool GLProgramState::setVertexAttribCallback(const std::string& name, VertexAttribValue::Callback callback) {
    VertexAttribValue* value = getVertexAttribValue(name);
    if (value == nullptr) {
        return false;
    }
    value->setCallback(std::move(callback));
    dirty_ = true;
    return true;
}

// --- Uniform values --------------------------------------------------------

UniformValue* GLProgramState::getUniformValue(const std::string& name) {
    auto found = uniformLocations_.find(name);
    // Goes on through the overload by location, so the refresh and the null-record check apply to
    // names as well.
    return found == uniformLocations_.end() ? nullptr : getUniformValue(found->second);
}

UniformValue* GLProgramState::getUniformValue(std::int32_t location) {
    updateUniformsAndAttributes();
    auto found = uniforms_.find(location);
    if (found == uniforms_.end() || found->second.getUniform() == nullptr) {
        return nullptr;
    }
    return &found->second;
}

namespace {

// Sets a value through the setter when the state has the uniform.
template <typename Key, typename Setter>
bool setValue(GLProgramState& state, const Key& key, Setter&& setter) {
    // The key's type picks the overload, a string for a name or an integer for a location. When
    // the lookup fails the setter never runs, so the state stays unchanged and the caller gets
    // false.
    UniformValue* value = state.getUniformValue(key);
    if (value == nullptr) {
        return false;
    }
    setter(*value);
    return true;
}

} // namespace

bool GLProgramState::setUniformInt(const std::string& name, std::int32_t value) {
    return setValue(*this, name, [&](UniformValue& v) { v.setInt(value); });
}
bool GLProgramState::setUniformInt(std::int32_t location, std::int32_t value) {
    return setValue(*this, location, [&](UniformValue& v) { v.setInt(value); });
}
bool GLProgramState::setUniformFloat(const std::string& name, float value) {
    return setValue(*this, name, [&](UniformValue& v) { v.setFloat(value); });
}
bool GLProgramState::setUniformFloat(std::int32_t location, float value) {
    return setValue(*this, location, [&](UniformValue& v) { v.setFloat(value); });
}
bool GLProgramState::setUniformVec2(const std::string& name, const Vec2& value) {
    return setValue(*this, name, [&](UniformValue& v) { v.setVec2(value); });
}
bool GLProgramState::setUniformVec2(std::int32_t location, const Vec2& value) {
    return setValue(*this, location, [&](UniformValue& v) { v.setVec2(value); });
}
bool GLProgramState::setUniformVec3(const std::string& name, const Vec3& value) {
    return setValue(*this, name, [&](UniformValue& v) { v.setVec3(value); });
}
bool GLProgramState::setUniformVec3(std::int32_t location, const Vec3& value) {
    return setValue(*this, location, [&](UniformValue& v) { v.setVec3(value); });
}
bool GLProgramState::setUniformVec4(const std::string& name, float x, float y, float z, float w) {
    return setValue(*this, name, [&](UniformValue& v) { v.setVec4(x, y, z, w); });
}
bool GLProgramState::setUniformVec4(std::int32_t location, float x, float y, float z, float w) {
    return setValue(*this, location, [&](UniformValue& v) { v.setVec4(x, y, z, w); });
}
bool GLProgramState::setUniformMat4(const std::string& name, const Mat4& value) {
    return setValue(*this, name, [&](UniformValue& v) { v.setMat4(value); });
}
bool GLProgramState::setUniformMat4(std::int32_t location, const Mat4& value) {
    return setValue(*this, location, [&](UniformValue& v) { v.setMat4(value); });
}
bool GLProgramState::setUniformFloatv(const std::string& name, std::int32_t count, const float* pointer) {
    return setValue(*this, name, [&](UniformValue& v) { v.setFloatv(count, pointer); });
}
bool GLProgramState::setUniformFloatv(std::int32_t location, std::int32_t count, const float* pointer) {
    return setValue(*this, location, [&](UniformValue& v) { v.setFloatv(count, pointer); });
}
bool GLProgramState::setUniformVec2v(const std::string& name, std::int32_t count, const float* pointer) {
    return setValue(*this, name, [&](UniformValue& v) { v.setVec2v(count, pointer); });
}
bool GLProgramState::setUniformVec2v(std::int32_t location, std::int32_t count, const float* pointer) {
    return setValue(*this, location, [&](UniformValue& v) { v.setVec2v(count, pointer); });
}
bool GLProgramState::setUniformVec3v(const std::string& name, std::int32_t count, const float* pointer) {
    return setValue(*this, name, [&](UniformValue& v) { v.setVec3v(count, pointer); });
}
bool GLProgramState::setUniformVec3v(std::int32_t location, std::int32_t count, const float* pointer) {
    return setValue(*this, location, [&](UniformValue& v) { v.setVec3v(count, pointer); });
}
bool GLProgramState::setUniformVec4v(const std::string& name, std::int32_t count, const float* pointer) {
    return setValue(*this, name, [&](UniformValue& v) { v.setVec4v(count, pointer); });
}
bool GLProgramState::setUniformVec4v(std::int32_t location, std::int32_t count, const float* pointer) {
    return setValue(*this, location, [&](UniformValue& v) { v.setVec4v(count, pointer); });
}
bool GLProgramState::setUniformCallback(const std::string& name, UniformValue::Callback callback) {
    // Moving out of the captured parameter is sound because setValue runs the setter at most once.
    return setValue(*this, name, [&](UniformValue& v) { v.setCallback(std::move(callback)); });
}
bool GLProgramState::setUniformCallback(std::int32_t location, UniformValue::Callback callback) {
    return setValue(*this, location, [&](UniformValue& v) { v.setCallback(std::move(callback)); });
}

bool GLProgramState::setUniformTexture(const std::string& name, Texture2D* texture) {
    UniformValue* value = getUniformValue(name);
    if (value == nullptr) {
        return false;
    }
    // The unit is asked for only after the uniform was found, so a misspelt name does not use one
    // up.
    value->setTexture(texture, textureUnitFor(name));
    return true;
}

bool GLProgramState::setUniformTexture(const std::string& name, std::uint32_t textureName) {
    UniformValue* value = getUniformValue(name);
    if (value == nullptr) {
        return false;
    }
    value->setTexture(textureName, textureUnitFor(name));
    return true;
}

bool GLProgramState::setUniformTexture(std::int32_t location, std::uint32_t textureName, std::int32_t textureUnit) {
    // The caller's unit is used as given and is not entered in textureUnits_, so it must be chosen
    // clear of the units handed out by name.
    return setValue(*this, location, [&](UniformValue& v) { v.setTexture(textureName, textureUnit); });
}

std::int32_t GLProgramState::textureUnitFor(const std::string& name) {
    auto found = textureUnits_.find(name);
    if (found != textureUnits_.end()) {
        return found->second;
    }
    // Units are handed out in order of first use and never taken back. The first sampler name gets
    // 4, the next gets 5, and setting the first again returns 4, so changing a texture keeps its
    // unit.
    const std::int32_t unit = nextTextureUnit_++;
    textureUnits_.emplace(name, unit);
    return unit;
}

} // namespace engine
