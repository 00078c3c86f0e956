#pragma once

#include "tests/support/gl_fixture.h"

namespace testing_support {

// A GlTest whose context has GLEW's entry points loaded, for code that calls
// GL through GLEW (the engine's renderer).
class GlewTest : public GlTest {
protected:
    void SetUp() override;
};

} // namespace testing_support
