/*
 * Checks the rules behind the game screen's display and its keep-alive: bar fill, heartbeat
 * timing, the insurance reminder, zone and information indicators, the cursor and the auto-mode
 * notices. Most tests walk a table of inputs and expected results, and SCOPED_TRACE names the
 * failing row. The stateful rules are driven frame by frame instead: the timer and the reminder
 * get the clock as an argument, and the indicators keep their shown values in the caller's
 * storage. Heartbeat tests share one global random generator, so they seed it before running the
 * timer and the fixture puts the old seed back. Zone tests parse a small zone list first and then
 * ask about single positions and cell flags.
 */
#include "classes/client/dialogsystem/workfunctions/game/hud_rules.h"

#include "classes/common/game_random.h"
#include "classes/world/zones.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// --- Bars ---------------------------------------------------------------

struct BarCase {
    const char* name;
    float value;
    float maximum;
    // Never below 0.05, even for an empty, negative or unusable input: 1 of 100 gives 0.05 here
    // but 0.01 on the energy bar.
    float hitPoints; // expected hit-point bar
    float energy;    // expected energy bar
};

// Both bars get the same pair, so each row shows where they differ: only in the lower limit. A
// ratio over 1 is cut to 1, as with 150 of 100, while a maximum of zero or less reads as empty. An
// infinite value also reads as empty, not as full.
TEST(HudBarsTest, RatiosStayInRangeAndFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const BarCase cases[] = {
        {"half", 50.0f, 100.0f, 0.5f, 0.5f},
        {"one hundredth", 1.0f, 100.0f, 0.05f, 0.01f},
        {"empty", 0.0f, 100.0f, 0.05f, 0.0f},
        {"over the maximum", 150.0f, 100.0f, 1.0f, 1.0f},
        {"negative value", -20.0f, 100.0f, 0.05f, 0.0f},
        {"maximum 0, value 0", 0.0f, 0.0f, 0.05f, 0.0f},
        {"maximum 0, value set", 30.0f, 0.0f, 0.05f, 0.0f},
        {"negative maximum", 30.0f, -10.0f, 0.05f, 0.0f},
        {"infinite value", inf, 100.0f, 0.05f, 0.0f},
        {"NaN value", nan, 100.0f, 0.05f, 0.0f},
        {"NaN maximum", 10.0f, nan, 0.05f, 0.0f},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float hp = hud::HitPointsBarValue(c.value, c.maximum);
        const float energy = hud::EnergyBarValue(c.value, c.maximum);
        // A NaN result fails here too, because EXPECT_FLOAT_EQ never accepts NaN as equal to a
        // number.
        EXPECT_FLOAT_EQ(hp, c.hitPoints);
        EXPECT_FLOAT_EQ(energy, c.energy);
    }
}

struct LevelCase {
    const char* name;
    std::int32_t level;
    float experience;
    // The filled share between the end of the previous level and the end of this one. For level 10
    // at 91449 that is (91449 - 70412) / (112486 - 70412) = 21037 / 42074 = 0.5.
    float expected;
};

// When the experience lies below the level's own start, only the lower bound moves down the table
// and the upper one stays. Level 10 with 152 therefore counts from 42 to 112486 and gives 110 /
// 112444, about 0.00098. Levels outside 1 to 100 are clamped before the table is read, so -3 reads
// as 1 and 150 as 100.
TEST(HudBarsTest, LevelBarClampsLevelAndStepsDownNoFurtherThanTheFirstEntry) {
    // Level 1 ends at 42, level 2 at 262, level 9 at 70412, level 10 at
    // 112486; the last entry is the end mark 1e16.
    const LevelCase cases[] = {
        {"level 0 reads as level 1", 0, 21.0f, 0.5f},
        {"level 1, half way", 1, 21.0f, 0.5f},
        {"level 1, at its end", 1, 42.0f, 1.0f},
        {"level 10, at its start", 10, 70412.0f, 0.0f},
        {"level 10, half way", 10, 91449.0f, 0.5f},
        {"level 10, past its end", 10, 200000.0f, 1.0f},
        {"level 10 with level 2 experience steps down", 10, 152.0f, (152.0f - 42.0f) / (112486.0f - 42.0f)},
        {"negative experience stops at the first entry", 10, -500.0f, 0.0f},
        {"level -3 with negative experience", -3, -1.0f, 0.0f},
        {"level 100 near its start", 100, 20719740928.0f, 0.0f},
        {"level 150 reads as level 100", 150, 20719740928.0f, 0.0f},
        {"level 150, huge experience", 150, 1e17f, 1.0f},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float value = hud::LevelBarValue(c.level, c.experience);
        EXPECT_FALSE(std::isnan(value));
        // The tolerance has to stay well under 0.00098, or the step-down case could no longer be
        // told from an empty bar.
        EXPECT_NEAR(value, c.expected, 1e-5f);
    }
}

// NaN fails every ordered comparison, so clamping by comparison would not settle it. The result
// has to be exactly 0.
TEST(HudBarsTest, LevelBarIsZeroForNaNExperience) {
    EXPECT_EQ(hud::LevelBarValue(5, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// --- Heartbeat ----------------------------------------------------------

// The shared generator's seed, restored for the cases that follow.
class HudHeartbeatTest : public ::testing::Test {
protected:
    void SetUp() override { savedSeed_ = GameRandom::Shared().GetSeed(); }
    void TearDown() override { GameRandom::Shared().Seed(savedSeed_); }

    // Runs frames of 40 ms of world time from start for durationMs; the
    // server's keep-alive arrives every serverEveryMs (0: never). Returns the
    // times at which a heartbeat went out.
    std::vector<std::uint32_t> Run(std::uint32_t start, std::uint32_t durationMs, std::uint32_t serverEveryMs) {
        // A new timer for each run, so nothing carries over between seeds or start times.
        hud::HeartbeatTimer timer;
        timer.Reset(start);
        std::vector<std::uint32_t> sent;
        // Reset(start) stands for elapsed 0, so the first frame comes 40 ms later. The loop counts
        // elapsed time rather than the clock, which lets it run on when the clock wraps.
        for (std::uint32_t elapsed = kFrameMs; elapsed <= durationMs; elapsed += kFrameMs) {
            // Unsigned addition wraps past 0xFFFFFFFF, and some cases choose their start so that
            // this happens in mid-run.
            const std::uint32_t now = start + elapsed;
            // The period must be a multiple of kFrameMs to arrive on time: 60000 / 40 = 1500
            // frames. The reset comes before Tick, so a keep-alive arriving in this frame already
            // counts as the latest traffic.
            if (serverEveryMs != 0 && elapsed % serverEveryMs == 0) {
                timer.Reset(now);
            }
            if (timer.Tick(now)) {
                // Stores elapsed time, not the clock, so callers can compare and subtract the
                // values across a wrap.
                sent.push_back(elapsed);
            }
        }
        return sent;
    }

    // Also the slack in the upper limits: a limit passed between two frames is noticed at the next
    // one, at most 40 ms late.
    static constexpr std::uint32_t kFrameMs = 40;

private:
    std::uint32_t savedSeed_ = 0;
};

TEST_F(HudHeartbeatTest, SilenceSendsExactlyOneBetween73And90Seconds) {
    struct Case {
        std::uint32_t seed;
        std::uint32_t start; // world clock when the screen opened
    };
    // The last two starts make the clock wrap during the silence: 0xFFFF0000 is 65536 ms before
    // zero, and the last one wraps just after 80 s, between the two limits.
    const Case cases[] = {{1, 0}, {12345, 500000}, {0xDEADBEEF, 0xFFFF0000u}, {7, 0xFFFFFFFFu - 80000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed << " start " << c.start);
        GameRandom::Shared().Seed(c.seed);
        // The extra second leaves room for the frame that passes the maximum. It is far too short
        // for a second heartbeat, which would need another full minimum silence.
        const auto sent = Run(c.start, hud::HeartbeatTimer::kMaxSilenceMs + 1000, 0);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_GT(sent[0], hud::HeartbeatTimer::kMinSilenceMs);
        EXPECT_LE(sent[0], hud::HeartbeatTimer::kMaxSilenceMs + kFrameMs);
    }
}

// The generator's seed shows whether a draw took place. Both limits are exclusive: exactly the
// minimum draws nothing, and one millisecond past the maximum sends whatever was drawn.
TEST_F(HudHeartbeatTest, DrawsOnlyPastTheMinimumSilence) {
    GameRandom::Shared().Seed(99);
    hud::HeartbeatTimer timer;
    timer.Reset(1000);
    EXPECT_FALSE(timer.Tick(1000 + hud::HeartbeatTimer::kMinSilenceMs));
    EXPECT_EQ(GameRandom::Shared().GetSeed(), 99u); // nothing drawn yet
    EXPECT_FALSE(timer.Tick(1000 + hud::HeartbeatTimer::kMinSilenceMs + 1));
    EXPECT_NE(GameRandom::Shared().GetSeed(), 99u); // a fresh draw each frame past it
    EXPECT_TRUE(timer.Tick(1000 + hud::HeartbeatTimer::kMaxSilenceMs + 1));
    // Sending restarts the silence from the current time, without a separate Reset by the caller.
    EXPECT_EQ(timer.LastMs(), 1000 + hud::HeartbeatTimer::kMaxSilenceMs + 1);
}

TEST_F(HudHeartbeatTest, KeepAliveEvery60SecondsSendsNoneInTenMinutes) {
    // The second start wraps the clock about five minutes into the ten. A keep-alive every 60 s
    // never lets the silence reach the minimum, so no draw should matter.
    for (std::uint32_t start : {0u, 0xFFFFFFFFu - 300000u}) {
        SCOPED_TRACE(start);
        GameRandom::Shared().Seed(4242);
        EXPECT_TRUE(Run(start, 10 * 60 * 1000, 60000).empty());
    }
}

TEST_F(HudHeartbeatTest, LongSilenceRepeatsNoSoonerThanTheMinimum) {
    GameRandom::Shared().Seed(3);
    const auto sent = Run(0, 10 * 60 * 1000, 0);
    // Gaps are at most 90 s plus one frame, so six of them take no more than 540240 ms and fit
    // into the 600000 ms run.
    ASSERT_GE(sent.size(), 6u);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_GT(sent[i] - sent[i - 1], hud::HeartbeatTimer::kMinSilenceMs);
        EXPECT_LE(sent[i] - sent[i - 1], hud::HeartbeatTimer::kMaxSilenceMs + kFrameMs);
    }
}

// --- Insurance reminder -------------------------------------------------

TEST(HudInsuranceTest, FlashesAtMostOncePer120SecondsAtLevel95) {
    hud::InsuranceReminder reminder;
    std::vector<std::uint32_t> flashes;
    for (std::uint32_t now = 40; now <= 10 * 60 * 1000; now += 40) {
        const hud::InsuranceAction action = reminder.Tick({95, 40, 80, false, now});
        EXPECT_EQ(action.mark, hud::InsuranceAction::Mark::Check);
        if (action.startFlashing) {
            flashes.push_back(now);
        }
    }
    // The gap must exceed 120000 ms, so on 40 ms frames it is 120040: flashes at 40, 120080,
    // 240120, 360160 and 480200. The next would be at 600240, after the end.
    ASSERT_EQ(flashes.size(), 5u);
    // The first flash does not wait for the interval, although only 40 ms have passed since clock
    // zero: a last flash time of 0 means there has been none.
    EXPECT_EQ(flashes[0], 40u);
    for (std::size_t i = 1; i < flashes.size(); ++i) {
        EXPECT_GT(flashes[i] - flashes[i - 1], hud::InsuranceReminder::kIntervalMs);
    }
}

TEST(HudInsuranceTest, DecidesTheMarkByLevelInsuranceAndRobot) {
    using Mark = hud::InsuranceAction::Mark;
    struct Case {
        const char* name;
        // In order: level, insurance held, insurance minimum, robot destroyed, clock in ms.
        hud::InsuranceInput input;
        Mark mark;
        bool flash;
        bool stop;
    };
    // The rows sit on both sides of each limit: marking starts at level 11, flashing at 90, and
    // insurance equal to the minimum is enough. Keep differs from Uncheck in that it leaves the
    // mark as it was.
    const Case cases[] = {
        {"level 10 is left alone", {10, 0, 80, false, 5000}, Mark::Keep, false, false},
        {"level 11 below the minimum is marked", {11, 0, 80, false, 5000}, Mark::Check, false, false},
        {"level 89 is marked without flashing", {89, 79, 80, false, 5000}, Mark::Check, false, false},
        {"level 90 flashes", {90, 79, 80, false, 5000}, Mark::Check, true, false},
        {"insured at the minimum is unmarked", {95, 80, 80, false, 5000}, Mark::Uncheck, false, true},
        {"destroyed robot changes nothing", {95, 0, 80, true, 5000}, Mark::Keep, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reminder for each row, since all rows use the same clock value and an earlier
        // flash would suppress a later one.
        hud::InsuranceReminder reminder;
        const hud::InsuranceAction action = reminder.Tick(c.input);
        EXPECT_EQ(action.mark, c.mark);
        EXPECT_EQ(action.startFlashing, c.flash);
        EXPECT_EQ(action.stopFlashing, c.stop);
    }
}

TEST(HudInsuranceTest, DestroyedRobotClearsTheReminderTimeAndTheClockMayWrap) {
    hud::InsuranceReminder reminder;
    // The clock reaches zero 1001 ms later, so 60 s on it reads 58999, less than the stored time.
    // Only an unsigned difference still gives 60000.
    const std::uint32_t first = 0xFFFFFFFFu - 1000u;
    EXPECT_TRUE(reminder.Tick({95, 0, 80, false, first}).startFlashing);
    // Across the wrap, 60 s later: too soon.
    EXPECT_FALSE(reminder.Tick({95, 0, 80, false, first + 60000u}).startFlashing);
    EXPECT_TRUE(reminder.Tick({95, 0, 80, false, first + 120001u}).startFlashing);

    // A destroyed robot resets the stored time, so the flash below comes only 10039 ms after the
    // previous one, well inside the interval.
    reminder.Tick({95, 0, 80, true, first + 130000u});
    EXPECT_EQ(reminder.LastFlashMs(), 0u);
    EXPECT_TRUE(reminder.Tick({95, 0, 80, false, first + 130040u}).startFlashing);
}

// --- Indicators ---------------------------------------------------------

class HudZoneIndicatorsTest : public ::testing::Test {
protected:
    // A failed ASSERT returns from Load alone, so after a parse error the test is marked failed
    // but its body still runs on.
    void Load(const std::string& zonesXml) {
        ASSERT_EQ(document_.Parse(zonesXml.c_str()), tinyxml2::XML_SUCCESS) << zonesXml;
        zones.Load(document_.FirstChildElement("Zones"));
    }

    ZoneList zones;

private:
    // A member rather than a local of Load, so the parsed elements stay alive while the test
    // queries the zones.
    tinyxml2::XMLDocument document_;
};

// With no zones loaded the cell bits alone decide. The last row shows that the three lowest bits
// and the whole high byte light nothing.
TEST_F(HudZoneIndicatorsTest, EachFlagAgainstItsCellBit) {
    Load("<Zones/>");
    struct Case {
        std::uint16_t cellFlags;
        hud::ZoneIndicators expected;
    };
    // Only Zone01..04 and Zone07 have a cell bit; Zone05 and Zone06 need a zone.
    const Case cases[] = {
        {0x00, {false, false, false, false, false, false, false}},
        {0x08, {true, false, false, false, false, false, false}},
        {0x10, {false, true, false, false, false, false, false}},
        {0x20, {false, false, true, false, false, false, false}},
        {0x40, {false, false, false, true, false, false, false}},
        {0x80, {false, false, false, false, false, false, true}},
        {0xFF, {true, true, true, true, false, false, true}},
        {0xFF07, {false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cellFlags);
        EXPECT_EQ(hud::ZoneIndicatorStates(zones, 10, 10, c.cellFlags), c.expected);
    }
}

TEST_F(HudZoneIndicatorsTest, EachFlagByItsZone) {
    Load(R"(<Zones>
        <Zone Type="None" Id="1" Safe="1" X1="0" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="2" Pvp="1" X1="100" Y1="0" X2="200" Y2="100"/>
        <Zone Type="None" Id="3" NoTeleport="1" X1="200" Y1="0" X2="300" Y2="100"/>
        <Zone Type="None" Id="4" NoEnterGame="1" X1="300" Y1="0" X2="400" Y2="100"/>
        <Zone Type="None" Id="5" ConstCrime="1" X1="400" Y1="0" X2="500" Y2="100"/>
        <Zone Type="None" Id="6" NoRecharge="1" X1="500" Y1="0" X2="600" Y2="100"/>
        <Zone Type="None" Id="7" FutBox="1" X1="600" Y1="0" X2="700" Y2="100"/>
    </Zones>)");
    // The zones lie side by side, each 100 wide and in indicator order, so x = i * 100 + 50 is the
    // middle of zone i + 1: 250 for i = 2, the no-teleport zone. The cell flags are 0, so only the
    // zone can light anything.
    for (std::size_t i = 0; i < hud::kZoneIndicatorCount; ++i) {
        SCOPED_TRACE(i);
        hud::ZoneIndicators expected{};
        // The last indicator has no zone rule: a zone never lights it.
        if (i + 1 < hud::kZoneIndicatorCount) {
            expected[i] = true;
        }
        EXPECT_EQ(hud::ZoneIndicatorStates(zones, static_cast<std::int32_t>(i) * 100 + 50, 50, 0), expected);
    }
    // The rectangle's far edges are outside.
    EXPECT_EQ(hud::ZoneIndicatorStates(zones, 50, 100, 0), hud::ZoneIndicators{});
}

// For these flags the list is searched from the end, and the first match found decides alone, even
// when it is disabled. The cell bit counts only where no zone with that flag covers the point.
TEST_F(HudZoneIndicatorsTest, LastZoneDecidesAndADisabledZoneOverridesTheCellBit) {
    Load(R"(<Zones>
        <Zone Type="None" Id="1" Safe="1" X1="0" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="2" Safe="1" Enable="0" X1="50" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="3" NoTeleport="1" Enable="0" X1="0" Y1="0" X2="100" Y2="100"/>
    </Zones>)");
    struct Case {
        std::int32_t x;
        std::uint16_t cellFlags;
        bool safe;
        bool noTeleport;
    };
    // At x = 10 and x = 60 the disabled no-teleport zone 3 applies as well, so that indicator
    // stays off. 0x28 is the safe bit 0x08 together with the no-teleport bit 0x20.
    const Case cases[] = {
        {10, 0, true, false},     // only the first, enabled safe zone
        {60, 0x08, false, false}, // the later, disabled one covers it and the cell bit
        {60, 0x20, false, false}, // a disabled no-teleport zone outweighs its bit
        {150, 0x28, true, true},  // outside every zone: the bits decide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const hud::ZoneIndicators shown = hud::ZoneIndicatorStates(zones, c.x, 10, c.cellFlags);
        EXPECT_EQ(shown[0], c.safe);
        EXPECT_EQ(shown[2], c.noTeleport);
    }
}

// Unlike the safe flag, an enabled pvp zone wins here even when a disabled one later in the list
// covers the same point.
TEST_F(HudZoneIndicatorsTest, PvpPrefersAnEnabledZoneAnywhereInTheList) {
    Load(R"(<Zones>
        <Zone Type="None" Id="1" Pvp="1" X1="0" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="2" Pvp="1" Enable="0" X1="0" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="3" Pvp="1" Enable="0" X1="200" Y1="0" X2="300" Y2="100"/>
    </Zones>)");
    // The plain backward search would stop at the disabled zone 2.
    EXPECT_TRUE(hud::ZoneIndicatorStates(zones, 50, 50, 0)[1]);
    // Only disabled ones: off, whatever the cell says.
    EXPECT_FALSE(hud::ZoneIndicatorStates(zones, 250, 50, 0x10)[1]);
    // None: the cell bit.
    EXPECT_TRUE(hud::ZoneIndicatorStates(zones, 150, 50, 0x10)[1]);
}

TEST_F(HudZoneIndicatorsTest, InsideALocationEveryShownIndicatorEnds) {
    Load(R"(<Zones>
        <Zone Type="None" Id="1" Safe="1" ConstCrime="1" NoRecharge="1" X1="0" Y1="0" X2="100" Y2="100"/>
    </Zones>)");
    using Step = hud::IndicatorStep;
    // Carries the state between the three calls: UpdateIndicators compares the wanted values with
    // it, reports the changes and stores the new ones.
    std::array<std::int32_t, hud::kZoneIndicatorCount> shown{};
    // In the game: the zone's three rules and the cell's no-teleport and
    // Zone07 bits come on.
    const auto begin = hud::UpdateIndicators(shown, hud::ZoneIndicatorsInMode(1, zones, 50, 50, 0xA0));
    EXPECT_EQ(begin, (std::array<Step, 7>{Step::Begin, Step::None, Step::Begin, Step::None, Step::Begin, Step::Begin,
                                          Step::Begin}));
    // Same place, same answer: no frame starts again.
    const auto again = hud::UpdateIndicators(shown, hud::ZoneIndicatorsInMode(1, zones, 50, 50, 0xA0));
    EXPECT_EQ(again, (std::array<Step, 7>{}));
    // Entering a location ends exactly the ones on show.
    const auto end =
        hud::UpdateIndicators(shown, hud::ZoneIndicatorsInMode(hud::kLocationInterfaceMode, zones, 50, 50, 0xA0));
    EXPECT_EQ(end,
              (std::array<Step, 7>{Step::End, Step::None, Step::End, Step::None, Step::End, Step::End, Step::End}));
    EXPECT_EQ(shown, (std::array<std::int32_t, 7>{}));
}

// The multiplier must match exactly, so 4 lights neither experience indicator. The sky flag works
// the other way round: 0 lights Anomaly and 1 does not.
TEST(HudInfoIndicatorsTest, ShowsByMultiplierFlagAndSky) {
    struct Case {
        std::int32_t multiplier;
        bool fullParams;
        std::int32_t skyFlag;
        hud::InfoIndicators expected; // XExp2, XExp3, Anomaly, MaxParams
    };
    const Case cases[] = {
        {1, false, 1, {false, false, false, false}}, {2, false, 1, {true, false, false, false}},
        {3, false, 1, {false, true, false, false}},  {4, false, 1, {false, false, false, false}},
        {1, true, 1, {false, false, false, true}},   {1, false, 0, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.multiplier << " " << c.fullParams << " " << c.skyFlag);
        EXPECT_EQ(hud::InfoIndicatorStates(c.multiplier, c.fullParams, c.skyFlag), c.expected);
    }
}

// Begin and End are reported once, on the frame of the change. Repeating the same request gives
// None, so an animation is not restarted on every frame.
TEST(HudIndicatorStepTest, StartsAFrameOnlyWhenTheShownValueChanges) {
    using Step = hud::IndicatorStep;
    struct Case {
        bool show;
        Step step;
        std::int32_t stored;
    };
    // One indicator over a run of frames.
    const Case frames[] = {
        {false, Step::None, 0}, {true, Step::Begin, 1}, {true, Step::None, 1},
        {true, Step::None, 1},  {false, Step::End, 0},  {false, Step::None, 0},
    };
    // Passed by reference and updated by each call, so the order of the rows matters: each one
    // starts from the value the row before it left.
    std::int32_t shown = 0;
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hud::UpdateIndicator(shown, frames[i].show), frames[i].step);
        EXPECT_EQ(shown, frames[i].stored);
    }
}

// --- Cursor and notices -------------------------------------------------

TEST(HudCursorTest, AttackCursorOnlyOverTheWorldOnAnAttackableRobot) {
    struct Case {
        bool otherRobot;
        std::uint32_t flags;
        bool overWorld;
        std::int32_t cursor;
    };
    // An attack cursor needs another robot, the pointer over the world and neither flag 0x10000
    // nor 0x400. Other bits do not block it as such: 0x1 still attacks.
    const Case cases[] = {
        {true, 0, true, hud::kCursorAttack},       {true, 0x1, true, hud::kCursorAttack},
        {true, 0x10000, true, hud::kCursorNormal}, {true, 0x400, true, hud::kCursorNormal},
        {true, 0, false, hud::kCursorNormal},      {false, 0, true, hud::kCursorNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.otherRobot << " " << c.flags << " " << c.overWorld);
        EXPECT_EQ(hud::HudCursor(c.otherRobot, c.flags, c.overWorld), c.cursor);
    }
}

// Any value other than 0 counts as switched on, so 5 and -1 give the enable text. A variable that
// is not an auto mode gives null, meaning there is no notice to show.
TEST(HudNoticeTest, AutoModeChangesNameTheirTexts) {
    struct Case {
        VarId variable;
        std::int32_t value;
        const char* key;
    };
    const Case cases[] = {
        {vars::auto_aim, 1, "interface_auto_aim_enable"},
        {vars::auto_aim, 0, "interface_auto_aim_disable"},
        {vars::auto_fire, 5, "interface_auto_fire_enable"},
        {vars::auto_repair, 0, "interface_auto_repair_disable"},
        {vars::auto_energy, -1, "interface_auto_energy_enable"},
        {vars::auto_collect, 0, "interface_auto_collect_disable"},
        {vars::color_slots, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key == nullptr ? "other" : c.key);
        const char* key = hud::AutoModeNoticeKey(c.variable, c.value);
        if (c.key == nullptr) {
            EXPECT_EQ(key, nullptr);
        } else {
            // Fatal, so a missing key ends the test here instead of going on to the text
            // comparison.
            ASSERT_NE(key, nullptr);
            EXPECT_STREQ(key, c.key);
        }
    }
}

} // namespace
