#include "classes/common/data_folder.h"

#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

class DataFolderTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        files = engine::FileUtils::getInstance();
        files->setWritablePath(temp.file("writable") + "/");
        ASSERT_TRUE(files->createDirectory(temp.file("writable") + "/"));
    }
    void TearDown() override { engine::FileUtils::destroyInstance(); }

    std::string mark(const std::string& folder) { return temp.write(folder + "/" + kDataFolderMarkerFile, ""); }

    engine::FileUtils* files = nullptr;
};

TEST_F(DataFolderTest, RemovesOnlyMarkedFoldersOrThoseBelowTheWritableFolder) {
    const std::string t = temp.path();
    const std::string writable = t + "/writable/";
    const std::vector<std::string> kept = {t + "/home", t + "/home/Desktop/", t + "/work", writable};
    mark("elsewhere/Tarnhold");
    mark("home/Games/Tarnhold");
    mark("home");
    mark("work");
    temp.write("elsewhere/plain/file", "");
    ASSERT_EQ(::symlink((t + "/elsewhere/Tarnhold").c_str(), (t + "/link").c_str()), 0);
    struct Case {
        std::string folder;
        bool removable;
    };
    const std::vector<Case> cases = {
        {"/", false},
        {"//", false},
        {t + "/home/", false},         // home, though marked
        {t + "//home", false},         // the same, spelled otherwise
        {t + "/", false},              // holds home
        {t + "/home/Desktop", false},  // a user folder
        {t + "/work/", false},         // the working folder, though marked
        {writable, false},             // the writable folder itself
        {t + "/writable/game/", true}, // the default data folder
        {t + "/writable/game/../../", false},
        {"writable/game/", false}, // relative
        {"", false},
        {t + "/elsewhere/Tarnhold/", true}, // made by the game
        {t + "/elsewhere/plain/", false},   // the player's own folder
        {t + "/home/Games/Tarnhold", true},
        {t + "/link/", false}, // a link to a marked folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string why;
        EXPECT_EQ(IsRemovableDataFolder(c.folder, writable, kept, &why), c.removable);
        EXPECT_EQ(why.empty(), c.removable);
    }
}

TEST_F(DataFolderTest, MakesAndMarksOnlyNewFolders) {
    temp.write("old/keep", "");
    ASSERT_TRUE(MakeDataFolder(temp.file("old") + "/"));
    EXPECT_FALSE(files->fileExists(temp.file("old/") + kDataFolderMarkerFile));
    ASSERT_TRUE(MakeDataFolder(temp.file("new/deep")));
    EXPECT_TRUE(files->fileExists(temp.file("new/deep/") + kDataFolderMarkerFile));
    temp.write("blocker", "");
    EXPECT_FALSE(MakeDataFolder(temp.file("blocker/game/")));
}

// The home folder named as the data folder survives a wipe even when it
// carries the mark; a marked folder elsewhere goes, with its unmarked twin.
TEST_F(DataFolderTest, AWipeSparesTheHomeFolderAndTakesAMarkedFolderWithItsTwin) {
    const char* savedHome = std::getenv("HOME");
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    ::setenv("HOME", temp.file("home").c_str(), 1);
    mark("home");
    temp.write("home/notes.txt", "keep me");
    EXPECT_FALSE(RemoveDataFolderWithTwin(temp.file("home") + "/", temp.file("home_temp") + "/"));
    EXPECT_TRUE(files->fileExists(temp.file("home/notes.txt")));

    mark("games/Tarnhold");
    temp.write("games/Tarnhold/data.bin", "x");
    temp.write("games/Tarnhold_temp/part.bin", "y");
    temp.write("games/Other_temp/part.bin", "z");
    EXPECT_TRUE(RemoveDataFolderWithTwin(temp.file("games/Tarnhold/"), temp.file("games/Tarnhold_temp/")));
    EXPECT_FALSE(files->directoryExists(temp.file("games/Tarnhold/")));
    EXPECT_FALSE(files->directoryExists(temp.file("games/Tarnhold_temp/")));
    // An unmarked folder is kept, and so is its twin.
    EXPECT_FALSE(RemoveDataFolderWithTwin(temp.file("games/Other/"), temp.file("games/Other_temp/")));
    EXPECT_TRUE(files->fileExists(temp.file("games/Other_temp/part.bin")));
    // Nothing there is nothing to refuse.
    EXPECT_TRUE(RemoveDataFolder(temp.file("gone/")));
    if (home) {
        ::setenv("HOME", home->c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

} // namespace
