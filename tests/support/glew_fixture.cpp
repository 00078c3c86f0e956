#include "tests/support/glew_fixture.h"

#include <GL/glew.h>

namespace testing_support {

void GlewTest::SetUp() {
    GlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const GLenum status = glewInit();
    ASSERT_EQ(status, static_cast<GLenum>(GLEW_OK))
        << "GLEW could not load the GL entry points: " << reinterpret_cast<const char*>(glewGetErrorString(status));
    // GLEW may leave an error from probing the context; tests start clean.
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace testing_support
