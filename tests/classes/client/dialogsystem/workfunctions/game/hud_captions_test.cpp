/*
 * Checks the timing of two kinds of on-screen text by calling their step functions directly, with
 * no window. The zone name counts frames: entering a new zone sets a countdown that each step
 * lowers. The caption works on milliseconds: starting it stores its times, and each step compares
 * them with the time passed in. In both, the caller owns the state and hands it to each call, so
 * the tests can look at it between steps.
 */
#include "classes/client/dialogsystem/workfunctions/game/hud_captions.h"

#include "classes/world/zones.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Zone NamedZone(std::int32_t id) {
    Zone zone;
    zone.id = id;
    zone.name = "Zone " + std::to_string(id);
    return zone;
}

TEST(HudZoneNameTest, ShowsANameOnlyWhenTheZoneChanges) {
    const Zone harbour = NamedZone(4);
    const Zone quarry = NamedZone(9);
    struct Step {
        // Null stands for being outside any zone; it resets the last id, which is why the quarry
        // is announced again afterwards.
        const Zone* zone;
        bool shown;
        std::int32_t lastId;
    };
    const Step steps[] = {
        {&harbour, true, 4},  {&harbour, false, 4}, {&quarry, true, 9},
        {nullptr, false, -1}, {&quarry, true, 9}, // back after leaving: shown again
    };
    // Carried from step to step, since EnterZone decides by comparing the zone with the last id.
    std::int32_t lastId = hud::kNoZone;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // Set afresh for each step, so a countdown still at 7 shows that EnterZone left it alone.
        std::int32_t countdown = 7;
        EXPECT_EQ(hud::EnterZone(steps[i].zone, lastId, countdown), steps[i].shown);
        EXPECT_EQ(lastId, steps[i].lastId);
        EXPECT_EQ(countdown, steps[i].shown ? hud::kZoneNameFrames : 7);
    }
}

TEST(HudZoneNameTest, FadesOverTheLastFiftyFramesAndHidesOnTheLast) {
    std::int32_t countdown = hud::kZoneNameFrames;
    std::vector<hud::ZoneNameFrame> frames;
    // The three extra steps run past the end, to show that a finished countdown stays at 0 and
    // reports no change.
    for (int i = 0; i < hud::kZoneNameFrames + 3; ++i) {
        frames.push_back(hud::StepZoneName(countdown));
    }
    struct Case {
        std::size_t frame;
        bool changed;
        bool hide;
        float alpha;
    };
    // Frame f leaves 99 - f frames, and from 49 down the alpha is that number over 50: 49 / 50 =
    // 0.98 and 1 / 50 = 0.02.
    const Case cases[] = {
        {0, true, false, 1.0f},    // 99 left
        {49, true, false, 1.0f},   // 50 left
        {50, true, false, 0.98f},  // 49 left
        {98, true, false, 0.02f},  // 1 left
        {99, true, true, 1.0f},    // the last frame hides it
        {100, false, false, 1.0f}, // then nothing more
        {102, false, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(frames[c.frame].changed, c.changed);
        EXPECT_EQ(frames[c.frame].hide, c.hide);
        if (!c.hide) {
            EXPECT_FLOAT_EQ(frames[c.frame].alpha, c.alpha);
        }
    }
    EXPECT_EQ(countdown, 0);
}

TEST(HudCaptionTest, LastsItsSecondsAndFadesOverTheSecondHalf) {
    struct Case {
        std::int32_t seconds;
        std::int64_t at; // ms after the start
        bool hide;
        bool fade;
        float opacity;
    };
    // The opacity falls in a straight line over the second half: for 4 seconds at 3000 ms, 1000 of
    // the last 2000 ms remain, so 255 * 0.5 = 127.5. Zero seconds run as 1000 ms, so 750 ms is the
    // same point.
    const Case cases[] = {
        // clang-format off
        {4, 0, false, false, 255.0f},
        {4, 2000, false, false, 255.0f}, // half way: not fading yet
        {4, 3000, false, true, 127.5f},
        {4, 4000, false, true, 0.0f},    // at the end: still there
        {4, 4001, true, false, 255.0f},  // past it: gone
        {0, 500, false, false, 255.0f},  // 0 seconds count as one
        {0, 750, false, true, 127.5f},
        {0, 1001, true, false, 255.0f},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.seconds << " s at " << c.at);
        // StepCaption takes a clock time, not the time since the start, so each case adds its
        // offset to this value.
        constexpr std::int64_t start = 50000;
        hud::CaptionTimes caption;
        hud::StartCaption(caption, c.seconds, start);
        const hud::CaptionFrame frame = hud::StepCaption(caption, start + c.at);
        EXPECT_EQ(frame.hide, c.hide);
        EXPECT_EQ(frame.fade, c.fade);
        // Opacity counts only while fading; the 255 in the other rows is not compared.
        if (c.fade) {
            EXPECT_FLOAT_EQ(frame.opacity, c.opacity);
        }
        EXPECT_EQ(caption.endMs == 0, c.hide); // hiding clears both values
    }
}

TEST(HudCaptionTest, NoCaptionDoesNothing) {
    hud::CaptionTimes caption;
    const hud::CaptionFrame frame = hud::StepCaption(caption, 123456);
    EXPECT_FALSE(frame.hide);
    EXPECT_FALSE(frame.fade);
}

} // namespace
