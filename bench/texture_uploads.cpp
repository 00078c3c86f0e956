// 200 PNG pictures of 128 x 128 loaded the way the render layer loads a
// scene's textures: r_LoadTexture for each (placeholder upload and queued
// read), the worker's decode (run in place here, so the figure is the CPU's
// and the driver's work, not thread scheduling), then r_ProcessLoadedTextures
// with a budget that takes them all. Beside it the raw work: decode each file
// and glTexImage2D it into a texture of its own. The difference is the
// layer's bookkeeping: placeholders, the queue by size, state map, cache and
// filter parameters. Needs an X display (xvfb-run) for its GL context.

#include "bench/support/bench_gl_context.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/gl_state_cache.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPictures = 200;
constexpr int kSide = 128;
constexpr int kBytesPerPixel = 4;
constexpr int kBitsPerComponent = 8;
constexpr int kViewSide = 64;
constexpr float kWholeBudgetSeconds = 1000.0f;

std::string& folder() {
    static std::string path;
    return path;
}

std::string pictureName(int index) {
    return "picture" + std::to_string(index);
}

// The PNG files under <folder>/textures/, written once.
bool writePictures() {
    char name[] = "/tmp/texture_uploads.XXXXXX";
    if (mkdtemp(name) == nullptr)
        return false;
    folder() = name;
    std::filesystem::create_directories(folder() + "/textures");
    std::vector<std::uint8_t> pixels(kSide * kSide * kBytesPerPixel);
    for (int i = 0; i < kPictures; ++i) {
        for (std::size_t p = 0; p < pixels.size(); ++p)
            pixels[p] = static_cast<std::uint8_t>(p * 5 + static_cast<std::size_t>(i) * 11);
        auto* image = new engine::Image();
        image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), kSide, kSide,
                               kBitsPerComponent);
        const bool saved = image->saveToFile(folder() + "/textures/" + pictureName(i) + ".png", false);
        image->release();
        if (!saved)
            return false;
    }
    return true;
}

void BM_LoaderUploads(benchmark::State& state) {
    std::vector<engine::WorkerTaskPool::Completion> completions;
    TextureLoadTasks tasks;
    tasks.enqueue = [&completions](auto, engine::WorkerTaskPool::Task task, auto completion) {
        task();
        completions.push_back(std::move(completion));
    };
    tasks.clear = [](auto) {};
    r_SetTextureLoadTasks(tasks);
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i)
            benchmark::DoNotOptimize(r_LoadTexture(pictureName(i), texture_flag::kMipmaps));
        for (auto& completion : completions)
            completion(nullptr);
        completions.clear();
        GetUploadAccount().SetFrameBudget(kWholeBudgetSeconds);
        std::int32_t applied = 0;
        r_ProcessLoadedTextures(applied);
        glFinish();
        state.PauseTiming();
        r_FreeAllTextures();
        state.ResumeTiming();
    }
    r_SetTextureLoadTasks({});
    state.counters["textures/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPictures, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoaderUploads)->Unit(benchmark::kMillisecond);

void BM_RawDecodeAndTexImage(benchmark::State& state) {
    std::vector<GLuint> names(kPictures);
    for (auto _ : state) {
        glGenTextures(kPictures, names.data());
        for (int i = 0; i < kPictures; ++i) {
            auto* image = new engine::Image();
            image->initWithImageFileFullPath(folder() + "/textures/" + pictureName(i) + ".png");
            glBindTexture(GL_TEXTURE_2D, names[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->getWidth(), image->getHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image->getData());
            glGenerateMipmap(GL_TEXTURE_2D);
            image->release();
        }
        glFinish();
        state.PauseTiming();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(kPictures, names.data());
        engine::GLStateCache::invalidateStateCache(); // the raw binds went past the cache
        state.ResumeTiming();
    }
    state.counters["textures/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPictures, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawDecodeAndTexImage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench_support::GlContext context;
    if (!context.open("texture_uploads", kViewSide, kViewSide))
        return 1;
    context.attachDirector();
    if (!writePictures())
        return 1;
    engine::FileUtils::getInstance()->setSearchPaths({folder() + "/"});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
