// A menu animation moving a bare item (no dialog system, no alignment) along
// points read from XML: the steps it takes, when its callbacks run, and what
// it does with frames and names it does not know.

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/menu_animation.h"
#include "classes/common/game_random.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

// What the callbacks saw, in order ("StartFrame:<frame>" or "<p1>/<p2>").
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void Record(const std::string& first, const void* second) {
    if (first == MenuAnimationStart::kEventName) {
        Calls().push_back(first + ":" + *static_cast<const MenuAnimationStart*>(second)->frameName);
    } else {
        Calls().push_back(first + "/" + *static_cast<const std::string*>(second));
    }
}

void RecordOther(const std::string& first, const void*) {
    Calls().push_back("other:" + first);
}

class MenuAnimationTest : public testing::Test {
protected:
    void SetUp() override {
        Calls().clear();
        savedSeed = GameRandom::Shared().GetSeed();
    }
    void TearDown() override {
        Calls().clear();
        GameRandom::Shared().Seed(savedSeed);
    }

    void Load(const char* xml) {
        ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        animation.SetCallback("cb", &Record);
        animation.Load(document.RootElement());
        animation.item = &item;
        // An item of no area is a pure container and does not move itself.
        item.W = 10;
        item.H = 10;
    }
    // The item's X after each step until the animation is idle (at most
    // `limit` steps).
    std::vector<std::int32_t> StepsOfX(std::size_t limit) {
        std::vector<std::int32_t> xs;
        while (animation.IsRunning() && xs.size() < limit) {
            animation.Update();
            xs.push_back(item.X);
        }
        return xs;
    }

    std::uint32_t savedSeed = 0;
    tinyxml2::XMLDocument document;
    MenuAnimation animation;
    DialogItem item;
};

TEST_F(MenuAnimationTest, ReadsDeltasFramesAndPoints) {
    Load(R"(<A><DeltaXPosInit Value="-300"/><DeltaYPosInit Value="20"/>
              <Frames><Frame Name="Begin"><Point MinX="1" MaxX="2" MoveViewPort="3" Speed0="1.5"
                        Acceleration="0.25" Param1="a" Param2="b" Worker="cb"/><Point/></Frame>
                      <Frame/></Frames></A>)");
    EXPECT_EQ(animation.DeltaXPosInit, -300);
    EXPECT_EQ(animation.DeltaYPosInit, 20);
    ASSERT_EQ(animation.GetFrames().size(), 2u);
    const MenuAnimationFrame& begin = animation.GetFrames()[0];
    EXPECT_EQ(begin.Name, "Begin");
    ASSERT_EQ(begin.points.size(), 2u);
    EXPECT_FALSE(begin.IsPlaying());
    const MenuAnimationPoint& point = begin.points[0];
    EXPECT_EQ(point.MaxX, 2);
    EXPECT_TRUE(point.MoveViewPort);
    EXPECT_FLOAT_EQ(point.Speed0, 1.5f);
    EXPECT_FLOAT_EQ(point.Acceleration, 0.25f);
    EXPECT_EQ(point.callback, &Record);
    EXPECT_EQ(point.frame, &begin);
    EXPECT_EQ(begin.points[1].callback, nullptr);
    EXPECT_EQ(animation.GetFrames()[1].Name, "");

    animation.Load(nullptr);
    EXPECT_TRUE(animation.GetFrames().empty());
    EXPECT_EQ(animation.DeltaXPosInit, 0);
}

TEST_F(MenuAnimationTest, MovesWithGrowingSpeedNeverPastTheTargetAndCallsBackOnArrival) {
    Load(R"(<A><Frames><Frame Name="Begin">
              <Point MinX="100" MaxX="100" Speed0="5" Acceleration="1" Param1="p" Param2="q" Worker="cb"/>
            </Frame></Frames></A>)");
    item.X = 70;
    animation.StartFrame("Begin");
    EXPECT_EQ(animation.RunningFrameName(), "Begin");
    EXPECT_EQ(StepsOfX(10), (std::vector<std::int32_t>{75, 81, 88, 96, 100}));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"StartFrame:Begin", "p/q"}));
    EXPECT_EQ(animation.RunningFrameName(), "");
}

TEST_F(MenuAnimationTest, PointsThatNeverOrAtOnceComplete) {
    const struct {
        const char* name;
        const char* xml;
        std::size_t steps;
        bool running;
    } cases[] = {
        {"speed below 1 never arrives",
         R"(<A><Frames><Frame Name="F"><Point MinX="100" MaxX="100" Speed0="0.5"/></Frame></Frames></A>)", 5, true},
        {"no target completes at the first step",
         R"(<A><Frames><Frame Name="F"><Point Speed0="9"/></Frame></Frames></A>)", 1, false},
        {"a frame without points ends at its first update", R"(<A><Frames><Frame Name="F"/></Frames></A>)", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        document.Clear();
        Load(c.xml);
        item.X = 40;
        item.Y = 7;
        animation.StartFrame("F");
        const std::vector<std::int32_t> xs = StepsOfX(c.steps);
        EXPECT_EQ(xs.size(), c.steps);
        EXPECT_EQ(animation.IsRunning(), c.running);
        EXPECT_EQ(item.X, 40);
        EXPECT_EQ(item.Y, 7);
        EXPECT_EQ(Calls(), std::vector<std::string>{"StartFrame:F"});
    }
}

TEST_F(MenuAnimationTest, UnknownFramesStartNothingAndALaterCallbackOfOneNameReplacesTheFirst) {
    animation.SetCallback("cb", &RecordOther);
    Load(R"(<A><Frames><Frame Name="Begin"><Point Worker="cb" Param1="x"/></Frame></Frames></A>)");
    animation.StartFrame("Missing");
    EXPECT_FALSE(animation.IsRunning());
    EXPECT_TRUE(Calls().empty());
    animation.StartFrame("Begin");
    animation.Update();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"StartFrame:Begin", "x/"}));
}

TEST_F(MenuAnimationTest, TargetsComeFromTheSharedSequenceXBeforeY) {
    Load(R"(<A><Frames><Frame Name="F"><Point MinX="10" MaxX="500" MinY="20" MaxY="400"/></Frame></Frames></A>)");
    GameRandom::Shared().Seed(1234);
    const std::int32_t x = RandomRange(10, 500);
    const std::int32_t y = RandomRange(20, 400);
    GameRandom::Shared().Seed(1234);
    animation.StartFrame("F");
    const MenuAnimationPoint& point = animation.GetFrames()[0].points[0];
    EXPECT_EQ(point.targetX, x);
    EXPECT_EQ(point.targetY, y);
}

} // namespace
