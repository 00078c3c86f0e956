/*
 * Checks how a menu animation moves an item step by step and when it reports to its callbacks.
 * Each test registers callbacks, loads frames from XML, starts a frame by name and calls Update
 * once per step. The callbacks are plain functions, so they write to the shared list of calls,
 * which the fixture empties before each test. Callbacks are registered before loading and must
 * survive it.
 */
#include "classes/client/dialogsystem/menu_animation.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/game_random.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

// What the callbacks saw: "first:second" per call.
std::vector<std::string> calls;

// The type behind the second pointer depends on the first argument: a MenuAnimationStart for
// "StartFrame", otherwise a string. A point in these tests must therefore not use "StartFrame" as
// its Param1 with this callback, or the cast would be wrong.
void recordCall(const std::string& first, const void* second) {
    if (first == "StartFrame") {
        calls.push_back("StartFrame:" + *static_cast<const MenuAnimationStart*>(second)->frameName);
    } else {
        calls.push_back(first + ":" + *static_cast<const std::string*>(second));
    }
}

// Leaves the second argument alone, so it also suits a point that gives no Param2.
void otherCall(const std::string& first, const void* /*second*/) {
    calls.push_back("other:" + first);
}

// Draws from the shared sequence are restored for the cases that follow.
class MenuAnimationTest : public testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        savedSeed = GameRandom::Shared().GetSeed();
        item.W = 10;
        item.H = 10;
    }
    void TearDown() override { GameRandom::Shared().Seed(savedSeed); }

    // A parse failure ends only this helper, not the calling test. The animation keeps working on
    // the fixture's item, so tests can set its position after loading.
    void load(const char* xml) {
        ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        animation.Load(document.RootElement());
        animation.SetItem(&item);
    }

    tinyxml2::XMLDocument document;
    MenuAnimation animation;
    DialogItem item;
    std::uint32_t savedSeed = 0;
};

// Equal minimum and maximum values in the point leave a single possible target, which makes the
// positions exact.
struct MoveCase {
    const char* name;
    const char* point; // the attributes of the one point of frame "Go"
    std::int32_t startX;
    std::int32_t startY;
    std::int32_t alignShiftX;
    std::vector<std::pair<std::int32_t, std::int32_t>> positions; // after each step
    std::int32_t callbackStep;                                    // 1-based; 0 none
};

// The fixture is not itself parameterised, so the parameter comes in through WithParamInterface.
class MenuAnimationMoveTest : public MenuAnimationTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(MenuAnimationMoveTest, MovesStepByStepAndCallsBackWhereItArrives) {
    const MoveCase& c = GetParam();
    animation.SetCallback("Done", &recordCall);
    const std::string xml = std::string("<A><Frames><Frame Name=\"Go\"><Point ") + c.point +
                            " Worker=\"Done\" Param1=\"reached\" Param2=\"Go\"/></Frame></Frames></A>";
    load(xml.c_str());
    item.X = c.startX;
    item.Y = c.startY;
    item.AlignShiftX = c.alignShiftX;
    animation.StartFrame("Go");
    // StartFrame has already notified the callback, and that entry would be mistaken for an
    // arrival at step 1.
    calls.clear();
    std::int32_t callbackStep = 0;
    for (std::size_t step = 0; step < c.positions.size(); ++step) {
        animation.Update();
        EXPECT_EQ(std::make_pair(item.X, item.Y), c.positions[step]) << "step " << step + 1;
        // Keeps only the first step at which a call was seen, counted from 1, so 0 still means
        // that none came.
        if (callbackStep == 0 && !calls.empty()) {
            callbackStep = static_cast<std::int32_t>(step) + 1;
        }
    }
    EXPECT_EQ(callbackStep, c.callbackStep);
    if (c.callbackStep != 0) {
        // The frame's only point is done, so there must be exactly one call and no frame left
        // running.
        EXPECT_EQ(calls, std::vector<std::string>{"reached:Go"});
        EXPECT_EQ(animation.GetRunningFrame(), nullptr);
    }
}

// With speed 5 and acceleration 1 the steps are 5, 6, 7 and so on: after ten steps X is 95, and
// the eleventh, 15 long, is cut to end at 100. A speed of 0.5 moves nothing, since the fraction is
// dropped at each step and does not add up. A coordinate without a target stays where it is, so a
// point with neither is complete at the first step.
INSTANTIATE_TEST_SUITE_P(
    Points, MenuAnimationMoveTest,
    testing::Values(
        MoveCase{"Accelerates",
                 "MinX=\"100\" MaxX=\"100\" Speed0=\"5\" Acceleration=\"1\"",
                 0,
                 0,
                 0,
                 {{5, 0}, {11, 0}, {18, 0}, {26, 0}, {35, 0}, {45, 0}, {56, 0}, {68, 0}, {81, 0}, {95, 0}, {100, 0}},
                 11},
        MoveCase{"AlignmentShiftMovesTheTarget", "MinX=\"100\" MaxX=\"100\" Speed0=\"500\"", 0, 0, 20, {{120, 0}}, 1},
        MoveCase{"NeverPassesTheTargetGoingLeft", "MinX=\"10\" MaxX=\"10\" Speed0=\"100\"", 40, 0, 0, {{10, 0}}, 1},
        MoveCase{"SlowerThanOneUnitNeverArrives",
                 "MinX=\"100\" MaxX=\"100\" Speed0=\"0.5\"",
                 0,
                 0,
                 0,
                 {{0, 0}, {0, 0}, {0, 0}},
                 0},
        MoveCase{"ZeroIsNoTarget", "MinY=\"50\" MaxY=\"50\" Speed0=\"100\"", 10, 0, 0, {{10, 50}}, 1},
        MoveCase{"NoTargetCompletesAtOnce", "Speed0=\"100\"", 7, 8, 0, {{7, 8}}, 1}),
    [](const testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

// The start callback is called although no point names it, and the frame counts as running until
// the next Update.
TEST_F(MenuAnimationTest, AFrameWithoutPointsCallsItsStartCallbacksAndEndsAtTheFirstStep) {
    animation.SetCallback("Menu", &recordCall);
    load("<A><Frames><Frame Name=\"Empty\"/></Frames></A>");
    animation.StartFrame("Empty");
    EXPECT_EQ(calls, std::vector<std::string>{"StartFrame:Empty"});
    EXPECT_EQ(animation.RunningFrameName(), "Empty");
    animation.Update();
    EXPECT_EQ(animation.RunningFrameName(), "");
}

TEST_F(MenuAnimationTest, AnUnknownFrameStartsNothingAndCallsNoOne) {
    animation.SetCallback("Menu", &recordCall);
    load("<A><Frames><Frame Name=\"Begin\"/></Frames></A>");
    animation.StartFrame("End");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(animation.GetRunningFrame(), nullptr);
}

// The point has no target, so one Update is enough to reach its callback. Both calls come from the
// second function, which shows that the first is no longer called even for the start.
TEST_F(MenuAnimationTest, ASecondCallbackOfTheSameNameReplacesTheFirst) {
    animation.SetCallback("Menu", &recordCall);
    animation.SetCallback("Menu", &otherCall);
    load("<A><Frames><Frame Name=\"Begin\"><Point Worker=\"Menu\" Param1=\"p\"/></Frame></Frames></A>");
    animation.StartFrame("Begin");
    animation.Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"other:StartFrame", "other:p"}));
}

// A frame without a name still counts. Loading null must also clear what an earlier load left
// behind, both the offsets and the frames.
TEST_F(MenuAnimationTest, ANullElementGivesNoFramesAndZeroOffsets) {
    load("<A><DeltaXPosInit Value=\"5\"/><DeltaYPosInit Value=\"-6\"/><Frames><Frame/></Frames></A>");
    EXPECT_EQ(animation.DeltaXPosInit, 5);
    EXPECT_EQ(animation.DeltaYPosInit, -6);
    EXPECT_EQ(animation.GetFrameCount(), 1u);
    animation.Load(nullptr);
    EXPECT_EQ(animation.DeltaXPosInit, 0);
    EXPECT_EQ(animation.DeltaYPosInit, 0);
    EXPECT_EQ(animation.GetFrameCount(), 0u);
}

} // namespace
