#include "tests/support/gl_fixture.h"

#include <GLFW/glfw3.h>

namespace {

using testing_support::GlTest;

TEST_F(GlTest, ClearColourReadsBack) {
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    auto pixel = readPixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(pixel[0], 255);
    // 0.5 lands on 127 or 128 depending on the rounding of the renderer.
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
}

TEST_F(GlTest, ContextIsCompatibilityProfile) {
    // Luminance formats and shaders without #version need a compatibility
    // context; a core profile would refuse the fixed pipeline's glBegin.
    GLint mask = 0;
    glGetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &mask);
    EXPECT_EQ(mask & 0x1 /* CORE */, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
