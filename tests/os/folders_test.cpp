#include "os/folders.h"

#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using testing_support::ScopedEnv;

TEST(FoldersTest, LocalDataFolderFollowsTheBaseDirectoryRules) {
    struct Case {
        const char* label;
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string expected;
    };
    const Case cases[] = {
        {"data home set", "/srv/data", "/home/u", "/srv/data"},
        {"trailing slash dropped", "/srv/data/", "/home/u", "/srv/data"},
        {"relative data home ignored", "data", "/home/u", "/home/u/.local/share"},
        {"empty data home ignored", "", "/home/u/", "/home/u/.local/share"},
        {"home only", std::nullopt, "/home/u", "/home/u/.local/share"},
        {"home is the root", std::nullopt, "/", "/.local/share"},
        {"nothing known", std::nullopt, std::nullopt, ""},
        {"relative home", std::nullopt, "home", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(os::localDataFolder(), c.expected) << c.label;
    }
}

TEST(FoldersTest, ExecutableAndCurrentFolder) {
    std::string executable = os::executableFile();
    ASSERT_FALSE(executable.empty());
    EXPECT_EQ(executable.front(), '/');
    EXPECT_EQ(std::filesystem::path(executable).filename(), "os_tests");

    EXPECT_EQ(os::currentFolder(), std::filesystem::current_path().string());
}

} // namespace
