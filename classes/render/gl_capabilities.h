#pragma once

#include <cstdint>
#include <string>

// The game's table of optional GL functions: an entry is null when the
// driver lacks the function, and every user tests it first. Filled once at
// start-up, once the GL context exists.
struct GameGLFunctionTable {
    // GL_SAMPLES_PASSED: the query target of occlusion queries.
    static constexpr std::uint32_t kSamplesPassed = 0x8914;

    void* renderbufferStorageMultisample = nullptr; // glRenderbufferStorageMultisample
    void* blitFramebuffer = nullptr;                // glBlitFramebuffer
    void* getInternalformativ = nullptr;            // glGetInternalformativ
    void* texImage3D = nullptr;                     // glTexImage3D
    void* texSubImage3D = nullptr;                  // glTexSubImage3D
    void* compressedTexImage3D = nullptr;           // glCompressedTexImage3D
    void* beginQuery = nullptr;                     // glBeginQuery
    void* endQuery = nullptr;                       // glEndQuery
    void* genQueries = nullptr;                     // glGenQueries
    void* getQueryObjectuiv = nullptr;              // glGetQueryObjectuiv
    std::uint32_t occlusionQueryTarget = kSamplesPassed;
};

GameGLFunctionTable& GetGameGLFunctionTable();
// Copies the entry points of the current context (GLEW must be loaded).
void FillGameGLFunctionTable();

// Query targets of occlusion queries.
inline constexpr std::uint32_t kQueryAnySamplesPassed = 0x8C2F;             // GL_ANY_SAMPLES_PASSED
inline constexpr std::uint32_t kQueryAnySamplesPassedConservative = 0x8D6A; // GL_ANY_SAMPLES_PASSED_CONSERVATIVE

// Whether occlusion queries work with the table's functions and the engine
// configuration's extensions and version; when they do, the table's query
// target becomes the best one the driver knows (a conservative any-samples
// query, a plain any-samples query, or a sample count).
bool gl_SupportsOcclusionQuery(GameGLFunctionTable& table);

// Answers about the GL driver, computed at the first question from the game
// table and the engine configuration (which must have collected the driver's
// information by then) and kept for the run: a later change of either is
// not seen. One object for the process; main thread only.
class GLCapabilities {
public:
    bool hasTexture3D();
    // The video-memory extensions GL_NVX_gpu_memory_info and GL_ATI_meminfo.
    bool hasNvxGpuMemoryInfo();
    bool hasAtiMemInfo();
    // May change the game table's query target when first asked.
    bool hasOcclusionQuery();
    // "gl.version.float", "gl.sl.version.float" (0 when absent) and
    // "gl.renderer" (empty when absent) of the configuration.
    float version();
    float shadingLanguageVersion();
    std::string renderer();

    // Forgets the answers and puts the table's query target back, so that
    // the next question computes them again.
    void resetForTest();

private:
    void computeOnce();

    bool computed_ = false;
    bool hasTexture3D_ = false;
    bool hasNvxGpuMemoryInfo_ = false;
    bool hasAtiMemInfo_ = false;
    bool hasOcclusionQuery_ = false;
    float version_ = 0.0f;
    float shadingLanguageVersion_ = 0.0f;
    std::string renderer_;
};

GLCapabilities& GetGLCapabilities();

// The render layer's names for the answers of GetGLCapabilities().
bool gl_HasTexture3D();
bool gl_HasNvxGpuMemoryInfo();
bool gl_HasAtiMemInfo();
bool gl_HasOcclusionQuery();
float gl_GetVersion();
float gl_GetShadingLanguageVersion();
std::string gl_GetRenderer();
