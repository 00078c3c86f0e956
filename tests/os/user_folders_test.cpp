/*
 * Checks where the user's desktop, documents and pictures folders are found. The first tests hand
 * text in the user-dirs.dirs format straight to the parser, with "/home/u" as the home folder; the
 * later ones set HOME and XDG_CONFIG_HOME and go through os::userFolder, which looks for the file
 * itself. The parser has two kinds of empty answer: nullopt when the text gives no usable path,
 * and "" when the folder is switched off.
 */
#include "os/user_folders.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using os::UserFolder;

// Covers a path below $HOME with a blank and non-ASCII letters, an absolute path with a slash at
// its end, and $HOME alone.
constexpr const char* kDirsFile = "# written by xdg-user-dirs-update\n"
                                  "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
                                  "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n"
                                  "XDG_PICTURES_DIR=\"$HOME/\"\n";

TEST(UserFolderFromDirsFileTest, ReadsEachShapeOfValue) {
    EXPECT_EQ(os::userFolderFromDirsFile(kDirsFile, UserFolder::Desktop, "/home/u"), "/home/u/Рабочий стол");
    // The slash at the end is dropped: "/data/docs/" becomes "/data/docs".
    EXPECT_EQ(os::userFolderFromDirsFile(kDirsFile, UserFolder::Documents, "/home/u"), "/data/docs");
    // Naming the home folder itself switches the folder off.
    EXPECT_EQ(os::userFolderFromDirsFile(kDirsFile, UserFolder::Pictures, "/home/u"), "");
    EXPECT_EQ(os::userFolderFromDirsFile("", UserFolder::Pictures, "/home/u"), std::nullopt);
    // A value that is neither absolute nor below $HOME counts as no setting.
    EXPECT_EQ(os::userFolderFromDirsFile("XDG_PICTURES_DIR=\"relative\"", UserFolder::Pictures, "/home/u"),
              std::nullopt);
}

TEST(UserFolderFromDirsFileTest, ReadsTheFileAsTheShellDoes) {
    struct Case {
        const char* text;
        std::optional<std::string> desktop;
    };
    const Case cases[] = {
        // The last assignment wins, as when the shell sources the file.
        {"XDG_DESKTOP_DIR=\"$HOME/Old\"\nXDG_DESKTOP_DIR=\"$HOME/New\"\n", "/home/u/New"},
        {"XDG_DESKTOP_DIR=\"${HOME}/Desk\" # moved\n", "/home/u/Desk"},
        {"XDG_DESKTOP_DIR=$HOME/My\\ Desk\n", "/home/u/My Desk"},
        {"XDG_DESKTOP_DIR=\"/data/a\\b\"\n", "/data/a\\b"},
        // An escaped "$" is no variable, so the path is not absolute.
        {"XDG_DESKTOP_DIR=\"\\$HOME/Desk\"\n", std::nullopt},
        {"# XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::userFolderFromDirsFile(c.text, UserFolder::Desktop, "/home/u"), c.desktop) << c.text;
    }
}

// Points HOME at the temporary folder and unsets XDG_CONFIG_HOME, so the settings of whoever runs
// the tests do not count. `temp` belongs to the base class and therefore exists before these
// members use it.
class UserFolderTest : public testing_support::TempDirTest {
protected:
    testing_support::ScopedEnv home{"HOME", temp.path()};
    testing_support::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(UserFolderTest, DefaultsBelowHomeWithoutADirsFile) {
    EXPECT_EQ(os::userFolder(UserFolder::Pictures), temp.path() + "/Pictures");
    EXPECT_EQ(os::userFolder(UserFolder::Documents), temp.path() + "/Documents");
    EXPECT_EQ(os::userFolder(UserFolder::Desktop), temp.path() + "/Desktop");
}

TEST_F(UserFolderTest, UsesTheDirsFileOfTheConfigFolder) {
    temp.write("conf/user-dirs.dirs", kDirsFile);
    // Replaces the unset value of the fixture for this test, so the file is looked up in "conf".
    testing_support::ScopedEnv configHome("XDG_CONFIG_HOME", temp.file("conf"));
    EXPECT_EQ(os::userFolder(UserFolder::Desktop), temp.path() + "/Рабочий стол");
    // Switched off in the file, so the default "/Pictures" must not step in.
    EXPECT_EQ(os::userFolder(UserFolder::Pictures), "");
}

// Does without the fixture, which would set HOME.
TEST(UserFolderWithoutHomeTest, IsEmpty) {
    testing_support::ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(os::userFolder(UserFolder::Pictures), "");
}

} // namespace
