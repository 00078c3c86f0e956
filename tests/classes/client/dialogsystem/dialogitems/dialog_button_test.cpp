/*
 * Drives dialog buttons through a real DialogSystem with simulated mouse moves, clicks, keys and
 * update steps, and checks their state, the commands they queue and the messages their parents
 * get. The fixture loads a small dialog from a temporary directory, replaces the clock with a
 * counter and answers every console command name with one recording handler. A click therefore
 * leaves three traces: the button's state at once, an entry in the global `notices`, and text in
 * the command queue that Ran() executes and returns as names. The last tests cover flash timing
 * and the reading and writing of XML attributes.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/command_buffer.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using dialog_items_testing::notices;
using dialog_items_testing::parentWorker;
using dialog_items_testing::Strings;

// Queued command texts follow each other as they are: every command ends
// with its ";". The screen at scale 1 (an 800 x 600 window), every button 50 x 20:
//   "Buttons" (1000) over the whole screen: Plain (1001) at (0, 0), Toggle
//   (1002) at (60, 0) with an unpress command, Both (1003) at (120, 0)
//   without one, Flasher (1004) at (180, 0);
//   its Group (1010) at (0, 100), a radio group of RadioA (1011) at
//   (0, 100), RadioB (1012) at (60, 100) and RadioC (1013) at (120, 100),
//   which takes the hover always;
//   "DialogEditor" (5000) is not opened: its id marks the editor's own.
constexpr const char* kButtonsTable = R"(<DialogsInfo>
    <Buttons Id="1000"><NameFileDialog Value="buttons.xml"/></Buttons>
    <DialogEditor Id="5000"><NameFileDialog Value="editor.xml"/></DialogEditor>
</DialogsInfo>)";
// Ids are offsets from the dialog's id, so Id 2 becomes 1002, but X and Y are screen positions
// even inside Group: RadioA has Y 100 in a group that itself starts at 100. Test_Parent is the
// worker of both Buttons and Group, so messages from plain and radio buttons alike end up in
// `notices`.
constexpr const char* kButtons = R"(<Buttons Id="1000" Name="Buttons" W="800" H="600" Worker="Test_Parent">
    <Button Id="1" Name="Plain" X="0" Y="0" W="50" H="20" Command="plain;"/>
    <Button Id="2" Name="Toggle" X="60" Y="0" W="50" H="20" Check="0" Command="on;" CommandUnPress="off;"/>
    <Button Id="3" Name="Both" X="120" Y="0" W="50" H="20" Check="0" Command="both;"/>
    <Button Id="4" Name="Flasher" X="180" Y="0" W="50" H="20"/>
    <Item Id="10" Name="Group" X="0" Y="100" W="800" H="100" RadioGroup="1" Worker="Test_Parent">
        <Button Id="11" Name="RadioA" X="0" Y="100" W="50" H="20" Check="0" Command="a;" CommandUnPress="a_off;"/>
        <Button Id="12" Name="RadioB" X="60" Y="100" W="50" H="20" Check="0" Command="b;" CommandUnPress="b_off;"/>
        <Button Id="13" Name="RadioC" X="120" Y="100" W="50" H="20" Check="0" Command="c;" CommandUnPress="c_off;"
                HoverAlways="1"/>
    </Item>
</Buttons>)";

// A point off all the buttons: they end at x 230 and y 120. It still lies inside the 800 x 600
// dialog.
constexpr std::int32_t kNowhereX = 700;
constexpr std::int32_t kNowhereY = 500;
// Engine key codes: F and left Ctrl.
constexpr std::int32_t kKeyF = 129;
// The code one higher is used below as the Ctrl key of the other hand.
constexpr std::int32_t kKeyLeftCtrl = 14;

// Opens the "Buttons" dialog afresh for each test. The command lookup, the queue, the search paths
// and `notices` outlive a fixture, so SetUp and TearDown have to reset them.
class DialogButtonTest : public testing::Test {
protected:
    void SetUp() override {
        notices.clear();
        savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
        temp.write("ui/buttons.xml", kButtons);
        // The search path, the root directory and the parent's work function must be in place
        // before OpenDialog, which loads the file and resolves the worker by name.
        engine::FileUtils::getInstance()->setSearchPaths({temp.path() + "/"});
        dialogs.SetDialogsRootDir("ui/");
        dialogs.AddWorkFunction("Test_Parent", parentWorker);
        DialogClientServices client;
        // The lambdas read the fields at each call, so a test changes the time or the editor mode
        // just by assigning to them.
        client.getTimeMs = [this] { return nowMs; };
        client.isUiEditorMode = [this] { return editorMode; };
        dialogs.SetClientServices(client);
        dialogs.SetWindowSize(800.0f, 600.0f);
        tinyxml2::XMLDocument table;
        ASSERT_EQ(table.Parse(kButtonsTable), tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(table.FirstChildElement("DialogsInfo"), 0);
        ASSERT_TRUE(dialogs.OpenDialog("Buttons"));
        // Only the first word is kept, so a command's arguments would not show in the results.
        recordCommand = [this] { commands.push_back(cmd_Argv(0)); };
        SetConsoleCommandLookup([this](const std::string&) { return &recordCommand; });
        // Runs and forgets whatever was queued before this point, so that Ran() reports only the
        // test's own commands.
        cmd_ExecuteQueued();
        commands.clear();
        // Parks the cursor off the buttons so that the first move onto one is a true enter. The
        // messages this move may cause are cleared right after it.
        dialogs.OnMouseMove(kNowhereX, kNowhereY);
        notices.clear();
    }

    void TearDown() override {
        dialogs.CloseAllDialogs();
        // Empties the queue while the recording handler is still installed; the next line removes
        // the lookup, whose lambda points into this fixture.
        cmd_ExecuteQueued();
        SetConsoleCommandLookup(nullptr);
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // Looks the button up by path on each call. Names that begin with "Radio" sit one level
    // deeper, under Group.
    DialogButton& Button(const std::string& name) {
        DialogItem* item =
            dialogs.FindItemByPath(name.find("Radio") == 0 ? "Buttons::Group::" + name : "Buttons::" + name);
        EXPECT_NE(item, nullptr) << name;
        EXPECT_NE(item->AsButton(), nullptr) << name;
        return *item->AsButton();
    }

    // A left press at one point and its release at another, `holdMs` apart.
    void Press(std::int32_t downX, std::int32_t downY, std::int32_t upX, std::int32_t upY, std::int64_t holdMs) {
        dialogs.OnMouseMove(downX, downY);
        dialogs.OnMouseButton(0, true);
        // The clock moves between press and release because the length of the hold decides whether
        // the release is a click.
        nowMs += holdMs;
        dialogs.OnMouseMove(upX, upY);
        dialogs.OnMouseButton(0, false);
        nowMs += 1000;
    }

    // Presses and releases 5 units in from the corner for 100 ms, well under the 350 ms limit. The
    // cursor stays on the button afterwards, so an unchecked button ends up active, not normal.
    void ClickOn(const std::string& name) {
        const DialogButton& button = Button(name);
        Press(button.X + 5, button.Y + 5, button.X + 5, button.Y + 5, 100);
    }

    // Runs what the clicks queued; the names of the commands that ran.
    Strings Ran() {
        // Cleared first, so the result holds only what this call runs. Calling it also leaves the
        // queue empty for the next step.
        commands.clear();
        cmd_ExecuteQueued();
        return commands;
    }

    DialogSystem dialogs;
    testing_support::TempDir temp;
    std::vector<std::string> savedSearchPaths;
    std::int64_t nowMs = 1000;
    bool editorMode = false;
    ConsoleCommandHandler recordCommand;
    Strings commands;
};

TEST_F(DialogButtonTest, ClicksAndHotKeysFollowTheStateTable) {
    Button("Toggle").Key = kKeyF;
    struct Step {
        const char* button;
        bool hotKey;
        std::int32_t state;
        Strings ran;
    };
    // The rows build on each other: each starts from the state that the row before left on the
    // same button. Toggle's second click, for instance, unchecks it only because the first one
    // checked it.
    const Step steps[] = {
        {"Plain", false, DialogButton::kStateActive, {"plain"}}, // hovered while released
        {"Toggle", false, DialogButton::kStateChecked, {"on"}},
        {"Toggle", false, DialogButton::kStateActive, {"off"}},
        {"Toggle", true, DialogButton::kStateChecked, {"on"}},
        // The hot key only ever checks.
        {"Toggle", true, DialogButton::kStateChecked, {"on"}},
        {"Toggle", false, DialogButton::kStateActive, {"off"}},
        // Without an unpress command the command runs both ways.
        {"Both", false, DialogButton::kStateChecked, {"both"}},
        {"Both", false, DialogButton::kStateActive, {"both"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.button) + (step.hotKey ? " by key" : " by mouse"));
        if (step.hotKey) {
            // With the cursor away, the key alone must cause the change, and hovering can't
            // account for the state.
            dialogs.OnMouseMove(kNowhereX, kNowhereY);
            dialogs.OnKey(kKeyF, 1);
            dialogs.OnKey(kKeyF, 0);
        } else {
            ClickOn(step.button);
        }
        // The state is read before the queue runs: it changes with the click itself, not with the
        // command.
        EXPECT_EQ(Button(step.button).GetState(), step.state);
        EXPECT_EQ(Ran(), step.ran);
    }
}

TEST_F(DialogButtonTest, HotKeyWithAModifierNeedsEitherHandsKey) {
    DialogButton& toggle = Button("Toggle");
    toggle.Key = kKeyF;
    toggle.KeyCtrl = kKeyLeftCtrl;
    // F without Ctrl must leave the button alone.
    dialogs.OnKey(kKeyF, 1);
    dialogs.OnKey(kKeyF, 0);
    EXPECT_EQ(toggle.GetState(), DialogButton::kStateNormal);
    for (std::int32_t ctrl : {kKeyLeftCtrl, kKeyLeftCtrl + 1}) {
        // A hot key checks but never unchecks, so without this reset the second Ctrl key would
        // pass on the state left by the first.
        toggle.SetState(DialogButton::kStateNormal);
        dialogs.OnKey(ctrl, 1);
        dialogs.OnKey(kKeyF, 1);
        dialogs.OnKey(kKeyF, 0);
        dialogs.OnKey(ctrl, 0);
        EXPECT_EQ(toggle.GetState(), DialogButton::kStateChecked) << ctrl;
    }
}

TEST_F(DialogButtonTest, ClickIsAShortPressThatStartedAndEndsOnTheButton) {
    struct Case {
        const char* name;
        const char* button;
        std::int32_t downX, downY, upX, upY;
        std::int64_t holdMs;
        bool clicks;
    };
    // The hold must be shorter than 350 ms: 349 clicks, 350 doesn't. The button's rectangle
    // includes both ends, so for Plain, 50 x 20 at (0, 0), the point (50, 20) still counts as
    // inside.
    const Case cases[] = {
        {"short", "Plain", 5, 5, 5, 5, 349, true},
        {"held 0.35 s", "Plain", 5, 5, 5, 5, 350, false},
        {"pressed elsewhere", "Plain", kNowhereX, kNowhereY, 5, 5, 100, false},
        {"released elsewhere", "Plain", 5, 5, kNowhereX, kNowhereY, 100, false},
        {"edges count", "Plain", 0, 0, 50, 20, 100, true},
        // A button that takes the hover always clicks at every release.
        {"hover always, long", "RadioC", 125, 105, 125, 105, 2000, true},
        {"hover always, pressed elsewhere", "RadioC", kNowhereX, kNowhereY, 125, 105, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        Press(c.downX, c.downY, c.upX, c.upY, c.holdMs);
        // A click counts when the parent was told exactly once; a doubled message would fail the
        // rows that expect a click.
        const bool clicked =
            std::count(notices.begin(), notices.end(),
                       std::pair<std::intptr_t, std::intptr_t>{DialogMessage::ButtonClicked, Button(c.button).Id}) == 1;
        EXPECT_EQ(clicked, c.clicks);
        // Drops the commands of this case so that they don't pile up in the queue for the next.
        Ran();
    }
}

TEST_F(DialogButtonTest, RadioGroupChecksOneMemberAndSiblingsWithoutARecordDoNotClick) {
    struct Step {
        const char* click;
        Strings checked;
        Strings ran;
    };
    // The steps share one group, so each begins with the member that the step before left checked.
    // The order in `ran` matters too: a sibling's unpress command comes ahead of the clicked
    // button's own.
    const Step steps[] = {
        {"RadioA", {"RadioA"}, {"a"}},
        // A gets LeftUp without a record first: no click, no "a_off".
        {"RadioB", {"RadioB"}, {"b"}},
        {"RadioC", {"RadioC"}, {"c"}},
        // C takes the hover always: its LeftUp without a record is a click,
        // so its unpress command runs before A's command.
        {"RadioA", {"RadioA"}, {"c_off", "a"}},
        // Clicking the checked member unchecks it.
        {"RadioA", {}, {"a_off"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click);
        ClickOn(step.click);
        Strings checked;
        for (const char* name : {"RadioA", "RadioB", "RadioC"}) {
            if (Button(name).IsChecked()) {
                checked.push_back(name);
            }
        }
        EXPECT_EQ(checked, step.checked);
        EXPECT_EQ(Ran(), step.ran);
    }
    // RadioC was unchecked through the click on RadioA, with the cursor elsewhere, so it went back
    // to normal and not to active.
    EXPECT_EQ(Button("RadioC").GetState(), DialogButton::kStateNormal);
}

TEST_F(DialogButtonTest, CommandThatDoesNotFitTheBufferIsDroppedWhole) {
    // "c;" repeated: every command is one short word, so what runs counts
    // the characters that were queued.
    const auto commandsOf = [](std::size_t chars) {
        std::string text;
        while (text.size() + 2 <= chars) {
            text += "c;";
        }
        // An odd length is filled up with a lone "c", which still runs as a command because the
        // end of the text closes it. 5 characters give "c;c;c", three commands.
        return text.size() < chars ? text + "c" : text;
    };
    struct Case {
        const char* queuedBefore;
        std::size_t commandChars;
        std::size_t ran;
    };
    // At most 8,191 characters fit. That length is 4,095 times "c;" plus a "c", so 4,096 commands
    // run. One character more and none of the text is queued, not even the part that would fit.
    // With "q;" ahead, 2 + 8,189 just fits, while after 8,190 only "q" runs.
    const Case cases[] = {
        {"", 8191, 4096},
        {"", 8192, 0},
        // Beside what is queued: "q;" and 8,189 characters fit, 8,190 not.
        {"q;", 8189, 1 + 4095},
        {"q;", 8190, 1},
    };
    DialogButton& plain = Button("Plain");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.queuedBefore) + std::to_string(c.commandChars));
        plain.SetCommand(commandsOf(c.commandChars).c_str());
        ASSERT_EQ(plain.GetCommand()->size(), c.commandChars);
        // Queued ahead of the click, so the button's command has to share the buffer with it.
        cmd_QueueText(c.queuedBefore);
        ClickOn("Plain");
        EXPECT_EQ(Ran().size(), c.ran);
    }
}

TEST_F(DialogButtonTest, HoverMovesBetweenNormalAndActiveAndReachesTheParentTwice) {
    std::vector<std::int32_t> hovers;
    DialogButton& toggle = Button("Toggle");
    toggle.SetHookEvent(DialogHook::ButtonHover, nullptr);
    // The hook gets 1 when the cursor enters and 0 when it leaves.
    toggle.SetHookEventFunc(DialogHook::ButtonHover,
                            [&hovers](DialogItem*, std::int32_t value) { hovers.push_back(value); });
    dialogs.OnMouseMove(65, 5);
    EXPECT_EQ(toggle.GetState(), DialogButton::kStateActive);
    const std::pair<std::intptr_t, std::intptr_t> entered{DialogMessage::MouseEnter, toggle.Id};
    // One enter gives two equal messages at the parent, so a parent's handler must bear being
    // called twice.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), entered), 2);
    dialogs.OnMouseMove(kNowhereX, kNowhereY);
    EXPECT_EQ(toggle.GetState(), DialogButton::kStateNormal);
    const std::pair<std::intptr_t, std::intptr_t> left{DialogMessage::MouseLeave, toggle.Id};
    EXPECT_EQ(std::count(notices.begin(), notices.end(), left), 2);

    // A checked check button stays checked while the cursor comes and goes.
    toggle.SetChecked();
    // The hook still runs for these moves, which is why `hovers` ends with a second 1, 0 although
    // the state doesn't change.
    dialogs.OnMouseMove(65, 5);
    dialogs.OnMouseMove(kNowhereX, kNowhereY);
    EXPECT_EQ(toggle.GetState(), DialogButton::kStateChecked);
    EXPECT_EQ(hovers, (std::vector<std::int32_t>{1, 0, 1, 0}));
    // With the cursor away, unchecking leads to normal; under the cursor a click would leave the
    // button active.
    toggle.SetUnchecked();
    EXPECT_EQ(toggle.GetState(), DialogButton::kStateNormal);
}

TEST_F(DialogButtonTest, UnderTheEditorOnlyTheEditorsOwnButtonsQueueCommands) {
    editorMode = true;
    // Editor mode holds back only the command: the button still toggles and its parent still hears
    // of the click.
    ClickOn("Toggle");
    EXPECT_EQ(Button("Toggle").GetState(), DialogButton::kStateChecked);
    const std::pair<std::intptr_t, std::intptr_t> clicked{DialogMessage::ButtonClicked, Button("Toggle").Id};
    EXPECT_EQ(std::count(notices.begin(), notices.end(), clicked), 1);
    EXPECT_TRUE(Ran().empty());

    // An item with an id from the editor's root up is the editor's own.
    Button("Plain").Id = 5001;
    // The table gives the editor's root the id 5000, so 5001 falls in its range. RunCommand is
    // called directly, which leaves the mouse out of this half of the test.
    Button("Plain").RunCommand();
    EXPECT_EQ(Ran(), Strings{"plain"});
}

TEST_F(DialogButtonTest, FlashCycleCountsLitPhasesAndEnds) {
    struct Case {
        const char* name;
        std::int32_t timeToFlash;
        std::int32_t countFlash;
        std::int32_t endStateOn;
        // Update steps until the flashing stops, and the phase it ends in.
        int steps;
        bool endPhase;
    };
    // With T steps a phase, lit phase n begins at step T x (2n - 1), and flashing stops as soon as
    // lit phase CountFlash begins. For T = 2 and 3 flashes that is 2 x 5 = 10. FlashEndStateOn
    // then decides whether the button stays lit. Times below 1 act as 1, so 3 flashes take 5
    // steps.
    const Case cases[] = {
        // Lit phase n begins at step 5 + 10 (n - 1): the 30th at step 295.
        {"defaults", 5, 30, 0, 295, false},
        {"end state on", 5, 30, 1, 295, true},
        {"two steps a phase", 2, 3, 0, 10, false},
        // 0 would divide by zero: it flashes as 1 does.
        {"time to flash 0", 0, 3, 0, 5, false},
        {"time to flash -4", -4, 3, 1, 5, true},
    };
    DialogButton& flasher = Button("Flasher");
    int ends = 0;
    flasher.SetHookEventFunc(DialogHook::ButtonFlashEnd, [&ends](DialogItem*, std::int32_t) { ++ends; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ends = 0;
        flasher.TimeToFlash = c.timeToFlash;
        flasher.CountFlash = c.countFlash;
        flasher.FlashEndStateOn = c.endStateOn;
        // Starts the count afresh, so a case doesn't inherit the flashes of the one before.
        flasher.StartFlashing();
        int steps = 0;
        // The cap of 1000 steps makes a flash that never ends fail the test instead of hanging it.
        while (flasher.IsFlashing() && steps < 1000) {
            ASSERT_TRUE(dialogs.Update());
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(flasher.GetFlashCount(), c.countFlash);
        EXPECT_EQ(flasher.IsFlashPhaseOn(), c.endPhase);
        EXPECT_EQ(ends, 1);
        // One more step after the end shows that the hook isn't called again.
        dialogs.Update();
        EXPECT_EQ(ends, 1) << "the hook runs once";
    }
}

TEST_F(DialogButtonTest, DefaultFlashShowsFiveStepsOnAndFiveOff) {
    DialogButton& flasher = Button("Flasher");
    flasher.StartFlashing();
    std::string phases;
    for (int i = 0; i < 20; ++i) {
        dialogs.Update();
        // The phase is noted after each Update, so the first dark run shows only 4 dots: step 5
        // already lights the button. Steps 5 to 9 are lit, 10 to 14 dark, 15 to 19 lit, and step
        // 20 is dark again.
        phases += flasher.IsFlashPhaseOn() ? '#' : '.';
    }
    EXPECT_EQ(phases, "....#####.....#####.");
    // A click stops the flashing.
    ClickOn("Flasher");
    EXPECT_FALSE(flasher.IsFlashing());
    EXPECT_FALSE(flasher.IsFlashPhaseOn());
}

TEST_F(DialogButtonTest, LoadReadsTheButtonsAttributesAndSaveWritesTheGeometryBack) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<Button X="10" Y="20" W="30" H="40" Normal="3" Active="4" Flash="5" Check="6"
        ActiveColorARGB="1 0.5 0.25 0" TextureW="16" Angle="12.5" TimeToFlash="7" CountFlash="8"
        FlashEndStateOn="1"/>)"),
              tinyxml2::XML_SUCCESS);
    // This button is never registered or opened: Load and Save work on the bare object and the XML
    // element.
    DialogButton button(&dialogs);
    tinyxml2::XMLElement* element = document.RootElement();
    button.Load(element);
    EXPECT_EQ(button.Normal, 3);
    EXPECT_EQ(button.Active, 4);
    EXPECT_EQ(button.Flash, 5);
    EXPECT_EQ(button.Check, 6);
    // No call makes it a check button; the Check attribute alone does, and in the dialog above
    // even Check="0" is enough.
    EXPECT_TRUE(button.IsCheckButton());
    EXPECT_EQ(button.TextureW, 16);
    EXPECT_EQ(button.TextureH, 0);
    EXPECT_FLOAT_EQ(button.Angle, 12.5f);
    EXPECT_EQ(button.TimeToFlash, 7);
    EXPECT_EQ(button.CountFlash, 8);
    EXPECT_EQ(button.FlashEndStateOn, 1);
    // The active colour shows only while the state is not 0.
    const TextColor* normal = button.GetColor();
    button.SetState(DialogButton::kStateActive);
    EXPECT_EQ(*button.GetColor(), (TextColor{1.0f, 0.5f, 0.25f, 0.0f}));
    button.SetState(DialogButton::kStateNormal);
    // Compares pointers: back in the normal state the button returns the very same colour object
    // as before, not just an equal one.
    EXPECT_EQ(button.GetColor(), normal);

    // "TextureW" without "TextureH": both go.
    button.Save(element);
    EXPECT_EQ(element->Attribute("TextureW"), nullptr);
    EXPECT_EQ(element->Attribute("TextureH"), nullptr);
    EXPECT_STREQ(element->Attribute("Angle"), "12.5");
    EXPECT_STREQ(element->Attribute("Normal"), "3");
    // The width of 16 stayed in the button although its attribute was removed, so giving a height
    // is enough for both to be written again. An angle of 0 is stored by leaving the attribute
    // out, and the second Save has to delete the "12.5" written by the first.
    button.TextureH = 9;
    button.Angle = 0.0f;
    button.Save(element);
    EXPECT_STREQ(element->Attribute("TextureW"), "16");
    EXPECT_STREQ(element->Attribute("TextureH"), "9");
    EXPECT_EQ(element->Attribute("Angle"), nullptr);
}

} // namespace
