/*
 * Runs lists inside a real DialogSystem that loads its layout from XML in a temporary directory,
 * with row heights given outright so that no text is measured. The fixture opens the "Lists"
 * dialog, whose root records each ChildNotify in the shared notices. The tests then add rows, send
 * messages through CallWorker, set the pointer fields by hand and step WorkerLoop themselves, so
 * drags and inertia advance one known step at a time. Because notices keeps growing, a test clears
 * it just before the action whose reports it checks.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/common/command_buffer.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the dialog root heard: ChildNotify codes and the reporters' ids.
using dialog_items_testing::notices;
using dialog_items_testing::parentWorker;

// "Lists" (1000) on an 800 x 600 screen:
//   Plain (1001) at y 100, 50 high, with no children;
//   Flat (1002), 0 high;
//   Protos (1003) with the prototypes "Prototype" (TextureW 11),
//   "Prototype_1" (22) and "Prototype_3" (33), but no "Prototype_2";
//   Shop (1004) with fixed rows (the second element has no text) and its
//   "ListOk" button.
constexpr const char* kListsTable = R"(<DialogsInfo>
    <Lists Id="1000"><NameFileDialog Value="lists.xml"/></Lists>
</DialogsInfo>)";
constexpr const char* kLists = R"(<Lists Id="1000" Name="Lists" W="800" H="600" Worker="Test_Parent">
    <List Id="1" Name="Plain" X="0" Y="100" W="200" H="50"/>
    <List Id="2" Name="Flat" X="0" Y="300" W="200" H="0"/>
    <List Id="3" Name="Protos" X="300" Y="0" W="200" H="100">
        <Button Id="10" Name="Prototype" X="300" Y="0" W="10" H="10" TextureW="11"/>
        <Button Id="11" Name="Prototype_1" X="300" Y="0" W="10" H="10" TextureW="22"/>
        <Button Id="13" Name="Prototype_3" X="300" Y="0" W="10" H="10" TextureW="33"/>
    </List>
    <List Id="4" Name="Shop" X="550" Y="0" W="200" H="100">
        <Button Id="20" Name="Prototype" X="550" Y="0" W="10" H="10"/>
        <Button Id="21" Name="ListOk" X="550" Y="150" W="50" H="20" CommandUnPress="buy_item"/>
        <Elements>
            <Element Text="first" Data="7"/>
            <Element Data="99"/>
            <Element Text="second"/>
        </Elements>
    </List>
</Lists>)";

// Plain, 50 high, has room for two and a half such rows, so scrolling always leaves some row cut
// at an edge.
constexpr std::int32_t kRowHeight = 20;

class DialogListTest : public testing::Test {
protected:
    void SetUp() override {
        notices.clear();
        // The search paths belong to a process-wide object, so they are kept here and put back in
        // TearDown.
        savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
        temp.write("ui/lists.xml", kLists);
        engine::FileUtils::getInstance()->setSearchPaths({temp.path() + "/"});
        dialogs.SetDialogsRootDir("ui/");
        // The layout's root names this worker, so it is registered before the dialog is opened.
        dialogs.AddWorkFunction("Test_Parent", parentWorker);
        // Same size as the layout, which keeps the interface at scale 1 unless a test changes the
        // window.
        dialogs.SetWindowSize(800.0f, 600.0f);
        tinyxml2::XMLDocument table;
        ASSERT_EQ(table.Parse(kListsTable), tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
        ASSERT_TRUE(dialogs.OpenDialog("Lists"));
        // Loading the layout may already have produced reports; each test starts with none.
        notices.clear();
    }

    void TearDown() override {
        dialogs.CloseAllDialogs();
        dialogs.leftPressTimeMs = 0;
        // The command queue and the lookup are not part of the fixture, so both are cleared here,
        // or the next test would inherit them.
        cmd_ExecuteQueued();
        SetConsoleCommandLookup(nullptr);
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // Finds a list of the open "Lists" dialog by its layout name. The cast is unchecked, so the
    // name must be that of a List element.
    DialogList& List(const std::string& name) {
        DialogItem* item = dialogs.FindItemByPath("Lists::" + name);
        EXPECT_NE(item, nullptr) << name;
        return *static_cast<DialogList*>(item);
    }

    // Adds rows with prototype 0 and the data 1, 2, 3 and so on, then lays them out with a single
    // UpdateRows at the end. The height is passed in, so no font is needed.
    void AddRows(DialogList& list, std::int32_t count, std::int32_t height = kRowHeight) {
        for (std::int32_t i = 0; i < count; ++i) {
            list.AddElementEx("row " + std::to_string(i), i + 1, true, 0, height);
        }
        list.UpdateRows();
    }

    // Returns the indices of the rows whose button carries the Visible flag, in ascending order.
    static std::vector<std::int32_t> ShownRows(const DialogList& list) {
        std::vector<std::int32_t> shown;
        for (std::size_t i = 0; i < list.GetRows().size(); ++i) {
            if (list.GetRows()[i].button->HasFlag(DialogItemFlag::Visible)) {
                shown.push_back(static_cast<std::int32_t>(i));
            }
        }
        return shown;
    }

    // Looks for at least one matching report and ignores its position and how often it came, so
    // reports left over from earlier steps would satisfy it too.
    bool Notified(std::intptr_t code, std::int32_t id) const {
        for (const auto& notice : notices) {
            if (notice.first == code && notice.second == id) {
                return true;
            }
        }
        return false;
    }

    DialogSystem dialogs;
    testing_support::TempDir temp;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(DialogListTest, RowsShowWhileTheirTopOrBottomLiesStrictlyInsideTheList) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> heights;
        float scroll;
        std::vector<std::int32_t> shown;
    };
    // With the list spanning 0 to 50, row 0 shows by its bottom at 20 and row 2 by its top at 40,
    // while row 3 starts at 60. At scroll 1 the 100 units of content move up by 50: row 2 now ends
    // at 10 and row 4 starts at 30. A row from 0 to 50 touches both edges without lying inside; it
    // is expected to show when alone, but not when a second one follows.
    const Case cases[] = {
        {"five rows of 20 at the top", {20, 20, 20, 20, 20}, 0.0f, {0, 1, 2}},
        {"five rows of 20 at the end", {20, 20, 20, 20, 20}, 1.0f, {2, 3, 4}},
        {"a row as tall as the list, alone", {50}, 0.0f, {0}},
        {"two rows as tall as the list", {50, 50}, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogList& list = List("Plain");
        // The cases share one list, so the rows of the previous case have to go first.
        list.Clear();
        for (std::int32_t height : c.heights) {
            list.AddElementEx("row", 1, true, 0, height);
        }
        list.UpdateRows();
        list.SetScrollPos(c.scroll);
        EXPECT_EQ(ShownRows(list), c.shown);
    }
}

TEST_F(DialogListTest, RowsAreChildButtonsNumberedFromTheFirstFreeIdPastTheRootIdPlus500) {
    // Shop's two layout rows already hold 1500 and 1501.
    ASSERT_EQ(List("Shop").GetRows()[1].button->Id, 1501);
    DialogList& list = List("Plain");
    AddRows(list, 3);
    ASSERT_EQ(list.GetRows().size(), 3u);
    EXPECT_EQ(list.GetContentHeight(), 3 * kRowHeight);
    for (std::int32_t i = 0; i < 3; ++i) {
        const DialogButton& row = *list.GetRows()[static_cast<std::size_t>(i)].button;
        // 1000 + 500 + 2 gives 1502 for the first row, then 1503 and 1504.
        EXPECT_EQ(row.Id, 1000 + DialogList::kRowIdOffset + 2 + i);
        EXPECT_EQ(row.UserData, i);
        EXPECT_EQ(row.ParentId, list.Id);
        // Rows share the list's coordinate origin and do not count from its top: with the list at
        // 100 they lie at 100, 120 and 140.
        EXPECT_EQ(row.Y, list.Y + i * kRowHeight);
    }
    EXPECT_TRUE(Notified(DialogMessage::ListSelectionChanged, list.Id));
}

// Row ids past the largest int32 wrap around to the smallest, as the
// dialog system's other ids do.
TEST_F(DialogListTest, RowIdsWrapPastTheLargestId) {
    // In the first case the first row gets exactly INT32_MAX and the next one INT32_MIN. In the
    // second the first row would be 500 - 47 = 453 steps past INT32_MAX; the first of those steps
    // lands on INT32_MIN, which leaves INT32_MIN + 452.
    const struct {
        const char* dialog;
        std::int32_t rootId;
        std::vector<std::int32_t> rowIds;
    } cases[] = {
        {"LastIsFirstRow", INT32_MAX - DialogList::kRowIdOffset, {INT32_MAX, INT32_MIN}},
        // 47 + 500 is 452 past the largest id.
        {"RowsPastTheEnd", INT32_MAX - 47, {INT32_MIN + 452, INT32_MIN + 453}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        const std::string name = c.dialog;
        const std::string id = std::to_string(c.rootId);
        // The name serves as root tag, table entry and file name at once, and all three must agree
        // for OpenDialog to find the layout.
        temp.write("ui/" + name + ".xml", "<" + name + " Id=\"" + id +
                                              R"(" W="800" H="600"><List Id="1" Name="Rows" W="200" H="50"/></)" +
                                              name + ">");
        tinyxml2::XMLDocument table;
        ASSERT_EQ(table.Parse(("<DialogsInfo><" + name + " Id=\"" + id + "\"><NameFileDialog Value=\"" + name +
                               ".xml\"/></" + name + "></DialogsInfo>")
                                  .c_str()),
                  tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
        ASSERT_TRUE(dialogs.OpenDialog(name.c_str()));
        auto* list = static_cast<DialogList*>(dialogs.FindItemByPath(name + "::Rows"));
        ASSERT_NE(list, nullptr);
        AddRows(*list, 2);
        std::vector<std::int32_t> ids;
        for (const DialogList::Row& row : list->GetRows()) {
            ids.push_back(row.button->Id);
        }
        EXPECT_EQ(ids, c.rowIds);
    }
}

TEST_F(DialogListTest, ARowsPressReachesTheParentAsTheListsButARowsDeletionDoesNot) {
    DialogList& list = List("Plain");
    AddRows(list, 2);
    // Read now, because the row's button is destroyed by Clear below while its id is still needed
    // for the last check.
    const std::int32_t rowId = list.GetRows()[0].button->Id;
    notices.clear();
    // The message is sent to the row, yet the root must hear it under the list's id: the list
    // passes the press on as its own and counts as pressed itself.
    dialogs.CallWorker(rowId, DialogMessage::LeftDown, 0, 0);
    EXPECT_TRUE(Notified(DialogMessage::LeftDown, list.Id));
    EXPECT_TRUE(list.IsPressed());

    notices.clear();
    list.Clear();
    EXPECT_FALSE(Notified(DialogMessage::Destroy, list.Id)) << "the list itself lives on";
    // The row's end is still reported, but under the row's own id, so the root cannot take it for
    // the end of the list.
    EXPECT_TRUE(Notified(DialogMessage::Destroy, rowId));
}

TEST_F(DialogListTest, ClickingSelectsClickingAgainDeselectsAndAddingARowClearsTheSelection) {
    DialogList& list = List("Protos");
    AddRows(list, 3);
    DialogButton& second = *list.GetRows()[1].button;
    // Adding rows reports ListSelectionChanged as well; without this the check after the click
    // would pass even if the click reported nothing.
    notices.clear();
    second.Click(false);
    EXPECT_EQ(list.GetSelected(), 1);
    EXPECT_TRUE(second.IsChecked());
    EXPECT_TRUE(Notified(DialogMessage::ListSelectionChanged, list.Id));

    notices.clear();
    second.Click(false);
    // -1 stands for no selection.
    EXPECT_EQ(list.GetSelected(), -1);
    EXPECT_FALSE(second.IsChecked());
    EXPECT_TRUE(Notified(DialogMessage::ListSelectionChanged, list.Id));

    list.SetSelected(0);
    ASSERT_TRUE(list.GetRows()[0].button->IsChecked());
    // Called without UpdateRows, which shows that adding the row is enough to drop the selection
    // and uncheck the selected button.
    list.AddElementEx("more", 9, true, 0, kRowHeight);
    EXPECT_EQ(list.GetSelected(), -1);
    EXPECT_FALSE(list.GetRows()[0].button->IsChecked());
}

TEST_F(DialogListTest, PrototypeNumbersStopAtTheFirstGap) {
    DialogList& list = List("Protos");
    ASSERT_EQ(list.GetPrototypes().size(), 2u);
    // Numbers 0 and 1 pick their own prototype. 3 is past the gap and -4 is negative, and both
    // fall back to prototype 0 with its width of 11; the 33 of "Prototype_3" is never reached.
    const struct {
        std::int32_t prototype;
        std::int32_t textureW;
    } cases[] = {{0, 11}, {1, 22}, {3, 11}, {-4, 11}};
    for (const auto& c : cases) {
        list.AddElementEx("row", 1, true, c.prototype, kRowHeight);
        EXPECT_EQ(list.GetRows().back().button->TextureW, c.textureW) << "prototype " << c.prototype;
        // Rows are check buttons although the prototypes' layout does not ask for it; selection is
        // shown through the checked state.
        EXPECT_TRUE(list.GetRows().back().button->IsCheckButton());
    }
}

TEST_F(DialogListTest, OneWheelNotchScrollsTenFittedUnitsOfTheContent) {
    struct Case {
        const char* name;
        float windowW;
        float windowH;
        std::int32_t rows;
        float expected;
    };
    // A notch moves the position by 10 × scale / content height: 10 / 100 = 0.1 for five rows, 10
    // / 200 = 0.05 for ten, and 20 / 100 = 0.2 in the doubled window, where the given row heights
    // stay as they are.
    const Case cases[] = {
        {"100 units of rows", 800.0f, 600.0f, 5, 0.6f},
        {"200 units of rows", 800.0f, 600.0f, 10, 0.55f},
        {"a window twice as tall", 1600.0f, 1200.0f, 5, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.SetWindowSize(c.windowW, c.windowH);
        DialogList& list = List("Plain");
        list.Clear();
        AddRows(list, c.rows);
        // Starting in the middle leaves room both ways, so neither end of the range can cut a
        // notch short. WheelUp raises the position and WheelDown takes the same amount off.
        list.SetScrollPos(0.5f);
        EXPECT_EQ(dialogs.CallWorker(list.Id, DialogMessage::WheelUp, 0, 0), kWorkHandled);
        EXPECT_NEAR(list.GetScrollPos(), c.expected, 1e-5f);
        dialogs.CallWorker(list.Id, DialogMessage::WheelDown, 0, 0);
        EXPECT_NEAR(list.GetScrollPos(), 0.5f, 1e-5f);
    }
}

TEST_F(DialogListTest, AFastDragKeepsScrollingAndSlowsAFifteenthAStepDownToAFifthOfARow) {
    DialogList& list = List("Plain");
    constexpr std::int32_t kRows = 100;
    AddRows(list, kRows);
    // Dragging down lowers the position, so the list starts at its end to have the whole way to
    // run.
    list.SetScrollPos(1.0f);
    // A drag of 14 units down: more than a quarter of the list's 50 (12 in
    // whole units), not more than a third (16).
    dialogs.leftPressTimeMs = 1;
    dialogs.leftPressY = dialogs.logicalY = 100.0f;
    dialogs.CallWorker(list.Id, DialogMessage::LeftDown, 0, 0);
    dialogs.logicalY = 114.0f;
    dialogs.CallWorker(list.Id, DialogMessage::MouseMove, 0, 0);
    ASSERT_TRUE(list.IsDragging());
    list.WorkerLoop(&list);
    // The content follows the pointer one to one: 14 of 2000 units is 0.007, which leaves 0.993.
    EXPECT_NEAR(list.GetScrollPos(), 1.0f - 14.0f / (kRows * kRowHeight), 1e-6f);

    // The pointer has now moved 28 units in all, but the speed expected below is that of a 14 unit
    // step.
    dialogs.logicalY = 128.0f;
    dialogs.leftPressTimeMs = 0;
    list.WorkerLoop(&list);
    EXPECT_FALSE(list.IsDragging());
    // 1 / rows / 5 × rows / 4, upwards, then the step's own fifteenth off.
    float expected = -0.05f * 14.0f / 15.0f;
    // 0.05 × 14 / 15 is about 0.0467; it is negative because the list runs towards its top.
    EXPECT_NEAR(list.GetInertia(), expected, 1e-6f);

    // A fifth of one row's share of the content: 1 / 500 = 0.002, or 4 of the 2000 units.
    const float slowest = 1.0f / (5.0f * kRows);
    // Begins at 1 because the step that handled the release already moved with inertia.
    std::int32_t moving = 1;
    // The limit of 1000 ends the loop should the inertia never reach 0.
    while (list.GetInertia() != 0.0f && moving < 1000) {
        const float before = list.GetScrollPos();
        list.WorkerLoop(&list);
        expected -= expected / 15.0f;
        if (list.GetInertia() != 0.0f) {
            ++moving;
            EXPECT_NEAR(list.GetInertia(), expected, 1e-6f);
            EXPECT_NEAR(list.GetScrollPos(), before + expected, 1e-5f);
        } else {
            EXPECT_LE(std::fabs(expected), slowest);
        }
    }
    // 0.05 × (14/15)^k stays above 1/500 for k up to 46.
    EXPECT_EQ(moving, 46);
    // The 46 steps cover about 0.67 of the range from 0.993, so the list slows to a stop well
    // before its top and is not halted by it.
    EXPECT_GT(list.GetScrollPos(), 0.0f);
}

TEST_F(DialogListTest, ListsWithoutHeightOrContentNeitherScrollNorDivideByZero) {
    DialogList& flat = List("Flat");
    // 100 units of content in a list of height 0, so anything divided by the list's height would
    // show up here.
    AddRows(flat, 5);
    dialogs.CallWorker(flat.Id, DialogMessage::WheelUp, 0, 0);
    // An exact comparison also catches a NaN from 0 / 0, since NaN equals nothing.
    EXPECT_EQ(flat.GetScrollPos(), 0.0f);
    dialogs.leftPressTimeMs = 1;
    dialogs.CallWorker(flat.Id, DialogMessage::LeftDown, 0, 0);
    // A complete drag, with press, move, one held step and release, has to leave no trace in the
    // position or the inertia.
    dialogs.logicalY += 40.0f;
    dialogs.CallWorker(flat.Id, DialogMessage::MouseMove, 0, 0);
    flat.WorkerLoop(&flat);
    dialogs.leftPressTimeMs = 0;
    flat.WorkerLoop(&flat);
    EXPECT_FALSE(flat.IsDragging());
    EXPECT_EQ(flat.GetInertia(), 0.0f);
    EXPECT_EQ(flat.GetScrollPos(), 0.0f);

    // Rows of no height: a selection without content scrolls to 0.
    DialogList& plain = List("Plain");
    AddRows(plain, 2, 0);
    ASSERT_EQ(plain.GetContentHeight(), 0);
    plain.SetSelected(1);
    EXPECT_EQ(plain.GetSelectionScrollPos(), 0.0f);
    // Here there are neither rows nor a selection, and the answer is 0 as well.
    EXPECT_EQ(List("Protos").GetSelectionScrollPos(), 0.0f);
}

TEST_F(DialogListTest, TheSelectionScrollPositionCountsTheRowItselfOnlyPastHalfTheList) {
    DialogList& list = List("Protos"); // 100 high: half is 50
    AddRows(list, 10);                 // 200 units of content
    // The rows above the selected one are added up and divided by 200. Row 2 has 40 above it, not
    // past 50, so it is left out itself, although it ends at 60. Row 3 has 60 above it and counts:
    // 60 + 20 = 80. Row 9 gives 180 + 20 = 200, the very end.
    const struct {
        std::int32_t row;
        float expected;
    } cases[] = {{0, 0.0f}, {2, 40.0f / 200.0f}, {3, 80.0f / 200.0f}, {9, 1.0f}};
    for (const auto& c : cases) {
        list.SetSelected(c.row);
        EXPECT_FLOAT_EQ(list.GetSelectionScrollPos(), c.expected) << "row " << c.row;
    }
}

TEST_F(DialogListTest, LayoutRowsAreLoadedAndListOkQueuesTheSelectedRowsData) {
    DialogList& shop = List("Shop");
    ASSERT_EQ(shop.GetRows().size(), 2u);
    // Three elements give two rows: the one without text is skipped along with its 99, and
    // "second", which names no data, is expected to get 2.
    EXPECT_EQ(shop.GetRows()[0].Data, 7);
    EXPECT_EQ(shop.GetRows()[1].Data, 2);

    std::vector<std::string> ran;
    ConsoleCommandHandler record = [&ran] { ran.push_back(cmd_Argv(0) + " " + cmd_Argv(1)); };
    // Every command name leads to the same recorder, whose address is handed out, so it has to
    // outlive the commands run below.
    SetConsoleCommandLookup([&record](const std::string&) { return &record; });
    DialogItem* ok = dialogs.FindItemByPath("Lists::Shop::ListOk");
    ASSERT_NE(ok, nullptr);
    // A click only queues its command; nothing reaches the recorder until cmd_ExecuteQueued runs.
    ok->AsButton()->Click(false);
    cmd_ExecuteQueued();
    EXPECT_TRUE(ran.empty()) << "nothing is selected";

    shop.SetSelected(0);
    ok->AsButton()->Click(false);
    cmd_ExecuteQueued();
    // The button's own command comes first and the selected row's Data is appended as its
    // argument.
    EXPECT_EQ(ran, std::vector<std::string>{"buy_item 7"});
    // Once the command has gone out, ListOk is left disabled.
    EXPECT_FALSE(ok->HasFlag(DialogItemFlag::Enabled));
    EXPECT_EQ(shop.GetSelected(), 0) << "a named button is no row";
}

} // namespace
