/*
 * Checks that a named mutex exists as long as some holder keeps it, within one process and across
 * a fork, and that its name maps to a lock file path. The fixture points XDG_RUNTIME_DIR at a
 * temporary folder, so its lock files stay apart from the user's own. Each holder is an owning
 * pointer, and resetting it gives the mutex up. The path tests only compare strings.
 */
#include "os/named_mutex.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using os::NamedMutex;
using Status = NamedMutex::Status;

class NamedMutexTest : public testing_support::TempDirTest {
protected:
    testing_support::ScopedEnv runtimeFolder{"XDG_RUNTIME_DIR", temp.path()};

    std::unique_ptr<NamedMutex> create(const std::string& name, Status expected) {
        // Starts as Failed so that a create which leaves the status alone cannot pass for Created
        // or AlreadyExists.
        Status status = Status::Failed;
        std::unique_ptr<NamedMutex> mutex = NamedMutex::create(name, &status);
        EXPECT_EQ(status, expected);
        EXPECT_NE(mutex, nullptr);
        return mutex;
    }

    int filesInFolder() const {
        int count = 0;
        DIR* folder = opendir(temp.path().c_str());
        while (dirent* entry = readdir(folder)) {
            count += entry->d_name[0] != '.';
        }
        closedir(folder);
        return count;
    }
};

TEST_F(NamedMutexTest, ExistsWhileAnyHolderKeepsIt) {
    EXPECT_FALSE(NamedMutex::exists("Tarnhold-Update"));
    auto first = create("Tarnhold-Update", Status::Created);
    EXPECT_TRUE(NamedMutex::exists("Tarnhold-Update"));
    auto second = create("Tarnhold-Update", Status::AlreadyExists);
    first.reset();
    EXPECT_TRUE(NamedMutex::exists("Tarnhold-Update"));
    second.reset();
    EXPECT_FALSE(NamedMutex::exists("Tarnhold-Update"));
    // Once free it can be created anew as the first holder.
    auto third = create("Tarnhold-Update", Status::Created);
}

TEST_F(NamedMutexTest, NamesAreSeparate) {
    auto update = create("Tarnhold-Update", Status::Created);
    EXPECT_FALSE(NamedMutex::exists("Tarnhold-NotifyUser-Title"));
}

TEST_F(NamedMutexTest, AskingLeavesNoFileBehind) {
    EXPECT_FALSE(NamedMutex::exists("Never-Made"));
    EXPECT_EQ(filesInFolder(), 0);
}

// A child process holds the mutex; this process sees it, cannot be first,
// and sees it vanish when the child ends.
TEST_F(NamedMutexTest, HolderInAnotherProcess) {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // The child must drop its own copy of this write end, or its read below would never see
        // the end of the pipe.
        close(release[1]);
        Status status = Status::Failed;
        auto mutex = NamedMutex::create("Shared", &status);
        char answer = status == Status::Created ? 'C' : 'F';
        (void)!write(ready[1], &answer, 1);
        char byte = 0;
        (void)!read(release[0], &byte, 1); // returns when the parent closes its end
        // _exit runs no destructors, so it is the end of the process that gives the mutex up, not
        // the owning pointer.
        _exit(0);
    }
    // With this copy closed, the read below returns 0 instead of blocking if the child ends
    // without an answer.
    close(ready[1]);
    close(release[0]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'C');
    EXPECT_TRUE(NamedMutex::exists("Shared"));
    // The returned holder is a temporary that dies with this statement, so the parent holds
    // nothing when the last check runs.
    create("Shared", Status::AlreadyExists);
    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(NamedMutex::exists("Shared"));
    close(ready[0]);
}

TEST(NamedMutexPathTest, EncodesTheNameBelowTheUsersFolder) {
    testing_support::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(os::namedMutexPath("Tarnhold-Update"), "/run/user/1000/tarnhold-Tarnhold-Update.lock");
    // The slash becomes %2F and the blank %20, while dots stay: the two at the end meet the one of
    // ".lock".
    EXPECT_EQ(os::namedMutexPath("a/b c.."), "/run/user/1000/tarnhold-a%2Fb%20c...lock");
}

TEST(NamedMutexPathTest, SharedTmpCarriesTheUserId) {
    testing_support::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(os::namedMutexPath("X"), "/tmp/tarnhold-" + std::to_string(getuid()) + "-X.lock");
}

TEST(NamedMutexPathTest, LongNamesStayDistinctAndFitAFileName) {
    testing_support::ScopedEnv runtime("XDG_RUNTIME_DIR", "/r");
    std::string stem(400, 'n');
    std::string a = os::namedMutexPath(stem + "a");
    std::string b = os::namedMutexPath(stem + "b");
    // The names differ only in their 401st character, so merely cutting them to length would give
    // both the same path.
    EXPECT_NE(a, b);
    EXPECT_LE(a.size() - std::string("/r/").size(), 255u);
}

} // namespace
