#pragma once

#include "engine/core/mat4.h"
#include "engine/core/ref.h"
#include "engine/core/vec.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/uniform_value.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;
class Texture2D;

// A GL program with the values of its user uniforms and vertex attributes, so
// that a draw makes everything current with one apply. States are shared: one
// per program, kept in the process-wide program-state cache. Main thread only.
class GLProgramState : public Ref {
public:
    // Resolves an automatic uniform binding ("uniform name" -> "binding
    // name") when a state is bound to a node; answers whether it took it.
    class AutoBindingResolver {
    public:
        AutoBindingResolver();
        virtual ~AutoBindingResolver();
        AutoBindingResolver(const AutoBindingResolver&) = delete;
        AutoBindingResolver& operator=(const AutoBindingResolver&) = delete;

        virtual bool resolveAutoBinding(GLProgramState* state, Node* node, const std::string& uniformName,
                                        const std::string& autoBinding) = 0;
    };

    // The first texture unit left for samplers set through this state: units
    // 0 to 3 belong to "EN_Texture0" to "EN_Texture3".
    static constexpr std::int32_t kFirstFreeTextureUnit = 4;

    // The shared state of the program, created (and kept by the cache) on the
    // first request; the caller retains it when it keeps it. Null for null.
    static GLProgramState* getOrCreateForProgram(GLProgram* program);
    // The shared state of the program that the program cache holds under the
    // name; null when there is none.
    static GLProgramState* getOrCreateForProgramName(const std::string& name);
    // The same, with the separate-alpha variant of a texture-colour program
    // when the texture carries an alpha texture.
    static GLProgramState* getOrCreateForProgramName(const std::string& name, Texture2D* texture);
    // The program name that a texture with a separate alpha texture draws
    // with in place of the given one (the name itself when no variant exists).
    static std::string alphaTextureProgramName(const std::string& name);
    // Releases every shared state and forgets the cache; the director calls
    // it when it resets.
    static void clearCache();

    GLProgramState();
    ~GLProgramState() override;

    // Retains the program and makes a disabled value for each of its active
    // attributes and an empty value for each of its user uniforms.
    bool init(GLProgram* program);

    // Makes the program current and uploads its built-in uniforms for the
    // model-view matrix, then its enabled attributes and its uniform values.
    void apply(const Mat4& modelView);
    void applyGLProgram(const Mat4& modelView);
    // With `enableArrays`, exactly the attribute arrays of the enabled values
    // are made enabled first.
    void applyAttributes(bool enableArrays = true);
    void applyUniforms();

    // Records the node and offers the automatic bindings to the resolvers.
    void bindToNode(Node* node);
    Node* getNodeBinding() const { return node_; }
    // Asks for an automatic binding, resolved on the next bindToNode.
    void setParameterAutoBinding(const std::string& uniformName, const std::string& autoBinding);
    const std::unordered_map<std::string, std::string>& getAutoBindings() const { return autoBindings_; }

    GLProgram* getGLProgram() const { return program_; }
    // The attribute arrays that apply enables (bit = attribute location).
    std::uint32_t getVertexAttribsFlags();
    std::size_t getVertexAttribCount() const { return attributes_.size(); }
    std::size_t getUniformCount() const { return uniforms_.size(); }

    // Attribute values by name; false when the program has no such
    // attribute.
    bool setVertexAttribPointer(const std::string& name, std::int32_t size, std::uint32_t type, bool normalized,
                                std::int32_t stride, const void* pointer);
    bool setVertexAttribCallback(const std::string& name, VertexAttribValue::Callback callback);
    VertexAttribValue* getVertexAttribValue(const std::string& name);

    // Uniform values by name or by location; false when the program has no
    // such user uniform. The pointer forms keep the caller's floats.
    bool setUniformInt(const std::string& name, std::int32_t value);
    bool setUniformInt(std::int32_t location, std::int32_t value);
    bool setUniformFloat(const std::string& name, float value);
    bool setUniformFloat(std::int32_t location, float value);
    bool setUniformVec2(const std::string& name, const Vec2& value);
    bool setUniformVec2(std::int32_t location, const Vec2& value);
    bool setUniformVec3(const std::string& name, const Vec3& value);
    bool setUniformVec3(std::int32_t location, const Vec3& value);
    bool setUniformVec4(const std::string& name, float x, float y, float z, float w);
    bool setUniformVec4(std::int32_t location, float x, float y, float z, float w);
    bool setUniformMat4(const std::string& name, const Mat4& value);
    bool setUniformMat4(std::int32_t location, const Mat4& value);
    bool setUniformFloatv(const std::string& name, std::int32_t count, const float* pointer);
    bool setUniformFloatv(std::int32_t location, std::int32_t count, const float* pointer);
    bool setUniformVec2v(const std::string& name, std::int32_t count, const float* pointer);
    bool setUniformVec2v(std::int32_t location, std::int32_t count, const float* pointer);
    bool setUniformVec3v(const std::string& name, std::int32_t count, const float* pointer);
    bool setUniformVec3v(std::int32_t location, std::int32_t count, const float* pointer);
    bool setUniformVec4v(const std::string& name, std::int32_t count, const float* pointer);
    bool setUniformVec4v(std::int32_t location, std::int32_t count, const float* pointer);
    bool setUniformCallback(const std::string& name, UniformValue::Callback callback);
    bool setUniformCallback(std::int32_t location, UniformValue::Callback callback);
    // A sampler by name reads a texture unit of its own, from
    // kFirstFreeTextureUnit on, kept for the name.
    bool setUniformTexture(const std::string& name, Texture2D* texture);
    bool setUniformTexture(const std::string& name, std::uint32_t textureName);
    bool setUniformTexture(std::int32_t location, std::uint32_t textureName, std::int32_t textureUnit);
    // Null when the program has no such user uniform.
    UniformValue* getUniformValue(const std::string& name);
    UniformValue* getUniformValue(std::int32_t location);

private:
    // Points every value at the program's current records when dirty.
    void updateUniformsAndAttributes();
    std::int32_t textureUnitFor(const std::string& name);

    bool dirty_ = true;
    std::unordered_map<std::string, std::int32_t> uniformLocations_;
    std::map<std::int32_t, UniformValue> uniforms_;
    std::unordered_map<std::string, VertexAttribValue> attributes_;
    std::unordered_map<std::string, std::int32_t> textureUnits_;
    std::int32_t nextTextureUnit_ = kFirstFreeTextureUnit;
    std::uint32_t vertexAttribsFlags_ = 0;
    GLProgram* program_ = nullptr;
    Node* node_ = nullptr;
    std::unordered_map<std::string, std::string> autoBindings_;
};

// The process-wide cache of shared program states, one per program; it holds
// one reference to each state.
class GLProgramStateCache {
public:
    static GLProgramStateCache* getInstance();
    // Releases every state and forgets the cache; the next getInstance
    // builds an empty one.
    static void destroyInstance();

    GLProgramState* getGLProgramState(GLProgram* program);
    void removeAllGLProgramState();
    std::size_t size() const { return states_.size(); }

private:
    GLProgramStateCache() = default;
    ~GLProgramStateCache();
    GLProgramStateCache(const GLProgramStateCache&) = delete;
    GLProgramStateCache& operator=(const GLProgramStateCache&) = delete;

    std::unordered_map<GLProgram*, GLProgramState*> states_;
};

} // namespace engine
