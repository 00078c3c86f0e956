/*
 * Builds a GL program from source strings and feeds its uniforms. initWithSources compiles and
 * attaches the shaders, link fixes the standard attribute locations and fills the attribute and
 * uniform tables, and updateUniforms finds the built-in locations and usage bits that
 * setBuiltinUniforms depends on, so they run in that order. setBuiltinUniforms takes matrices and
 * frame time from the Director and hands them to the typed setters. Those share one byte cache
 * keyed by location, which drops uploads that repeat the stored value, and they write to the
 * program GL has in use, so this one must be current.
 */
#include "engine/renderer/gl_program.h"

#include "engine/frame/director.h"
#include "engine/renderer/gl_state_cache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

struct StandardAttrib {
    std::uint32_t location;
    const char* name;
};

// Fixed locations let one vertex layout serve different programs. Binding a name that a shader
// does not use is harmless in GL, so the whole table can be applied to any program.
constexpr StandardAttrib kStandardAttribs[] = {
    {GLProgram::VERTEX_ATTRIB_POSITION, "a_position"},    {GLProgram::VERTEX_ATTRIB_COLOR, "a_color"},
    {GLProgram::VERTEX_ATTRIB_TEX_COORD, "a_texCoord"},   {GLProgram::VERTEX_ATTRIB_TEX_COORD1, "a_texCoord1"},
    {GLProgram::VERTEX_ATTRIB_TEX_COORD2, "a_texCoord2"}, {GLProgram::VERTEX_ATTRIB_TEX_COORD3, "a_texCoord3"},
    {GLProgram::VERTEX_ATTRIB_NORMAL, "a_normal"},        {GLProgram::VERTEX_ATTRIB_TANGENT, "a_tangent"},
    {GLProgram::VERTEX_ATTRIB_BINORMAL, "a_binormal"},
};

// Usage bit of each built-in uniform, in index order (0: no bit).
constexpr std::uint32_t kUsageBits[GLProgram::UNIFORM_MAX] = {
    0,
    GLProgram::USAGE_P_MATRIX,
    GLProgram::USAGE_MULTIVIEW_P_MATRIX,
    GLProgram::USAGE_MV_MATRIX,
    GLProgram::USAGE_MVP_MATRIX,
    GLProgram::USAGE_MULTIVIEW_MVP_MATRIX,
    GLProgram::USAGE_NORMAL_MATRIX,
    GLProgram::USAGE_TIME,
    GLProgram::USAGE_TIME,
    GLProgram::USAGE_TIME,
    GLProgram::USAGE_RANDOM01,
    0,
    0,
    0,
    0,
};

// The sampler uniforms follow one another from UNIFORM_SAMPLER0, and updateUniforms relies on that
// when it adds 0 to 3 to the index.
constexpr int kSamplerCount = 4;
constexpr std::size_t kMat4Floats = 16;
constexpr std::size_t kMat3Floats = 9;
// Array uniforms are cut at "[" only when GL's longest name has room for one.
constexpr GLint kMinLengthForArrayCut = 4;
// "EN_Random01" draws four values in 0..1 from this many steps.
constexpr std::uint32_t kRandomSteps = 32767;

// The upper-left 3x3 of a column-major 4x4.
void upperLeft3x3(const Mat4& matrix, float* out) {
    // Both sides are column-major, but the source has four floats a column and the result three:
    // column 1, row 2 goes from m[6] to out[5].
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            out[column * 3 + row] = matrix.m[column * 4 + row];
        }
    }
}

} // namespace

// compileShader puts this text in front of both shader sources. EN_AmbientColor is named in
// kBuiltinUniformNames but not declared here, so a shader that uses it needs a declaration from
// elsewhere. The [4] lengths must keep pace with kMultiViewCount, the number of matrices uploaded
// to these arrays.
const char* const GLProgram::kBuiltinUniformHeader = "uniform mat4 EN_PMatrix;\n"
                                                     "uniform mat4 EN_MultiViewPMatrix[4];\n"
                                                     "uniform mat4 EN_MVMatrix;\n"
                                                     "uniform mat4 EN_MVPMatrix;\n"
                                                     "uniform mat4 EN_MultiViewMVPMatrix[4];\n"
                                                     "uniform mat3 EN_NormalMatrix;\n"
                                                     "uniform vec4 EN_Time;\n"
                                                     "uniform vec4 EN_SinTime;\n"
                                                     "uniform vec4 EN_CosTime;\n"
                                                     "uniform vec4 EN_Random01;\n"
                                                     "uniform sampler2D EN_Texture0;\n"
                                                     "uniform sampler2D EN_Texture1;\n"
                                                     "uniform sampler2D EN_Texture2;\n"
                                                     "uniform sampler2D EN_Texture3;\n"
                                                     "//ENGINE INCLUDES END\n\n";

// The position in this list is the uniform's index: updateUniforms uses the same i for the name,
// the stored location and kUsageBits. A new entry has to go into the same place in both tables and
// in the enum.
const std::array<const char*, GLProgram::UNIFORM_MAX> GLProgram::kBuiltinUniformNames = {
    "EN_AmbientColor", "EN_PMatrix",  "EN_MultiViewPMatrix", "EN_MVMatrix", "EN_MVPMatrix", "EN_MultiViewMVPMatrix",
    "EN_NormalMatrix", "EN_Time",     "EN_SinTime",          "EN_CosTime",  "EN_Random01",  "EN_Texture0",
    "EN_Texture1",     "EN_Texture2", "EN_Texture3",
};

GLProgram::GLProgram() : director_(Director::getInstance()) {}

GLProgram::~GLProgram() {
    // Shaders can still exist here if compiling or linking failed, or if link was never called; a
    // successful link has already deleted them.
    deleteShaders();
    if (program_ != 0) {
        GLStateCache::deleteProgram(program_);
    }
    clearUniformValueCache();
}

// After a successful link both shader numbers print as 0, because link deletes the shaders.
std::string GLProgram::description() const {
    char text[128];
    std::snprintf(text, sizeof text,
                  "<GLProgram = %08" PRIXPTR " | Program = %i, VertexShader = %i, FragmentShader = %i>",
                  reinterpret_cast<std::uintptr_t>(this), static_cast<int>(program_), static_cast<int>(vertexShader_),
                  static_cast<int>(fragmentShader_));
    return text;
}

// --- Building ----------------------------------------------------------------

std::string GLProgram::buildDefinesPrologue(const std::string& defines) {
    if (defines.empty()) {
        return {};
    }
    std::string pieces = defines;
    // The added ";" lets the loop treat the last define like the others. "A;B 2" becomes "A;B 2;"
    // and yields "#define A" and "#define B 2" on lines of their own.
    if (pieces.back() != ';') {
        pieces += ';';
    }
    std::string prologue;
    std::size_t start = 0;
    for (std::size_t end = pieces.find(';'); end != std::string::npos; end = pieces.find(';', start)) {
        // Empty pieces, as in "A;;B", are skipped; a bare "#define" would not compile.
        if (end > start) {
            prologue += "\n#define ";
            prologue.append(pieces, start, end - start);
        }
        start = end + 1;
    }
    prologue += '\n';
    return prologue;
}

bool GLProgram::initWithSources(const char* vertexSource, const char* fragmentSource, const std::string& headers,
                                const std::string& defines) {
    // Needs a current GL context. A null source leaves that stage out. On failure the program is
    // dropped but the shader handles stay, so getShaderLog can still be asked why; the destructor
    // deletes them later.
    program_ = glCreateProgram();
    const std::string prologue = buildDefinesPrologue(defines);
    vertexShader_ = 0;
    fragmentShader_ = 0;
    if (vertexSource != nullptr && !compileShader(vertexShader_, GL_VERTEX_SHADER, vertexSource, headers, prologue)) {
        abandonProgram();
        return false;
    }
    if (fragmentSource != nullptr &&
        !compileShader(fragmentShader_, GL_FRAGMENT_SHADER, fragmentSource, headers, prologue)) {
        abandonProgram();
        return false;
    }
    if (vertexShader_ != 0) {
        glAttachShader(program_, vertexShader_);
    }
    if (fragmentShader_ != 0) {
        glAttachShader(program_, fragmentShader_);
    }
    // Cached values belong to the locations of an earlier program and would wrongly suppress the
    // first uploads to this one.
    clearUniformValueCache();
    return true;
}

bool GLProgram::compileShader(std::uint32_t& shader, std::uint32_t type, const char* source, const std::string& headers,
                              const std::string& prologue) {
    shader = glCreateShader(type);
    // GL joins the four strings in this order. A #version directive must come before any
    // declaration, so it has to stand in headers; the defines come after the built-in uniforms and
    // therefore affect only the source itself.
    const GLchar* strings[] = {headers.c_str(), kBuiltinUniformHeader, prologue.c_str(), source};
    // With null lengths GL reads each string up to its terminating zero.
    glShaderSource(shader, 4, strings, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

// A program whose shaders did not compile must not be linked later: on a
// compatibility context an empty program links and would draw with fixed
// function state.
void GLProgram::abandonProgram() {
    if (program_ != 0) {
        GLStateCache::deleteProgram(program_);
        program_ = 0;
    }
}

void GLProgram::bindAttribLocation(const std::string& name, std::uint32_t location) {
    // GL applies a binding at the next link, so this has to be called between initWithSources and
    // link. For a name in kStandardAttribs link binds again, and the standard location wins.
    if (program_ != 0) {
        glBindAttribLocation(program_, location, name.c_str());
    }
}

bool GLProgram::link() {
    if (program_ == 0) {
        return false;
    }
    // Has to come before glLinkProgram, since locations are settled during linking.
    bindStandardAttribLocations();
    glLinkProgram(program_);
    GLint status = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    linkLog_.clear();
    if (status != GL_TRUE) {
        // The log belongs to the program object and must be read before abandonProgram deletes it.
        // A successful link leaves linkLog_ empty.
        linkLog_ = getProgramLog(program_);
        abandonProgram();
        return false;
    }
    parseVertexAttribs();
    parseUniforms();
    // GL only marks attached shaders for deletion, so the linked program keeps working and they
    // are freed along with it.
    deleteShaders();
    return true;
}

void GLProgram::bindStandardAttribLocations() {
    for (const StandardAttrib& attrib : kStandardAttribs) {
        glBindAttribLocation(program_, attrib.location, attrib.name);
    }
}

void GLProgram::parseVertexAttribs() {
    // Cleared before the early return, so a program without active attributes does not keep
    // entries from an earlier link.
    vertexAttribs_.clear();
    GLint count = 0;
    GLint maxLength = 0;
    glGetProgramiv(program_, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(program_, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    if (count <= 0 || maxLength <= 0) {
        return;
    }
    std::vector<GLchar> buffer(static_cast<std::size_t>(maxLength) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        VertexAttrib attrib;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program_, static_cast<GLuint>(i), maxLength, nullptr, &size, &type, buffer.data());
        // The spare byte at the end keeps the name terminated whatever GL wrote.
        buffer[static_cast<std::size_t>(maxLength)] = '\0';
        attrib.name = buffer.data();
        attrib.size = size;
        attrib.type = type;
        // GL gives -1 for names without a location, such as gl_ built-ins; as an unsigned index
        // that becomes 0xFFFFFFFF.
        attrib.index = static_cast<std::uint32_t>(glGetAttribLocation(program_, attrib.name.c_str()));
        vertexAttribs_[attrib.name] = attrib;
    }
}

void GLProgram::parseUniforms() {
    userUniforms_.clear();
    GLint count = 0;
    GLint maxLength = 0;
    glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program_, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (count < 1 || maxLength < 1) {
        return;
    }
    std::vector<GLchar> buffer(static_cast<std::size_t>(maxLength) + 1, '\0');
    const std::size_t prefixLength = std::strlen(kBuiltinPrefix);
    for (GLint i = 0; i < count; ++i) {
        Uniform uniform;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program_, static_cast<GLuint>(i), maxLength, nullptr, &size, &type, buffer.data());
        buffer[static_cast<std::size_t>(maxLength)] = '\0';
        std::string name = buffer.data();
        // Names with the built-in prefix stay out of the user table, so getUniform returns null
        // for them; updateUniforms looks up the built-in locations by name.
        if (name.compare(0, prefixLength, kBuiltinPrefix) == 0) {
            continue;
        }
        if (maxLength >= kMinLengthForArrayCut) {
            // GL reports an array as "u_weights[0]"; it is stored and looked up as "u_weights",
            // while size keeps the number of elements.
            const std::size_t bracket = name.rfind('[');
            if (bracket != std::string::npos) {
                name.erase(bracket);
            }
        }
        uniform.location = glGetUniformLocation(program_, name.c_str());
        // An unknown name only raises GL_INVALID_OPERATION; do not leave it
        // for the next caller's error check.
        glGetError();
        uniform.size = size;
        uniform.type = type;
        uniform.name = name;
        userUniforms_[name] = uniform;
    }
}

void GLProgram::deleteShaders() {
    if (vertexShader_ != 0) {
        glDeleteShader(vertexShader_);
        vertexShader_ = 0;
    }
    if (fragmentShader_ != 0) {
        glDeleteShader(fragmentShader_);
        fragmentShader_ = 0;
    }
}

void GLProgram::updateUniforms() {
    // Rebuilt from zero, so that a uniform missing from the newly linked program does not keep its
    // bit. Without a bit, setBuiltinUniforms skips the work of computing that value.
    usage_ = 0;
    for (int i = 0; i < UNIFORM_MAX; ++i) {
        builtinUniforms_[i] = glGetUniformLocation(program_, kBuiltinUniformNames[i]);
        if (builtinUniforms_[i] != -1) {
            usage_ |= kUsageBits[i];
        }
    }
    // glUniform calls write to the program in use, so it must be bound before the samplers are
    // set.
    GLStateCache::useProgram(program_);
    for (int i = 0; i < kSamplerCount; ++i) {
        // Ties EN_Texture0 to texture unit 0 and so on up to unit 3. A sampler the shader does not
        // use has location -1, which cacheUniformValue rejects.
        setUniformInt(builtinUniforms_[UNIFORM_SAMPLER0 + i], i);
    }
    glGetError();
}

// Forgets the GL names without deleting the objects. With these at 0 the destructor makes no GL
// delete calls, which suits objects that went away with their context.
void GLProgram::reset() {
    program_ = 0;
    vertexShader_ = 0;
    fragmentShader_ = 0;
    builtinUniforms_.fill(0);
    clearUniformValueCache();
}

// --- Built-in uniforms ---------------------------------------------------------

void GLProgram::setBuiltinUniforms() {
    setBuiltinUniforms(director_->getMatrix(Director::MatrixStackType::MODELVIEW));
}

void GLProgram::setBuiltinUniforms(const Mat4& modelView) {
    // Projection stack 0 serves the single-view uniforms; the multi-view ones read the stacks
    // themselves in multiViewMatrices.
    const Mat4& projection = director_->getProjectionMatrix(0);
    setProjectionUniforms(projection);
    setModelViewUniforms(modelView, projection);
    if (usage_ & USAGE_NORMAL_MATRIX) {
        setNormalMatrix(modelView);
    }
    // One bit stands for the three time vectors. If the shader uses just one of them, the others
    // have location -1 and are dropped by the cache check.
    if (usage_ & USAGE_TIME) {
        setTimeUniforms();
    }
    if (usage_ & USAGE_RANDOM01) {
        setRandomUniform();
    }
}

void GLProgram::setProjectionUniforms(const Mat4& projection) {
    if (usage_ & USAGE_P_MATRIX) {
        setUniformMat4Array(builtinUniforms_[UNIFORM_P_MATRIX], projection.m, 1);
    }
    if (usage_ & USAGE_MULTIVIEW_P_MATRIX) {
        const auto matrices = multiViewMatrices(nullptr);
        setUniformMat4Array(builtinUniforms_[UNIFORM_MULTIVIEW_P_MATRIX], matrices.data(), kMultiViewCount);
    }
}

void GLProgram::setModelViewUniforms(const Mat4& modelView, const Mat4& projection) {
    if (usage_ & USAGE_MV_MATRIX) {
        setUniformMat4Array(builtinUniforms_[UNIFORM_MV_MATRIX], modelView.m, 1);
    }
    if (usage_ & USAGE_MVP_MATRIX) {
        Mat4 modelViewProjection;
        // The combined matrix is computed here once per call, so the shader need not multiply
        // projection and model-view for each vertex.
        Mat4::multiply(projection, modelView, &modelViewProjection);
        setUniformMat4Array(builtinUniforms_[UNIFORM_MVP_MATRIX], modelViewProjection.m, 1);
    }
    if (usage_ & USAGE_MULTIVIEW_MVP_MATRIX) {
        const auto matrices = multiViewMatrices(&modelView);
        setUniformMat4Array(builtinUniforms_[UNIFORM_MULTIVIEW_MVP_MATRIX], matrices.data(), kMultiViewCount);
    }
}

std::array<float, 16 * GLProgram::kMultiViewCount> GLProgram::multiViewMatrices(const Mat4* multiplier) const {
    std::array<float, 16 * kMultiViewCount> floats{};
    // Limits the reads to stacks that exist and to slots the array has.
    const std::size_t stacks = std::min(director_->getProjectionStackCount(), kMultiViewCount);
    for (std::size_t i = 0; i < kMultiViewCount; ++i) {
        Mat4 matrix;
        // Slots past the last stack get a default-constructed Mat4, so the full array is uploaded
        // whatever the stack count. With two stacks, floats 0 to 31 come from the Director and the
        // rest from the default.
        if (i < stacks) {
            matrix = director_->getProjectionMatrix(i);
            if (multiplier != nullptr) {
                // The product is written over its own left operand, so Mat4::multiply has to keep
                // accepting an output that is also an input.
                Mat4::multiply(matrix, *multiplier, &matrix);
            }
        }
        std::copy(matrix.m, matrix.m + kMat4Floats, floats.begin() + static_cast<std::ptrdiff_t>(i * kMat4Floats));
    }
    return floats;
}

void GLProgram::setNormalMatrix(const Mat4& modelView) {
    Mat4 normal = modelView;
    // Normals are directions, so the translation must play no part in the inverse.
    normal.m[12] = 0.0f;
    normal.m[13] = 0.0f;
    normal.m[14] = 0.0f;
    // The inverse transpose keeps normals perpendicular to surfaces under uneven scaling: a scale
    // of (2, 1, 1) becomes (0.5, 1, 1). The result is not normalized. A matrix that cannot be
    // inverted, such as one with a zero scale, skips the transpose and is still uploaded.
    if (normal.invert()) {
        normal.transpose();
    }
    float values[kMat3Floats];
    upperLeft3x3(normal, values);
    setUniformMatrix3(builtinUniforms_[UNIFORM_NORMAL_MATRIX], values);
}

// Shader time is frames times the frame interval, not wall time, so a paused
// or slowed game animates its shaders in step with everything else.
void GLProgram::setTimeUniforms() {
    const float t = static_cast<float>(director_->getTotalFrames()) * director_->getAnimationInterval();
    // 120 frames at an interval of 1/60 make t = 2, so EN_Time is (0.2, 2, 4, 8).
    setUniformFloat4(builtinUniforms_[UNIFORM_TIME], t / 10.0f, t, t * 2.0f, t * 4.0f);
    setUniformFloat4(builtinUniforms_[UNIFORM_SIN_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::sin(t));
    setUniformFloat4(builtinUniforms_[UNIFORM_COS_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::cos(t));
}

void GLProgram::setRandomUniform() {
    float values[4];
    for (float& value : values) {
        // The remainder runs from 0 to 32767 and is divided by 32767, so both 0 and 1 can occur.
        // New values are drawn on each call, so two draws in one frame can differ.
        value = static_cast<float>(random_() % (kRandomSteps + 1)) / static_cast<float>(kRandomSteps);
    }
    setUniformFloat4(builtinUniforms_[UNIFORM_RANDOM01], values[0], values[1], values[2], values[3]);
}

// --- Uniform value cache -----------------------------------------------------------

bool GLProgram::cacheUniformValue(std::int32_t location, const void* bytes, std::size_t byteCount) {
    // Returns true when the caller must upload. The value is stored before that upload happens, so
    // a caller that got true and skipped the GL call would leave the cache out of step. Negative
    // locations mean an inactive uniform and are neither stored nor uploaded.
    if (location < 0) {
        return false;
    }
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    auto found = uniformValueCache_.find(location);
    if (found == uniformValueCache_.end()) {
        uniformValueCache_.emplace(location, std::vector<std::uint8_t>(first, first + byteCount));
        return true;
    }
    std::vector<std::uint8_t>& stored = found->second;
    // A longer value than the stored one replaces it whole and is uploaded without a comparison,
    // as the extra elements are not known yet.
    if (stored.size() < byteCount) {
        stored.assign(first, first + byteCount);
        return true;
    }
    // Only the first byteCount bytes are compared and replaced. After 4 matrices (256 bytes), an
    // upload of 1 checks 64 bytes and keeps the other 192, just as GL keeps the later array
    // elements. The comparison is by bytes, so 0.0 and -0.0 count as different.
    if (std::equal(first, first + byteCount, stored.begin())) {
        return false;
    }
    std::copy(first, first + byteCount, stored.begin());
    return true;
}

void GLProgram::clearUniformValueCache() {
    uniformValueCache_.clear();
}

void GLProgram::setUniformInt(std::int32_t location, std::int32_t value) {
    // A glUniform call made elsewhere for the same location would bypass the cache, and a later
    // set of the old value here would then be dropped.
    if (cacheUniformValue(location, &value, sizeof value)) {
        glUniform1i(location, value);
    }
}

void GLProgram::setUniformFloat(std::int32_t location, float value) {
    if (cacheUniformValue(location, &value, sizeof value)) {
        glUniform1f(location, value);
    }
}

void GLProgram::setUniformFloat2(std::int32_t location, float first, float second) {
    const float values[2] = {first, second};
    if (cacheUniformValue(location, values, sizeof values)) {
        glUniform2f(location, first, second);
    }
}

void GLProgram::setUniformFloat4(std::int32_t location, float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    if (cacheUniformValue(location, values, sizeof values)) {
        glUniform4f(location, x, y, z, w);
    }
}

void GLProgram::setUniformMatrix3(std::int32_t location, const float* values) {
    if (cacheUniformValue(location, values, kMat3Floats * sizeof(float))) {
        glUniformMatrix3fv(location, 1, GL_FALSE, values);
    }
}

// The array setters take a count of elements; none (or a negative count)
// uploads nothing.
void GLProgram::setUniformFloatArray(std::int32_t location, const float* values, std::int32_t count) {
    // The count is tested first because a negative one would turn into a huge size when cast.
    if (count > 0 && cacheUniformValue(location, values, sizeof(float) * static_cast<std::size_t>(count))) {
        glUniform1fv(location, count, values);
    }
}

void GLProgram::setUniformVec2Array(std::int32_t location, const float* values, std::int32_t count) {
    // The count is in vectors, not floats: 3 elements read 6 floats, or 24 bytes, from values.
    if (count > 0 && cacheUniformValue(location, values, 2 * sizeof(float) * static_cast<std::size_t>(count))) {
        glUniform2fv(location, count, values);
    }
}

void GLProgram::setUniformVec3Array(std::int32_t location, const float* values, std::int32_t count) {
    if (count > 0 && cacheUniformValue(location, values, 3 * sizeof(float) * static_cast<std::size_t>(count))) {
        glUniform3fv(location, count, values);
    }
}

void GLProgram::setUniformVec4Array(std::int32_t location, const float* values, std::int32_t count) {
    if (count > 0 && cacheUniformValue(location, values, 4 * sizeof(float) * static_cast<std::size_t>(count))) {
        glUniform4fv(location, count, values);
    }
}

void GLProgram::setUniformMat4Array(std::int32_t location, const float* values, std::int32_t count) {
    if (count > 0 &&
        cacheUniformValue(location, values, kMat4Floats * sizeof(float) * static_cast<std::size_t>(count))) {
        // GL_FALSE means no transposing, so the floats must already be column-major, as in
        // Mat4::m.
        glUniformMatrix4fv(location, count, GL_FALSE, values);
    }
}

// --- Lookups and logs ----------------------------------------------------------

const GLProgram::Uniform* GLProgram::getUniform(const std::string& name) const {
    // Array uniforms are found by their name without brackets. The pointer leads into the table
    // and is invalid after the next successful link, which clears it.
    auto found = userUniforms_.find(name);
    return found == userUniforms_.end() ? nullptr : &found->second;
}

const GLProgram::VertexAttrib* GLProgram::getVertexAttrib(const std::string& name) const {
    auto found = vertexAttribs_.find(name);
    return found == vertexAttribs_.end() ? nullptr : &found->second;
}

std::string GLProgram::getShaderLog(std::uint32_t shader) const {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return {};
    }
    // GL's length already counts the terminating zero; the extra byte keeps the text terminated in
    // any case.
    std::vector<GLchar> text(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    return text.data();
}

std::string GLProgram::getProgramLog(std::uint32_t program) const {
    // link passes the program here before dropping it; afterwards the text is available from
    // linkLog_ only.
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return {};
    }
    std::vector<GLchar> text(static_cast<std::size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    return text.data();
}

} // namespace engine
