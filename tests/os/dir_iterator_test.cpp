#include "os/dir_iterator.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

namespace {

class DirListingTest : public testing_support::TempDirTest {};

struct EntryKind {
    bool isDirectory;
    bool isSymbolicLink;
    bool operator==(const EntryKind&) const = default;
};

// Every entry of a listing, by name.
std::map<std::string, EntryKind> listAll(const std::string& path) {
    std::map<std::string, EntryKind> entries;
    DirIterator dir;
    EXPECT_EQ(DirOpen(&dir, path.c_str()), 0);
    while (dir.hasNext != 0) {
        entries[dir.findData.name] = {dir.findData.isDirectory, dir.findData.isSymbolicLink};
        EXPECT_EQ(DirNext(&dir), 0);
    }
    DirClose(&dir);
    return entries;
}

TEST(DirIteratorTest, RefusesBadPathsWithLinuxErrorNumbers) {
    // The listing speaks the C library's numbering of this system.
    static_assert(ENAMETOOLONG == 36);
    struct Case {
        const char* label;
        std::string path;
        bool null;
        int error;
    };
    const Case cases[] = {
        {"null", "", true, EINVAL},
        {"empty", "", false, EINVAL},
        {"no room for the pattern", std::string(kDirPathMax - 2, 'a'), false, ENAMETOOLONG},
        {"missing folder", "/nonexistent-folder-of-tarnhold-tests", false, ENOENT},
    };
    for (const Case& c : cases) {
        DirIterator dir;
        errno = 0;
        EXPECT_EQ(DirOpen(&dir, c.null ? nullptr : c.path.c_str()), -1) << c.label;
        EXPECT_EQ(errno, c.error) << c.label;
        EXPECT_EQ(dir.handle, nullptr) << c.label;
        EXPECT_EQ(dir.hasNext, 0) << c.label;
    }
}

TEST_F(DirListingTest, ReportsEveryEntryWithItsKind) {
    temp.write("file.txt", "x");
    temp.write("folder/inner.txt", "y");
    ASSERT_EQ(symlink(temp.file("folder").c_str(), temp.file("link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink(temp.file("file.txt").c_str(), temp.file("link-to-file").c_str()), 0);
    ASSERT_EQ(symlink(temp.file("gone").c_str(), temp.file("dangling").c_str()), 0);

    std::map<std::string, EntryKind> expected = {
        {".", {true, false}},
        {"..", {true, false}},
        {"file.txt", {false, false}},
        {"folder", {true, false}},
        {"link-to-folder", {true, true}},
        {"link-to-file", {false, true}},
        {"dangling", {false, true}},
    };
    EXPECT_EQ(listAll(temp.path()), expected);
}

TEST_F(DirListingTest, TrailingSlashesAreDroppedFromThePath) {
    temp.write("a.txt", "");
    DirIterator dir;
    std::string path = temp.path() + "//";
    ASSERT_EQ(DirOpen(&dir, path.c_str()), 0);
    EXPECT_EQ(std::string(dir.path), temp.path());
    DirClose(&dir);

    EXPECT_EQ(listAll(temp.path() + "//"), listAll(temp.path()));

    ASSERT_EQ(DirOpen(&dir, "/"), 0);
    EXPECT_EQ(std::string(dir.path), "/");
    DirClose(&dir);
}

TEST_F(DirListingTest, NextPastTheEndAndCloseLeaveAClearedRecord) {
    DirIterator dir;
    ASSERT_EQ(DirOpen(&dir, temp.path().c_str()), 0);
    int entries = 0;
    while (dir.hasNext != 0) {
        ++entries;
        ASSERT_EQ(DirNext(&dir), 0);
    }
    EXPECT_EQ(entries, 2); // "." and ".."
    errno = 0;
    EXPECT_EQ(DirNext(&dir), -1);
    EXPECT_EQ(errno, ENOENT);

    DirClose(&dir);
    EXPECT_EQ(dir.handle, nullptr);
    EXPECT_EQ(dir.path[0], '\0');
    DirClose(&dir); // a closed record may be closed again
}

TEST_F(DirListingTest, ReopeningARecordClosesItsFirstListing) {
    temp.write("sub/x", "");
    DirIterator dir;
    ASSERT_EQ(DirOpen(&dir, temp.path().c_str()), 0);
    ASSERT_EQ(DirOpen(&dir, temp.file("sub").c_str()), 0);
    EXPECT_EQ(std::string(dir.path), temp.file("sub"));
    DirClose(&dir);
}

} // namespace
