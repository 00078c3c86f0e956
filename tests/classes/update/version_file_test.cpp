/*
 * Checks how the text of a version file is read and when a version counts as newer than the
 * running program. Both tests walk through a table: the first compares each field that
 * ReadVersionFile() returns, the second gives IsNewerThanProgram() versions on both sides of the
 * built-in one.
 */
#include "classes/update/version_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VersionFileTest, ReadsTheInstallerVersionOnlyFromWholeIntegers) {
    // The three flags are separate: a well-formed text may lack a usable version, and an info
    // panel is reported even beside a bad version. One bad number spoils the whole version, so
    // v1="4" with v2="zero" gives 0, 0, 0 and not 4, 0, 0.
    struct Case {
        const char* what;
        std::string text;
        bool wellFormed;
        bool hasVersion;
        bool hasDownloadInfo;
        ProgramVersion version;
    };
    // The row beyond 32 bits uses 2^32 + 4. Cut down to 32 bits it would read as a believable 4,
    // so it shows that the range is checked.
    const Case cases[] = {
        {"plain", R"(<Version><Win32 v1="4" v2="0" v3="11"/></Version>)", true, true, false, {4, 0, 11}},
        {"with an info panel",
         R"(<Version><Win32 v1="5" v2="1" v3="2"/></Version><Item Name="x"><a/></Item>)",
         true,
         true,
         true,
         {5, 1, 2}},
        {"other elements around it",
         R"(<?xml version="1.0"?><Other/><Version><Android v1="9" v2="9" v3="9"/>)"
         R"(<Win32 v3="3" v2="2" v1="1" extra="x"/></Version>)",
         true,
         true,
         false,
         {1, 2, 3}},
        {"signs", R"(<Version><Win32 v1="+4" v2="-1" v3="0"/></Version>)", true, true, false, {4, -1, 0}},
        {"not XML", "<Version><Win32 v1=\"4\"", false, false, false, {0, 0, 0}},
        {"empty text", "", false, false, false, {0, 0, 0}},
        {"no Version", R"(<Win32 v1="4" v2="0" v3="11"/>)", true, false, false, {0, 0, 0}},
        {"Version not at the top",
         R"(<Root><Version><Win32 v1="4" v2="0" v3="11"/></Version></Root>)",
         true,
         false,
         false,
         {0, 0, 0}},
        {"no Win32", R"(<Version><Android v1="4" v2="0" v3="11"/></Version>)", true, false, false, {0, 0, 0}},
        {"v3 missing", R"(<Version><Win32 v1="4" v2="0"/></Version>)", true, false, false, {0, 0, 0}},
        {"v2 not a number", R"(<Version><Win32 v1="4" v2="zero" v3="11"/></Version>)", true, false, false, {0, 0, 0}},
        {"v2 with trailing text",
         R"(<Version><Win32 v1="4" v2="0x" v3="11"/></Version>)",
         true,
         false,
         false,
         {0, 0, 0}},
        {"v1 a fraction", R"(<Version><Win32 v1="4.5" v2="0" v3="11"/></Version>)", true, false, false, {0, 0, 0}},
        {"v3 empty", R"(<Version><Win32 v1="4" v2="0" v3=""/></Version>)", true, false, false, {0, 0, 0}},
        {"v1 beyond 32 bits",
         R"(<Version><Win32 v1="4294967300" v2="0" v3="1"/></Version>)",
         true,
         false,
         false,
         {0, 0, 0}},
        {"info panel, bad version",
         R"(<Item/><Version><Win32 v1="4" v2="x" v3="1"/></Version>)",
         true,
         false,
         true,
         {0, 0, 0}},
        {"Item not at the top",
         R"(<Version><Item/><Win32 v1="4" v2="0" v3="1"/></Version>)",
         true,
         true,
         false,
         {4, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VersionFile file = ReadVersionFile(c.text);
        EXPECT_EQ(file.wellFormed, c.wellFormed);
        EXPECT_EQ(file.hasVersion, c.hasVersion);
        EXPECT_EQ(file.hasDownloadInfo, c.hasDownloadInfo);
        EXPECT_EQ(file.version, c.version);
    }
}

TEST(VersionFileTest, OnlyALaterVersionThanTheBuiltInOneIsNewer) {
    // The table below is laid out around 4.0.10. When the built-in version changes, the test stops
    // here and the rows have to be adapted.
    ASSERT_EQ(BuiltInProgramVersion(), (ProgramVersion{4, 0, 10}));
    struct Case {
        ProgramVersion version;
        bool newer;
    };
    // The first differing number decides. 3.99.99 is older because 3 is below 4, 4.-1.50 is older
    // because of its second number, and 4.1.-5 is newer although its last number is negative.
    const Case cases[] = {
        {{4, 0, 10}, false},  {{4, 0, 9}, false}, {{3, 9, 99}, false}, {{3, 99, 99}, false}, {{0, 0, 0}, false},
        {{4, -1, 50}, false}, {{4, 0, 11}, true}, {{4, 1, 0}, true},   {{5, 0, 0}, true},    {{4, 1, -5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version[0]) + "." + std::to_string(c.version[1]) + "." +
                     std::to_string(c.version[2]));
        EXPECT_EQ(IsNewerThanProgram(c.version), c.newer);
    }
}

} // namespace
