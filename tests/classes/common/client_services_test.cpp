/*
 * Checks where a marker file is looked for and which dates count as winter. The marker test
 * depends on the current directory, which the fixture changes before the test and restores
 * afterwards.
 */
#include "classes/common/client_services.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Runs in a folder of its own, so that "game/" means the test's folder.
class DataFolderMarkerTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        char buffer[4096];
        ASSERT_NE(::getcwd(buffer, sizeof(buffer)), nullptr);
        saved = buffer;
        // Writing a file is what creates work/game, so that the chdir below has a folder to enter.
        temp.write("work/game/.placeholder", "");
        ASSERT_EQ(::chdir(temp.file("work").c_str()), 0);
    }
    // The current directory belongs to the whole process, so later tests would otherwise start in
    // a temporary folder.
    void TearDown() override { ASSERT_EQ(::chdir(saved.c_str()), 0); }

    std::string saved;
};

TEST_F(DataFolderMarkerTest, LooksInTheDataFolderAndInGameOnlyWhenUpdatesAreSkipped) {
    const std::string dataFolder = temp.file("data");
    struct Case {
        const char* what;
        const char* file; // written below the temporary folder, or null
        bool updatesSkipped;
        bool found;
    };
    const Case cases[] = {
        {"nowhere", nullptr, true, false},
        {"in the data folder", "data/.dxt5nm", false, true},
        {"in game/ with updates", "work/game/.dxt5nm", false, false},
        {"in game/ without updates", "work/game/.dxt5nm", true, true},
        {"another marker's name", "data/.asset-scale", true, false},
    };
    for (const Case& c : cases) {
        // All three markers are removed before each row, or one left by an earlier row could
        // satisfy this one. Removing a file that does not exist fails harmlessly.
        std::remove(temp.file("data/.dxt5nm").c_str());
        std::remove(temp.file("work/game/.dxt5nm").c_str());
        std::remove(temp.file("data/.asset-scale").c_str());
        if (c.file != nullptr) {
            temp.write(c.file, "");
        }
        EXPECT_EQ(HasDataFolderMarker(dataFolder, c.updatesSkipped, kDxt5nmFileName), c.found) << c.what;
        EXPECT_EQ(HasDataFolderMarker(dataFolder + "/", c.updatesSkipped, kDxt5nmFileName), c.found) << c.what;
    }
}

TEST(WinterDateTest, RunsFromTheNinthOfDecemberToTheEndOfJanuary) {
    struct Case {
        LocalDate date;
        bool winter;
    };
    // Winter crosses the turn of the year, so both ends are tested from each side: 8 and 9
    // December, 31 January and 1 February.
    const Case cases[] = {{{12, 8}, false}, {{12, 9}, true}, {{12, 31}, true},  {{1, 1}, true},
                          {{1, 31}, true},  {{2, 1}, false}, {{11, 30}, false}, {{7, 15}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsWinterDate(c.date), c.winter) << c.date.month << "/" << c.date.day;
    }
}

} // namespace
