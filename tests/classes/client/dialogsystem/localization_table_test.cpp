/*
 * Checks the lookup of interface texts by key: fallback to the key itself, the choice of mobile
 * texts, and loading from XML. The first tests fill a table by hand or from a small document and
 * read it back through Find and Contains. The last one does not use the table at all but reads the
 * sample language files directly, since the table would hide a key given twice.
 */
#include "classes/client/dialogsystem/localization_table.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace {

TEST(LocalizationTableTest, FindsSetTextsAndAnswersMissingKeysWithTheKey) {
    LocalizationTable table;
    EXPECT_EQ(table.Find("menu_quit"), "menu_quit");
    table.Set("menu_quit", "Quit");
    EXPECT_EQ(table.Find("menu_quit"), "Quit");
    table.Set("menu_quit", "Leave");
    EXPECT_EQ(table.Find("menu_quit"), "Leave");
    EXPECT_EQ(table.Find(""), "");
    table.Clear();
    // Contains is needed here because Find answers a missing key with the key, which looks the
    // same as a text equal to it.
    EXPECT_FALSE(table.Contains("menu_quit"));
}

// A mobile platform prefers a key's "_mobile" text; desktops (Windows 0x5,
// Linux 0x9) never do.
TEST(LocalizationTableTest, MobilePlatformsTakeTheMobileTextOfAKnownKey) {
    // The mobile text counts only if the plain key exists too: "only_mobile" has just its mobile
    // entry, so the key comes back. A key without a mobile entry keeps its ordinary text, and
    // "hint_mobile" asked for directly gives its own text.
    const struct {
        std::uint32_t flags;
        const char* key;
        const char* text;
    } cases[] = {
        {0x5, "hint", "Click"},   {0x9, "hint", "Click"},       {0x82, "hint", "Tap"},
        {0x102, "hint", "Tap"},   {0x40, "hint", "Tap"},        {0x82, "only_mobile", "only_mobile"},
        {0x82, "plain", "Plain"}, {0x82, "hint_mobile", "Tap"},
    };
    LocalizationTable table;
    table.Set("hint", "Click");
    table.Set("hint_mobile", "Tap");
    table.Set("only_mobile_mobile", "Mobile only");
    table.Set("plain", "Plain");
    for (const auto& c : cases) {
        // The flags change after the table is filled, so the choice must be made at lookup, not
        // when a text is stored.
        table.SetPlatformFlags(c.flags);
        EXPECT_EQ(table.Find(c.key), c.text) << c.flags << " " << c.key;
    }
}

// Loading merges into the table: "a" is replaced, while "b" has no Value and keeps its old text.
// An empty Value is a real text, so "c" gives an empty string and not its key.
TEST(LocalizationTableTest, LoadTakesTheFirstBlockDirectlyBelowTheNode) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<Localization><Text Key=\"a\" Value=\"1\"/><Text Key=\"b\"/>"
                             "<Text Value=\"2\"/><Text Key=\"c\" Value=\"\"/></Localization>"
                             "<Localization><Text Key=\"d\" Value=\"4\"/></Localization>"
                             "<Dialog><Localization><Text Key=\"e\" Value=\"5\"/></Localization></Dialog>"),
              tinyxml2::XML_SUCCESS);
    LocalizationTable table;
    table.Set("a", "old");
    table.Set("b", "kept");
    table.Load(document);
    EXPECT_EQ(table.Find("a"), "1");
    EXPECT_EQ(table.Find("b"), "kept");
    EXPECT_EQ(table.Find("c"), "");
    EXPECT_FALSE(table.Contains("d"));
    EXPECT_FALSE(table.Contains("e"));
    // The nested block is found only when its own parent is the node passed in.
    table.Load(*document.FirstChildElement("Dialog"));
    EXPECT_EQ(table.Find("e"), "5");
}

// The sample languages: each file reads, names every key once (a second
// text of a key silently replaces the first, so one of two meanings is lost),
// and both languages have the same keys (a missing one shows as its key).
TEST(LocalizationTableTest, SampleLanguagesHoldEachKeyOnceAndTheSameKeys) {
    std::map<std::string, std::set<std::string>> keysOf;
    for (const std::string language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        tinyxml2::XMLDocument document;
        const std::string path = TARNHOLD_DATA_DIR "/game/ui/localization/" + language + ".xml";
        ASSERT_EQ(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << document.ErrorStr();
        const tinyxml2::XMLElement* block = document.FirstChildElement("Localization");
        ASSERT_NE(block, nullptr);
        std::set<std::string>& keys = keysOf[language];
        for (const tinyxml2::XMLElement* text = block->FirstChildElement("Text"); text != nullptr;
             text = text->NextSiblingElement("Text")) {
            const char* key = text->Attribute("Key");
            // A null key must stop the test here, because building a std::string from it below
            // would be undefined.
            ASSERT_NE(key, nullptr);
            EXPECT_TRUE(keys.insert(key).second) << "key given twice: " << key;
        }
        // Without this, two empty files would pass the comparison of key sets.
        EXPECT_FALSE(keys.empty());
    }
    EXPECT_EQ(keysOf["en"], keysOf["ru"]);
}

} // namespace
