/*
 * Holds the process-wide records of the frame buffer, shadow map and drawing settings, handed out
 * by reference so that a change is seen by every user, and wraps the GL error and limit queries.
 */
#include "classes/vantor/renderer/frame_buffer_settings.h"

#include "classes/common/message_box_once.h"
#include "classes/common/string_helper.h"

#include <GL/glew.h>

namespace {

// More pending errors than GL has error flags means no context to ask.
constexpr int kMaxPendingErrors = 16;

std::int32_t glInteger(GLenum name) {
    // Stays 0 when GL writes nothing, which callers can read as no answer.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

FrameBufferErrorReport& errorReport() {
    static FrameBufferErrorReport report;
    return report;
}

} // namespace

FrameBufferSettings& GetFrameBufferSettings() {
    static FrameBufferSettings settings;
    return settings;
}

ShadowMapSettings& GetShadowMapSettings() {
    static ShadowMapSettings settings;
    return settings;
}

RenderSwitches& GetRenderSwitches() {
    static RenderSwitches switches;
    return switches;
}

void r_SetFrameBufferErrorReport(FrameBufferErrorReport report) {
    errorReport() = std::move(report);
}

void r_ReportFrameBufferError(const char* title, std::uint32_t error) {
    std::string text;
    // Pads to four digits, so error 0x502 reads "OpenGL error 0x0502".
    StringFormat(text, "OpenGL error 0x%04X", error);
    // An empty function tests false, so installing one brings the message box back.
    if (errorReport())
        errorReport()(title, text);
    else
        ShowMessageBoxOnce(title, text.c_str());
}

void r_ClearGlErrors() {
    for (int i = 0; i < kMaxPendingErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
}

std::int32_t r_MaxRenderbufferSize() {
    return glInteger(GL_MAX_RENDERBUFFER_SIZE);
}

std::int32_t r_MaxTextureSize() {
    return glInteger(GL_MAX_TEXTURE_SIZE);
}
