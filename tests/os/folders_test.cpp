/*
 * Checks how the user's folders are found from the environment, with the password database as the
 * fallback. localDataFolder takes XDG_DATA_HOME first, then HOME, then the home recorded for the
 * current user id, and homeFolder uses the last two. ScopedEnv sets each variable for the length
 * of a block, and std::nullopt means that the variable is unset.
 */
#include "os/folders.h"

#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using testing_support::ScopedEnv;

TEST(FoldersTest, LocalDataFolderFollowsTheBaseDirectoryRules) {
    const std::string passwordHome = os::passwordHomeFolder(static_cast<unsigned int>(getuid()));
    // The last three cases build their expected paths on this value, so an account without an
    // entry must stop the test here.
    ASSERT_FALSE(passwordHome.empty());
    struct Case {
        const char* label;
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string expected;
    };
    // Only an absolute path counts: "data" and "" are passed over as if unset. Trailing slashes
    // are dropped before joining, so HOME "/home/u/" gives "/home/u/.local/share" and the root
    // gives "/.local/share" with a single slash.
    const Case cases[] = {
        {"data home set", "/srv/data", "/home/u", "/srv/data"},
        {"trailing slash dropped", "/srv/data/", "/home/u", "/srv/data"},
        {"relative data home ignored", "data", "/home/u", "/home/u/.local/share"},
        {"empty data home ignored", "", "/home/u/", "/home/u/.local/share"},
        {"home only", std::nullopt, "/home/u", "/home/u/.local/share"},
        {"home is the root", std::nullopt, "/", "/.local/share"},
        {"no home: the password database's", std::nullopt, std::nullopt, passwordHome + "/.local/share"},
        {"relative home: the password database's", std::nullopt, "home", passwordHome + "/.local/share"},
        {"empty home: the password database's", "", "", passwordHome + "/.local/share"},
    };
    for (const Case& c : cases) {
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(os::localDataFolder(), c.expected) << c.label;
    }
}

TEST(FoldersTest, HomeComesFromThePasswordDatabaseWithoutHome) {
    // Debian gives root the home /root; an id far beyond any allocated user
    // has no entry.
    EXPECT_EQ(os::passwordHomeFolder(0), "/root");
    EXPECT_EQ(os::passwordHomeFolder(2147480000u), "");
    const std::string own = os::passwordHomeFolder(static_cast<unsigned int>(getuid()));
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front(), '/');
    {
        // The inner block ends this setting before HOME is set again below.
        ScopedEnv home("HOME", std::nullopt);
        EXPECT_EQ(os::homeFolder(), own);
    }
    ScopedEnv home("HOME", "/home/elsewhere/");
    EXPECT_EQ(os::homeFolder(), "/home/elsewhere");
}

TEST(FoldersTest, ExecutableAndCurrentFolder) {
    std::string executable = os::executableFile();
    ASSERT_FALSE(executable.empty());
    EXPECT_EQ(executable.front(), '/');
    // This ties the test to the name of the program it is built into; renaming that program means
    // changing it here.
    EXPECT_EQ(std::filesystem::path(executable).filename(), "os_tests");

    EXPECT_EQ(os::currentFolder(), std::filesystem::current_path().string());
}

} // namespace
