/*
 * Copies the GL entry points GLEW has loaded into one process-wide table of untyped pointers, so
 * the fill must follow GLEW's own loading: a pointer copied earlier would stay null.
 */
#include "classes/client/render/gl_capabilities.h"

#include <GL/glew.h>

namespace {

// A function pointer does not convert to void* by itself; a null entry point stays null.
template <typename Function>
void* entry(Function function) {
    return reinterpret_cast<void*>(function);
}

} // namespace

GameGLFunctionTable& GetGameGLFunctionTable() {
    static GameGLFunctionTable table;
    return table;
}

void FillGameGLFunctionTable() {
    GameGLFunctionTable& table = GetGameGLFunctionTable();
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
    table.occlusionQueryTarget = GameGLFunctionTable::kSamplesPassed;
}
