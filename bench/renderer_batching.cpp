// Drawing many textured quads a frame through the renderer's batcher: 1k,
// 10k and 50k one-quad commands (as that many sprites queue), all of one
// material or alternating between two textures, so that every command
// starts a new draw call. Each frame initialises and queues the commands,
// renders and waits for GL to finish. The quads lie side by side, each on
// pixels of its own, so that the rasteriser fills every pixel once instead
// of stacking layers of overdraw that would hide the batcher's cost.
//
// Reported per frame: the frame time (the benchmark's own time), the CPU
// time of the render call that stages, uploads and draws ("render_cpu_ms",
// on this thread's CPU clock), and the draw calls the renderer counted.
// Beside it, "RawQuads" does the same work straight on GL: the quads moved
// by their transforms into one array, one vertex buffer updated, one index
// buffer made once, one glDrawElements with the same program and texture.
// Mesa's software rasteriser is pinned to a fixed number of threads so that
// runs on different machines and loads compare. Needs an X display (run
// under xvfb-run).

#include "bench/support/bench_gl_context.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/renderer.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// llvmpipe's rasteriser threads; fixed so that runs compare.
constexpr const char* kMesaThreads = "4";
// 224 x 224 cells of 2 x 2 pixels hold the largest count without overlap.
constexpr float kQuadSize = 2.0f;
constexpr int kQuadsPerRow = 224;
constexpr int kWindowSize = 448;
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
        double renderMilliseconds = 0.0;
        std::int64_t drawCalls = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            renderer->clearDrawStats();
            queueQuads(renderer, quadCount, materials);
            const double renderStart = threadCpuMilliseconds();
            renderer->render();
            renderMilliseconds += threadCpuMilliseconds() - renderStart;
            glFinish();
            drawCalls += renderer->getDrawnBatches();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        const double frames = static_cast<double>(state.iterations());
        state.counters["render_cpu_ms"] = renderMilliseconds / frames;
        state.counters["draw_calls"] = static_cast<double>(drawCalls) / frames;
        state.counters["quads"] = quadCount;
    }

    // The raw baseline of one material: the same quads and transforms, drawn
    // with one buffer upload and one draw call.
    void rawFrame(benchmark::State& state, int quadCount) {
        prepare(quadCount);
        makeRawBuffers(quadCount);
        drawRaw(quadCount);
        glFinish();
        double renderMilliseconds = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const double renderStart = threadCpuMilliseconds();
            drawRaw(quadCount);
            renderMilliseconds += threadCpuMilliseconds() - renderStart;
            glFinish();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        state.counters["render_cpu_ms"] = renderMilliseconds / static_cast<double>(state.iterations());
        state.counters["draw_calls"] = 1;
        state.counters["quads"] = quadCount;
        deleteRawBuffers();
        // The raw draws bound GL state behind the engine's cache.
        engine::GLStateCache::invalidateStateCache();
    }

private:
    void makeRawBuffers(int quadCount) {
        rawVertices_.assign(static_cast<std::size_t>(quadCount) * 4, engine::TexturedVertex{});
        std::vector<GLuint> indices(static_cast<std::size_t>(quadCount) * 6);
        for (int quad = 0; quad < quadCount; ++quad) {
            const auto first = static_cast<GLuint>(quad * 4);
            const GLuint pattern[6] = {first, first + 1, first + 2, first + 3, first + 2, first + 1};
            std::copy(pattern, pattern + 6, indices.begin() + quad * 6);
        }
        glGenVertexArrays(1, &rawArray_);
        glBindVertexArray(rawArray_);
        glGenBuffers(1, &rawVertexBuffer_);
        glBindBuffer(GL_ARRAY_BUFFER, rawVertexBuffer_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(rawVertices_.size() * sizeof(engine::TexturedVertex)),
                     nullptr, GL_STREAM_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(engine::TexturedVertex));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(engine::TexturedVertex, position)));
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(offsetof(engine::TexturedVertex, color)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(engine::TexturedVertex, texCoord)));
        glGenBuffers(1, &rawIndexBuffer_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawIndexBuffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    void deleteRawBuffers() {
        glDeleteVertexArrays(1, &rawArray_);
        const GLuint buffers[] = {rawVertexBuffer_, rawIndexBuffer_};
        glDeleteBuffers(2, buffers);
        rawArray_ = rawVertexBuffer_ = rawIndexBuffer_ = 0;
    }

    void drawRaw(int quadCount) {
        for (int i = 0; i < quadCount; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const float* m = transforms_[index].m;
            for (int corner = 0; corner < 4; ++corner) {
                engine::TexturedVertex vertex = quads_[index].vertices[corner];
                const engine::Vec3 p = vertex.position;
                vertex.position = engine::Vec3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                                               m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                               m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
                rawVertices_[index * 4 + static_cast<std::size_t>(corner)] = vertex;
            }
        }
        state_->apply(engine::Mat4());
        glBindTexture(GL_TEXTURE_2D, textures_[0]);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(rawArray_);
        glBindBuffer(GL_ARRAY_BUFFER, rawVertexBuffer_);
        glBufferSubData(GL_ARRAY_BUFFER, 0,
                        static_cast<GLsizeiptr>(rawVertices_.size() * sizeof(engine::TexturedVertex)),
                        rawVertices_.data());
        glDrawElements(GL_TRIANGLES, quadCount * 6, GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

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
            transforms_[static_cast<std::size_t>(i)].translate(static_cast<float>(i % kQuadsPerRow) * kQuadSize,
                                                               static_cast<float>(i / kQuadsPerRow) * kQuadSize, 0.0f);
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
    std::vector<engine::TexturedVertex> rawVertices_;
    GLuint rawArray_ = 0;
    GLuint rawVertexBuffer_ = 0;
    GLuint rawIndexBuffer_ = 0;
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
    for (const int quads : kQuadCounts) {
        const std::string name = "RawQuads/" + std::to_string(quads);
        benchmark::RegisterBenchmark(name.c_str(),
                                     [&context, quads](benchmark::State& state) { context.rawFrame(state, quads); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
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
