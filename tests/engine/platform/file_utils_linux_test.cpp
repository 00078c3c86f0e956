/*
 * Runs the file utilities against real files on Linux and checks both their answers and what is
 * left on the disk. The main fixture replaces the shared instance and points its resource root at
 * a temporary folder, so look-ups cached by one test can't answer in the next. Several tests look
 * a name up first and change the disk afterwards, because only that order tells a cached answer
 * from a new search. The writable folder tests have a fixture of their own that creates no
 * instance, since the environment variables must be set before the folder is worked out.
 */
#include "engine/platform/file_utils_linux.h"

#include "os/folders.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::FileUtils;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using Strings = std::vector<std::string>;

namespace fs = std::filesystem;

class LinuxFileSystemTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        // The instance is shared by the whole process, so its search lists and caches would carry
        // over from an earlier test; destroying it first makes getInstance() build a new one.
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointer without checking it again.
        ASSERT_NE(files, nullptr);
        files->setDefaultResourceRootPath(temp.path());
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // The system returns folder entries in no fixed order, so listings are sorted on both sides
    // before they are compared. The list is taken by value, which leaves the caller's own order
    // intact.
    static Strings sorted(Strings list) {
        std::sort(list.begin(), list.end());
        return list;
    }

    // Borrowed from FileUtils, which owns the instance: TearDown destroys it there, and the
    // pointer must not be deleted or used afterwards.
    FileUtils* files = nullptr;
};

// A plain TEST, because the fixture would replace the default root that is examined here.
TEST(LinuxFileSystemInitTest, TheRootIsTheCurrentFolder) {
    FileUtils::destroyInstance();
    FileUtils* files = FileUtils::getInstance();
    // current_path() gives a folder without a closing slash while search paths carry one, so
    // "/work" is expected as "/work/".
    std::string root = fs::current_path().string() + "/";
    EXPECT_EQ(files->getSearchPaths(), Strings{root});
    EXPECT_EQ(files->getSearchResolutionsOrder(), Strings{""});
    EXPECT_EQ(FileUtils::getInstance(), files);
    FileUtils::destroyInstance();
}

TEST_F(LinuxFileSystemTest, BackslashInALookedUpNameIsAFolderSeparator) {
    std::string nested = temp.write("ui/a.png", "x");
    std::string deeper = temp.write("ui/icons/hd/b.png", "x");
    std::string plain = temp.write("ui/hd/c.png", "x");
    // A backslash is an ordinary character in a Linux file name, so this makes one file directly
    // in the temporary folder, not a file in a folder "odd".
    std::string literal = temp.write("odd\\name.txt", "x");
    // With "hd" tried before the plain entry, "ui\icons\b.png" splits into the folder "ui/icons/"
    // and the name "b.png", and is found as "ui/icons/hd/b.png". The separators must therefore be
    // converted before the name is split.
    files->setSearchResolutionsOrder({"hd", ""});
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"ui\\a.png", nested},
        {"ui\\icons\\b.png", deeper},
        {"ui/icons\\b.png", deeper},
        {"ui\\c.png", plain},
        {"ui\\missing.png", ""},
        // The name as game data gives it reaches the folder "odd", not the
        // file whose name holds a backslash; an absolute path is taken as is.
        {"odd\\name.txt", ""},
        {literal, literal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files->fullPathForFilename(c.name), c.expected) << c.name;
        EXPECT_EQ(files->fileExists(c.name), !c.expected.empty()) << c.name;
    }
    // Search paths are converted as well: the entry becomes the "ui" folder, and as that has no
    // "hd/a.png" the plain copy is found.
    files->setSearchPaths({temp.path() + "\\ui"});
    EXPECT_EQ(files->fullPathForFilename("a.png"), nested);
}

TEST_F(LinuxFileSystemTest, CreateDirectoryMakesEveryMissingLevel) {
    // The first level exists already, so the call has to accept it and make only "b" and "c" below
    // it.
    fs::create_directories(temp.file("a"));
    EXPECT_TRUE(files->createDirectory(temp.file("a/b/c")));
    EXPECT_TRUE(fs::is_directory(temp.file("a/b/c")));
    // A folder that is already there counts as success, and the closing slash doesn't stand for
    // one more level.
    EXPECT_TRUE(files->createDirectory(temp.file("a/b/c/")));
    EXPECT_TRUE(files->createDirectory(temp.file("x/y/z/")));
    EXPECT_TRUE(fs::is_directory(temp.file("x/y/z")));
}

TEST_F(LinuxFileSystemTest, CreateDirectoryFailsWhereAFileStands) {
    temp.write("a/b", "file");
    EXPECT_FALSE(files->createDirectory(temp.file("a/b/c")));
    temp.write("p/q/c", "file");
    // Here the file stands at the last level itself. An existing path is a success only if it is a
    // folder, and the file keeps its contents.
    EXPECT_FALSE(files->createDirectory(temp.file("p/q/c")));
    EXPECT_EQ(TempDir::read(temp.file("p/q/c")), "file");
}

TEST_F(LinuxFileSystemTest, RenameReplacesTheTargetAtomically) {
    std::string old = temp.write("old.txt", "new contents");
    std::string target = temp.write("target.txt", "old contents");
    // Puts the path in the cache; without this the empty answer after the move would not show that
    // the entry was dropped.
    ASSERT_EQ(files->fullPathForFilename("old.txt"), old);

    EXPECT_TRUE(files->renameFile(old, target));
    EXPECT_EQ(TempDir::read(target), "new contents");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(files->fullPathForFilename("old.txt"), ""); // the cached path went with it

    // A failed move leaves the target as it was.
    EXPECT_FALSE(files->renameFile(temp.file("missing.txt"), target));
    EXPECT_EQ(TempDir::read(target), "new contents");

    // Folder and names are joined as plain text.
    temp.write("d/one", "1");
    // The folder has to bring its own slash: "d" and "one" without it would name a file "done".
    EXPECT_TRUE(files->renameFile(temp.file("d/"), "one", "two"));
    EXPECT_EQ(TempDir::read(temp.file("d/two")), "1");
}

TEST_F(LinuxFileSystemTest, RemoveFileDropsItsCachedPath) {
    std::string path = temp.write("a.txt", "x");
    ASSERT_EQ(files->fullPathForFilename("a.txt"), path);
    EXPECT_TRUE(files->removeFile(path));
    EXPECT_FALSE(fs::exists(path));
    temp.write("a.txt", "again"); // the search runs again and finds it
    EXPECT_EQ(files->fullPathForFilename("a.txt"), path);
    // Having nothing to remove is reported as a failure.
    EXPECT_FALSE(files->removeFile(temp.file("missing")));
}

TEST_F(LinuxFileSystemTest, RemoveDirectoryNeverFollowsLinksOutOfTheTree) {
    // A second temporary folder, so that the link targets lie outside the tree that gets removed.
    TempDir outside;
    std::string kept = outside.write("precious/keep.txt", "keep");
    temp.write("tree/a.txt", "a");
    temp.write("tree/sub/b.txt", "b");
    temp.write("tree/sub/deeper/c.txt", "c");
    // The link sits one level down, where the recursion meets it. It has to be unlinked as an
    // entry; going into it would delete keep.txt.
    ASSERT_EQ(symlink(outside.file("precious").c_str(), temp.file("tree/sub/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink(kept.c_str(), temp.file("tree/link-to-file").c_str()), 0);

    EXPECT_TRUE(files->removeDirectory(temp.file("tree")));
    EXPECT_FALSE(fs::exists(temp.file("tree")));
    EXPECT_EQ(TempDir::read(kept), "keep");

    // A link named as the folder goes itself.
    ASSERT_EQ(symlink(outside.file("precious").c_str(), temp.file("link").c_str()), 0);
    // With a closing slash Linux resolves a link to the folder behind it, yet the link itself is
    // what has to go while its target stays whole.
    EXPECT_TRUE(files->removeDirectory(temp.file("link") + "/"));
    // is_symlink() looks at the link itself, whereas exists() would follow it and answer for the
    // target.
    EXPECT_FALSE(fs::is_symlink(temp.file("link")));
    EXPECT_EQ(TempDir::read(kept), "keep");

    EXPECT_FALSE(files->removeDirectory(temp.file("missing")));
    EXPECT_FALSE(files->removeDirectory(""));
}

TEST_F(LinuxFileSystemTest, RemoveDirectoryEmptiesTheFileCacheOnly) {
    std::string file = temp.write("a.txt", "x");
    fs::create_directories(temp.file("d"));
    temp.write("gone/x", "x");
    // These two look-ups fill the file cache and the folder cache. The entries are then deleted
    // directly on the disk, which leaves both cached answers stale.
    ASSERT_EQ(files->fullPathForFilename("a.txt"), file);
    ASSERT_TRUE(files->directoryExists("d"));
    fs::remove(file);
    fs::remove(temp.file("d"));

    // "a.txt" lies outside "gone", so its empty answer shows that the whole file cache was emptied
    // and not just the entries below the removed folder.
    EXPECT_TRUE(files->removeDirectory(temp.file("gone")));
    EXPECT_EQ(files->fullPathForFilename("a.txt"), "");
    EXPECT_TRUE(files->directoryExists("d")); // still cached
}

TEST_F(LinuxFileSystemTest, ListingOneLevelKeepsDotEntries) {
    temp.write("d/x.txt", "x");
    fs::create_directories(temp.file("d/y"));
    std::string d = temp.file("d");
    // Folders are marked by a closing slash and files are not; "." and ".." count as folders.
    Strings expected = sorted({d + "/./", d + "/../", d + "/x.txt", d + "/y/"});
    EXPECT_EQ(sorted(files->listFiles(d + "/")), expected);
    EXPECT_EQ(sorted(files->listFiles(d)), expected);
    EXPECT_EQ(sorted(files->listFiles("d")), expected); // searched like a resource
    EXPECT_TRUE(files->listFiles(temp.file("missing")).empty());
}

TEST_F(LinuxFileSystemTest, ListingATreeIsPreOrder) {
    temp.write("d/x.txt", "x");
    temp.write("d/y/z.txt", "z");
    temp.write("d/y/w/v.txt", "v");
    // The link leads back to its own ancestor, so a listing that followed it would go round in
    // circles. It is expected as the entry "y/loop/" with nothing below it.
    ASSERT_EQ(symlink(temp.file("d").c_str(), temp.file("d/y/loop").c_str()), 0);
    std::string d = temp.file("d") + "/";

    // The entry put in beforehand shows that results are appended and the caller's list is not
    // cleared.
    Strings list = {"kept"};
    files->listFilesRecursively(d, &list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "kept");
    EXPECT_EQ(sorted(Strings(list.begin() + 1, list.end())),
              sorted({d + "x.txt", d + "y/", d + "y/z.txt", d + "y/w/", d + "y/w/v.txt", d + "y/loop/"}));
    // Gives a path's index in the list. Siblings may come in any order, but a folder has to stand
    // before its contents.
    auto at = [&](const std::string& path) { return std::find(list.begin(), list.end(), path) - list.begin(); };
    EXPECT_LT(at(d + "y/"), at(d + "y/z.txt"));
    EXPECT_LT(at(d + "y/w/"), at(d + "y/w/v.txt"));
}

TEST_F(LinuxFileSystemTest, FileSizeIsOfThePathAsGiven) {
    std::string path = temp.write("five.bin", "12345");
    EXPECT_EQ(files->getFileSize(path), 5);
    EXPECT_EQ(files->getFileSize("five.bin"), 0); // not searched: relative to the current folder
    // A missing file gives 0 just as an empty one does, so the size can't tell them apart.
    EXPECT_EQ(files->getFileSize(temp.file("missing")), 0);
}

class WritableFolderTest : public testing_support::TempDirTest {
protected:
    // No instance is fetched here: a test sets its environment first and only then calls
    // getInstance().
    void SetUp() override { FileUtils::destroyInstance(); }
    void TearDown() override { FileUtils::destroyInstance(); }
};

TEST_F(WritableFolderTest, IsMadeUnderTheDataHome) {
    ScopedEnv dataHome("XDG_DATA_HOME", temp.file("xdg/data"));
    std::string expected = temp.file("xdg/data/Tarnhold/");
    EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

TEST_F(WritableFolderTest, DefaultsBelowHome) {
    ScopedEnv dataHome("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", temp.path());
    std::string expected = temp.file(".local/share/Tarnhold/");
    EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

TEST_F(WritableFolderTest, WithoutHomeIsBelowThePasswordDatabaseHomeNeverBesideTheExecutable) {
    ScopedEnv dataHome("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    std::string executable = os::executableFile();
    std::string passwordHome = os::passwordHomeFolder(static_cast<unsigned int>(getuid()));
    ASSERT_FALSE(passwordHome.empty());
    // A home of "/" would otherwise give "//.local"; with an empty base the path starts with a
    // single slash.
    const std::string base = passwordHome == "/" ? "" : passwordHome;
    // The look-up makes the folder in the user's real home: take away again
    // whatever of it this test made, so that running the tests leaves no trace.
    std::vector<std::filesystem::path> made;
    // Goes from the outermost folder inwards and inserts at the front, so the list ends up with
    // the deepest folder first. Removal needs that order, because a folder that still holds
    // another can't be removed.
    for (const char* part : {"/.local", "/.local/share", "/.local/share/Tarnhold"}) {
        if (!std::filesystem::exists(base + part)) {
            made.insert(made.begin(), base + part);
        }
    }
    std::string path = FileUtils::getInstance()->getWritablePath();
    EXPECT_EQ(path, base + "/.local/share/Tarnhold/");
    EXPECT_NE(path, executable.substr(0, executable.rfind('/') + 1));
    for (const std::filesystem::path& folder : made) {
        std::error_code ignored;
        std::filesystem::remove(folder, ignored); // only while empty
    }
}

TEST_F(WritableFolderTest, IsComputedOnceAndCanBeSet) {
    ScopedEnv dataHome("XDG_DATA_HOME", temp.file("first"));
    FileUtils* files = FileUtils::getInstance();
    std::string first = files->getWritablePath();
    // Changed after the first call, so a path worked out anew would lie below "second".
    ScopedEnv later("XDG_DATA_HOME", temp.file("second"));
    EXPECT_EQ(files->getWritablePath(), first);
    // The path is kept exactly as given, with no slash added.
    files->setWritablePath("/chosen");
    EXPECT_EQ(files->getWritablePath(), "/chosen");
}

} // namespace
