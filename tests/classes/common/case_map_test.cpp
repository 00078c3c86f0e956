/*
 * Checks a letter map that Build fills from two parallel UTF-8 texts and that ToLowerWide and
 * ContainsNoCase then read. Letters without a pair pass through unchanged.
 */
#include "classes/common/case_map.h"

#include "classes/common/client_services.h"

#include <gtest/gtest.h>

namespace {

TEST(CaseMapTest, LowersTheListedLettersOnly) {
    CaseMap map;
    map.Build("АБВЁ", "абвё");
    std::u16string out;
    map.ToLowerWide("БЁВ Zz", out);
    EXPECT_EQ(out, u"бёв Zz");
    EXPECT_TRUE(map.ContainsNoCase(u"ёв", "ОБЁВ"));
    EXPECT_FALSE(map.ContainsNoCase(u"ёв", "ОБЁГ"));
    EXPECT_TRUE(map.ContainsNoCase(u"", "anything"));
}

TEST(CaseMapTest, InvalidTextLeavesTheOutputAndMatchesNothing) {
    CaseMap map;
    map.Build("A", "a");
    std::u16string out = u"kept";
    // C0 80 is an overlong encoding and so not valid UTF-8; the whole conversion is given up,
    // including the readable start.
    map.ToLowerWide("bad \xC0\x80", out);
    EXPECT_EQ(out, u"kept");
    EXPECT_FALSE(map.ContainsNoCase(u"a", "A\xFF"));
    EXPECT_TRUE(map.ContainsNoCase(u"", "A\xFF"));
}

TEST(CaseMapTest, PairsAsFarAsBothTextsGoAndLaterPairsWin) {
    CaseMap map;
    map.Build("ABC", "ab");
    map.Build("A", "x");
    std::u16string out;
    map.ToLowerWide("ABC", out);
    // C has no partner in the first call and stays; the second call replaces only A.
    EXPECT_EQ(out, u"xbC");
    map.Build("\xFF", "q"); // an invalid text counts as empty
    map.ToLowerWide("ABC", out);
    EXPECT_EQ(out, u"xbC");
}

TEST(CaseMapTest, BuildsFromTheClientsTexts) {
    SetClientTextServices([](const char* key) { return std::string(key) == "string_upper_case" ? "ДЖ" : "дж"; },
                          nullptr);
    CaseMap map;
    map.Build();
    // The services are removed before the map is used, so the pairs must have been taken over
    // during Build.
    SetClientTextServices(nullptr, nullptr);
    std::u16string out;
    map.ToLowerWide("ДЖД", out);
    EXPECT_EQ(out, u"джд");
}

} // namespace
