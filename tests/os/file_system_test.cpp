/*
 * Checks the file helpers against real files, folders, links and pipes in a temporary folder. Most
 * tests build a small tree, call one operation and then look at the result through fileStatus,
 * linkStatus or the file's contents. Failures are tested as closely as successes: a move or copy
 * that fails must leave the target as it was, or absent if there was none.
 */
#include "os/file_system.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;
class FileSystemTest : public testing_support::TempDirTest {};

TEST_F(FileSystemTest, StatusTellsKindsAndSizes) {
    temp.write("file.bin", "12345");
    temp.write("folder/x", "");
    ASSERT_EQ(symlink(temp.file("folder").c_str(), temp.file("link").c_str()), 0);
    ASSERT_EQ(mkfifo(temp.file("pipe").c_str(), 0600), 0);

    // fileStatus follows links, so the link to a folder counts as a Directory; linkStatus looks at
    // the link itself. An empty path is reported as Missing, just like a name that does not exist.
    EXPECT_EQ(os::fileStatus(temp.file("file.bin")).kind, os::FileKind::Regular);
    EXPECT_EQ(os::fileStatus(temp.file("file.bin")).size, 5u);
    EXPECT_EQ(os::fileStatus(temp.file("folder")).kind, os::FileKind::Directory);
    EXPECT_EQ(os::fileStatus(temp.file("link")).kind, os::FileKind::Directory);
    EXPECT_EQ(os::linkStatus(temp.file("link")).kind, os::FileKind::SymbolicLink);
    EXPECT_EQ(os::fileStatus(temp.file("pipe")).kind, os::FileKind::Other);
    EXPECT_EQ(os::fileStatus(temp.file("missing")).kind, os::FileKind::Missing);
    EXPECT_EQ(os::fileStatus("").kind, os::FileKind::Missing);
}

TEST_F(FileSystemTest, OpeningAPipeWithoutWriterDoesNotBlock) {
    ASSERT_EQ(mkfifo(temp.file("pipe").c_str(), 0600), 0);
    // A plain blocking open of a pipe for reading waits until some writer opens it. None ever does
    // here, so such an open would hang the test.
    std::FILE* file = os::openFileForReading(temp.file("pipe"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(os::openFileStatus(file).kind, os::FileKind::Other);
    std::fclose(file);
    EXPECT_EQ(os::openFileForReading(temp.file("missing")), nullptr);
}

TEST_F(FileSystemTest, MakeDirectoryOnlySucceedsWhereAFolderStands) {
    EXPECT_TRUE(os::makeDirectory(temp.file("new")));
    // A folder that already exists counts as success, but a regular file of that name does not.
    // Missing parents are not created, so "missing/child" fails.
    EXPECT_TRUE(os::makeDirectory(temp.file("new")));
    temp.write("file", "x");
    EXPECT_FALSE(os::makeDirectory(temp.file("file")));
    EXPECT_FALSE(os::makeDirectory(temp.file("missing/child")));
}

TEST_F(FileSystemTest, ReplaceFileSwapsTheTargetInOneStep) {
    temp.write("old", "new contents");
    temp.write("target", "old contents");
    EXPECT_TRUE(os::replaceFile(temp.file("old"), temp.file("target")));
    EXPECT_EQ(TempDir::read(temp.file("target")), "new contents");
    EXPECT_EQ(os::fileStatus(temp.file("old")).kind, os::FileKind::Missing);

    // A failed move keeps the target.
    EXPECT_FALSE(os::replaceFile(temp.file("missing"), temp.file("target")));
    EXPECT_EQ(TempDir::read(temp.file("target")), "new contents");
}

TEST_F(FileSystemTest, RemoveFileTakesTheLinkNotItsTarget) {
    temp.write("folder/keep", "k");
    ASSERT_EQ(symlink(temp.file("folder").c_str(), temp.file("link").c_str()), 0);
    EXPECT_TRUE(os::removeFile(temp.file("link")));
    EXPECT_EQ(TempDir::read(temp.file("folder/keep")), "k");
    // The folder still holds "keep", so it cannot be removed until that file is gone.
    EXPECT_FALSE(os::removeEmptyDirectory(temp.file("folder")));
    EXPECT_TRUE(os::removeFile(temp.file("folder/keep")));
    EXPECT_TRUE(os::removeEmptyDirectory(temp.file("folder")));
}

TEST_F(FileSystemTest, CopyFileKeepsBytesAndModeAndReplacesTheTarget) {
    // The length 9 is given because the literal begins with a NUL, at which the string would
    // otherwise end: two control bytes and the seven letters of "program".
    const std::string bytes = std::string("\0\x01program", 9) + std::string(100000, 'x');
    temp.write("program", bytes);
    ASSERT_EQ(chmod(temp.file("program").c_str(), 0750), 0);
    temp.write("target", "old");
    // The old target gets a different mode, so 0750 at the end can only have come from the source.
    ASSERT_EQ(chmod(temp.file("target").c_str(), 0600), 0);

    EXPECT_TRUE(os::copyFile(temp.file("program"), temp.file("target")));
    EXPECT_EQ(TempDir::read(temp.file("target")), bytes);
    struct stat status {};
    ASSERT_EQ(stat(temp.file("target").c_str(), &status), 0);
    // The mask leaves out the file type bits, which st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0750u);
}

TEST_F(FileSystemTest, FailedCopyLeavesNoTarget) {
    temp.write("folder/inner", "x");
    struct Case {
        const char* label;
        std::string source;
        std::string target;
    };
    const Case cases[] = {
        {"missing source", temp.file("missing"), temp.file("a")},
        {"source is a folder", temp.file("folder"), temp.file("b")},
        {"target folder missing", temp.file("folder/inner"), temp.file("nowhere/c")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(os::copyFile(c.source, c.target)) << c.label;
        // linkStatus does not follow links, so even a dangling link left at the target would be
        // noticed.
        EXPECT_EQ(os::linkStatus(c.target).kind, os::FileKind::Missing) << c.label;
    }
    // Nothing half-written stays beside the targets either.
    std::vector<std::string> names;
    // A temporary file left under another name would show up in this scan. Only "folder", which
    // the test made itself, may remain.
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"folder"});
}

} // namespace
