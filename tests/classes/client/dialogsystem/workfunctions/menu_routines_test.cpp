#include "classes/client/dialogsystem/workfunctions/menu_routines.h"

#include "classes/client/dialogsystem/menu_animation.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

// A menu animation with the frames a panel's DialogData gives: it records
// the frames started and plays one until told that it ended.
class FakeAnimation {
public:
    std::string RunningFrameName() const { return running_; }

    void StartFrame(const std::string& name) {
        started.push_back(name);
        if (name == "Begin" || name == "End") {
            running_ = name;
        }
    }

    void FinishFrame() { running_.clear(); }

    std::vector<std::string> started;

private:
    std::string running_;
};

// One call of a menu: play a frame, or let the running frame end first.
struct Call {
    std::string frame;
    bool finishedBefore = false;
};

struct PlayCase {
    const char* name;
    std::vector<Call> calls;
    std::vector<std::string> expectedStarts;
};

class PlayMenuAnimationTest : public ::testing::TestWithParam<PlayCase> {};

TEST_P(PlayMenuAnimationTest, StartsAFrameOnlyWhenAnotherRuns) {
    const PlayCase& c = GetParam();
    FakeAnimation animation;
    for (const Call& call : c.calls) {
        if (call.finishedBefore) {
            animation.FinishFrame();
        }
        DlgWrk::PlayMenuAnimation(animation, call.frame);
    }
    EXPECT_EQ(animation.started, c.expectedStarts);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PlayMenuAnimationTest,
    ::testing::Values(PlayCase{"BeginTwice", {{"Begin"}, {"Begin"}}, {"Begin"}},
                      PlayCase{"BeginEndBegin", {{"Begin"}, {"End"}, {"Begin"}}, {"Begin", "End", "Begin"}},
                      PlayCase{"BeginBeginEnd", {{"Begin"}, {"Begin"}, {"End"}}, {"Begin", "End"}},
                      // A slide that has ended plays again on the next call.
                      PlayCase{"BeginAfterItEnded", {{"Begin"}, {"Begin", true}}, {"Begin", "Begin"}},
                      // A name the animation has no frame of is handed on; it runs nothing.
                      PlayCase{"UnknownFrame", {{"Missing"}, {"Missing"}}, {"Missing", "Missing"}}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

// The frames a real menu animation starts, as its start callback sees them.
std::vector<std::string> startedFrames;

void recordStartedFrame(const std::string& first, const void* second) {
    if (first == "StartFrame") {
        startedFrames.push_back(*static_cast<const MenuAnimationStart*>(second)->frameName);
    }
}

TEST(PlayMenuAnimationTest, DrivesAMenuAnimationFromItsRunningFrame) {
    startedFrames.clear();
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<A><Frames><Frame Name=\"Begin\"/><Frame Name=\"End\"/></Frames></A>"),
              tinyxml2::XML_SUCCESS);
    MenuAnimation animation;
    animation.SetCallback("Panel", &recordStartedFrame);
    animation.Load(document.RootElement());
    for (const char* frame : {"Begin", "Begin", "End", "End", "Begin"}) {
        DlgWrk::PlayMenuAnimation(animation, frame);
    }
    EXPECT_EQ(startedFrames, (std::vector<std::string>{"Begin", "End", "Begin"}));
}

} // namespace
