#pragma once

#include "engine/core/mat4.h"
#include "engine/core/ref.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Director;

// One linked GL shader program with the engine's conventions: every standard
// vertex attribute at a fixed location, built-in uniforms (matrices, time,
// random values, four samplers) that the engine uploads itself before a draw,
// tables of the other ("user") uniforms and of the active attributes, and a
// cache of the bytes last uploaded to each uniform location so that an
// unchanged value never reaches GL twice.
//
// Use: construct, initWithSources, bind further attribute names if needed,
// link, updateUniforms. Main thread only; the uniform cache assumes that only
// this object sets the program's uniforms.
class GLProgram : public Ref {
public:
    // Built-in uniforms by index; their presence sets bits of getUsage().
    enum BuiltinUniform : int {
        UNIFORM_AMBIENT_COLOR = 0,
        UNIFORM_P_MATRIX,
        UNIFORM_MULTIVIEW_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_MULTIVIEW_MVP_MATRIX,
        UNIFORM_NORMAL_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    // Usage bits: which built-in uniforms the linked program has.
    static constexpr std::uint32_t USAGE_TIME = 0x01;
    static constexpr std::uint32_t USAGE_NORMAL_MATRIX = 0x02;
    static constexpr std::uint32_t USAGE_MVP_MATRIX = 0x04;
    static constexpr std::uint32_t USAGE_MULTIVIEW_MVP_MATRIX = 0x08;
    static constexpr std::uint32_t USAGE_MV_MATRIX = 0x10;
    static constexpr std::uint32_t USAGE_P_MATRIX = 0x20;
    static constexpr std::uint32_t USAGE_MULTIVIEW_P_MATRIX = 0x40;
    static constexpr std::uint32_t USAGE_RANDOM01 = 0x80;

    // Locations that link() binds for the standard attribute names; 7 and 8
    // are left to GL or to the program's creator.
    enum VertexAttribLocation : std::uint32_t {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR = 1,
        VERTEX_ATTRIB_TEX_COORD = 2,
        VERTEX_ATTRIB_TEX_COORD1 = 3,
        VERTEX_ATTRIB_TEX_COORD2 = 4,
        VERTEX_ATTRIB_TEX_COORD3 = 5,
        VERTEX_ATTRIB_NORMAL = 6,
        VERTEX_ATTRIB_TANGENT = 9,
        VERTEX_ATTRIB_BINORMAL = 10,
    };

    // The multi-view uniforms hold this many matrices.
    static constexpr std::size_t kMultiViewCount = 4;
    // Uniform names with this prefix are the engine's, never user uniforms.
    static constexpr const char* kBuiltinPrefix = "EN_";

    // The text put in front of every shader source, after the headers.
    static const char* const kBuiltinUniformHeader;
    // The built-in uniform names in index order.
    static const std::array<const char*, UNIFORM_MAX> kBuiltinUniformNames;

    struct Uniform {
        std::int32_t location = -1;
        std::int32_t size = 0;
        std::uint32_t type = 0;
        std::string name;
    };

    struct VertexAttrib {
        std::uint32_t index = 0;
        std::int32_t size = 0;
        std::uint32_t type = 0;
        std::string name;
    };

    GLProgram();
    ~GLProgram() override;

    virtual std::string description() const;

    // Creates the GL program and compiles and attaches the given shaders
    // (either source may be null). Each shader is compiled from the headers,
    // the built-in uniform header, the defines prologue and the source, in
    // this order. A failed compilation answers false and deletes the program,
    // so nothing half-made can be linked; the failed shader stays for
    // getShaderLog.
    bool initWithSources(const char* vertexSource, const char* fragmentSource, const std::string& headers = {},
                         const std::string& defines = {});
    // Binds a further attribute name before link().
    void bindAttribLocation(const std::string& name, std::uint32_t location);
    // Binds the standard attribute locations, links, reads the active
    // attributes and user uniforms and deletes the shaders. A failed link
    // deletes the program (its name becomes 0); the shaders stay.
    bool link();
    // Looks up the built-in uniforms, sets the usage bits, makes the program
    // current and points the samplers "EN_Texture0" to "EN_Texture3" at the
    // texture units 0 to 3.
    void updateUniforms();

    // Uploads every built-in uniform the program uses; the projection comes
    // from the director's projection stacks.
    void setBuiltinUniforms(const Mat4& modelView);
    // With the top of the director's model-view stack.
    void setBuiltinUniforms();

    // True when the caller must upload: the location is new or its bytes
    // changed. The bytes are remembered either way; a negative location
    // answers false.
    bool cacheUniformValue(std::int32_t location, const void* bytes, std::size_t byteCount);
    void clearUniformValueCache();

    void setUniformInt(std::int32_t location, std::int32_t value);
    void setUniformFloat(std::int32_t location, float value);
    void setUniformFloat2(std::int32_t location, float first, float second);
    void setUniformFloatArray(std::int32_t location, const float* values, std::int32_t count);
    void setUniformVec2Array(std::int32_t location, const float* values, std::int32_t count);
    void setUniformVec3Array(std::int32_t location, const float* values, std::int32_t count);
    void setUniformVec4Array(std::int32_t location, const float* values, std::int32_t count);
    void setUniformMat4Array(std::int32_t location, const float* values, std::int32_t count);

    // The GL info logs; empty when GL has none.
    std::string getShaderLog(std::uint32_t shader) const;
    std::string getProgramLog(std::uint32_t program) const;
    // The program's log from the last failed link, read before the failed
    // program was deleted; empty after a successful link.
    const std::string& getLinkLog() const { return linkLog_; }

    // Forgets the GL names without deleting them and empties the value
    // cache, before the program is rebuilt in place.
    void reset();

    std::uint32_t getProgram() const { return program_; }
    std::uint32_t getVertexShader() const { return vertexShader_; }
    std::uint32_t getFragmentShader() const { return fragmentShader_; }
    std::uint32_t getUsage() const { return usage_; }
    // -1 when the program lacks the uniform; 0 before updateUniforms.
    std::int32_t getBuiltinUniformLocation(BuiltinUniform uniform) const { return builtinUniforms_[uniform]; }
    const std::unordered_map<std::string, Uniform>& getUserUniforms() const { return userUniforms_; }
    const std::unordered_map<std::string, VertexAttrib>& getVertexAttribs() const { return vertexAttribs_; }
    // Null when the program has no such user uniform or attribute.
    const Uniform* getUniform(const std::string& name) const;
    const VertexAttrib* getVertexAttrib(const std::string& name) const;

    // The lines "#define <piece>" for the ";"-separated pieces of the
    // defines, each after a line feed, and a closing line feed; empty for
    // empty defines.
    static std::string buildDefinesPrologue(const std::string& defines);

private:
    bool compileShader(std::uint32_t& shader, std::uint32_t type, const char* source, const std::string& headers,
                       const std::string& prologue);
    void bindStandardAttribLocations();
    void parseVertexAttribs();
    void parseUniforms();
    void deleteShaders();
    void abandonProgram();
    void setProjectionUniforms(const Mat4& projection);
    void setModelViewUniforms(const Mat4& modelView, const Mat4& projection);
    void setNormalMatrix(const Mat4& modelView);
    void setTimeUniforms();
    void setRandomUniform();
    void setUniformMatrix3(std::int32_t location, const float* values);
    void setUniformFloat4(std::int32_t location, float x, float y, float z, float w);
    // The tops of the director's projection stacks (at most four), each
    // times the multiplier when one is given, identity for the rest.
    std::array<float, 16 * kMultiViewCount> multiViewMatrices(const Mat4* multiplier) const;

    std::uint32_t program_ = 0;
    std::uint32_t vertexShader_ = 0;
    std::uint32_t fragmentShader_ = 0;
    std::array<std::int32_t, UNIFORM_MAX> builtinUniforms_{};
    std::unordered_map<std::string, Uniform> userUniforms_;
    std::unordered_map<std::string, VertexAttrib> vertexAttribs_;
    std::unordered_map<std::int32_t, std::vector<std::uint8_t>> uniformValueCache_;
    std::string linkLog_;
    Director* director_ = nullptr;
    std::uint32_t usage_ = 0;
    // Source of "EN_Random01"; each program draws its own sequence.
    std::minstd_rand random_;
};

} // namespace engine
