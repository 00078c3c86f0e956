#include "tests/support/gl_fixture.h"
#include "tests/support/sanitizer_build.h"

#include <GLFW/glfw3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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

#if defined(TARNHOLD_ADDRESS_SANITIZER)
// The GL programs run with the leak check on. Mesa unloads its driver when the
// display closes, which used to leave its own blocks unattributable; the probe
// leaks one block of ours after a whole GL session and must see exactly that.
TEST(GlLeakCheckTest, AGlProgramReportsItsOwnLeakAndNothingOfMesa) {
    TARNHOLD_REQUIRE_DISPLAY();
    std::string errorPath = ::testing::TempDir() + "gl_leak_probe.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("ASAN_OPTIONS=", 0) != 0)
            environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string probe = GL_LEAK_PROBE;
    char* argv[] = {probe.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::stringstream errors;
    errors << std::ifstream(errorPath).rdbuf();
    ASSERT_TRUE(WIFEXITED(status)) << errors.str();
    EXPECT_NE(WEXITSTATUS(status), 0) << errors.str();
    EXPECT_NE(errors.str().find("leakOneBlock"), std::string::npos) << errors.str();
    EXPECT_NE(errors.str().find("SUMMARY: AddressSanitizer: 123 byte(s) leaked in 1 allocation(s)."), std::string::npos)
        << errors.str();
}
#endif

} // namespace
