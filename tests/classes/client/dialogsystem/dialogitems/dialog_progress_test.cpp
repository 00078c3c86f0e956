/*
 * Drives progress controls with simulated mouse input in a test dialog, and checks how the plain
 * progress item limits its value. A press sets the value from the cursor's place along the control
 * and captures the mouse, moves go on setting it, and the release ends the capture. Changes reach
 * the parent dialog as notices and a hook function as calls, and the tests count both. The last
 * test needs no dialog and works on items loaded from XML or set directly.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"

#include "tests/classes/client/dialogsystem/dialogitems/layout_test_dialog.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// At scale 1: "Controls" (3200) over the screen, recording its children's
// reports: Across (3201) 200 x 20 at (100, 100); Up (3202) 20 x 100 at
// (400, 100), filling from the bottom; Sideways (3203) with Vertical 2;
// Flat (3204) of height 0 and Thin (3205) of width 0, both at 0.5.
constexpr const char* kControls = R"(<Controls Id="3200" Name="Controls" W="800" H="600" Worker="Test_Parent">
    <ProgressControl Id="1" Name="Across" X="100" Y="100" W="200" H="20"/>
    <ProgressControl Id="2" Name="Up" X="400" Y="100" W="20" H="100" Vertical="1"/>
    <ProgressControl Id="3" Name="Sideways" X="500" Y="100" W="20" H="100" Vertical="2" ProgressValue="0.5"/>
    <ProgressControl Id="4" Name="Flat" X="100" Y="300" W="200" H="0" Vertical="1" ProgressValue="0.5"/>
    <ProgressControl Id="5" Name="Thin" X="100" Y="400" W="0" H="20" ProgressValue="0.5"/>
</Controls>)";

class DialogProgressControlTest : public LayoutDialogTest {
protected:
    void SetUp() override { Open("Controls", 3200, kControls); }

    DialogProgressControl& Control(const char* name) {
        DialogItem& item = Item(std::string("Controls::") + name);
        // The type is checked because static_cast does not check it.
        EXPECT_EQ(item.GetType(), DialogClass::ProgressControl) << name;
        return static_cast<DialogProgressControl&>(item);
    }

    std::int64_t Changes(std::int32_t id) const {
        return std::count(Notices().begin(), Notices().end(), Notice(DialogMessage::ProgressControlChanged, id));
    }
};

TEST_F(DialogProgressControlTest, PressAndDragPutTheValueUnderTheCursor) {
    struct Case {
        const char* name;
        std::int32_t pressX, pressY;
        float pressed;
        std::int32_t dragX, dragY;
        float dragged;
    };
    // Across starts at x 100 and is 200 wide, so x 150 gives 50 / 200 = 0.25. Up ends at y 200 and
    // fills upwards, so y 175 gives (200 - 175) / 100 = 0.25. Drags past either end stop at 0 or
    // 1. Each press and each drag differs from the value before it, so both are real changes.
    const Case cases[] = {
        {"Across", 150, 110, 0.25f, 900, 110, 1.0f},
        {"Across", 250, 110, 0.75f, 20, 110, 0.0f},
        {"Up", 410, 175, 0.25f, 410, 20, 1.0f},
        {"Up", 410, 110, 0.9f, 410, 580, 0.0f},
    };
    for (const Case& c : cases) {
        DialogProgressControl& control = Control(c.name);
        // Clearing before the cursor moves means a notice sent for mere hovering would also be
        // counted and break the total of 2.
        Notices().clear();
        MouseTo(c.pressX, c.pressY);
        LeftButton(true);
        EXPECT_FLOAT_EQ(control.GetValue(), c.pressed) << c.name;
        EXPECT_TRUE(control.IsCapturing());
        EXPECT_EQ(dialogs.GetCaptureId(), control.Id);
        // Captured: the control follows the cursor beyond its own rectangle.
        MouseTo(c.dragX, c.dragY);
        EXPECT_FLOAT_EQ(control.GetValue(), c.dragged) << c.name;
        LeftButton(false);
        EXPECT_FALSE(control.IsCapturing());
        EXPECT_EQ(dialogs.GetCaptureId(), 0);
        EXPECT_EQ(Changes(control.Id), 2) << c.name << ": the press and the move, not the release";
    }
}

TEST_F(DialogProgressControlTest, ValueStaysWhereTheMouseCannotSetIt) {
    // Vertical 2 ignores the mouse; a side of length 0 gives no fraction.
    for (const char* name : {"Sideways", "Flat", "Thin"}) {
        DialogProgressControl& control = Control(name);
        // At this corner and 5 units further in, Sideways would read 0 and 0.25 across, or 1 and
        // 0.95 upwards. None of these is 0.5, so an unwanted update would show.
        MouseTo(control.X, control.Y);
        LeftButton(true);
        MouseTo(control.X + 5, control.Y + 5);
        LeftButton(false);
        EXPECT_FLOAT_EQ(control.GetValue(), 0.5f) << name;
    }
}

TEST_F(DialogProgressControlTest, HookHearsEveryChange) {
    DialogProgressControl& control = Control("Across");
    std::vector<std::int32_t> hooks;
    control.SetHookEventFunc(DialogHook::ProgressControlChange,
                             [&hooks](DialogItem*, std::int32_t value) { hooks.push_back(value); });
    MouseTo(120, 110);
    LeftButton(true);
    MouseTo(130, 110);
    MouseTo(140, 110);
    LeftButton(false);
    // One press and two moves give three calls, and the release gives none. The value passes
    // through 0.1, 0.15 and 0.2 while the hook's argument stays 0, so a listener has to ask the
    // control for the value.
    EXPECT_EQ(hooks, (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(DialogProgressTest, ValueIsClampedAndLoadedFromTheLayout) {
    struct Case {
        const char* xml;
        float value;
        std::int32_t vertical;
    };
    // Values outside 0 to 1 go to the nearer end. "nan" needs its own rule, since clamping by
    // comparison would let it through, and it ends as 0, like a missing attribute. Vertical is
    // kept as written, even 3.
    const Case cases[] = {
        {R"(<Progress ProgressValue="0.4"/>)", 0.4f, 0},
        {R"(<Progress ProgressValue="1.5" Vertical="3"/>)", 1.0f, 3},
        {R"(<Progress ProgressValue="-2"/>)", 0.0f, 0},
        {R"(<Progress ProgressValue="nan"/>)", 0.0f, 0},
        {R"(<Progress/>)", 0.0f, 0},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(c.xml), tinyxml2::XML_SUCCESS);
        DialogProgress progress;
        progress.Load(document.RootElement());
        EXPECT_FLOAT_EQ(progress.GetValue(), c.value) << c.xml;
        EXPECT_EQ(progress.Vertical, c.vertical) << c.xml;
    }
    // SetValue applies the same limits on an item that was never loaded.
    DialogProgress progress;
    for (const auto& [value, stored] : {std::pair{0.3f, 0.3f}, std::pair{-1.0f, 0.0f}, std::pair{2.0f, 1.0f}}) {
        progress.SetValue(value);
        EXPECT_FLOAT_EQ(progress.GetValue(), stored) << value;
    }
}

} // namespace
