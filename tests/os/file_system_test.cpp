#include "os/file_system.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using testing_support::TempDir;
class FileSystemTest : public testing_support::TempDirTest {};

TEST_F(FileSystemTest, StatusTellsKindsAndSizes) {
    temp.write("file.bin", "12345");
    temp.write("folder/x", "");
    ASSERT_EQ(symlink(temp.file("folder").c_str(), temp.file("link").c_str()), 0);
    ASSERT_EQ(mkfifo(temp.file("pipe").c_str(), 0600), 0);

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
    std::FILE* file = os::openFileForReading(temp.file("pipe"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(os::openFileStatus(file).kind, os::FileKind::Other);
    std::fclose(file);
    EXPECT_EQ(os::openFileForReading(temp.file("missing")), nullptr);
}

TEST_F(FileSystemTest, MakeDirectoryOnlySucceedsWhereAFolderStands) {
    EXPECT_TRUE(os::makeDirectory(temp.file("new")));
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
    EXPECT_FALSE(os::removeEmptyDirectory(temp.file("folder")));
    EXPECT_TRUE(os::removeFile(temp.file("folder/keep")));
    EXPECT_TRUE(os::removeEmptyDirectory(temp.file("folder")));
}

} // namespace
