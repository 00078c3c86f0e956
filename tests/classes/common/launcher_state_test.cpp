/*
 * Tests state held for the whole process: the program arguments, the launcher's folders and one
 * pending install task. Each is set through one function and read through others, so a test has to
 * set what it relies on.
 */
#include "classes/common/launcher_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ProgramSwitchTest, WholeArgumentsAfterTheProgramPath) {
    // Positions count from the argument after the path, so "-afterSetup" is 1 and "-log" is 4; 0
    // means not found. The "-exit" inside the path does not count, nor does "-after" as the start
    // of a longer switch.
    SetProgramArguments({"/games/-exit/tarnhold", "-afterSetup", "-hero:Alice", "x-log", "-log"});
    EXPECT_EQ(FindProgramSwitch("-exit"), 0);
    EXPECT_EQ(FindProgramSwitch("-afterSetup"), 1);
    EXPECT_EQ(FindProgramSwitch("-after"), 0);
    EXPECT_EQ(FindProgramSwitch("-log"), 4);
    EXPECT_EQ(ProgramSwitchValue("-hero:"), "Alice");
    EXPECT_EQ(ProgramSwitchValue("-config:"), std::nullopt);
    EXPECT_EQ(GetProgramPath(), "/games/-exit/tarnhold");
    SetProgramArguments({});
    EXPECT_EQ(GetProgramPath(), "");
    EXPECT_FALSE(HasProgramSwitch("-log"));
}

TEST(LauncherPathsTest, BuiltFromTheWritableFolder) {
    SetLauncherPaths("/home/u/.local/share/Tarnhold");
    LauncherPaths paths = GetLauncherPaths();
    EXPECT_EQ(paths.writableFolder, "/home/u/.local/share/Tarnhold/");
    EXPECT_EQ(paths.binFolder, "/home/u/.local/share/Tarnhold/bin/");
    EXPECT_EQ(paths.setupDataFile, "/home/u/.local/share/Tarnhold/bin/.setup-data");
}

TEST(PendingInstallTaskTest, IsHandedOutOnce) {
    int runs = 0;
    // Taking with nothing pending gives an empty function. Taking a task removes it without
    // running it; the caller does that.
    EXPECT_FALSE(TakePendingInstallTask());
    SetPendingInstallTask([&runs] { ++runs; });
    std::function<void()> task = TakePendingInstallTask();
    ASSERT_TRUE(task);
    task();
    EXPECT_FALSE(TakePendingInstallTask());
    EXPECT_EQ(runs, 1);
}

} // namespace
