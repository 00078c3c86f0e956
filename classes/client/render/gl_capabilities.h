#pragma once

#include <cstdint>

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
