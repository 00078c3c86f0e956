// What the dialog system does differently while the dialog editor runs: the
// editor's dialog is opened again beneath every dialog that opens, lookups
// stop at the editor's root, and items the editor's platform filter leaves
// out are not found, nor anything below them.

#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/command_buffer.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

// These ids repeat the Id attributes in the XML that SetUp writes and in its dialog table, so a
// change to one has to be made in all of them.
constexpr std::int32_t kEditedId = 1000;
constexpr std::int32_t kOtherId = 2000;
constexpr std::int32_t kEditorId = 9500;

// Holds the item's id by value rather than a pointer, so an entry can still be read after its
// dialog has been closed.
struct ReceivedById {
    std::int32_t id;
    std::uint32_t message;
    std::intptr_t param1;
};
std::vector<ReceivedById> idJournal;

// Notes the message before handing it to the default worker, so messages sent during that handling
// are listed after the one that caused them. The default's result is returned unchanged, so
// recording does not alter what the dialog does.
std::int32_t recordIdWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    idJournal.push_back({item->Id, message, param1});
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

class DialogSystemEditorTest : public testing::Test {
protected:
    void SetUp() override {
        idJournal.clear();
        // Platform is a bit mask: 5 is 1 | 4 and 128 is 0x80. Only the root names the recording
        // worker.
        folder.write("ui/edited.xml", R"(<Edited Id="1000" Worker="Test_Record">
            <Item Name="Plain"/>
            <Item Name="Mobile" Platform="2"><Item Name="Below"/></Item>
            <Item Name="Win32" Platform="4"/>
            <Item Name="DesktopAndWin32" Platform="5"/>
            <Item Name="Android" Platform="128"/>
        </Edited>)");
        folder.write("ui/other.xml", R"(<Other Id="2000" Worker="Test_Record"><Item Name="Child"/></Other>)");
        folder.write("ui/editor.xml",
                     R"(<DialogEditor Id="9500" Worker="Test_Record"><Item Name="Panel"/></DialogEditor>)");
        // FileUtils is one instance shared by the whole process, so its paths are kept here and
        // put back in TearDown.
        savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths({folder.path() + "/"});
        dialogs.SetDialogsRootDir("ui/");
        dialogs.AddWorkFunction("Test_Record", recordIdWorker);
        DialogClientServices client;
        // Reads the member at each call, so a test can switch the editor off halfway through
        // without setting the services again.
        client.isUiEditorMode = [this] { return editor; };
        dialogs.SetClientServices(client);
        tinyxml2::XMLDocument table;
        ASSERT_EQ(table.Parse(R"(<DialogsInfo>
            <Edited Id="1000"><NameFileDialog Value="edited.xml"/></Edited>
            <Other Id="2000"><NameFileDialog Value="other.xml"/></Other>
            <DialogEditor Id="9500"><NameFileDialog Value="editor.xml"/></DialogEditor>
        </DialogsInfo>)"),
                  tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
    }
    void TearDown() override {
        dialogs.CloseAllDialogs();
        cmd_ExecuteQueued();
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    DialogItem* Find(const std::string& path) const { return dialogs.FindItemByPath(path); }
    // Returns copies in order of arrival, so the result stays usable after idJournal is cleared.
    std::vector<ReceivedById> Of(std::uint32_t message) const {
        std::vector<ReceivedById> found;
        for (const ReceivedById& received : idJournal) {
            if (received.message == message) {
                found.push_back(received);
            }
        }
        return found;
    }
    // Looks the root up afresh each time, because opening another dialog closes and reopens the
    // editor and a pointer kept from before would be to the old root.
    DialogItem* EditorRoot() { return dialogs.GetDialogInfo("DialogEditor")->rootItem; }

    testing_support::TempDir folder;
    std::vector<std::string> savedSearchPaths;
    bool editor = true;
    // Declared last and so destroyed first, while the folder and the editor flag that its callback
    // reads still exist.
    DialogSystem dialogs;
};

TEST_F(DialogSystemEditorTest, TheEditorIsOpenedAgainBeneathEachNewDialogAndRefreshedThere) {
    ASSERT_TRUE(dialogs.OpenDialog("DialogEditor"));
    ASSERT_EQ(Of(DialogMessage::Refresh).size(), 1u) << "opened with param1 0";
    EXPECT_EQ(Of(DialogMessage::Refresh)[0].id, kEditorId);

    idJournal.clear();
    ASSERT_TRUE(dialogs.OpenDialog("Edited", 0, 0));
    DialogItem* edited = dialogs.GetDialogInfo("Edited")->rootItem;
    ASSERT_NE(EditorRoot(), nullptr);
    EXPECT_EQ(EditorRoot()->ParentId, kEditedId);
    EXPECT_TRUE(edited->HasFlag(DialogItemFlag::HasChildren));
    // The editor was closed and opened with param1 1 before the new root's
    // Create; the refresh goes to the editor only.
    const std::vector<ReceivedById> creates = Of(DialogMessage::Create);
    // Must stop the test when there are fewer than two entries: size() - 2 is unsigned and would
    // wrap to a huge index below.
    ASSERT_GE(creates.size(), 2u);
    EXPECT_EQ(creates.back().id, kEditedId);
    EXPECT_EQ(creates[creates.size() - 2].id, kEditorId);
    EXPECT_EQ(creates[creates.size() - 2].param1, 1);
    ASSERT_EQ(Of(DialogMessage::Refresh).size(), 1u);
    EXPECT_EQ(Of(DialogMessage::Refresh)[0].id, kEditorId);

    // Lookups of the root stop at the editor's root.
    EXPECT_EQ(dialogs.GetRootId(Find("DialogEditor::Panel")->Id), kEditorId);
    EXPECT_EQ(dialogs.GetRootId(Find("Edited::Plain")->Id), kEditedId);

    // Closing the edited dialog takes the editor with it; the next dialog
    // opened without it gets the refresh itself.
    ASSERT_TRUE(dialogs.CloseDialog("Edited"));
    dialogs.RemoveDeletedItems();
    idJournal.clear();
    ASSERT_TRUE(dialogs.OpenDialog("Other", 0, 0));
    ASSERT_EQ(Of(DialogMessage::Refresh).size(), 1u);
    EXPECT_EQ(Of(DialogMessage::Refresh)[0].id, kOtherId);
}

TEST_F(DialogSystemEditorTest, WithoutTheEditorNothingIsReopenedOrRefreshed) {
    // Set before anything opens, so both dialogs are opened outside the editor. The editor's
    // dialog then stays a root of its own with parent 0, although Edited opens after it.
    editor = false;
    ASSERT_TRUE(dialogs.OpenDialog("DialogEditor"));
    ASSERT_TRUE(dialogs.OpenDialog("Edited"));
    EXPECT_EQ(EditorRoot()->ParentId, 0);
    EXPECT_TRUE(Of(DialogMessage::Refresh).empty());
    EXPECT_EQ(dialogs.GetRootId(Find("DialogEditor::Panel")->Id), kEditorId);
}

struct FilterCase {
    const char* what;
    std::uint32_t checked; // the filter's checked boxes
    bool mobile;           // mask 0x2, and its child
    bool win32;            // mask 0x4
    bool desktopAndWin32;  // mask 0x5
    bool android;          // mask 0x80
};

// Inherits the SetUp above and adds the parameter, so each row starts with newly written files and
// a new dialog system.
class DialogSystemEditorFilterTest : public DialogSystemEditorTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(DialogSystemEditorFilterTest, ItemsOfPlatformsTheFilterLeavesOutAreNotFound) {
    const FilterCase& c = GetParam();
    ASSERT_TRUE(dialogs.OpenDialog("Edited"));
    // The ids are collected before the filter is set, while every item can still be found: the
    // result of Find is dereferenced at once, and a null would crash the test instead of failing
    // it.
    const std::int32_t mobile = Find("Edited::Mobile")->Id;
    const std::int32_t below = Find("Edited::Mobile::Below")->Id;
    const std::int32_t win32 = Find("Edited::Win32")->Id;
    const std::int32_t both = Find("Edited::DesktopAndWin32")->Id;
    const std::int32_t android = Find("Edited::Android")->Id;
    dialogs.SetEditorPlatformFilter(c.checked);
    EXPECT_NE(dialogs.FindItem(Find("Edited::Plain")->Id), nullptr) << c.what << ": no mask, every platform";
    EXPECT_EQ(dialogs.FindItem(mobile) != nullptr, c.mobile) << c.what;
    EXPECT_EQ(dialogs.FindItem(below) != nullptr, c.mobile) << c.what << ": below a hidden item";
    EXPECT_EQ(dialogs.FindItem(win32) != nullptr, c.win32) << c.what;
    EXPECT_EQ(dialogs.FindItem(both) != nullptr, c.desktopAndWin32) << c.what;
    EXPECT_EQ(dialogs.FindItem(android) != nullptr, c.android) << c.what;
}

// The match is more than a bitwise and. With box 0x1 the item of mask 0x4 is found although 0x1 &
// 0x4 is 0, so the Desktop box takes in Win32, and 0x2 takes in Android's 0x80 in the same way. It
// does not work backwards: box 0x80 leaves out the item of mask 0x2, and box 0x8 leaves out mask
// 0x5 although that contains the desktop bit.
INSTANTIATE_TEST_SUITE_P(Boxes, DialogSystemEditorFilterTest,
                         testing::Values(FilterCase{"Desktop and Mobile", 0x3, true, true, true, true},
                                         FilterCase{"Desktop", 0x1, false, true, true, false},
                                         FilterCase{"Win32", 0x4, false, true, true, false},
                                         FilterCase{"Linux", 0x8, false, false, false, false},
                                         FilterCase{"Mobile", 0x2, true, false, false, true},
                                         FilterCase{"Android", 0x80, false, false, false, true},
                                         FilterCase{"nothing", 0x0, false, false, false, false}));

TEST_F(DialogSystemEditorTest, TheSelectedItemIsFoundWhateverTheFilterAndOutsideTheEditorTheFilterIsIgnored) {
    ASSERT_TRUE(dialogs.OpenDialog("Edited"));
    // Every platform's elements are built, whatever platform runs.
    DialogItem* mobile = Find("Edited::Mobile");
    dialogs.SetEditorPlatformFilter(0x1);
    EXPECT_EQ(dialogs.FindItem(mobile->Id), nullptr);
    // The flag is set directly on the item, with the filter still at 0x1, so the selection alone
    // makes the difference.
    mobile->Flags |= DialogItemFlag::EditorSelected;
    EXPECT_EQ(dialogs.FindItem(mobile->Id), mobile);
    // Taken off again so that the next lookup succeeds because of the mode and not because of the
    // selection. The filter itself stays at 0x1.
    mobile->Flags &= ~DialogItemFlag::EditorSelected;
    editor = false;
    EXPECT_EQ(dialogs.FindItem(mobile->Id), mobile);
    EXPECT_NE(dialogs.FindItem(Find("Edited::Mobile::Below")->Id), nullptr);
}

TEST_F(DialogSystemEditorTest, OutsideTheEditorOnlyTheRunningPlatformsElementsAreBuilt) {
    // The mode has to be off before the dialog opens, because elements are left out while it is
    // being built; in the test above, items built in the editor were still there after it was
    // switched off. The Win32 items are not checked, as their presence depends on where the tests
    // run.
    editor = false;
    ASSERT_TRUE(dialogs.OpenDialog("Edited"));
    EXPECT_EQ(Find("Edited::Mobile"), nullptr);
    EXPECT_EQ(Find("Edited::Android"), nullptr);
    EXPECT_NE(Find("Edited::Plain"), nullptr);
}

} // namespace
