#include "classes/vantor/renderer/particle_systems.h"

#include "classes/entities/object.h"
#include "classes/entities/var_id.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/particles.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "tests/classes/vantor/renderer/render_test_math.h"
#include "tools/render_fixtures/particle_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The particle generator as described: state x 1103515245 + 12345, the
// 15 bits above the low 16 over 32767, from state 1.
struct ReferenceRandom {
    // The tests reset ps_Random() to a fresh ParticleRandom, and the predictions hold as long as
    // that also starts from 1.
    std::uint32_t state = 1;
    float Next() {
        // Unsigned arithmetic wraps at 32 bits, which the sequence depends on. From state 1 the
        // first new state is 1103527590, whose bits above the low 16 give 16838, so the first
        // result is 16838 / 32767, about 0.514.
        state = state * 1103515245u + 12345u;
        // The result runs from 0 to 1 with both ends possible, because the mask can yield 32767
        // itself.
        return static_cast<float>((state >> 16) & 0x7FFFu) / 32767.0f;
    }
};

// Buffers without GL: numbered, their uploads and deletions counted.
struct FakeBuffers {
    // Numbering starts at 1 because 0 is the answer that means no buffer could be made.
    std::uint32_t next = 1;
    // Byte sizes of the vertex buffers, one entry per successful request. Shared buffers take
    // numbers from the same counter but are not listed here, so the size of this list counts the
    // buffers of systems alone.
    std::vector<std::size_t> created;
    std::vector<std::uint32_t> deleted;
    std::size_t uploadedBytes = 0;
    // Makes vertex buffer requests fail with 0; shared buffers are still handed out.
    bool refuse = false;

    // The hooks capture this object by pointer, so it must stay in place for as long as they are
    // installed. The fixture keeps it as a member and installs empty hooks before it is destroyed.
    ParticleBufferHooks Hooks() {
        ParticleBufferHooks hooks;
        hooks.createVertexBuffer = [this](std::size_t bytes) -> std::uint32_t {
            if (refuse)
                return 0;
            created.push_back(bytes);
            return next++;
        };
        hooks.uploadVertices = [this](std::uint32_t, const float*, std::size_t bytes) { uploadedBytes = bytes; };
        hooks.createSharedBuffer = [this](bool, const void*, std::size_t) { return next++; };
        hooks.deleteBuffer = [this](std::uint32_t buffer) { deleted.push_back(buffer); };
        return hooks;
    }
};

class ParticleSystemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Leftover systems go before this test's hooks are installed, so their buffers do not show
        // up in the deletions counted here.
        ps_FreeAllParticleSystems();
        ps_FreeScripts();
        ps_Random() = ParticleRandom{};
        ps_SetBufferHooks(buffers.Hooks());
        // Scripts get a slot only once the render layer is ready; without this line registration
        // would return 0 and no system could start.
        GetRenderLayerState().ready = true;
    }
    void TearDown() override {
        ps_FreeAllParticleSystems();
        ps_FreeScripts();
        // Shared data is released while the counting hooks are still installed, since its buffer
        // numbers came from them. The hooks are emptied just after, because they point into this
        // fixture.
        ps_FreeSharedData();
        ps_SetBufferHooks({});
        ps_Random() = ParticleRandom{};
        ResetRenderLayerState();
        // Set here as well as at the end of the test that changes it, because a failed ASSERT
        // there returns early and would leave the window minimised for the tests that follow.
        GetRenderClientState().windowMinimized = false;
    }

    // Reads one script "fx" and registers it; its slot.
    static std::int32_t Script(const std::string& body) {
        // All bodies share the name "fx", and reading it again refills the same record. A test
        // that wants two independent scripts therefore has to free the scripts in between.
        ps_ReadScript("fx {\n" + body + "\n}\n");
        return ps_RegisterScript("fx");
    }
    static ParticleSystemHandle Start(const std::string& body, const Object* effect = nullptr) {
        return ps_StartParticleSystem(Script(body), effect);
    }
    // Steps without a position and without a stop request. The default of 40 ms emits 4 particles
    // at the usual 10 per 100 ms, so counts come out whole.
    static bool Step(ParticleSystemHandle handle, std::int32_t ms = 40) {
        return ps_UpdateParticleSystem(handle, ms, nullptr, false);
    }

    FakeBuffers buffers;
};

// A point emitter that spawns straight up at one speed: each particle takes
// three draws (its age, its place on the path, its speed).
constexpr const char* kFifty = "emitter_life 0.5 life 1 emitter_rate 10 emitter_per_time 0.1 "
                               "minspeed 10 maxspeed 10";

// One script body with its capacity before and after the limit of 4096 particles per system. The
// first is 64 bits wide because the product of life and rate can pass 32 bits.
struct CapacityCase {
    const char* body;
    std::int64_t scriptCapacity;
    std::int32_t systemCapacity; // 0: no system
};

// Capacity is the shorter of the two lives times the rate over the period. For the first case that
// is 500 ms x 10 / 100 ms = 50; with an emitter life of 3 s the particle life of 1000 ms is
// shorter and gives 100. In the fifth case 500 x 1 / 1000 is a half, which rounds down to 0.
TEST_F(ParticleSystemsTest, CapacityFollowsTheShorterLifeInSixtyFourBits) {
    const std::vector<CapacityCase> cases = {
        {"emitter_life 0.5 life 1 emitter_rate 10 emitter_per_time 0.1", 50, 50},
        {"emitter_life infinite life 1 emitter_rate 10 emitter_per_time 0.1", 100, 100},
        {"emitter_life 3 life 1 emitter_rate 10 emitter_per_time 0.1", 100, 100},
        {"emitter_life 1 life 1 emitter_rate 10 emitter_per_time 0.1", 100, 100},
        {"emitter_life 0.5 life 1 emitter_rate 1 emitter_per_time 1", 0, 0},
        // 2e9 ms x 20000 overflows 32 bits; the system is simply full.
        {"emitter_life infinite life 2000000 emitter_rate 20000 emitter_per_time 0.001", 40000000000000, 4096},
    };
    for (const CapacityCase& c : cases) {
        ps_FreeScripts();
        // Cleared for each case so that the size check below sees one start and not the sum of the
        // earlier ones.
        buffers.created.clear();
        const std::int32_t slot = Script(c.body);
        EXPECT_EQ(ps_ScriptCapacity(*ps_GetScript(slot)), c.scriptCapacity) << c.body;
        const ParticleSystem* system = ps_GetParticleSystem(ps_StartParticleSystem(slot, nullptr));
        // A capacity of 0 must end the start before a buffer is requested, otherwise the buffer
        // would belong to no system.
        if (c.systemCapacity == 0) {
            EXPECT_EQ(system, nullptr) << c.body;
            EXPECT_TRUE(buffers.created.empty()) << c.body;
            continue;
        }
        ASSERT_NE(system, nullptr) << c.body;
        EXPECT_EQ(system->capacity, c.systemCapacity) << c.body;
        ASSERT_EQ(buffers.created.size(), 1u) << c.body;
        // 64 bytes per particle are four corners of four floats, so a capacity of 50 asks for 3200
        // bytes.
        EXPECT_EQ(buffers.created[0], static_cast<std::size_t>(c.systemCapacity) * 64) << c.body;
        // An age beyond the script's life marks a slot as free, so a system that has not been
        // stepped must hold nothing but such slots.
        for (const Particle& particle : system->particles)
            EXPECT_GT(particle.age, ps_GetScript(slot)->lifeMs) << c.body;
    }
}

TEST_F(ParticleSystemsTest, GeneratedScriptsGetTheirCapacities) {
    ps_ReadScript(render_fixtures::particleClampCases());
    for (const auto& [name, capacity] : {std::pair{"capacity_50", 50}, std::pair{"emit_all", 64}}) {
        const ParticleSystem* system = ps_GetParticleSystem(ps_StartParticleSystem(ps_RegisterScript(name), nullptr));
        ASSERT_NE(system, nullptr) << name;
        EXPECT_EQ(system->capacity, capacity) << name;
    }
}

TEST_F(ParticleSystemsTest, NoSystemForUnknownUnregisteredOrBufferlessSlots) {
    ps_ReadScript("fx { }");
    EXPECT_TRUE(ps_StartParticleSystem(ps_FindScript("fx"), nullptr).IsNone()); // not registered
    const std::int32_t slot = ps_RegisterScript("fx");
    ASSERT_NE(slot, 0);
    // The wrong slots are the reserved 0, a negative one, one that no script has taken yet and the
    // first past the end of the table.
    for (const std::int32_t wrong : {0, -1, slot + 1, kParticleScriptSlotCount})
        EXPECT_TRUE(ps_StartParticleSystem(wrong, nullptr).IsNone()) << wrong;
    // The slot is valid here and the buffer request fails. The live count of 0 below checks that
    // the failed start leaves no half-made system behind.
    buffers.refuse = true;
    EXPECT_TRUE(ps_StartParticleSystem(slot, nullptr).IsNone());
    EXPECT_EQ(ps_LiveSystemCount(), 0u);
    // Before the layer has started nothing registers.
    GetRenderLayerState().ready = false;
    // The script was registered above, so its registration is dropped first; otherwise the call
    // below could answer with the slot it already has.
    ps_ForgetScriptRegistrations();
    EXPECT_EQ(ps_RegisterScript("fx"), 0);
}

TEST_F(ParticleSystemsTest, SeedOneUpdatesEmitOnScheduleAndEnd) {
    const ParticleSystemHandle handle = Start(kFifty);
    const ParticleSystem* system = ps_GetParticleSystem(handle);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->capacity, 50);

    ReferenceRandom random;
    std::vector<std::int32_t> spawnAges;
    for (std::int32_t step = 1; step <= 13; ++step) {
        ASSERT_TRUE(Step(handle)) << step;
        // 10 per 100 ms, until the emitter's 500 ms have passed (at 520 ms
        // the step emits nothing, so 48 of the 50 are ever emitted).
        const std::int32_t expected = std::min(step, 12) * 4;
        EXPECT_EQ(system->emitted, expected) << step;
        EXPECT_EQ(system->live, expected) << step;
        // Step 13 emits nothing and therefore draws nothing, so the reference must not draw either
        // or the two sequences would drift apart.
        for (std::int32_t i = 0; i < (step <= 12 ? 4 : 0); ++i) {
            // The first draw places the birth somewhere within the 40 ms step, as an age from 1 to
            // 40. With the first value of about 0.514 this is 1 + 20.04, cut to 21.
            spawnAges.push_back(static_cast<std::int32_t>(1.0f + random.Next() * 39.0f));
            // The draws for the place on the path and for the speed change nothing here, as the
            // emitter stands still and both speed limits are 10. They still have to be consumed to
            // reach the next particle's age.
            random.Next();
            random.Next();
        }
    }
    EXPECT_EQ(system->age, 520);
    // Slot k was spawned in step k / 4 + 1 and aged 40 ms in every later step.
    for (std::size_t slot = 0; slot < spawnAges.size(); ++slot) {
        // Slot 0 was spawned in step 1 and has 12 later steps, slot 47 in step 12 and has one. A
        // particle does not move in the step that spawns it, so slot 0 has risen 12 x 0.4 = 4.8
        // units.
        const std::int32_t laterSteps = 13 - static_cast<std::int32_t>(slot / 4 + 1);
        EXPECT_EQ(system->particles[slot].age, spawnAges[slot] + 40 * laterSteps) << slot;
        EXPECT_FLOAT_EQ(system->particles[slot].velocity[2], 10.0f) << slot;
        EXPECT_NEAR(system->particles[slot].position[2], 0.4f * laterSteps, 1e-4) << slot;
    }
    EXPECT_GT(system->particles[48].age, 1000); // never emitted
    // The last particles were born in step 12 and live 1000 ms.
    for (std::int32_t step = 14; step <= 36; ++step)
        ASSERT_TRUE(Step(handle)) << step;
    // After step 36 the last four have aged 24 x 40 = 960 ms on top of a birth age of 1 to 40, so
    // they are at most 1000 and still live. Step 37 takes them to at least 1001, and the update
    // returns false now that the emitter is done and no particle is left.
    EXPECT_GT(system->live, 0);
    EXPECT_FALSE(Step(handle));
    EXPECT_EQ(system->live, 0);
}

TEST_F(ParticleSystemsTest, EmitAllAtStartSpreadsTheFirstStepOverOneLife) {
    const ParticleSystemHandle handle =
        Start("emitter_init_max emitter_rate 64 emitter_per_time 1 life 1 emitter_life 1 minspeed 10 maxspeed 10");
    const ParticleSystem* system = ps_GetParticleSystem(handle);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->capacity, 64);
    ASSERT_TRUE(Step(handle));
    EXPECT_EQ(system->age, 1000);
    EXPECT_EQ(system->emitted, 64);
    // Live counts all 64 spawned particles, including those whose age is already past their life;
    // the quad builder skips these, which is why the last check compares with a smaller number.
    EXPECT_EQ(system->live, 64);
    ReferenceRandom random;
    std::int32_t living = 0;
    for (std::int32_t i = 0; i < 64; ++i) {
        const auto born = static_cast<std::int32_t>(1.0f + random.Next() * 39.0f);
        random.Next();
        random.Next();
        // The share of the first life that particle i has already lived: 1 for particle 0, a half
        // for particle 32. Age and distance are both scaled by it, so particle 32 is 500 ms older
        // than at birth and 5 units up.
        const double f = 1.0 - i / 64.0;
        const Particle& particle = system->particles[static_cast<std::size_t>(i)];
        const auto age = static_cast<std::int32_t>(born + 1000.0 * f);
        EXPECT_EQ(particle.age, age) << i;
        // A particle whose age equals its life exactly is still drawn, so the comparison includes
        // 1000.
        living += age <= 1000 ? 1 : 0;
        // 25 steps of 40 ms at 10 units/s, scaled by f.
        EXPECT_NEAR(particle.position[2], 10.0 * f, 1e-4) << i;
    }
    // The first particles have already lived their life: only the others
    // are drawn.
    EXPECT_GT(system->particles[0].age, 1000);
    EXPECT_LT(living, 64);
    // The builder writes 16 floats per quad through a bare pointer, so the buffer is sized for the
    // largest system, 4096 particles.
    std::vector<float> vertices(4096 * 16);
    EXPECT_EQ(ps_BuildQuads(*system, engine::Mat4(), vertices.data()), living);
}

// One way of stopping or pausing a system, with the state expected after a single step. A stop can
// arrive as the flag argument or as the fourth float of the position, and either must prevent
// spawning.
struct StopCase {
    const char* name;
    bool stop;
    float stopWord;
    bool minimized;
    const char* body;
    std::int32_t age;  // after one 40 ms step
    std::int32_t live; // after one 40 ms step
    bool alive;
};

TEST_F(ParticleSystemsTest, StopFlagsAndTheMinimisedWindow) {
    const std::vector<StopCase> cases = {
        {"running", false, 0.0f, false, kFifty, 40, 4, true},
        {"stop flag", true, 0.0f, false, kFifty, 40, 0, true},
        {"stop word", false, 1.0f, false, kFifty, 40, 0, true},
        // The first step of an emit-all-at-start system ages it by a whole
        // life: stopped at once, it has ended.
        {"stop on emit all", true, 0.0f, false, "emitter_init_max emitter_rate 10 emitter_per_time 0.1", 1000, 0,
         false},
        // Only endless emitters wait while the window is minimised.
        {"minimised finite", false, 0.0f, true, kFifty, 40, 4, true},
        {"minimised endless", false, 0.0f, true, "emitter_life infinite emitter_rate 10 emitter_per_time 0.1", 0, 0,
         true},
    };
    for (const StopCase& c : cases) {
        ps_FreeAllParticleSystems();
        ps_Random() = ParticleRandom{};
        GetRenderClientState().windowMinimized = c.minimized;
        const ParticleSystemHandle handle = Start(c.body);
        const float position[4] = {0.0f, 0.0f, 0.0f, c.stopWord};
        EXPECT_EQ(ps_UpdateParticleSystem(handle, 40, position, c.stop), c.alive) << c.name;
        const ParticleSystem* system = ps_GetParticleSystem(handle);
        // The system can still be looked up after an update has returned false: ending does not
        // free it, that is left to the caller.
        ASSERT_NE(system, nullptr) << c.name;
        EXPECT_EQ(system->age, c.age) << c.name;
        EXPECT_EQ(system->live, c.live) << c.name;
    }
    GetRenderClientState().windowMinimized = false;
}

TEST_F(ParticleSystemsTest, MovingEmitterSpreadsPointParticlesAlongItsPath) {
    const ParticleSystemHandle handle = Start(kFifty);
    const float start[4] = {100.0f, 0.0f, 0.0f, 0.0f};
    const float next[4] = {200.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(ps_UpdateParticleSystem(handle, 40, start, false));
    const ParticleSystem* system = ps_GetParticleSystem(handle);
    // The first step starts where the emitter is, without a path.
    for (std::int32_t slot = 0; slot < 4; ++slot)
        EXPECT_FLOAT_EQ(system->particles[static_cast<std::size_t>(slot)].position[0], 100.0f);
    // Restarts the generator so that a reference beginning at state 1 describes the second step
    // alone. That step fills slots 4 to 7, as the first took 0 to 3.
    ps_Random() = ParticleRandom{};
    ASSERT_TRUE(ps_UpdateParticleSystem(handle, 40, next, false));
    ReferenceRandom random;
    for (std::int32_t slot = 4; slot < 8; ++slot) {
        random.Next();
        const float along = random.Next();
        random.Next();
        // The second of the three draws picks the place between the previous position, 100, and
        // the new one, 200; a draw of 0.25 would give 125.
        EXPECT_NEAR(system->particles[static_cast<std::size_t>(slot)].position[0], 100.0f + 100.0f * along, 1e-3)
            << slot;
    }
    // Movement is the way covered in the latest step, 200 - 100, and not the distance from the
    // origin.
    EXPECT_FLOAT_EQ(system->movement[0], 100.0f);
}

// --- the effect's variables ---

class EffectOverridesTest : public ParticleSystemsTest {
protected:
    void SetUp() override {
        ParticleSystemsTest::SetUp();
        prototype.size = engine::Vec3(4.0f, 6.0f, 0.01f);
        effect.SetPrototype(&prototype);
    }
    void Set(const char* name, std::int32_t value) { prototype.MutableVars().Set(VarId(name), value); }
    // Applies the effect's variables to a freshly read script. The returned reference points to
    // the copy held in owned, so it is good until the next call replaces that copy.
    const ParticleScript& Changed(const std::string& body) {
        const ParticleScript* script = GetParticleSystemPrototype(&effect, ps_GetScript(Script(body)), owned);
        EXPECT_NE(owned, nullptr);
        // EXPECT does not leave the function, so a failure falls back to a plain script and the
        // caller still has something to read.
        return owned != nullptr ? *script : none;
    }

    // Declared before the effect that points to it, so it is destroyed after it.
    ObjectPrototype prototype;
    Object effect;
    std::unique_ptr<ParticleScript> owned;
    ParticleScript none;
};

TEST_F(EffectOverridesTest, WithoutTheSwitchesTheSharedScriptIsUsed) {
    // An override alone has no effect: without effect_change_type the shared script comes back and
    // no copy is made.
    Set("effect_tmpl_size", 7);
    const ParticleScript* shared = ps_GetScript(Script("size 2"));
    EXPECT_EQ(GetParticleSystemPrototype(&effect, shared, owned), shared);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(GetParticleSystemPrototype(nullptr, shared, owned), shared);
}

struct OverrideCase {
    const char* name;
    std::int32_t value;
    // Returns a double so that integer, float and yes-or-no fields can share one table and one
    // comparison.
    std::function<double(const ParticleScript&)> field;
    double expected;
};

// Variables are whole numbers, so fractions are passed in thousandths: a lag of 50 becomes 0.05,
// and a spread of 2500 becomes 2.5 and is then held at 1. Spin is given in degrees per second and
// stored in radians per life, so 90 over a life of 1 s is a quarter turn. Period, life and rate
// are kept at 1 or more because they are divisors or counts.
TEST_F(EffectOverridesTest, OverridesThatDivideOrSizeKeepTheirFloors) {
    const std::vector<OverrideCase> cases = {
        {"effect_tmpl_emitter_per_time", -5, [](auto& s) { return s.emissionPeriodMs; }, 1},
        {"effect_tmpl_emitter_per_time", 250, [](auto& s) { return s.emissionPeriodMs; }, 250},
        {"effect_tmpl_life_ms", -3, [](auto& s) { return s.lifeMs; }, 1},
        {"effect_tmpl_life_ms", 2500, [](auto& s) { return s.lifeMs; }, 2500},
        {"effect_tmpl_emitter_rate", -1, [](auto& s) { return s.emissionCount; }, 1},
        {"effect_tmpl_emitter_rate", 50000, [](auto& s) { return s.emissionCount; }, 20000},
        // The others are taken as they come.
        {"effect_tmpl_size", -5, [](auto& s) { return s.size; }, -5},
        {"effect_tmpl_size", 20000, [](auto& s) { return s.size; }, 20000},
        {"effect_tmpl_emitter_life_ms", -7, [](auto& s) { return s.emitterLifeMs; }, -7},
        {"effect_tmpl_drag", -2, [](auto& s) { return s.drag; }, -2},
        {"effect_tmpl_area_size_x", 8, [](auto& s) { return s.boxHalfExtents[0]; }, 8},
        {"effect_tmpl_direction_y", 3, [](auto& s) { return s.direction[1]; }, 3},
        {"effect_tmpl_spread", 2500, [](auto& s) { return s.spread; }, 1},
        {"effect_tmpl_spread", 300, [](auto& s) { return s.spread; }, 0.3},
        {"effect_tmpl_motionblurlag", 50, [](auto& s) { return s.motionBlurLag; }, 0.05},
        {"effect_tmpl_spinrate", 90, [](auto& s) { return s.spin; }, kPi / 2},
        // A shader index outside the (here empty) shader list gives none.
        {"effect_tmpl_shader", 7, [](auto& s) { return s.shader.isNone() ? 1 : 0; }, 1},
    };
    for (const OverrideCase& c : cases) {
        // Clearing leaves just the switch and the one variable under test, so no earlier override
        // can hide or cause a result.
        prototype.MutableVars().Clear();
        Set("effect_change_type", 1);
        Set(c.name, c.value);
        ps_FreeScripts();
        EXPECT_NEAR(c.field(Changed("spin_rate 45 colour 1 0 0 1")), c.expected, 1e-6) << c.name << " " << c.value;
    }
}

TEST_F(EffectOverridesTest, LifeRescalesTheSpinAndColoursComeFromBytes) {
    Set("effect_change_type", 1);
    Set("effect_tmpl_spinrate", 90);
    Set("effect_tmpl_life_ms", 2000);
    // The lowest byte is the first colour component, so 0x80402010 is read as 0x10, 0x20, 0x40,
    // 0x80. The cast is needed because the value does not fit a signed 32-bit literal.
    Set("effect_tmpl_colour", static_cast<std::int32_t>(0x80402010u));
    Set("effect_tmpl_fade_alpha_no", 1);
    Set("effect_tmpl_outdirection", 1);
    const ParticleScript& s = Changed("life 1 fade_alpha direction 1 0 0");
    EXPECT_NEAR(s.spin, kPi, 1e-6); // a quarter turn per second over two seconds
    EXPECT_EQ(s.colour, (std::array<std::uint8_t, 4>{0x10, 0x20, 0x40, 0x80}));
    EXPECT_FALSE(s.opaqueWhite);
    EXPECT_FALSE(s.fadeAlpha);
    EXPECT_TRUE(s.directionOutwards);
    // Outward direction replaces the script's own 1 0 0 with the upward default.
    EXPECT_EQ(s.direction, (std::array<float, 3>{0, 0, 1}));
    // The shared script is untouched.
    EXPECT_EQ(ps_GetScript(ps_FindScript("fx"))->lifeMs, 1000);
}

TEST_F(EffectOverridesTest, AreaAsObjectSizeIsHalfTheBoundingSize) {
    // This variable acts as its own switch; effect_change_type is not set here. It also replaces
    // the script's sphere with a box.
    Set("effect_tmpl_area_as_object_size", 1);
    const ParticleScript& s = Changed("emitter_area sphere 3");
    EXPECT_EQ(s.area, static_cast<std::uint8_t>(ParticleArea::kBox));
    // Half of 4 and 6 gives 2 and 3. Half of 0.01 would be 0.005, but the extent does not go below
    // 0.01.
    EXPECT_EQ(s.boxHalfExtents, (std::array<float, 3>{2.0f, 3.0f, 0.01f}));
}

TEST_F(EffectOverridesTest, FlooredOverridesRunWithoutDividingByZero) {
    Set("effect_change_type", 1);
    Set("effect_tmpl_emitter_per_time", -5);
    Set("effect_tmpl_life_ms", -3);
    Set("effect_tmpl_emitter_initmax", 1);
    const ParticleSystemHandle handle = Start("emitter_rate 2 emitter_life 0.01", &effect);
    const ParticleSystem* system = ps_GetParticleSystem(handle);
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(system->OwnsScript());
    EXPECT_EQ(system->capacity, 2); // a life of 1 ms, two per millisecond
    // A step of no time, a step backwards and a normal one. With a life and a period of 1 ms, any
    // division by either would show up as a value that is not finite in the quads.
    for (std::int32_t ms : {0, -40, 40})
        ps_UpdateParticleSystem(handle, ms, nullptr, false);
    std::vector<float> vertices(4096 * 16);
    const std::int32_t quads = ps_BuildQuads(*system, engine::Mat4(), vertices.data());
    for (std::int32_t i = 0; i < quads * 16; ++i)
        EXPECT_TRUE(std::isfinite(vertices[static_cast<std::size_t>(i)])) << i;
}

TEST_F(EffectOverridesTest, SphereWithoutRadiusSpawnsAtTheCentre) {
    // A box script switched to a sphere keeps its radius of 0.
    Set("effect_change_type", 1);
    Set("effect_tmpl_emitter_area", 1);
    const ParticleSystemHandle handle = Start(std::string(kFifty) + " emitter_area box 2 2 2", &effect);
    const float position[4] = {5.0f, 6.0f, 7.0f, 0.0f};
    ASSERT_TRUE(ps_UpdateParticleSystem(handle, 40, position, false));
    const ParticleSystem* system = ps_GetParticleSystem(handle);
    EXPECT_EQ(system->live, 4);
    // Compared exactly: with a radius of 0 the spawn offset must vanish instead of becoming the
    // result of a division by zero.
    EXPECT_EQ(system->particles[0].position, (std::array<float, 3>{5.0f, 6.0f, 7.0f}));
}

// --- handles ---

TEST_F(ParticleSystemsTest, HandlesFromBeforeAFlushReachNothing) {
    const ParticleSystemHandle old = Start(kFifty);
    ASSERT_TRUE(Step(old));
    ps_FreeAllParticleSystems();
    ASSERT_EQ(buffers.deleted.size(), 1u);
    EXPECT_EQ(ps_GetParticleSystem(old), nullptr);
    EXPECT_FALSE(Step(old));
    // Freeing through an outdated handle must do nothing; the deletion count is still 1 further
    // down.
    ps_FreeParticleSystem(old);
    RenderEntity entity;
    entity.particle = 1;
    entity.particleSystem = old;
    ps_DrawParticleSystem(entity); // no system: nothing drawn, nothing touched
    EXPECT_EQ(ps_ParticleShaderHandle(entity), 0);
    EXPECT_EQ(buffers.deleted.size(), 1u);
    // The flush also asks every script to resolve its shader again.
    EXPECT_FALSE(ps_GetScript(ps_FindScript("fx"))->registered);

    const ParticleSystemHandle fresh = ps_StartParticleSystem(ps_RegisterScript("fx"), nullptr);
    ASSERT_NE(ps_GetParticleSystem(fresh), nullptr);
    // The new system may take the place of the old one, so its handle has to differ, or the old
    // handle would reach a system it was never given for.
    EXPECT_NE(fresh, old);
    EXPECT_EQ(ps_GetParticleSystem(old), nullptr);
    ps_FreeParticleSystem(fresh);
    ps_FreeParticleSystem(fresh); // a second free finds nothing
    // One deletion from the flush and one from the first free of the new system.
    EXPECT_EQ(buffers.deleted.size(), 2u);
    EXPECT_EQ(ps_LiveSystemCount(), 0u);
}

TEST_F(ParticleSystemsTest, ReadingTheScriptsAgainKeepsLiveSystemsValid) {
    const ParticleSystemHandle handle = Start(kFifty);
    ASSERT_TRUE(Step(handle));
    ps_ReadScript("fx { life 0.1 emitter_life 0.5 }");
    const ParticleSystem* system = ps_GetParticleSystem(handle);
    ASSERT_NE(system, nullptr);
    // The system refers to the script record itself, so its life drops from 1000 to 100 ms while
    // it runs. Its particle array keeps the size chosen at the start, which is why live is checked
    // against the old capacity.
    EXPECT_EQ(system->script->lifeMs, 100); // the same record, read anew
    for (int step = 0; step < 4; ++step)
        Step(handle);
    EXPECT_LE(system->live, system->capacity);
}

// --- quads ---

// One particle of a hand-made system, seen through the identity.
struct QuadCase {
    const char* name;
    // Radians turned over the whole life, not per second.
    float spin;
    bool blur;
    std::size_t slot;
    std::array<float, 8> corners; // x, y of the four corners
};

TEST_F(ParticleSystemsTest, QuadCornersPlainSpunAndBlurred) {
    const std::vector<QuadCase> cases = {
        {"plain", 0.0f, false, 0, {0, 1, 2, 1, 2, 3, 0, 3}},
        // Half a turn over the life, at half the life: a quarter turn,
        // backwards in the first slot and forwards in the second.
        {"spin first slot", kPi, false, 0, {0, 3, 0, 1, 2, 1, 2, 3}},
        {"spin second slot", kPi, false, 1, {2, 1, 2, 3, 0, 3, 0, 1}},
        // Ten units a second along x with a 0.1 s lag: a streak from x = 0
        // to x = 1, one unit (over 1.001) to each side.
        {"blur", 0.0f, true, 0, {1, 1, 1, 3, 0, 3, 0, 1}},
    };
    // Fills the angle tables that the quad builder reads, so it has to run before any quads are
    // built.
    ps_Init();
    for (const QuadCase& c : cases) {
        ParticleScript script;
        script.size = 1.0f;
        script.lifeMs = 1000;
        script.spin = c.spin;
        script.motionBlur = c.blur;
        script.motionBlurLag = 0.1f;
        ParticleSystem system;
        system.script = &script;
        Particle dead;
        dead.age = 1001;
        // Both slots start past their life so that exactly one quad is built, whichever slot the
        // case then brings to life.
        system.particles.assign(2, dead);
        Particle& particle = system.particles[c.slot];
        particle.age = 500;
        particle.position = {1.0f, 2.0f, 3.0f};
        particle.velocity = {10.0f, 0.0f, 0.0f};
        std::vector<float> vertices(4096 * 16);
        ASSERT_EQ(ps_BuildQuads(system, engine::Mat4(), vertices.data()), 1) << c.name;
        for (std::size_t corner = 0; corner < 4; ++corner) {
            // The streak's half width is 1 / 1.001, so a corner listed at y = 1 is expected at
            // about 1.001, and one at 3 at about 2.999.
            const float expectedY =
                c.blur ? (c.corners[corner * 2 + 1] - 2.0f) / 1.001f + 2.0f : c.corners[corner * 2 + 1];
            // The angle tables step by 2 pi / 5120: a corner may lie one
            // step (about 0.0012 of the side) off the exact quarter turn.
            EXPECT_NEAR(vertices[corner * 4], c.corners[corner * 2], 2e-3) << c.name << " corner " << corner;
            EXPECT_NEAR(vertices[corner * 4 + 1], expectedY, 2e-3) << c.name << " corner " << corner;
            EXPECT_FLOAT_EQ(vertices[corner * 4 + 2], 3.0f) << c.name;
            EXPECT_FLOAT_EQ(vertices[corner * 4 + 3], 0.5f) << c.name; // half the life left
        }
    }
}

TEST_F(ParticleSystemsTest, HugeSpinAnglesStayOnTheTable) {
    ps_Init();
    // Angles this large lie far beyond the table, and most beyond what a 32-bit integer can hold,
    // so they must be brought into range before they serve as an index.
    for (const float spin : {1e9f, -1e9f, 3e38f, 1e30f * kPi}) {
        ParticleScript script;
        script.size = 1.0f;
        script.spin = spin;
        ParticleSystem system;
        system.script = &script;
        Particle particle;
        particle.age = 333;
        system.particles.assign(2, particle);
        std::vector<float> vertices(4096 * 16);
        ASSERT_EQ(ps_BuildQuads(system, engine::Mat4(), vertices.data()), 2);
        for (std::size_t corner = 0; corner < 8; ++corner) {
            const float x = vertices[corner * 4], y = vertices[corner * 4 + 1];
            // Every corner of a turned square of half side 1 lies within
            // the square's circumcircle.
            EXPECT_LE(x * x + y * y, 2.0f + 1e-3f) << spin << " corner " << corner;
        }
    }
}

TEST_F(ParticleSystemsTest, SharedDataHoldsQuadCornersIndicesAndAngles) {
    ps_Init();
    const ParticleSharedData& shared = ps_SharedData();
    ASSERT_EQ(shared.texCoords.size(), 4096u * 8);
    ASSERT_EQ(shared.indices.size(), 4096u * 6);
    // Despite its name this holds the corners of the last quad, which start at 8 x 4095. All quads
    // share the same pattern, so a wrong fill count would show here.
    const std::vector<float> firstCorners(shared.texCoords.begin() + 8 * 4095, shared.texCoords.end());
    EXPECT_EQ(firstCorners, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    const std::vector<std::uint16_t> lastQuad(shared.indices.end() - 6, shared.indices.end());
    // The last quad begins at vertex 4095 x 4 = 16380, and its two triangles share the diagonal
    // from 16380 to 16382. The highest index, 16383, fits 16 bits.
    EXPECT_EQ(lastQuad, (std::vector<std::uint16_t>{16380, 16381, 16382, 16380, 16382, 16383}));
    // A full turn has 5120 entries, so entry 1280 is a quarter turn and entry 2560 a half.
    EXPECT_NEAR(shared.sine[1280], 1.0f, 1e-6);
    EXPECT_NEAR(shared.cosine[2560], -1.0f, 1e-6);
    EXPECT_NE(shared.texCoordBuffer, 0u);
    EXPECT_NE(shared.indexBuffer, 0u);
}

} // namespace
