/*
 * Checks how desktop entries are quoted, written, read back and re-pointed at another program.
 * Written entries go to a temporary folder, where an external validator judges them before the
 * program path is read back and the file mode checked. The quoting, re-pointing and unescaping
 * cases work on strings alone and touch no files.
 */
#include "os/desktop_entry.h"

#include "os/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

using testing_support::TempDir;
class DesktopEntryTest : public testing_support::TempDirTest {};

// desktop-file-validate's verdict on a file: true when it reports no error.
bool validates(const std::string& path) {
    const std::string validator = os::findExecutable("desktop-file-validate");
    if (validator.empty()) {
        // A missing validator counts as a failure, not a skip, so the written entries cannot pass
        // unchecked.
        ADD_FAILURE() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
        return false;
    }
    // The argument list begins with the program's own name, as argv does; only a result of 0
    // counts as valid.
    return os::spawnAndWait(validator, {"desktop-file-validate", path}) == 0;
}

// Two separate rules meet here. A percent sign is doubled because Exec uses it to start field
// codes, which alone needs no quotes: 100% becomes 100%%. A space, quote, dollar, backslash or
// backtick puts the whole argument in double quotes, so 50% off gets both treatments. An empty
// argument becomes a quoted pair, or it would vanish from the line.
TEST(DesktopEntryQuotingTest, QuotesOnlyWhatTheExecLineWouldReadOtherwise) {
    struct Case {
        std::string argument;
        std::string field;
    };
    const Case cases[] = {
        {"-wiki", "-wiki"},
        {"/opt/tarnhold/tarnhold", "/opt/tarnhold/tarnhold"},
        {"-hero:Bob Smith", "\"-hero:Bob Smith\""},
        {"100%", "100%%"},
        {"50% off", "\"50%% off\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"$HOME", "\"\\$HOME\""},
        {"a\\b", "\"a\\\\b\""},
        {"`id`", "\"\\`id\\`\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::quoteExecArgument(c.argument), c.field) << c.argument;
    }
}

TEST_F(DesktopEntryTest, WrittenEntriesValidateAndNameTheirProgram) {
    struct Case {
        const char* label;
        os::DesktopEntry entry;
    };
    const Case cases[] = {
        {"launch",
         {"Tarnhold",
          "/home/u/.local/share/Tarnhold/bin/v4-0-10-7/tarnhold",
          {},
          "/home/u/.local/share/Tarnhold/",
          "MMORPG game about robots",
          "tarnhold",
          {}}},
        {"tool",
         {"Uninstall",
          "/data/Tarnhold/bin/v4-0-10-7/tarnhold",
          {"-uninstall"},
          "/data/Tarnhold/",
          "",
          "tarnhold-uninstall",
          {"Game"}}},
        {"awkward hero",
         {"Bob \"the\" $mith - Tarnhold",
          "/opt/my games/tarnhold",
          {"-hero:Bob \"the\" $mith 100%"},
          "/opt/my games",
          "",
          "tarnhold",
          {}}},
        {"russian", {"Играть в ТАРНХОЛД", "/data/ТАРНХОЛД/tarnhold", {}, "", "MMORPG игра про роботов", "", {}}},
    };
    for (const Case& c : cases) {
        const std::string path = temp.file(std::string(c.label) + ".desktop");
        // ASSERT ends the whole test here, since the checks below need the file to exist.
        ASSERT_TRUE(os::writeDesktopEntry(path, c.entry)) << c.label;
        EXPECT_TRUE(validates(path)) << c.label << "\n" << TempDir::read(path);
        // Reading back must undo the quoting: the program under "/opt/my games" has to return with
        // its space and without quotes.
        EXPECT_EQ(os::desktopEntryProgram(path), c.entry.program) << c.label;
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // Comparing with the full mask demands the execute bit for owner, group and others alike;
        // mode 0744 would leave 0100 and fail.
        EXPECT_EQ(status.st_mode & 0111, 0111u) << c.label << ": desktops launch executable entries only";
    }
    EXPECT_EQ(os::desktopEntryProgram(temp.file("missing.desktop")), std::nullopt);
}

// Only the main group changes; the action group below it keeps its old Exec line. In the main
// group TryExec, Exec and Path move to the new program, while comments, translated names and the
// arguments after the program stay as written. Path follows because it named the old program's
// folder, even with its trailing slash.
TEST(DesktopEntryRetargetTest, RepointsTheProgramAndKeepsTheUsersLines) {
    const std::string text = "# my own launcher\n"
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Tarnhold\n"
                             "Name[de]=Tarnhold Spiel\n"
                             "TryExec=/old place/Tarnhold/tarnhold\n"
                             "Exec = \"/old place/Tarnhold/tarnhold\" -hero:Bob \"%%x\"\n"
                             "Path=/old place/Tarnhold/\n"
                             "Categories=Game;\n"
                             "\n"
                             "[Desktop Action Other]\n"
                             "Name=Other\n"
                             "Exec=/old place/Tarnhold/tarnhold -wiki\n";
    const std::string expected = "# my own launcher\n"
                                 "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Tarnhold\n"
                                 "Name[de]=Tarnhold Spiel\n"
                                 "TryExec=/tmp/tarnhold-uninstall-1/UninstallTarnhold\n"
                                 "Exec=/tmp/tarnhold-uninstall-1/UninstallTarnhold -hero:Bob \"%%x\"\n"
                                 "Path=/tmp/tarnhold-uninstall-1\n"
                                 "Categories=Game;\n"
                                 "\n"
                                 "[Desktop Action Other]\n"
                                 "Name=Other\n"
                                 "Exec=/old place/Tarnhold/tarnhold -wiki\n";
    EXPECT_EQ(os::retargetedDesktopEntryText(text, "/tmp/tarnhold-uninstall-1/UninstallTarnhold"), expected);

    // A working folder of its own stays; an entry without Exec= is no entry
    // to re-point.
    std::optional<std::string> own =
        os::retargetedDesktopEntryText("[Desktop Entry]\nExec=/a/tarnhold\nPath=/home/u/games\n", "/b c/tarnhold");
    // Path stays because /home/u/games is not the old program's folder, /a. The new program path
    // contains a space, so it gains quotes.
    EXPECT_EQ(own, "[Desktop Entry]\nExec=\"/b c/tarnhold\"\nPath=/home/u/games\n");
    // An Exec line in another group does not count for the main one.
    EXPECT_EQ(os::retargetedDesktopEntryText("[Desktop Entry]\nName=x\n[Other]\nExec=/a/tarnhold\n", "/b"),
              std::nullopt);
}

TEST(DesktopEntryValueTest, UndoesTheStringEscapes) {
    // After the C++ escapes, the input holds single backslashes except before d, where there are
    // two. The known escapes become a space, tab, newline and backslash; the unknown \q and the
    // lone backslash at the end are kept as they are.
    EXPECT_EQ(os::unescapeDesktopValue("\\sa\\tb\\nc\\\\d\\q\\"), " a\tb\nc\\d\\q\\");
}

} // namespace
