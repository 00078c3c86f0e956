// What particles cost a frame: 80 live systems of 4,096 particles each (a
// large battle's smoke and sparks), advanced by one 40 ms world step and
// turned into eye-space quads, each beside a raw loop doing the same
// arithmetic on plain arrays; and reading the 1,000-script particle file at
// start, beside a bare cmd_ParseToken pass over the same text. The systems
// keep their vertices in memory: the GPU upload is not measured.

#include "classes/vantor/renderer/particles.h"
#include "bench/support/bare_token_pass.h"
#include "classes/common/command_buffer.h"
#include "classes/vantor/renderer/particle_systems.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "tools/render_fixtures/particle_fixtures.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One pass covers kSystems * kParticles = 80 * 4,096 = 327,680 particles, the count that both the
// engine and the raw benchmarks divide their time by.
constexpr int kSystems = 80;
// The busy script spells out 4096 as its rate, so if the engine's limit changes, the script has to
// change with it or the systems no longer match this count.
constexpr int kParticles = kMaxParticlesPerSystem;
constexpr std::int32_t kStepMs = 40;
// The same step as kStepMs in seconds, for the raw loop's arithmetic; change the two together.
constexpr float kStepSeconds = 0.04f;
// Floats per particle in the output buffers. The raw loop writes 4 corners of 4 floats each, so
// its buffer needs at least 16 per particle.
constexpr std::size_t kQuadFloats = kParticleQuadVertices * kParticleVertexFloats;

// 4,096 per 10 s over a life of 10 s: every system is full from its first
// step and stays full.
constexpr const char* kBusyScript = "busy { emitter_init_max emitter_rate 4096 emitter_per_time 10 life 10\n"
                                    "  emitter_life infinite emitter_area sphere 5 spread 0.5 minspeed 1 maxspeed 2\n"
                                    "  acceleration 0 0 -1 drag 0.1 size 1 growby 2 }";

// Sets up the particle module without a GL context and keeps kSystems full systems running for as
// long as the object lives. The module's state is global and the destructor frees every system and
// script, so only one instance may exist at a time.
class BusySystems {
public:
    BusySystems() {
        // The hooks hand out a fixed buffer name of 1 and drop the uploads. They are installed
        // before ps_Init so that nothing the module creates from then on reaches GL.
        ParticleBufferHooks hooks;
        hooks.createVertexBuffer = [](std::size_t) { return std::uint32_t{1}; };
        hooks.uploadVertices = [](std::uint32_t, const float*, std::size_t) {};
        hooks.createSharedBuffer = [](bool, const void*, std::size_t) { return std::uint32_t{1}; };
        hooks.deleteBuffer = [](std::uint32_t) {};
        ps_SetBufferHooks(hooks);
        ps_Init();
        // Set by hand because no renderer starts here. The destructor puts it back to false,
        // whatever it was before.
        GetRenderLayerState().ready = true;
        ps_ReadScript(kBusyScript);
        const std::int32_t slot = ps_RegisterScript("busy");
        for (int i = 0; i < kSystems; ++i) {
            handles.push_back(ps_StartParticleSystem(slot, nullptr));
            // One untimed step fills each system, so the first timed iteration already works on
            // 4,096 particles.
            ps_UpdateParticleSystem(handles.back(), kStepMs, nullptr, false);
        }
    }
    // Undoes the constructor from the top down: systems before the scripts they were started from,
    // then the shared data. The hooks are cleared last so that they are still in place during all
    // the frees.
    ~BusySystems() {
        ps_FreeAllParticleSystems();
        ps_FreeScripts();
        ps_FreeSharedData();
        ps_SetBufferHooks({});
        GetRenderLayerState().ready = false;
    }

    std::vector<ParticleSystemHandle> handles;
};

void BM_ParticleStep(benchmark::State& state) {
    BusySystems busy;
    for (auto _ : state) {
        for (const ParticleSystemHandle handle : busy.handles)
            benchmark::DoNotOptimize(ps_UpdateParticleSystem(handle, kStepMs, nullptr, false));
    }
    // Computed from the constants and not from what the updates return, so the rate is right only
    // while every system stays full.
    state.counters["particles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSystems * kParticles,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMillisecond);

// All systems' particles back to back in flat arrays, with x, y and z interleaved: particle n has
// its position at n * 3 to n * 3 + 2.
struct RawParticles {
    std::vector<std::int32_t> age = std::vector<std::int32_t>(kSystems * kParticles, 1);
    std::vector<float> position = std::vector<float>(kSystems * kParticles * 3, 0.0f);
    std::vector<float> velocity = std::vector<float>(kSystems * kParticles * 3, 1.0f);
};

// The same per-particle arithmetic as a step (age, acceleration, drag,
// motion) with nothing around it.
void BM_RawParticleStep(benchmark::State& state) {
    RawParticles raw;
    // Acceleration, drag and life repeat the values in kBusyScript (life in milliseconds) and must
    // follow it for the comparison to hold.
    const std::array<float, 3> acceleration = {0.0f, 0.0f, -1.0f};
    const float drag = 0.1f;
    const std::int32_t life = 10000;
    for (auto _ : state) {
        for (std::size_t i = 0; i < raw.age.size(); ++i) {
            raw.age[i] += kStepMs;
            // Wrapping stands in for a particle dying and being replaced. Ages start at 1, so the
            // 250th step gives 10,001, which wraps back to 1.
            if (raw.age[i] > life)
                raw.age[i] -= life;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                float& v = raw.velocity[i * 3 + axis];
                // Velocity is updated before it moves the particle. On the first step z goes from
                // 1 to (1 - 0.04) * (1 - 0.004) = 0.95616, and the position then gains 0.95616 *
                // 0.04, about 0.038.
                v = (v + acceleration[axis] * kStepSeconds) * (1.0f - drag * kStepSeconds);
                raw.position[i * 3 + axis] += v * kStepSeconds;
            }
        }
        benchmark::DoNotOptimize(raw.position.data());
    }
    state.counters["particles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSystems * kParticles,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawParticleStep)->Unit(benchmark::kMillisecond);

// Shared by both quad benchmarks so that they transform by the same matrix.
engine::Mat4 eyeMatrix() {
    engine::Mat4 eye;
    eye.translate(10.0f, -20.0f, -300.0f);
    return eye;
}

void BM_ParticleQuads(benchmark::State& state) {
    BusySystems busy;
    // Room for one system only: each system overwrites the quads of the one before, so the
    // measurement covers building them and not storing a whole frame.
    std::vector<float> vertices(kParticles * kQuadFloats);
    const engine::Mat4 eye = eyeMatrix();
    std::int64_t quads = 0;
    for (auto _ : state) {
        for (const ParticleSystemHandle handle : busy.handles)
            quads += ps_BuildQuads(*ps_GetParticleSystem(handle), eye, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
    // Uses the counts ps_BuildQuads returned, where the raw version multiplies out its constants.
    state.counters["quads/s"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticleQuads)->Unit(benchmark::kMillisecond);

// Each particle's centre through the eye matrix and four corners around it.
void BM_RawQuads(benchmark::State& state) {
    RawParticles raw;
    std::vector<float> vertices(kParticles * kQuadFloats);
    const engine::Mat4 eye = eyeMatrix();
    const float* m = eye.m;
    for (auto _ : state) {
        for (int system = 0; system < kSystems; ++system) {
            float* out = vertices.data();
            for (int i = 0; i < kParticles; ++i) {
                // The index runs over all systems: particle 2 of system 1 starts at (4,096 + 2) *
                // 3 = 12,294.
                const float* p = &raw.position[static_cast<std::size_t>((system * kParticles + i) * 3)];
                // The matrix is column-major, so elements 12 to 14 hold the translation.
                const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
                const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
                const float z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
                const float spent = static_cast<float>(raw.age[static_cast<std::size_t>(i)]) / 10000.0f;
                // Half the quad's side, following the script's size 1 and growby 2: 1 at birth and
                // 3 at the end of life. Nothing ages the particles here, so spent stays at 1 /
                // 10,000 and s at 1.0002.
                const float s = spent * 2.0f + 1.0f;
                const float corners[8] = {x - s, y - s, x + s, y - s, x + s, y + s, x - s, y + s};
                // Each corner is written as x, y, z and a fade value that would fall from 1 to 0
                // over the life. All four share the centre's z because the quad is laid out in eye
                // space, facing the viewer.
                for (int c = 0; c < 4; ++c) {
                    *out++ = corners[c * 2];
                    *out++ = corners[c * 2 + 1];
                    *out++ = z;
                    *out++ = 1.0f - spent;
                }
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["quads/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSystems * kParticles,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawQuads)->Unit(benchmark::kMillisecond);

// Built on the first call and kept until exit, so the full reader and the bare token pass work on
// the same text.
const std::string& scriptFile() {
    static const std::string text = render_fixtures::manyParticleScripts(render_fixtures::kLargeParticleFileCount);
    return text;
}

void BM_ParticleScriptRead(benchmark::State& state) {
    for (auto _ : state) {
        ps_ReadScript(scriptFile());
        benchmark::DoNotOptimize(ps_FindScript("fx_999"));
        // Freeing is left out of the time, yet has to happen in each iteration so that every read
        // starts with no scripts loaded.
        state.PauseTiming();
        ps_FreeScripts();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scriptFile().size()));
    state.counters["scripts/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * render_fixtures::kLargeParticleFileCount,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticleScriptRead)->Unit(benchmark::kMillisecond);

void BM_BareTokenPass(benchmark::State& state) {
    // The helper is handed the state and runs the timing loop itself.
    bench_support::RunBareTokenPass(state, scriptFile());
}
BENCHMARK(BM_BareTokenPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
