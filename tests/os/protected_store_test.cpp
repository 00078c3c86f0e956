/*
 * Checks that a secret saved to a file comes back only with the same machine and user ids, and
 * that a damaged file gives no value. Each check goes through a newly built store, so what a load
 * returns must have come from the file. Loads tell three outcomes apart: found, missing and
 * unreadable. Saves that fail or are refused must leave the earlier file readable, which the tests
 * show by loading the old secret again.
 */
#include "os/protected_store.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

using os::ProtectedLoad;
using os::ProtectedStore;

const std::string kMachine = "0123456789abcdef0123456789abcdef";
const std::string kOtherMachine = "fedcba9876543210fedcba9876543210";
const std::string kUser = "1000";
const std::string kSecret = "proof-base:5f4dcc3b5aa765d61d8327deb882cf99";

class ProtectedStoreTest : public testing_support::TempDirTest {
protected:
    std::string file() const { return temp.file("login.bin"); }
    // Builds a new store on each call, so nothing a save left in its object can help a later load.
    // The defaults are the ids the tests save with; other ids open the same file as a stranger.
    ProtectedStore store(const std::string& machine = kMachine, const std::string& user = kUser) const {
        return ProtectedStore(file(), machine, user);
    }
};

TEST_F(ProtectedStoreTest, RoundTripsInAnOwnerOnlyFileWithoutClearText) {
    ASSERT_TRUE(store().save(kSecret));

    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string bytes = testing_support::TempDir::read(file());
    // The start of the secret serves as a marker: finding it in the raw bytes would mean the value
    // was stored as it is.
    EXPECT_EQ(bytes.find("proof-base"), std::string::npos);
    EXPECT_EQ(bytes.find(kMachine), std::string::npos);
    // Nothing but the file itself is left in the folder (no temporary).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);

    std::string value;
    EXPECT_EQ(store().load(value), ProtectedLoad::kFound);
    EXPECT_EQ(value, kSecret);
}

TEST_F(ProtectedStoreTest, EachSaveUsesFreshSaltAndNonce) {
    ASSERT_TRUE(store().save(kSecret));
    const std::string first = testing_support::TempDir::read(file());
    ASSERT_TRUE(store().save(kSecret));
    // The value and both ids are the same in the two saves, so the bytes can differ only through
    // something chosen anew each time.
    EXPECT_NE(testing_support::TempDir::read(file()), first);
}

TEST_F(ProtectedStoreTest, AnotherMachineOrUserReadsNothing) {
    ASSERT_TRUE(store().save(kSecret));
    struct Case {
        const char* what;
        std::string machine;
        std::string user;
    };
    // The last case guards the border between the ids: the machine id followed by "1000" and an
    // empty user joins to the same text as the real pair, so plain joining would let it read the
    // file.
    const Case cases[] = {
        {"other machine", kOtherMachine, kUser},
        {"other user", kMachine, "1001"},
        {"user id moved into machine id", kMachine + kUser, ""},
    };
    for (const Case& c : cases) {
        // A preset value shows that a failed load leaves the caller's string alone.
        std::string value = "untouched";
        EXPECT_EQ(store(c.machine, c.user).load(value), ProtectedLoad::kUnreadable) << c.what;
        EXPECT_EQ(value, "untouched") << c.what;
    }
}

TEST_F(ProtectedStoreTest, EveryFlippedByteReadsNothing) {
    ASSERT_TRUE(store().save(kSecret));
    const std::string good = testing_support::TempDir::read(file());
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Starts from the intact bytes each time, so exactly one bit is wrong per round and no
        // position in the file may go unnoticed.
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        temp.write("login.bin", bad);
        std::string value;
        EXPECT_EQ(store().load(value), ProtectedLoad::kUnreadable) << "byte " << i;
    }
}

TEST_F(ProtectedStoreTest, CutOrLengthenedFilesReadNothing) {
    ASSERT_TRUE(store().save(kSecret));
    const std::string good = testing_support::TempDir::read(file());
    // Length 0 is a file that exists but is empty, which must count as unreadable and not as
    // missing. The last length drops a single byte from the end.
    for (std::size_t length : {std::size_t{0}, std::size_t{4}, std::size_t{37}, good.size() - 1}) {
        temp.write("login.bin", good.substr(0, length));
        std::string value;
        EXPECT_EQ(store().load(value), ProtectedLoad::kUnreadable) << "length " << length;
    }
    temp.write("login.bin", good + "x");
    std::string value;
    EXPECT_EQ(store().load(value), ProtectedLoad::kUnreadable);
}

TEST_F(ProtectedStoreTest, ClearRemovesTheFileAndAMissingFileIsNothingRemembered) {
    std::string value;
    EXPECT_EQ(store().load(value), ProtectedLoad::kMissing);
    EXPECT_TRUE(store().clear()); // nothing to clear is no failure

    ASSERT_TRUE(store().save(kSecret));
    EXPECT_TRUE(store().clear());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(store().load(value), ProtectedLoad::kMissing);
}

TEST_F(ProtectedStoreTest, ReplacesAWiderLeftoverTemporaryAndKeepsTheModeTight) {
    temp.write("login.bin.tmp", "left by a crash");
    // The leftover is readable by others, so a save that reused it without setting the mode would
    // carry 0644 over to the final file.
    ASSERT_EQ(::chmod(temp.file("login.bin.tmp").c_str(), 0644), 0);
    ASSERT_TRUE(store().save(kSecret));
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(temp.file("login.bin.tmp")));
}

TEST_F(ProtectedStoreTest, RefusesWithoutAMachineIdAndKeepsTheOldFile) {
    ASSERT_TRUE(store().save(kSecret));
    // The store with an empty machine id points at the same file, so a refusal that came after
    // opening it for writing would destroy the old secret.
    EXPECT_FALSE(store("", kUser).save("new"));
    std::string value;
    EXPECT_EQ(store().load(value), ProtectedLoad::kFound);
    EXPECT_EQ(value, kSecret);
}

TEST_F(ProtectedStoreTest, AFailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(store().save(kSecret));
    // A folder in place of the temporary name makes the write fail.
    std::filesystem::create_directory(file() + ".tmp");
    // The inner folder keeps the outer one from being empty, so a plain remove cannot clear it out
    // of the way either.
    std::filesystem::create_directory(file() + ".tmp/keep");
    EXPECT_FALSE(store().save("replacement"));
    std::string value;
    EXPECT_EQ(store().load(value), ProtectedLoad::kFound);
    EXPECT_EQ(value, kSecret);
}

TEST_F(ProtectedStoreTest, EmptyAndLargestValuesRoundTripAndLargerAreRefused) {
    for (const std::string& secret : {std::string(), std::string(os::kProtectedMaxValueBytes, 'k')}) {
        ASSERT_TRUE(store().save(secret));
        // Starts non-empty so that loading the empty secret has to overwrite it to pass.
        std::string value = "x";
        EXPECT_EQ(store().load(value), ProtectedLoad::kFound);
        EXPECT_EQ(value, secret);
    }
    EXPECT_FALSE(store().save(std::string(os::kProtectedMaxValueBytes + 1, 'k')));
}

} // namespace
