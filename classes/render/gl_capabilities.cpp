/*
 * Collects what the GL driver can do, from function pointers copied out of GLEW and from the
 * engine configuration's version and extension list. The order matters: GLEW is loaded,
 * FillGameGLFunctionTable copies the pointers, the configuration gathers its facts, and only then
 * may the first question be asked. That question, whichever it is, computes all answers at once
 * and may also change the query target in the shared table. The gl_ functions at the end forward
 * to the one GLCapabilities object.
 */
#include "classes/render/gl_capabilities.h"

#include "engine/platform/configuration.h"

#include <GL/glew.h>

namespace {

// From GL 4.3 on (and with the ES 3 compatibility extension) the driver
// knows the conservative any-samples target.
constexpr float kConservativeQueryVersion = 4.3f;
// Above this version queries are taken as present without an extension.
constexpr float kOcclusionQueryCoreAboveVersion = 4.5f;

template <typename Function>
void* entry(Function function) {
    // Drops the function's type so that all entries fit one table; a user must cast an entry back
    // to its exact GL signature before calling it.
    return reinterpret_cast<void*>(function);
}

float configurationFloat(const char* key) {
    const engine::Value value = engine::Configuration::getInstance()->getValue(key);
    // A missing version counts as 0, which fails every version test, so only extensions can then
    // turn a feature on.
    return value.isNull() ? 0.0f : value.asFloat();
}

std::string configurationString(const char* key) {
    const engine::Value value = engine::Configuration::getInstance()->getValue(key);
    return value.isNull() ? std::string() : value.asString();
}

bool hasExtension(const char* name) {
    return engine::Configuration::getInstance()->hasGLExtension(name);
}

// The target must be one the driver accepts: asking for a conservative query
// of a driver that only knows sample counts makes every query fail.
std::uint32_t bestQueryTarget(float version) {
    // Tried from the most to the least specialised target. Version 4.6 takes the conservative one
    // without an extension; version 3.3 needs ES3_compatibility for it, else gets any-samples with
    // occlusion_query2, else the plain sample count.
    if (version >= kConservativeQueryVersion || hasExtension("ES3_compatibility")) {
        return kQueryAnySamplesPassedConservative;
    }
    if (hasExtension("occlusion_query2")) {
        return kQueryAnySamplesPassed;
    }
    return GameGLFunctionTable::kSamplesPassed;
}

} // namespace

GameGLFunctionTable& GetGameGLFunctionTable() {
    static GameGLFunctionTable table;
    return table;
}

void FillGameGLFunctionTable() {
    GameGLFunctionTable& table = GetGameGLFunctionTable();
    // GLEW's names are pointers that stay null until it has loaded them, so filling the table
    // earlier would store nulls.
    table.renderbufferStorageMultisample = entry(glRenderbufferStorageMultisample);
    table.blitFramebuffer = entry(glBlitFramebuffer);
    table.getInternalformativ = entry(glGetInternalformativ);
    table.texImage3D = entry(glTexImage3D);
    table.texSubImage3D = entry(glTexSubImage3D);
    table.compressedTexImage3D = entry(glCompressedTexImage3D);
    table.beginQuery = entry(glBeginQuery);
    table.endQuery = entry(glEndQuery);
    table.genQueries = entry(glGenQueries);
    table.getQueryObjectuiv = entry(glGetQueryObjectuiv);
    // Puts back the default target, so a refill after the answers were computed loses the chosen
    // one: computeOnce will not choose again.
    table.occlusionQueryTarget = GameGLFunctionTable::kSamplesPassed;
}

bool gl_SupportsOcclusionQuery(GameGLFunctionTable& table) {
    // Without genQueries no query object can be made, so neither version nor extensions are
    // consulted and the target stays as it was.
    if (table.genQueries == nullptr) {
        return false;
    }
    const float version = configurationFloat("gl.version.float");
    // "occlusion_query" also finds "occlusion_query2" and the ES boolean one.
    const bool supported = hasExtension("occlusion_query") || version > kOcclusionQueryCoreAboveVersion;
    // The version test is strict: 4.5 without a matching extension is unsupported, 4.6 is
    // supported. The target changes only on success.
    if (supported) {
        table.occlusionQueryTarget = bestQueryTarget(version);
    }
    return supported;
}

bool GLCapabilities::hasTexture3D() {
    computeOnce();
    return hasTexture3D_;
}

bool GLCapabilities::hasNvxGpuMemoryInfo() {
    computeOnce();
    return hasNvxGpuMemoryInfo_;
}

bool GLCapabilities::hasAtiMemInfo() {
    computeOnce();
    return hasAtiMemInfo_;
}

bool GLCapabilities::hasOcclusionQuery() {
    computeOnce();
    return hasOcclusionQuery_;
}

float GLCapabilities::version() {
    computeOnce();
    return version_;
}

float GLCapabilities::shadingLanguageVersion() {
    computeOnce();
    return shadingLanguageVersion_;
}

std::string GLCapabilities::renderer() {
    computeOnce();
    return renderer_;
}

void GLCapabilities::resetForTest() {
    *this = GLCapabilities();
    // The target lives in the table, outside this object, so the assignment above does not reset
    // it. Left alone, an earlier choice would survive a recomputation that finds queries
    // unsupported.
    GetGameGLFunctionTable().occlusionQueryTarget = GameGLFunctionTable::kSamplesPassed;
}

void GLCapabilities::computeOnce() {
    if (computed_) {
        return;
    }
    // From here on the answers are final, even if the table or configuration was not ready yet;
    // only resetForTest clears the flag.
    computed_ = true;
    GameGLFunctionTable& table = GetGameGLFunctionTable();
    hasTexture3D_ =
        table.texImage3D != nullptr && table.texSubImage3D != nullptr && table.compressedTexImage3D != nullptr;
    // Besides answering, this writes the chosen target into the table, so even a first call to
    // version() can change it.
    hasOcclusionQuery_ = gl_SupportsOcclusionQuery(table);
    hasNvxGpuMemoryInfo_ = hasExtension("GL_NVX_gpu_memory_info");
    hasAtiMemInfo_ = hasExtension("GL_ATI_meminfo");
    version_ = configurationFloat("gl.version.float");
    shadingLanguageVersion_ = configurationFloat("gl.sl.version.float");
    renderer_ = configurationString("gl.renderer");
}

GLCapabilities& GetGLCapabilities() {
    static GLCapabilities capabilities;
    return capabilities;
}

bool gl_HasTexture3D() {
    return GetGLCapabilities().hasTexture3D();
}

bool gl_HasNvxGpuMemoryInfo() {
    return GetGLCapabilities().hasNvxGpuMemoryInfo();
}

bool gl_HasAtiMemInfo() {
    return GetGLCapabilities().hasAtiMemInfo();
}

bool gl_HasOcclusionQuery() {
    return GetGLCapabilities().hasOcclusionQuery();
}

float gl_GetVersion() {
    return GetGLCapabilities().version();
}

float gl_GetShadingLanguageVersion() {
    return GetGLCapabilities().shadingLanguageVersion();
}

std::string gl_GetRenderer() {
    return GetGLCapabilities().renderer();
}
