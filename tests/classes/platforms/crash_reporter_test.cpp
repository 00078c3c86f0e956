/*
 * Exercises the crash reporter against a test library that writes every call it receives into a
 * journal. The helper class opens that library a second time, so the tests can empty the journal,
 * let a reporter act and then compare the recorded lines with the expected ones. This depends on
 * both opens reaching the same loaded copy, with one journal between them. The active reporter is
 * process-wide state, so the fixture saves it before each test and puts it back afterwards.
 */
#include "classes/platforms/crash_reporter.h"

#include "engine/platform/configuration.h"
#include "os/shared_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The stand-in library's journal, one call a line.
class StandIn {
public:
    explicit StandIn(const char* path) {
        EXPECT_TRUE(library.open(path)) << library.error();
        reset = reinterpret_cast<void (*)(int)>(library.symbol("StandInReset"));
        journal = reinterpret_cast<const char* (*)()>(library.symbol("StandInJournal"));
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream text(journal());
        for (std::string line; std::getline(text, line);) {
            out.push_back(line);
        }
        return out;
    }
    // Must stay open as long as the two pointers below are used, since they point into its code.
    os::SharedLibrary library;
    void (*reset)(int) = nullptr;
    const char* (*journal)() = nullptr;
};

class CrashReporterTest : public ::testing::Test {
protected:
    // The tests make reporters on their own stack active. Restoring the earlier pointer keeps a
    // destroyed one from staying active after the test body ends.
    void SetUp() override { previous = CrashReporter::GetActive(); }
    void TearDown() override { CrashReporter::SetActive(previous); }
    CrashReporter* previous = nullptr;
};

TEST_F(CrashReporterTest, LoadsOnlyALibraryWithAllTenEntryPoints) {
    struct Case {
        const char* path;
        bool loaded;
    };
    for (const Case& c : {Case{CRASH_REPORT_STANDIN, true}, Case{CRASH_REPORT_STANDIN_INCOMPLETE, false},
                          Case{"/nonexistent/libcrashrpt.so", false}}) {
        CrashReporter reporter;
        EXPECT_EQ(reporter.Load(c.path), c.loaded) << c.path;
        EXPECT_EQ(reporter.IsLoaded(), c.loaded) << c.path;
        // Checks every slot in both outcomes: a library that lacks some entry points must leave no
        // slot filled, not just report failure.
        for (std::size_t i = 0; i < CrashReporter::kEntryPointCount; ++i) {
            EXPECT_EQ(reporter.EntryPoint(i) != nullptr, c.loaded) << c.path << " " << i;
        }
        if (!c.loaded) {
            EXPECT_FALSE(reporter.Init()) << "nothing to initialise";
        }
    }
}

TEST_F(CrashReporterTest, InitHandsTheLibraryTheApplicationAndAsksForTheProblemPage) {
    StandIn standIn(CRASH_REPORT_STANDIN);
    struct Case {
        int versionFails;
        const char* version;
    };
    for (const Case& c : {Case{0, "4.0.10.7"}, Case{1, "1.0.0.0"}}) {
        standIn.reset(c.versionFails);
        CrashReporter reporter;
        ASSERT_TRUE(reporter.Load(CRASH_REPORT_STANDIN));
        EXPECT_TRUE(reporter.Init());
        EXPECT_TRUE(reporter.IsInitialised());
        EXPECT_EQ(standIn.lines(), std::vector<std::string>{std::string("init Tarnhold ") + c.version +
                                                            " hotfix 0 prefix none leave 0 page 1 signal yes own 1"});
    }
}

TEST_F(CrashReporterTest, TheActiveReporterGetsEveryConfigurationEntryThenTheStateText) {
    StandIn standIn(CRASH_REPORT_STANDIN);
    standIn.reset(0);
    CrashReporter reporter;
    ASSERT_TRUE(reporter.Load(CRASH_REPORT_STANDIN));
    CrashReporter::SetActive(&reporter);
    CrashReporter::AddConfigurationInfo("-Init");
    const std::vector<std::string> lines = standIn.lines();
    const engine::ValueMap& values = engine::Configuration::getInstance()->getValues();
    ASSERT_FALSE(values.empty());
    // One line for each entry plus the closing state text: three entries would give four lines.
    // Together with the searches below, this count rules out repeated or extra calls while leaving
    // the order of the entries open.
    ASSERT_EQ(lines.size(), values.size() + 1);
    for (const auto& [key, value] : values) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), "user " + key + "=" + value.asString()), lines.end()) << key;
    }
    EXPECT_EQ(lines.back(), "custom -Init");

    // Without a loaded library, or without an active reporter, nothing is
    // called and nothing fails.
    standIn.reset(0);
    CrashReporter missing;
    EXPECT_FALSE(missing.Load(CRASH_REPORT_STANDIN_INCOMPLETE));
    CrashReporter::SetActive(&missing);
    CrashReporter::AddConfigurationInfo("player");
    CrashReporter::SetActive(nullptr);
    CrashReporter::AddConfigurationInfo("player");
    // The journal was emptied before both calls, so one check covers the unloaded reporter and the
    // null one.
    EXPECT_TRUE(standIn.lines().empty());
}

TEST_F(CrashReporterTest, TheInstalledCopysReporterBecomesActiveOnlyWhenItInitialises) {
    StandIn standIn(CRASH_REPORT_STANDIN);
    standIn.reset(0);
    CrashReporter startUp;
    CrashReporter::SetActive(&startUp);
    EXPECT_FALSE(StartInstalledCrashReporter(CRASH_REPORT_STANDIN_INCOMPLETE));
    EXPECT_EQ(CrashReporter::GetActive(), &startUp) << "a library that did not load leaves the start-up reporter";

    EXPECT_TRUE(StartInstalledCrashReporter(CRASH_REPORT_STANDIN));
    CrashReporter* installed = CrashReporter::GetActive();
    ASSERT_NE(installed, &startUp);
    EXPECT_TRUE(installed->IsInitialised());
    CrashReporter::AddConfigurationInfo("player");
    // Only the last line is compared, because initialising and the configuration entries have
    // already written theirs.
    EXPECT_EQ(standIn.lines().back(), "custom player");
}

} // namespace
