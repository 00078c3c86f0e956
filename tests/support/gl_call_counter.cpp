/*
 * Records the GL calls of the program as text, such as "glUseProgram(3)", while a GlCallCounter
 * exists, and still passes them on to the driver. Functions reached through GLEW are caught by
 * swapping GLEW's pointers in the constructor and putting them back in the destructor; the GL 1.1
 * functions are caught by defining them here under their own names. Both kinds of wrapper build
 * the text with Recorder, which hands it to the counter in activeCounter. callsOf and count then
 * search the recorded list by function name.
 */
#include "tests/support/gl_call_counter.h"

#include <GL/glew.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace testing_support {

namespace {

// The counter that receives the calls; null means the wrappers just forward. There is a single
// slot and no locking, so use one counter at a time, on the thread that makes the GL calls.
GlCallCounter* activeCounter = nullptr;

// Buffer offsets travel as pointers; small values are shown as numbers.
constexpr std::uintptr_t kLargestShownOffset = 65535;

// Turns one argument into text by its type. The order of the branches matters: strings are
// pointers too, and would be shown as an address if the general pointer branch came first.
template <typename T>
std::string formatArgument(T value) {
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        return value != nullptr ? std::string(value) : std::string("null");
    } else if constexpr (std::is_pointer_v<T>) {
        const auto address = reinterpret_cast<std::uintptr_t>(value);
        // An offset of 12 is shown as "12" and a null pointer as "0". A real address differs from
        // run to run, so it becomes "ptr" to keep the text comparable.
        return address <= kLargestShownOffset ? std::to_string(address) : std::string("ptr");
    } else if constexpr (std::is_floating_point_v<T>) {
        char text[32];
        // "%g" keeps six significant digits and drops trailing zeros: 0.5f gives "0.5" and 1.0f
        // gives "1". Its longest output fits well within the 32 bytes.
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    } else {
        // Enums and booleans are integers in GL and appear as decimal numbers: GL_TEXTURE_2D
        // (0x0DE1) is "3553" and GL_TRUE is "1".
        return std::to_string(value);
    }
}

// A callable object, so that a macro can put a parenthesised argument list straight behind it:
// Recorder{"glDrawArrays"} followed by (mode, first, count) is a complete call.
struct Recorder {
    const char* name;

    template <typename... Arguments>
    void operator()(Arguments... arguments) const {
        // Tested before any text is built, so the wrappers cost little while nobody is counting.
        if (activeCounter == nullptr) {
            return;
        }
        std::string text = name;
        text += '(';
        // The fold below visits the arguments from left to right and clears this flag after the
        // first, so a comma goes before each later one. glDrawArrays with GL_TRIANGLES (4), 0 and
        // 6 gives "glDrawArrays(4, 0, 6)".
        bool first = true;
        ((text += (first ? "" : ", ") + formatArgument(arguments), first = false), ...);
        text += ')';
        GlCallCounter::record(std::move(text));
    }
};

// Entry points that GLEW loads: (GL name, GLEW pointer, pointer type,
// parameters, arguments).
#define TARNHOLD_GLEW_COUNTED(X)                                                                                       \
    X(glUseProgram, __glewUseProgram, PFNGLUSEPROGRAMPROC, (GLuint program), (program))                                \
    X(glDeleteProgram, __glewDeleteProgram, PFNGLDELETEPROGRAMPROC, (GLuint program), (program))                       \
    X(glActiveTexture, __glewActiveTexture, PFNGLACTIVETEXTUREPROC, (GLenum texture), (texture))                       \
    X(glEnableVertexAttribArray, __glewEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, (GLuint index),      \
      (index))                                                                                                         \
    X(glDisableVertexAttribArray, __glewDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC, (GLuint index),   \
      (index))                                                                                                         \
    X(glBindVertexArray, __glewBindVertexArray, PFNGLBINDVERTEXARRAYPROC, (GLuint array), (array))                     \
    X(glGenVertexArrays, __glewGenVertexArrays, PFNGLGENVERTEXARRAYSPROC, (GLsizei n, GLuint * arrays), (n, arrays))   \
    X(glDeleteVertexArrays, __glewDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC, (GLsizei n, const GLuint* arrays),  \
      (n, arrays))                                                                                                     \
    X(glGenBuffers, __glewGenBuffers, PFNGLGENBUFFERSPROC, (GLsizei n, GLuint * buffers), (n, buffers))                \
    X(glDeleteBuffers, __glewDeleteBuffers, PFNGLDELETEBUFFERSPROC, (GLsizei n, const GLuint* buffers), (n, buffers))  \
    X(glBindBuffer, __glewBindBuffer, PFNGLBINDBUFFERPROC, (GLenum target, GLuint buffer), (target, buffer))           \
    X(glBufferData, __glewBufferData, PFNGLBUFFERDATAPROC,                                                             \
      (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage))                   \
    X(glBufferSubData, __glewBufferSubData, PFNGLBUFFERSUBDATAPROC,                                                    \
      (GLenum target, GLintptr offset, GLsizeiptr size, const void* data), (target, offset, size, data))               \
    X(glVertexAttribPointer, __glewVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC,                                  \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),              \
      (index, size, type, normalized, stride, pointer))                                                                \
    X(glBindAttribLocation, __glewBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC,                                     \
      (GLuint program, GLuint index, const GLchar* name), (program, index, name))                                      \
    X(glCompileShader, __glewCompileShader, PFNGLCOMPILESHADERPROC, (GLuint shader), (shader))                         \
    X(glLinkProgram, __glewLinkProgram, PFNGLLINKPROGRAMPROC, (GLuint program), (program))                             \
    X(glUniform1i, __glewUniform1i, PFNGLUNIFORM1IPROC, (GLint location, GLint v0), (location, v0))                    \
    X(glUniform1f, __glewUniform1f, PFNGLUNIFORM1FPROC, (GLint location, GLfloat v0), (location, v0))                  \
    X(glUniform2f, __glewUniform2f, PFNGLUNIFORM2FPROC, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))  \
    X(glUniform3f, __glewUniform3f, PFNGLUNIFORM3FPROC, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2),          \
      (location, v0, v1, v2))                                                                                          \
    X(glUniform4f, __glewUniform4f, PFNGLUNIFORM4FPROC,                                                                \
      (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3), (location, v0, v1, v2, v3))                    \
    X(glUniform1fv, __glewUniform1fv, PFNGLUNIFORM1FVPROC, (GLint location, GLsizei count, const GLfloat* value),      \
      (location, count, value))                                                                                        \
    X(glUniform2fv, __glewUniform2fv, PFNGLUNIFORM2FVPROC, (GLint location, GLsizei count, const GLfloat* value),      \
      (location, count, value))                                                                                        \
    X(glUniform3fv, __glewUniform3fv, PFNGLUNIFORM3FVPROC, (GLint location, GLsizei count, const GLfloat* value),      \
      (location, count, value))                                                                                        \
    X(glUniform4fv, __glewUniform4fv, PFNGLUNIFORM4FVPROC, (GLint location, GLsizei count, const GLfloat* value),      \
      (location, count, value))                                                                                        \
    X(glUniformMatrix3fv, __glewUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC,                                           \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), (location, count, transpose, value)) \
    X(glUniformMatrix4fv, __glewUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC,                                           \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), (location, count, transpose, value))

// Makes a pair for one list entry: real_NAME, which holds GLEW's own pointer once a counter is
// installed, and counted_NAME, which records and then calls it. NAME may be used only with # and
// ##: GLEW defines these names as macros, and in any other place the preprocessor would expand
// them. The wrapper returns nothing, so the list can take only void functions.
#define TARNHOLD_DEFINE_GLEW_WRAPPER(NAME, POINTER, TYPE, PARAMETERS, ARGUMENTS)                                       \
    TYPE real_##NAME = nullptr;                                                                                        \
    void GLAPIENTRY counted_##NAME PARAMETERS {                                                                        \
        Recorder{#NAME} ARGUMENTS;                                                                                     \
        real_##NAME ARGUMENTS;                                                                                         \
    }

// The same list is used again for installing and removing, so an entry added to it is covered in
// all three places.
TARNHOLD_GLEW_COUNTED(TARNHOLD_DEFINE_GLEW_WRAPPER)

} // namespace

// The GL 1.1 entry points are exported by the GL library itself; GLEW has no
// pointer for them. Defining them here puts these wrappers in front of the
// library for every call made from this executable; each forwards to the
// library's own entry point.
#define TARNHOLD_DEFINE_GL11_WRAPPER(NAME, PARAMETERS, ARGUMENTS)                                                      \
    extern "C" void GLAPIENTRY NAME PARAMETERS {                                                                       \
        using Function = void(GLAPIENTRY*) PARAMETERS;                                                                 \
        static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, #NAME));                              \
        Recorder{#NAME} ARGUMENTS;                                                                                     \
        next ARGUMENTS;                                                                                                \
    }

// Each line defines the GL function itself, so a call from this program lands here first.
// RTLD_NEXT makes dlsym skip this definition and find the library's; calling the function by name
// would recurse without end. The lookup runs once, on the first call. These wrappers stay in place
// for the whole run and just forward while no counter is active. The parameters must agree with
// the GL header, which declares the same extern "C" functions.
TARNHOLD_DEFINE_GL11_WRAPPER(glEnable, (GLenum cap), (cap))
TARNHOLD_DEFINE_GL11_WRAPPER(glDisable, (GLenum cap), (cap))
TARNHOLD_DEFINE_GL11_WRAPPER(glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))
TARNHOLD_DEFINE_GL11_WRAPPER(glBindTexture, (GLenum target, GLuint texture), (target, texture))
TARNHOLD_DEFINE_GL11_WRAPPER(glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
TARNHOLD_DEFINE_GL11_WRAPPER(glDepthMask, (GLboolean flag), (flag))
TARNHOLD_DEFINE_GL11_WRAPPER(glDepthFunc, (GLenum func), (func))
TARNHOLD_DEFINE_GL11_WRAPPER(glCullFace, (GLenum mode), (mode))
TARNHOLD_DEFINE_GL11_WRAPPER(glFrontFace, (GLenum mode), (mode))
TARNHOLD_DEFINE_GL11_WRAPPER(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),
                             (mode, count, type, indices))
TARNHOLD_DEFINE_GL11_WRAPPER(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))

GlCallCounter::GlCallCounter() {
// Saves GLEW's pointer and puts the wrapper in its place. GLEW must have loaded its functions
// before the counter is made, because a null pointer is skipped and that function then goes
// unrecorded. The second test matters if the wrapper is already installed: saving it as real_NAME
// would make it call itself forever.
#define TARNHOLD_INSTALL_GLEW_WRAPPER(NAME, POINTER, TYPE, PARAMETERS, ARGUMENTS)                                      \
    if (POINTER != nullptr && POINTER != counted_##NAME) {                                                             \
        real_##NAME = POINTER;                                                                                         \
        POINTER = counted_##NAME;                                                                                      \
    }
    // One such block for each entry of the list. The counter becomes active after the last of
    // them.
    TARNHOLD_GLEW_COUNTED(TARNHOLD_INSTALL_GLEW_WRAPPER)
#undef TARNHOLD_INSTALL_GLEW_WRAPPER
    activeCounter = this;
}

// Undoes the constructor, after which the GLEW functions are called directly again.
GlCallCounter::~GlCallCounter() {
    // Cleared first, so that nothing can be recorded into a counter that is going away.
    activeCounter = nullptr;
// Restores a pointer only where the wrapper is still in it. If GLEW has loaded its functions again
// in the meantime, the newer pointer is kept and not replaced by the saved one.
#define TARNHOLD_REMOVE_GLEW_WRAPPER(NAME, POINTER, TYPE, PARAMETERS, ARGUMENTS)                                       \
    if (POINTER == counted_##NAME) {                                                                                   \
        POINTER = real_##NAME;                                                                                         \
    }
    TARNHOLD_GLEW_COUNTED(TARNHOLD_REMOVE_GLEW_WRAPPER)
#undef TARNHOLD_REMOVE_GLEW_WRAPPER
}

// Static, because the wrappers are plain functions without an object and find the counter through
// activeCounter. The list is in the order of the calls; a call that arrives with no counter is
// dropped.
void GlCallCounter::record(std::string call) {
    if (activeCounter != nullptr) {
        activeCounter->calls_.push_back(std::move(call));
    }
}

std::vector<std::string> GlCallCounter::callsOf(const std::string& function) const {
    std::vector<std::string> found;
    // The bracket makes the name match whole: "glUniform1f(" does not match a recorded
    // "glUniform1fv(...)".
    const std::string prefix = function + "(";
    for (const std::string& call : calls_) {
        // A recorded text shorter than the prefix simply compares as different.
        if (call.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

// Gives 0 both for a function that was not called and for one that has no wrapper here, so make
// sure a function is wrapped before relying on a zero.
int GlCallCounter::count(const std::string& function) const {
    return static_cast<int>(callsOf(function).size());
}

} // namespace testing_support
