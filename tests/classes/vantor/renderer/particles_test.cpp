/*
 * Checks how the particle script reader turns text into ParticleScript records: defaults, clamps,
 * conversions, malformed text and a full table. Text goes through ps_ReadScript into one table
 * shared by the whole process, and records come back by name through ps_FindScript, which gives a
 * slot, and ps_GetScript, which gives the record in it. Value tests wrap a few keywords in a
 * script called fx and compare one field with a result worked out by hand. The table outlives a
 * reading, so ps_FreeScripts has to run between cases that count slots or expect a name to be
 * absent.
 */
#include "classes/vantor/renderer/particles.h"

#include "tests/classes/vantor/renderer/render_test_math.h"
#include "tools/render_fixtures/particle_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Empties the table on both sides of a test, so slot numbers start at 1 and no script leaks into
// the next test.
class ParticleScriptsTest : public ::testing::Test {
protected:
    void SetUp() override { ps_FreeScripts(); }
    void TearDown() override { ps_FreeScripts(); }

    // The script of a name; a default record (and a failure) when absent.
    static const ParticleScript& Script(const std::string& name) {
        // An absent name gives slot 0, for which ps_GetScript returns null. EXPECT_NE records the
        // failure but does not stop the test, so the static default record is there to keep the
        // caller from dereferencing null.
        const ParticleScript* script = ps_GetScript(ps_FindScript(name));
        EXPECT_NE(script, nullptr) << name;
        static const ParticleScript none;
        return script == nullptr ? none : *script;
    }
    // The line breaks around the body keep a comment in it from swallowing the closing brace. The
    // table is not emptied here, so looping callers free it first.
    static const ParticleScript& Body(const std::string& body) {
        ps_ReadScript("fx {\n" + body + "\n}\n");
        return Script("fx");
    }
};

TEST_F(ParticleScriptsTest, EmptyBodyHoldsTheDefaults) {
    const ParticleScript& s = Body("");
    EXPECT_EQ(s.shaderName, "");
    EXPECT_FALSE(s.registered);
    EXPECT_EQ(s.emissionCount, 1);
    EXPECT_EQ(s.emitterLifeMs, 1000);
    EXPECT_EQ(s.area, 0);
    EXPECT_FALSE(s.emitAllAtStart);
    EXPECT_EQ(s.emissionPeriodMs, 1000);
    EXPECT_EQ(s.direction, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(s.acceleration, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(s.lifeMs, 1000);
    EXPECT_FLOAT_EQ(s.size, 0.1f);
    EXPECT_EQ(s.colour, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // True because all four default colour bytes are 255; the flag follows the colour, as the
    // colour cases show.
    EXPECT_TRUE(s.opaqueWhite);
    EXPECT_FALSE(s.fadeRgb || s.fadeAlpha || s.motionBlur || s.directionOutwards);
    EXPECT_EQ(s.spin, 0.0f);
    EXPECT_EQ(s.minSpeed, 0.0f);
    EXPECT_EQ(s.maxSpeed, 0.0f);
}

// One numeric field of a script after a body, against a value worked out by
// hand from the keyword's rule.
struct NumberCase {
    const char* body;
    // Returns double so that integer and float fields fit one table; an int32 converts to double
    // without loss.
    std::function<double(const ParticleScript&)> field;
    double expected;
};

double emissionCount(const ParticleScript& s) {
    return s.emissionCount;
}
double periodMs(const ParticleScript& s) {
    return s.emissionPeriodMs;
}
double emitterLife(const ParticleScript& s) {
    return s.emitterLifeMs;
}
double lifeMs(const ParticleScript& s) {
    return s.lifeMs;
}
double size(const ParticleScript& s) {
    return s.size;
}
double growth(const ParticleScript& s) {
    return s.growth;
}
double spin(const ParticleScript& s) {
    return s.spin;
}
double spread(const ParticleScript& s) {
    return s.spread;
}
double minSpeed(const ParticleScript& s) {
    return s.minSpeed;
}
double maxSpeed(const ParticleScript& s) {
    return s.maxSpeed;
}
double drag(const ParticleScript& s) {
    return s.drag;
}
double lag(const ParticleScript& s) {
    return s.motionBlurLag;
}

TEST_F(ParticleScriptsTest, NumericKeywordsAndTheirClamps) {
    // Kept as a double to match the expected column; 2147483647 is exactly representable there.
    const double int32Max = std::numeric_limits<std::int32_t>::max();
    // Counts are truncated before the lower limit applies: 7.9 gives 7, while 0.5 gives 0 and is
    // raised to 1. Times are read in seconds and stored in milliseconds, so life 0.0004 is 0.4 ms,
    // truncated to 0 and raised to 1. An emitter life of 0 stands for infinite, and negative or
    // nan input ends there too. A size of 10000 is kept but 20000 becomes 1000, not the limit.
    // Spin covers the whole life: -45 degrees per second over 0.5 s is -22.5 degrees, or -pi/8.
    const std::vector<NumberCase> cases = {
        {"emitter_rate 7.9", emissionCount, 7},
        {"emitter_rate 0", emissionCount, 1},
        {"emitter_rate -3", emissionCount, 1},
        {"emitter_rate 0.5", emissionCount, 1},
        {"emitter_rate 30000", emissionCount, 20000},
        {"emitter_rate nonsense", emissionCount, 1},
        {"emitter_per_time 0.25", periodMs, 250},
        {"emitter_per_time 0", periodMs, 1},
        {"emitter_per_time -2", periodMs, 1},
        {"emitter_life 2.5", emitterLife, 2500},
        {"emitter_life infinite", emitterLife, 0},
        {"emitter_life INFINITE", emitterLife, 0},
        {"emitter_life -1", emitterLife, 0},
        // Far beyond the int32 range: saturates instead of overflowing.
        {"emitter_life 1e30", emitterLife, int32Max},
        {"emitter_life nan", emitterLife, 0},
        {"life 2", lifeMs, 2000},
        {"life 0", lifeMs, 1},
        {"life 0.0004", lifeMs, 1},
        {"life -5", lifeMs, 1},
        {"life 1e12", lifeMs, int32Max},
        {"size 3.5", size, 3.5},
        {"size 10000", size, 10000},
        {"size 20000", size, 1000},
        {"size -1", size, 0},
        {"SiZe 2", size, 2},
        {"growby 5", growth, 5},
        {"growby 20000", growth, 10000},
        {"growby -20000", growth, -10000},
        {"spread 0.3", spread, 0.3},
        {"spread 2", spread, 1},
        {"spread -1", spread, 0},
        {"minspeed 4", minSpeed, 4},
        {"minspeed -4", minSpeed, 0},
        {"maxspeed 6", maxSpeed, 6},
        {"maxspeed -6", maxSpeed, 0},
        // The maximum never stays below the minimum, whatever the order.
        {"minspeed 5 maxspeed 2", maxSpeed, 5},
        {"maxspeed 2 minspeed 5", maxSpeed, 5},
        {"minspeed 2 maxspeed 5", maxSpeed, 5},
        {"drag 0.5", drag, 0.5},
        {"drag -0.5", drag, 0},
        {"motionblur 0.2", lag, 0.2},
        {"motionblur -0.2", lag, 0},
        // Degrees per second times the life in seconds, in radians.
        {"life 2 spin_rate 90", spin, kPi},
        {"spin_rate 90 life 2", spin, kPi},
        {"spin_rate 180", spin, kPi},
        {"spin_rate -45 life 0.5", spin, -kPi / 8},
        // Unknown words are skipped one by one.
        {"wobble 5 size 2", size, 2},
        {"size 2 size 4", size, 4},
    };
    for (const NumberCase& c : cases) {
        ps_FreeScripts();
        // The tolerance absorbs float rounding, such as 0.3f against 0.3, yet an integer field
        // that is off by one still fails.
        EXPECT_NEAR(c.field(Body(c.body)), c.expected, 1e-5) << c.body;
    }
}

struct VectorCase {
    const char* body;
    std::array<float, 3> direction;
    bool outwards;
};

TEST_F(ParticleScriptsTest, DirectionIsNormalisedOrStraightUp) {
    // 3 0 4 has length 5 and becomes 0.6 0 0.8. A vector too short to normalise, such as 0.0005 0
    // 0, or one with an infinite part falls back to straight up. Squaring 1e30 overflows a float,
    // so that row fails if the length is computed in plain float. The word out sets the flag and
    // also drops a direction read earlier.
    const std::vector<VectorCase> cases = {
        {"direction 3 0 4", {0.6f, 0.0f, 0.8f}, false},
        {"direction 0 -2 0", {0.0f, -1.0f, 0.0f}, false},
        {"direction 0 0 0", {0, 0, 1}, false},
        {"direction 0.0005 0 0", {0, 0, 1}, false},
        {"direction 1e30 1e30 0", {0.70710677f, 0.70710677f, 0.0f}, false},
        {"direction inf 0 0", {0, 0, 1}, false},
        {"direction 1 0 0 direction out", {0, 0, 1}, true},
        {"direction OUT", {0, 0, 1}, true},
    };
    for (const VectorCase& c : cases) {
        ps_FreeScripts();
        const ParticleScript& s = Body(c.body);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(s.direction[axis], c.direction[axis], 1e-6) << c.body << " axis " << axis;
        EXPECT_EQ(s.directionOutwards, c.outwards) << c.body;
    }
}

struct AreaCase {
    const char* body;
    // In the cases below, 0 is a point, 1 a sphere and 2 a box.
    std::uint8_t area;
    float radius;
    std::array<float, 3> half;
};

TEST_F(ParticleScriptsTest, EmitterAreaKindsAndExtents) {
    // Box sizes are full edges and are halved when stored, so 2 4 0 gives 1, 2 and the minimum
    // 0.01. The minimum applies after halving: an edge of 0.01 would give 0.005 and is raised to
    // 0.01. Negative sizes and radii end at the same minimum.
    const std::vector<AreaCase> cases = {
        {"emitter_area point", 0, 0, {0, 0, 0}},
        {"emitter_area sphere 2.5", 1, 2.5f, {0, 0, 0}},
        {"emitter_area sphere 0", 1, 0.01f, {0, 0, 0}},
        {"emitter_area sphere -3", 1, 0.01f, {0, 0, 0}},
        {"emitter_area box 2 4 0", 2, 0, {1.0f, 2.0f, 0.01f}},
        {"emitter_area box -2 0.01 6", 2, 0, {0.01f, 0.01f, 3.0f}},
        // Another word changes nothing; a later point keeps the extents read.
        {"emitter_area sphere 1 emitter_area cone", 1, 1.0f, {0, 0, 0}},
        {"emitter_area box 2 2 2 emitter_area point", 0, 0, {1, 1, 1}},
    };
    for (const AreaCase& c : cases) {
        ps_FreeScripts();
        const ParticleScript& s = Body(c.body);
        EXPECT_EQ(s.area, c.area) << c.body;
        EXPECT_FLOAT_EQ(s.sphereRadius, c.radius) << c.body;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(s.boxHalfExtents[axis], c.half[axis]) << c.body << " axis " << axis;
    }
}

struct ColourCase {
    const char* body;
    std::array<std::uint8_t, 4> colour;
    bool opaqueWhite;
};

TEST_F(ParticleScriptsTest, ColourIsClampedScaledAndTruncated) {
    // Each channel is clamped to 0..1, multiplied by 255 and truncated: 0.5 gives 127.5 and is
    // stored as 127, 0.999 gives 254.745 and is stored as 254. The flag is judged after clamping,
    // so 5 5 5 5 counts as opaque white, while an alpha of 254 is enough to clear it.
    const std::vector<ColourCase> cases = {
        {"colour 1 0.5 2 -1", {255, 127, 255, 0}, false},     {"colour 1 1 1 1", {255, 255, 255, 255}, true},
        {"colour 5 5 5 5", {255, 255, 255, 255}, true},       {"colour 1 1 1 0.999", {255, 255, 255, 254}, false},
        {"colour 0.1 0.2 0.3 0.4", {25, 51, 76, 102}, false},
    };
    for (const ColourCase& c : cases) {
        ps_FreeScripts();
        const ParticleScript& s = Body(c.body);
        // Compared exactly, since rounding instead of truncating would differ by just one.
        EXPECT_EQ(s.colour, c.colour) << c.body;
        EXPECT_EQ(s.opaqueWhite, c.opaqueWhite) << c.body;
    }
}

TEST_F(ParticleScriptsTest, WordsFlagsAndVectors) {
    // The comment ends at its line break, so the keywords after it are still read. Quotes keep a
    // name with a space as one word, keywords ignore case, and motionblur switches its flag on
    // besides storing the lag.
    const ParticleScript& s = Body("// smoke of an exhaust\n"
                                   "shader \"fx/smoke puff\" emitter_init_max fade_alpha FADE_RGB\n"
                                   "acceleration 1 2.5 -9.8 motionblur 0.1");
    EXPECT_EQ(s.shaderName, "fx/smoke puff");
    EXPECT_TRUE(s.emitAllAtStart);
    EXPECT_TRUE(s.fadeAlpha);
    EXPECT_TRUE(s.fadeRgb);
    EXPECT_TRUE(s.motionBlur);
    EXPECT_EQ(s.acceleration, (std::array<float, 3>{1.0f, 2.5f, -9.8f}));
}

// Which names a text leaves in the table, and a value of one of them.
struct TextCase {
    const char* name;
    const char* text;
    std::vector<std::string> found;
    // Names that would show up if the reader went on past the fault or took a body word for a
    // script name.
    std::vector<std::string> absent;
};

TEST_F(ParticleScriptsTest, MalformedTextsEndTheReadingCleanly) {
    // A name gets its slot before its brace is checked, so a name without a brace is still found,
    // but reading stops there and later scripts are lost. After a stray closing brace, that brace
    // is itself taken as a name; the next word, b, is not an opening brace, so b is never stored.
    // Unlike keywords, script names are case-sensitive.
    const std::vector<TextCase> cases = {
        {"empty", "", {}, {"fx"}},
        {"only comments", "// nothing here\n  // still nothing", {}, {"//"}},
        {"missing brace", "a size 2 } b { }", {"a"}, {"b", "size"}},
        {"another token instead of a brace", "a { } b [ } c { }", {"a", "b"}, {"c"}},
        {"name at the end", "a { } b", {"a", "b"}, {}},
        {"cut inside a body", "a { size 2", {"a"}, {}},
        {"cut after a keyword", "a { emitter_area box 1", {"a"}, {}},
        {"stray closing brace", "a { } } b { }", {"a", "}"}, {"b"}},
        {"quoted names", "\"my fx\" { } \"\" { }", {"my fx", ""}, {"my", "fx"}},
        {"names keep their case", "Smoke { }", {"Smoke"}, {"smoke", "SMOKE"}},
    };
    for (const TextCase& c : cases) {
        ps_FreeScripts();
        ps_ReadScript(c.text);
        for (const std::string& name : c.found)
            EXPECT_NE(ps_FindScript(name), 0) << c.name << ": " << name;
        for (const std::string& name : c.absent)
            EXPECT_EQ(ps_FindScript(name), 0) << c.name << ": " << name;
    }
}

TEST_F(ParticleScriptsTest, CutTextsStoreWhatWasRead) {
    // The text ends before the number for drag, which stays at 0, while the size read before it is
    // kept.
    ps_ReadScript("a { size 2 drag");
    EXPECT_FLOAT_EQ(Script("a").size, 2.0f);
    EXPECT_EQ(Script("a").drag, 0.0f);
    ps_FreeScripts();
    ps_ReadScript("a { life 2 spin_rate 90");
    EXPECT_FLOAT_EQ(Script("a").spin, kPi); // the rule after the block still runs
    ps_FreeScripts();
    ps_ReadScript("a { shader");
    EXPECT_EQ(Script("a").shaderName, "");
}

TEST_F(ParticleScriptsTest, SlotsAreGivenInOrderAndInvalidSlotsAreEmpty) {
    ps_ReadScript("a { } b { } c { }");
    EXPECT_EQ(ps_FindScript("a"), 1);
    EXPECT_EQ(ps_FindScript("b"), 2);
    EXPECT_EQ(ps_FindScript("c"), 3);
    EXPECT_EQ(ps_FindScript("d"), 0);
    // With three scripts stored, slot 4 is the first unused one. kMaxParticleScript is a valid
    // slot in a full table but is empty here.
    for (const std::int32_t slot : {0, -1, 4, kMaxParticleScript, kParticleScriptSlotCount})
        EXPECT_EQ(ps_GetScript(slot), nullptr) << slot;
}

TEST_F(ParticleScriptsTest, RepeatedNameGetsAFreshScriptInItsSlot) {
    ps_ReadScript("a { size 2 drag 3 } b { } a { life 4 }");
    EXPECT_EQ(ps_FindScript("a"), 1);
    // The second a starts from the defaults instead of merging, so the size of 2 and drag of 3 are
    // gone.
    EXPECT_FLOAT_EQ(Script("a").size, 0.1f);
    EXPECT_EQ(Script("a").drag, 0.0f);
    EXPECT_EQ(Script("a").lifeMs, 4000);
    // A second reading (a reload) replaces in place and goes on after b.
    ps_ReadScript("b { size 5 } c { }");
    EXPECT_EQ(ps_FindScript("b"), 2);
    EXPECT_FLOAT_EQ(Script("b").size, 5.0f);
    EXPECT_EQ(ps_FindScript("c"), 3);
    // Reading adds to the table without clearing it, so a script that the new text does not
    // mention survives.
    EXPECT_EQ(Script("a").lifeMs, 4000);
}

TEST_F(ParticleScriptsTest, FullTableStopsTheReading) {
    std::string text;
    // Script s0 lands in slot 1 and s1022 in slot 1023, so the checks below also pin the capacity
    // at 1023.
    for (int i = 0; i < kMaxParticleScript; ++i)
        text += "s" + std::to_string(i) + " { size 2 }\n";
    ps_ReadScript(text + "extra { }");
    EXPECT_EQ(ps_FindScript("s0"), 1);
    EXPECT_EQ(ps_FindScript("s1022"), kMaxParticleScript);
    EXPECT_FLOAT_EQ(Script("s1022").size, 2.0f);
    EXPECT_EQ(ps_FindScript("extra"), 0);
    // Once every slot is in use, nothing more is read, known names included.
    ps_ReadScript("s5 { size 4 }");
    EXPECT_FLOAT_EQ(Script("s5").size, 2.0f);
    ps_FreeScripts();
    // Freeing makes a full table usable again, and numbering restarts at 1.
    ps_ReadScript("again { }");
    EXPECT_EQ(ps_FindScript("again"), 1);
    EXPECT_EQ(ps_FindScript("s0"), 0);
}

// The keywords' edge cases as the fixture writer generates them, each
// against the value its rule gives.
TEST_F(ParticleScriptsTest, GeneratedClampCasesHoldTheirValues) {
    ps_ReadScript(render_fixtures::particleClampCases());
    // The bodies are empty because the fixture text has already been read; just the field and
    // expected value of each NumberCase are used here.
    const std::vector<std::pair<const char*, NumberCase>> cases = {
        {"rate_zero", {"", emissionCount, 1}}, {"rate_high", {"", emissionCount, 20000}},
        {"size_high", {"", size, 1000}},       {"size_negative", {"", size, 0}},
        {"spin_life", {"", spin, kPi}},        {"period_zero", {"", periodMs, 1}},
        {"life_zero", {"", lifeMs, 1}},        {"emitter_life_negative", {"", emitterLife, 0}},
        {"growby_low", {"", growth, -10000}},  {"spread_high", {"", spread, 1}},
        {"speeds_crossed", {"", maxSpeed, 5}}, {"capacity_50", {"", emitterLife, 500}},
        {"repeated", {"", size, 3}},
    };
    for (const auto& [name, c] : cases)
        EXPECT_NEAR(c.field(Script(name)), c.expected, 1e-5) << name;
    // Checked apart from the table because a NumberCase compares a single number, not a vector.
    EXPECT_EQ(Script("direction_zero").direction, (std::array<float, 3>{0, 0, 1}));
    // The repeated name kept its first slot: the names before it come first.
    EXPECT_EQ(ps_FindScript("repeated"), 15);
}

TEST_F(ParticleScriptsTest, GeneratedFilesReadWhole) {
    ps_ReadScript(render_fixtures::everyKeywordParticles());
    const ParticleScript& every = Script("every_keyword");
    EXPECT_EQ(every.shaderName, "fx/every keyword");
    EXPECT_TRUE(every.emitAllAtStart && every.fadeAlpha && every.fadeRgb && every.motionBlur &&
                every.directionOutwards);
    EXPECT_EQ(every.area, 0);
    EXPECT_FLOAT_EQ(every.drag, 0.5f);
    ps_FreeScripts();
    ps_ReadScript(render_fixtures::manyParticleScripts(render_fixtures::kLargeParticleFileCount));
    // Script fx_N sits in slot N + 1, so fx_999 in slot 1000 shows that the reading got that far
    // without skipping or repeating a slot.
    EXPECT_EQ(ps_FindScript("fx_0"), 1);
    EXPECT_EQ(ps_FindScript("fx_999"), 1000);
    EXPECT_EQ(Script("fx_998").lifeMs, 1000);
    for (const auto& [name, text] : render_fixtures::malformedParticleTexts()) {
        ps_FreeScripts();
        ps_ReadScript(text);
        // Slots are filled in order without gaps, so the first null marks the end of the stored
        // scripts. However the text is broken off, a stored script must keep a life of at least 1
        // ms.
        for (std::int32_t slot = 1; ps_GetScript(slot) != nullptr; ++slot)
            EXPECT_GE(ps_GetScript(slot)->lifeMs, 1) << name;
    }
}

} // namespace
