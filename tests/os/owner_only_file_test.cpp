/*
 * Checks that a file written for the owner alone has mode 0600, and 0700 once made executable,
 * whatever file stood at the path before. A symbolic link at the path makes the write fail and
 * leaves its target as it was. A missing folder or file is reported as false.
 */
#include "os/owner_only_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Uses lstat to see the entry itself and not a link's target; the 0 given on failure matches
// neither expected mode.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

using OwnerOnlyFileTest = testing_support::TempDirTest;

TEST_F(OwnerOnlyFileTest, NewAndReplacedFilesAreTheOwnersAlone) {
    // The length is spelled out because the text holds a zero byte: 9 + 1 + 5 = 15, where a plain
    // C string would end after 9.
    const std::string bytes("installer\0bytes", 15);
    struct Case {
        const char* what;
        const char* before; // null: no file there
        mode_t beforeMode;
    };
    const Case cases[] = {
        {"new file", nullptr, 0},
        {"world-writable file replaced", "old and longer content", 0666},
        {"runnable file replaced", "old", 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp.file("update.bin");
        ::unlink(path.c_str());
        if (c.before != nullptr) {
            temp.write("update.bin", c.before);
            // Sets the exact mode, which the umask could have narrowed at creation.
            ASSERT_EQ(::chmod(path.c_str(), c.beforeMode), 0);
        }
        ASSERT_TRUE(os::writeOwnerOnlyFile(path, bytes.data(), bytes.size()));
        EXPECT_EQ(testing_support::TempDir::read(path), bytes);
        EXPECT_EQ(modeOf(path), 0600u);
        ASSERT_TRUE(os::makeOwnerOnlyExecutable(path));
        EXPECT_EQ(modeOf(path), 0700u);
    }
}

TEST_F(OwnerOnlyFileTest, ALinkAtThePathIsNotFollowed) {
    const std::string target = temp.write("target.txt", "keep me");
    const std::string link = temp.file("update.bin");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    EXPECT_FALSE(os::writeOwnerOnlyFile(link, "x", 1));
    EXPECT_EQ(testing_support::TempDir::read(target), "keep me");
}

TEST_F(OwnerOnlyFileTest, MissingFolderOrFileFails) {
    EXPECT_FALSE(os::writeOwnerOnlyFile(temp.file("no/such/folder/update.bin"), "x", 1));
    EXPECT_FALSE(os::makeOwnerOnlyExecutable(temp.file("missing.bin")));
}

} // namespace
