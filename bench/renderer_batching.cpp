// Drawing many textured quads a frame through the renderer's batcher: 1k,
// 10k and 50k one-quad commands (as that many sprites queue), all of one
// material or alternating between two textures, so that every command
// starts a new draw call. Each frame initialises and queues the commands,
// renders and waits for GL to finish.
//
// Reported per frame: the frame time (the benchmark's own time), the CPU
// time of the render call that stages, uploads and draws ("flush_cpu_ms",
// on this thread's CPU clock), and the draw calls the renderer counted.
// Mesa's software rasteriser is pinned to a fixed number of threads so that
// runs on different machines and loads compare. Needs an X display (run
// under xvfb-run).

#include "bench/support/bench_gl_context.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/renderer.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// llvmpipe's rasteriser threads; fixed so that runs compare.
constexpr const char* kMesaThreads = "4";
constexpr int kWindowSize = 256;
constexpr float kQuadSize = 8.0f;
constexpr int kQuadsPerRow = 30;
constexpr std::array<int, 3> kQuadCounts = {1000, 10000, 50000};

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The GL context with the director's view, the program state and the two
// textures the quads are drawn with.
class BenchContext {
public:
    bool open() {
        if (!gl_.open("renderer_batching", kWindowSize, kWindowSize)) {
            return false;
        }
        gl_.attachDirector();
        director_ = engine::Director::getInstance();
        director_->setProjection(engine::Director::Projection::TWO_D);
        state_ = engine::GLProgramState::getOrCreateForProgramName(engine::kShaderPositionTextureColorNoMVP);
        makeTextures();
        return state_ != nullptr;
    }

    // The textures go while the context is still current; the GL context
    // ends the director and closes the window after this.
    void close() {
        if (textures_[0] != 0) {
            glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
            textures_ = {};
        }
    }

    void frame(benchmark::State& state, int quadCount, int materials) {
        prepare(quadCount);
        engine::Renderer* renderer = director_->getRenderer();
        // One untimed frame: the driver compiles its shader variants and
        // sizes its buffers on first use.
        queueQuads(renderer, quadCount, materials);
        renderer->render();
        glFinish();
        double flushMilliseconds = 0.0;
        std::int64_t drawCalls = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            renderer->clearDrawStats();
            queueQuads(renderer, quadCount, materials);
            const double flushStart = threadCpuMilliseconds();
            renderer->render();
            flushMilliseconds += threadCpuMilliseconds() - flushStart;
            glFinish();
            drawCalls += renderer->getDrawnBatches();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        const double frames = static_cast<double>(state.iterations());
        state.counters["flush_cpu_ms"] = flushMilliseconds / frames;
        state.counters["draw_calls"] = static_cast<double>(drawCalls) / frames;
        state.counters["quads"] = quadCount;
    }

private:
    void makeTextures() {
        glGenTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
        const std::array<std::uint8_t, 16> pixels = {255, 255, 255, 255, 200, 200, 200, 255,
                                                     200, 200, 200, 255, 255, 255, 255, 255};
        for (GLuint texture : textures_) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // Quads on a grid over the window, each with its own transform.
    void prepare(int quadCount) {
        quads_.assign(static_cast<std::size_t>(quadCount), engine::TexturedQuad{});
        transforms_.assign(static_cast<std::size_t>(quadCount), engine::Mat4());
        commands_.resize(static_cast<std::size_t>(quadCount));
        const float corners[4][2] = {{0, 0}, {kQuadSize, 0}, {0, kQuadSize}, {kQuadSize, kQuadSize}};
        for (int i = 0; i < quadCount; ++i) {
            engine::TexturedQuad& quad = quads_[static_cast<std::size_t>(i)];
            for (int corner = 0; corner < 4; ++corner) {
                quad.vertices[corner].position = engine::Vec3(corners[corner][0], corners[corner][1], 0.0f);
                quad.vertices[corner].color = engine::Color4B{255, 255, 255, 255};
                quad.vertices[corner].texCoord =
                    engine::Tex2F{corners[corner][0] / kQuadSize, corners[corner][1] / kQuadSize};
            }
            const int cell = i % (kQuadsPerRow * kQuadsPerRow);
            transforms_[static_cast<std::size_t>(i)].translate(static_cast<float>(cell % kQuadsPerRow) * kQuadSize,
                                                               static_cast<float>(cell / kQuadsPerRow) * kQuadSize,
                                                               0.0f);
        }
    }

    void queueQuads(engine::Renderer* renderer, int quadCount, int materials) {
        const engine::BlendFunc blend{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        for (int i = 0; i < quadCount; ++i) {
            const auto index = static_cast<std::size_t>(i);
            engine::QuadCommand& command = commands_[index];
            command.init(0.0f, textures_[static_cast<std::size_t>(i % materials)], state_, blend, &quads_[index], 1,
                         transforms_[index], 0);
            renderer->addCommand(&command);
        }
    }

    bench_support::GlContext gl_;
    engine::Director* director_ = nullptr;
    engine::GLProgramState* state_ = nullptr;
    std::array<GLuint, 2> textures_{};
    std::vector<engine::TexturedQuad> quads_;
    std::vector<engine::Mat4> transforms_;
    std::vector<engine::QuadCommand> commands_;
};

} // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", kMesaThreads, 1);
    benchmark::Initialize(&argc, argv);
    BenchContext context;
    if (!context.open()) {
        context.close();
        return 1;
    }
    for (const int materials : {1, 2}) {
        for (const int quads : kQuadCounts) {
            const std::string name = "RenderQuads/" + std::to_string(quads) + "/materials:" + std::to_string(materials);
            benchmark::RegisterBenchmark(
                name.c_str(),
                [&context, quads, materials](benchmark::State& state) { context.frame(state, quads, materials); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    context.close();
    return 0;
}
