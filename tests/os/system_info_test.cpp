/*
 * Checks how os-release text, kernel release strings and the machine id file are turned into plain
 * strings. Most inputs are literals or temporary files, so the results do not depend on the
 * machine; the one exception asks for the running kernel. Across these functions an empty string
 * is the answer for a value that is absent or not acceptable.
 */
#include "os/system_info.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// One text for the whole table below. The backslashes are partly C++ escapes: the QUOTED line
// reads "say \"hi\"" in the text itself, and the HOME_URL line has single backslashes. VARIANT is
// assigned twice, with other lines between, to show which one counts.
constexpr const char* kOsRelease = "# comment line\n"
                                   "NAME=\"Debian GNU/Linux\"\n"
                                   "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                   "VERSION_ID='12'\n"
                                   "ID=debian\n"
                                   "QUOTED=\"say \\\"hi\\\"\"\n"
                                   "VARIANT=first\n"
                                   "  SPACED = x\n"
                                   "VERSION_CODENAME=bookworm # the codename\n"
                                   "HOME_URL=\"C:\\web\\new\"\n"
                                   "VARIANT=\"last\"\n";

// One row of the table: the name to look up in kOsRelease and the value it must give, "" when
// there is no such assignment.
struct ValueCase {
    const char* key;
    const char* expected;
};

class OsReleaseValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OsReleaseValueTest, ReadsShellStyleValues) {
    EXPECT_EQ(os::osReleaseValue(kOsRelease, GetParam().key), GetParam().expected);
}

// Each row runs as a test of its own, so one wrong value does not hide the others.
INSTANTIATE_TEST_SUITE_P(Table, OsReleaseValueTest,
                         ::testing::Values(ValueCase{"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
                                           ValueCase{"VERSION_ID", "12"}, ValueCase{"ID", "debian"},
                                           ValueCase{"QUOTED", "say \"hi\""}, ValueCase{"NAME", "Debian GNU/Linux"},
                                           // The last assignment of a name wins.
                                           ValueCase{"VARIANT", "last"},
                                           // A comment after the value is not part of it.
                                           ValueCase{"VERSION_CODENAME", "bookworm"},
                                           // A backslash before an ordinary character stays.
                                           ValueCase{"HOME_URL", "C:\\web\\new"},
                                           // Blanks around "=" make no assignment.
                                           ValueCase{"SPACED", ""},
                                           // A key must match whole, not as a prefix.
                                           ValueCase{"PRETTY", ""}, ValueCase{"# comment line", ""},
                                           ValueCase{"MISSING", ""}));

// Without PRETTY_NAME the value of NAME is used; with neither the result is empty.
TEST(OsPrettyNameTest, FallsBackToName) {
    EXPECT_EQ(os::osPrettyName("NAME=Arch\n"), "Arch");
    EXPECT_EQ(os::osPrettyName(""), "");
}

TEST(KernelVersionTest, TakesTheNumericStartOfTheRelease) {
    EXPECT_EQ(os::kernelVersionFromRelease("6.1.0-18-amd64"), "6.1.0");
    // At most three numeric parts are kept, so the fourth part, ".1", is dropped along with the
    // suffix.
    EXPECT_EQ(os::kernelVersionFromRelease("5.15.133.1-microsoft-standard-WSL2"), "5.15.133");
    // Two parts stay two: no ".0" is added.
    EXPECT_EQ(os::kernelVersionFromRelease("6.8"), "6.8");
    // The number must stand at the very start; text before it gives an empty result.
    EXPECT_EQ(os::kernelVersionFromRelease("rc1"), "");
    // The running kernel differs between machines, so the test can ask only that some version is
    // found.
    EXPECT_FALSE(os::kernelVersionText().empty());
}

class MachineIdTest : public testing_support::TempDirTest {};

TEST_F(MachineIdTest, AcceptsOnlyAThirtyTwoDigitLowerHexId) {
    const std::string good = "0123456789abcdef0123456789abcdef";
    // The line break that ends the file is not part of the id.
    EXPECT_EQ(os::readMachineId(temp.write("good", good + "\n")), good);
    // Right length, but upper-case digits are refused rather than converted.
    EXPECT_EQ(os::readMachineId(temp.write("upper", "0123456789ABCDEF0123456789ABCDEF\n")), "");
    EXPECT_EQ(os::readMachineId(temp.write("short", "0123\n")), "");
    EXPECT_EQ(os::readMachineId(temp.write("empty", "")), "");
    // A file that does not exist gives the same empty result as one with bad content.
    EXPECT_EQ(os::readMachineId(temp.file("missing")), "");
}

} // namespace
