/*
 * Checks a folder listing that is walked through one caller-owned record. DirOpen loads the first
 * entry, hasNext tells whether findData holds one, DirNext moves on, and DirClose clears the
 * record, so each loop here reads an entry before it asks for the next. DirReadFile turns the
 * current entry into a full path, an extension and kind flags. The helpers listAll and readAll
 * gather a whole listing into a map by name, which makes the tests independent of the order in
 * which the system returns entries. Failures are checked as -1 together with errno.
 */
#include "os/dir_iterator.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

namespace {

class DirListingTest : public testing_support::TempDirTest {};

// The two flags are not exclusive: a link to a folder sets both, as the flags describe the target
// and the link itself. The defaulted comparison lets EXPECT_EQ compare whole maps.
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
    // The entry must be taken before DirNext, because DirOpen has already loaded the first one;
    // advancing first would lose it.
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
    // A std::string cannot stand for a null pointer, so the null flag selects that case. A path of
    // kDirPathMax - 2 characters is already refused, although it would fit the record by itself.
    const Case cases[] = {
        {"null", "", true, EINVAL},
        {"empty", "", false, EINVAL},
        {"no room for the pattern", std::string(kDirPathMax - 2, 'a'), false, ENAMETOOLONG},
        {"missing folder", "/nonexistent-folder-of-tarnhold-tests", false, ENOENT},
    };
    for (const Case& c : cases) {
        DirIterator dir;
        // Cleared for each case, so that a value left by the case before cannot satisfy the check.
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

    // Links are reported as links and also by what they lead to: link-to-folder counts as a
    // directory, while link-to-file and dangling do not. The entries "." and ".." are part of the
    // listing, and inner.txt is absent because a listing does not descend.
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

    // The root is the exception to dropping slashes: its only slash has to stay, or the path would
    // become empty.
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
    // A successful DirNext need not reset errno, so it is cleared to make sure that ENOENT comes
    // from the call past the end.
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
    // There is no DirClose between the two opens. The record must then describe the second folder,
    // and the single DirClose below ends its use.
    ASSERT_EQ(DirOpen(&dir, temp.file("sub").c_str()), 0);
    EXPECT_EQ(std::string(dir.path), temp.file("sub"));
    DirClose(&dir);
}

// What is kept of one DirEntry. Both kind flags can be 0, as for a pipe, which is neither a folder
// nor a regular file.
struct ReadEntry {
    std::string path;
    std::string extension;
    int32_t isFolder;
    int32_t isRegularFile;
    bool operator==(const ReadEntry&) const = default;
};

// Every entry of a listing as DirReadFile hands it out, by name.
std::map<std::string, ReadEntry> readAll(const std::string& path) {
    std::map<std::string, ReadEntry> entries;
    DirIterator dir;
    EXPECT_EQ(DirOpen(&dir, path.c_str()), 0);
    while (dir.hasNext != 0) {
        DirEntry entry;
        EXPECT_EQ(DirReadFile(&dir, &entry), 0);
        entries[entry.name] = {entry.path, entry.extension(), entry.isFolder, entry.isRegularFile};
        EXPECT_EQ(DirNext(&dir), 0);
    }
    DirClose(&dir);
    return entries;
}

TEST_F(DirListingTest, ReadFileGivesPathExtensionAndKind) {
    temp.write("notes.txt", "x");
    temp.write("archive.tar.gz", "x");
    temp.write("README", "x");
    temp.write(".hidden", "x");
    temp.write("folder.d/inner", "y");
    ASSERT_EQ(mkfifo(temp.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink(temp.file("folder.d").c_str(), temp.file("link").c_str()), 0);
    const std::string& p = temp.path();

    // The extension is what follows the last dot: "archive.tar.gz" gives "gz" and ".hidden" gives
    // "hidden", while "." and ".." give none. Folders have extensions too, as "folder.d" shows.
    // The link is reported as a folder because its target is one, but its path and extension come
    // from its own name.
    std::map<std::string, ReadEntry> expected = {
        {".", {p + "/.", "", 1, 0}},
        {"..", {p + "/..", "", 1, 0}},
        {"notes.txt", {p + "/notes.txt", "txt", 0, 1}},
        {"archive.tar.gz", {p + "/archive.tar.gz", "gz", 0, 1}},
        {"README", {p + "/README", "", 0, 1}},
        {".hidden", {p + "/.hidden", "hidden", 0, 1}},
        {"folder.d", {p + "/folder.d", "d", 1, 0}},
        {"pipe", {p + "/pipe", "", 0, 0}},
        {"link", {p + "/link", "", 1, 0}},
    };
    EXPECT_EQ(readAll(p), expected);
}

TEST_F(DirListingTest, ReadFileOfTheRootHasOneSeparator) {
    DirIterator dir;
    ASSERT_EQ(DirOpen(&dir, "/"), 0);
    DirEntry entry;
    ASSERT_EQ(DirReadFile(&dir, &entry), 0);
    // Joining the folder "/" and a name with another slash would give "//name"; the root's own
    // slash must serve as the separator.
    EXPECT_EQ(std::string(entry.path), "/" + std::string(entry.name));
    DirClose(&dir);
}

TEST_F(DirListingTest, ReadFileRefusesWithTheErrorNumbers) {
    DirIterator dir;
    DirEntry entry;
    errno = 0;
    EXPECT_EQ(DirReadFile(&dir, &entry), -1); // nothing open
    EXPECT_EQ(errno, ENOENT);

    ASSERT_EQ(DirOpen(&dir, temp.path().c_str()), 0);
    errno = 0;
    EXPECT_EQ(DirReadFile(&dir, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    DirClose(&dir);

    // A folder deep enough that its entries' paths no longer fit the record,
    // while the folder's own path still does.
    const std::string level(200, 'd');
    std::string deep = temp.path();
    // Each round adds 201 characters, a slash and 200 letters, and creates that level at once,
    // since mkdir needs the parent to exist. The loop keeps the path below kDirPathMax - 100,
    // which leaves room for a final name of at least 98 characters.
    while (deep.size() + level.size() + 1 < static_cast<size_t>(kDirPathMax) - 100) {
        deep += "/" + level;
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    // Folder path + "/" + name + NUL + one more reach the record's size.
    const std::string longName(static_cast<size_t>(kDirPathMax) - 3 - deep.size(), 'n');
    ASSERT_LT(longName.size(), static_cast<size_t>(kDirNameMax));
    ASSERT_EQ(mkdir((deep + "/" + longName).c_str(), 0700), 0);
    // The two names lie on either side of the limit. With longName the full path has kDirPathMax -
    // 2 characters and is refused; one letter less gives kDirPathMax - 3, which is accepted.
    ASSERT_EQ(mkdir((deep + "/" + longName.substr(1)).c_str(), 0700), 0);
    ASSERT_EQ(DirOpen(&dir, deep.c_str()), 0);
    std::map<std::string, int> errors;
    while (dir.hasNext != 0) {
        std::string name = dir.findData.name;
        errno = 0;
        // Long names are keyed by their length, which keeps a failure message readable; "." and
        // ".." keep their names. The value is 0 on success and errno otherwise. A refused entry
        // does not end the walk, as DirNext must still succeed after it.
        errors[name.size() > 2 ? std::to_string(name.size()) : name] = DirReadFile(&dir, &entry) == 0 ? 0 : errno;
        ASSERT_EQ(DirNext(&dir), 0);
    }
    DirClose(&dir);
    std::map<std::string, int> expected = {
        {".", 0}, {"..", 0}, {std::to_string(longName.size()), ENAMETOOLONG}, {std::to_string(longName.size() - 1), 0}};
    EXPECT_EQ(errors, expected);
}

} // namespace
