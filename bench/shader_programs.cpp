// Building the surface programs of a test scene: twelve feature masks that a
// world of robots, buildings, terrain objects and effects asks for, compiled
// and linked from the sample "common" program through the shader program
// manager (recipe, source cache, defines, locations, gamma), beside raw
// glCompileShader/glLinkProgram of the very same prepared sources. The
// difference is the manager's own cost per program on top of the driver's.
//
// Mesa's shader cache is switched off so every iteration really compiles,
// and its rasteriser is pinned to a fixed number of threads so runs compare.
// Needs an X display (run under xvfb-run).

#include "bench/support/bench_gl_context.h"
#include "classes/vantor/renderer/shader_feature_set.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "engine/core/autorelease_pool.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/gl_program.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kMesaThreads = "4";
constexpr int kWindowSize = 64;
constexpr float kSceneGlVersion = 3.3f;

// Detail, colour, normal maps with specular, PBR, setting colours, emission,
// blend, landscape and uniform parameters, as a scene's surfaces combine them.
constexpr std::uint32_t kSceneMasks[] = {0x0000, 0x0008, 0x0001, 0x0220, 0x0E20, 0x1220,
                                         0x2228, 0x0088, 0x000A, 0x0040, 0x0100, 0x0014};

std::string maskName(std::uint32_t mask) {
    char name[64];
    std::snprintf(name, sizeof name, "ShaderCommon_%x", mask);
    return name;
}

std::string definesOf(std::uint32_t mask) {
    std::string defines = GetShaderProgramManager().CommonDefines();
    ShaderFeatureSet(mask).AppendDefines(defines, true, false);
    return defines;
}

void BuildThroughManager(benchmark::State& state) {
    ShaderProgramManager& manager = GetShaderProgramManager();
    for (auto _ : state) {
        for (const std::uint32_t mask : kSceneMasks) {
            const std::string name = maskName(mask);
            manager.RegisterProgram(name, "common.vert", "common.frag", manager.VersionLine(), definesOf(mask), true);
            ShaderProgram* program = manager.GetProgram(name);
            if (program == nullptr || program->program == nullptr) {
                state.SkipWithError("a scene program did not build");
                return;
            }
            manager.FeatureCache().SetBuilt(mask, program);
        }
        glFinish();
        state.PauseTiming();
        manager.FlushPrograms();
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
    state.counters["programs"] = benchmark::Counter(static_cast<double>(std::size(kSceneMasks)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kSceneMasks)));
}

GLuint compileRaw(GLenum type, const std::string& text) {
    const GLuint shader = glCreateShader(type);
    const GLchar* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void BuildRaw(benchmark::State& state) {
    ShaderProgramManager& manager = GetShaderProgramManager();
    std::string vertex;
    std::string fragment;
    manager.PrepareSource("common.vert", vertex, ShaderProgramManager::kVertexSource);
    manager.PrepareSource("common.frag", fragment, ShaderProgramManager::kFragmentSource);
    std::vector<std::string> prologues;
    for (const std::uint32_t mask : kSceneMasks)
        prologues.push_back(manager.VersionLine() + engine::GLProgram::kBuiltinUniformHeader +
                            engine::GLProgram::buildDefinesPrologue(definesOf(mask)));
    std::vector<GLuint> programs;
    for (auto _ : state) {
        for (const std::string& prologue : prologues) {
            const GLuint program = glCreateProgram();
            const GLuint vertexShader = compileRaw(GL_VERTEX_SHADER, prologue + vertex);
            const GLuint fragmentShader = compileRaw(GL_FRAGMENT_SHADER, prologue + fragment);
            glAttachShader(program, vertexShader);
            glAttachShader(program, fragmentShader);
            glLinkProgram(program);
            glDeleteShader(vertexShader);
            glDeleteShader(fragmentShader);
            GLint linked = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE) {
                state.SkipWithError("a raw scene program did not link");
                return;
            }
            programs.push_back(program);
        }
        glFinish();
        state.PauseTiming();
        for (const GLuint program : programs)
            glDeleteProgram(program);
        programs.clear();
        state.ResumeTiming();
    }
    state.counters["programs"] = benchmark::Counter(static_cast<double>(std::size(kSceneMasks)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kSceneMasks)));
}

} // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", kMesaThreads, 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    benchmark::Initialize(&argc, argv);
    bench_support::GlContext gl;
    if (!gl.open("shader_programs", kWindowSize, kWindowSize))
        return 1;
    gl.attachDirector();
    engine::FileUtils::getInstance()->setSearchPaths({std::string(TARNHOLD_DATA_DIR) + "/game/"});
    ShaderStartupSettings settings;
    settings.glVersion = kSceneGlVersion;
    settings.gamma = 1.0f;
    GetShaderProgramManager().LoadBuiltinPrograms(settings);
    benchmark::RegisterBenchmark("SceneMasks/manager", BuildThroughManager)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SceneMasks/raw_gl", BuildRaw)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GetShaderProgramManager().ResetForTest();
    return 0;
}
