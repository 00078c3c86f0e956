// The world view's frame in steady state allocates no heap memory: a crowd
// of boxes and walking robots under each shadow setting, the Game dialog
// open, the camera moving along a path. The program's allocations are counted through
// the replaced operator new the benchmark counts them with (the GL driver's own
// are not the program's); under AddressSanitizer the first few counted
// allocations also print their stacks, so a failure names its call sites.

#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/render/render_client_state.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/sanitizer_build.h"
#include "tests/support/world_view_game.h"
#include "tools/world_fixtures/world_view_world.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined(TARNHOLD_ADDRESS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

std::atomic<bool> countingFrameAllocations{false};
std::atomic<std::int64_t> frameAllocations{0};

void CountFrameAllocation() {
    if (!countingFrameAllocations.load(std::memory_order_relaxed)) {
        return;
    }
    const std::int64_t seen = frameAllocations.fetch_add(1, std::memory_order_relaxed);
#if defined(TARNHOLD_ADDRESS_SANITIZER)
    constexpr std::int64_t kPrintedStacks = 8;
    if (seen < kPrintedStacks) {
        __sanitizer_print_stack_trace();
    }
#else
    (void)seen;
#endif
}

using AllocationScene = world_fixtures::WorldViewScene;

// A crowd small enough for the sanitizers and software GL, large enough
// that the view sorts, culls and shadows many of each kind.
constexpr int kCrowdPassives = 24;
constexpr int kCrowdActives = 6;
constexpr int kSettleFrames = 3;
constexpr int kPathFrames = 6;
constexpr float kEyeRadius = 1600.0f;
constexpr float kEyeHeight = 2200.0f;
constexpr float kEyeStep = 0.3f;         // radians a frame round the scene
constexpr std::size_t kProbeLength = 64; // past the short-string buffer

class WorldViewAllocationGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const world_fixtures::WorldViewCrowd crowd = world_fixtures::MakeWorldViewCrowd(kCrowdPassives, kCrowdActives);
        ASSERT_TRUE(world_fixtures::WriteWorldViewGame(temp.path(), crowd));
        files->setSearchPaths({temp.path() + "/", std::string(TARNHOLD_DATA_DIR) + "/game/"});
        useView(AllocationScene::kViewWidth, AllocationScene::kViewHeight);
        robots = crowd.actives;
        counting_allocator::SetObserver(&CountFrameAllocation);
    }
    void TearDown() override {
        counting_allocator::SetObserver(nullptr);
        countingFrameAllocations = false;
        game.Stop();
        FrameGlTest::TearDown();
    }

    // The eye on the path's point of the frame, circling the scene, and the
    // robots a step on; only the frames' drawing is counted when `count`
    // (the walk's moves through the world's index are the world step's).
    void FlyPath(bool count) {
        for (int frame = 0; frame < kPathFrames; ++frame) {
            const float angle = kEyeStep * static_cast<float>(frame);
            game.PlaceCamera({kEyeRadius * std::sin(angle), -kEyeRadius * std::cos(angle), kEyeHeight}, {});
            game.WalkRobots(frame);
            countingFrameAllocations = count;
            game.DrawFrame();
            countingFrameAllocations = false;
        }
    }

    // Allocations of a second flight along the path: the first grows every
    // list to what the path needs.
    std::int64_t SteadyFrameAllocations() {
        game.DrawSettledFrames(kSettleFrames);
        FlyPath(false);
        frameAllocations = 0;
        FlyPath(true);
        return frameAllocations.load();
    }

    testing_support::WorldViewGame game;
    std::vector<std::array<float, 2>> robots;
};

TEST_F(WorldViewAllocationGlTest, SteadyFramesAllocateNothingUnderEachShadowSetting) {
    const struct {
        const char* name;
        bool shadowsOff;
        bool nearOverLow;
    } cases[] = {
        {"shadows off", true, false},
        {"whole-world map", false, false},
        {"near map over the low map", false, true},
    };
    // The replaced operator new is the program's: a zero below means nothing.
    const std::int64_t countBefore = counting_allocator::Count();
    const auto probe = std::make_unique<std::string>(kProbeLength, 'x');
    ASSERT_GT(counting_allocator::Count(), countBefore);
    ASSERT_EQ(probe->size(), kProbeLength);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game.quality.useAddedLowMap = c.nearOverLow;
        std::string error;
        ASSERT_TRUE(game.Start(error, robots)) << error;
        GetRenderClientState().shadowsOff = c.shadowsOff;
        EXPECT_EQ(SteadyFrameAllocations(), 0);
        game.Stop();
    }
}

} // namespace
