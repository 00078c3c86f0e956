/*
 * Opens a dialog from a layout file and checks the list and text field that come out of it. The
 * fixture points file lookup at the test fixtures, gives the dialog system an inline dialog table
 * and style sheet, and opens "Shop"; the tests then find items by path. One test reads the
 * attributes left after building and styling, the other sends messages and watches the list and
 * its slider move together.
 */
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/item_styles.h"
#include "engine/platform/file_utils.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

// tests/fixtures/ui/list_and_field.xml, the layout fuzzer's seed of a list
// and a text field, opened by a dialog system without a window or fonts.
class ItemLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        // FileUtils is shared by the whole process, so the old paths are kept first; TearDown runs
        // even after a failed ASSERT in SetUp and needs them.
        savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths({TARNHOLD_FIXTURES_DIR "/"});
        dialogs.SetDialogsRootDir("ui/");
        dialogs.SetWindowSize(800.0f, 600.0f);
        tinyxml2::XMLDocument table;
        ASSERT_EQ(table.Parse(R"(<DialogsInfo><Shop Id="100"><NameFileDialog Value="list_and_field.xml"/></Shop>
                                 </DialogsInfo>)"),
                  tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
        tinyxml2::XMLDocument styles;
        ASSERT_EQ(styles.Parse(R"(<Styles><TextFields><Style Name="Field" FontSet="Chat" ColorARGB="255 9 9 9"/>
                                  </TextFields></Styles>)"),
                  tinyxml2::XML_SUCCESS);
        // Styles go in before OpenDialog because they are applied while the items are built;
        // loaded later, the style expectations on the field would fail.
        dialogs.LoadStyles(styles.FirstChildElement());
        ASSERT_TRUE(dialogs.OpenDialog("Shop"));
    }

    void TearDown() override {
        dialogs.CloseAllDialogs();
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    DialogSystem dialogs;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(ItemLayoutTest, TheFactoryBuildsListsAndFieldsAndAppliesTheirStylesAfterTheirOwnAttributes) {
    DialogItem* goods = dialogs.FindItemByPath("Shop::Goods");
    ASSERT_NE(goods, nullptr);
    // Guards the static_cast below, which would be undefined behaviour on an item of another
    // class.
    ASSERT_EQ(goods->GetType(), DialogClass::List);
    auto& list = *static_cast<DialogList*>(goods);
    ASSERT_EQ(list.GetRows().size(), 3u);
    EXPECT_EQ(list.GetRows()[0].Data, 7);
    EXPECT_EQ(list.GetRows()[1].Data, 2);
    EXPECT_FALSE(list.GetRows()[1].button->HasFlag(DialogItemFlag::Enabled)) << "a disabled row";
    EXPECT_EQ(list.GetRows()[2].button->TextureW, 4) << "prototype 42 is no prototype: the first serves";
    EXPECT_EQ(list.Gap, 2);

    DialogItem* search = dialogs.FindItemByPath("Shop::Search");
    ASSERT_NE(search, nullptr);
    DialogTextField* field = search->AsTextField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->MaxLength, 1);
    EXPECT_EQ(field->Align, DialogTextField::kAlignRight);
    EXPECT_EQ(field->VAlign, DialogTextField::kVAlignBottom);
    EXPECT_TRUE(field->Secure);
    EXPECT_TRUE(field->EngLang);
    EXPECT_EQ(field->FontSet, "Chat") << "the style's font set replaces the element's";
    // The style's "255 9 9 9" puts alpha first, so red is the second number.
    EXPECT_EQ(field->textColor.r, 9);
    EXPECT_EQ(field->GetText(), "") << "without a window there is no node and no text";
}

TEST_F(ItemLayoutTest, TheWheelMovesTheListsSliderAndTheListFollowsIt) {
    auto& list = *static_cast<DialogList*>(dialogs.FindItemByPath("Shop::Goods"));
    DialogItem* bar = dialogs.FindItemByPath("Shop::Goods::Bar");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(list.CanScroll());
    EXPECT_EQ(dialogs.CallWorker(list.Id, DialogMessage::WheelUp, 0, 0), kWorkHandled);
    // One wheel message moves 10 units as a share of the content height: a height of 200 would
    // give a position of 0.05. The message goes to the list, yet slider and list must both report
    // the new position.
    const float step = 10.0f / static_cast<float>(list.GetContentHeight());
    EXPECT_NEAR(static_cast<DialogSlider*>(bar)->GetPosition(), step, 1e-6f);
    EXPECT_NEAR(list.GetScrollPos(), step, 1e-6f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(dialogs.Update());
    }
    // No result is compared: the key message only has to return from a field without a node.
    dialogs.CallWorker(dialogs.FindItemByPath("Shop::Search")->Id, DialogMessage::KeyDown, 164, 0);
}

} // namespace
