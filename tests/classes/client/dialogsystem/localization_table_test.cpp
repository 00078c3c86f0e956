#include "classes/client/dialogsystem/localization_table.h"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(table.Contains("menu_quit"));
}

} // namespace
