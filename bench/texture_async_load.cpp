// Loading 100 PNG pictures of 256 x 256 through the texture cache's loader
// thread, as a scene that streams its textures in does: every file is
// requested at once, then the main thread runs frames (scheduler update and
// the autorelease pool's drain) until the last texture has been delivered.
// Reports the total time and the worst frame while they complete, which is
// what a player feels as a hitch: each frame uploads the pictures that the
// loader thread has finished since the last one. Needs an X display
// (xvfb-run) for its GL context.

#include "bench/support/bench_gl_context.h"
#include "engine/core/autorelease_pool.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPictures = 100;
constexpr int kSide = 256;
constexpr int kBytesPerPixel = 4;
constexpr int kBitsPerComponent = 8;
constexpr int kViewSide = 64;
constexpr double kMillisecondsPerSecond = 1000.0;

using Clock = std::chrono::steady_clock;

// The PNG files, written once into a temporary folder.
class Pictures {
public:
    bool write() {
        char folder[] = "/tmp/texture_async_load.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return false;
        }
        folder_ = folder;
        std::vector<std::uint8_t> pixels(kSide * kSide * kBytesPerPixel);
        for (int i = 0; i < kPictures; ++i) {
            for (std::size_t p = 0; p < pixels.size(); ++p) {
                pixels[p] = static_cast<std::uint8_t>(p * 7 + static_cast<std::size_t>(i) * 13);
            }
            auto* image = new engine::Image();
            image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), kSide, kSide,
                                   kBitsPerComponent);
            const std::string path = folder_ + "/picture" + std::to_string(i) + ".png";
            const bool saved = image->saveToFile(path, false);
            image->release();
            if (!saved) {
                return false;
            }
            paths_.push_back(path);
        }
        return true;
    }
    ~Pictures() {
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    const std::vector<std::string>& paths() const { return paths_; }

private:
    std::string folder_;
    std::vector<std::string> paths_;
};

// One frame of the main thread as far as the loads are concerned.
void runFrame(engine::Director* director) {
    director->getScheduler()->update(0.0f);
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void loadAsynchronously(benchmark::State& state, const Pictures& pictures) {
    engine::Director* director = engine::Director::getInstance();
    engine::TextureCache* cache = director->getTextureCache();
    double worstFrameSeconds = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cache->removeAllTextures();
        state.ResumeTiming();
        int delivered = 0;
        for (const std::string& path : pictures.paths()) {
            cache->addImageAsync(path, [&delivered](engine::Texture2D* texture) {
                benchmark::DoNotOptimize(texture);
                ++delivered;
            });
        }
        while (delivered < kPictures) {
            const Clock::time_point start = Clock::now();
            runFrame(director);
            glFinish();
            const std::chrono::duration<double> frame = Clock::now() - start;
            worstFrameSeconds = std::max(worstFrameSeconds, frame.count());
            ++frames;
        }
    }
    state.counters["worst_frame_ms"] = worstFrameSeconds * kMillisecondsPerSecond;
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["textures"] = static_cast<double>(cache->getTextureCount());
}

} // namespace

int main(int argc, char** argv) {
    bench_support::GlContext context;
    if (!context.open("texture_async_load", kViewSide, kViewSide)) {
        return 1;
    }
    context.attachDirector();
    Pictures files;
    if (!files.write()) {
        std::fprintf(stderr, "texture_async_load: the pictures could not be written\n");
        return 1;
    }
    benchmark::RegisterBenchmark("loadAsynchronously",
                                 [&files](benchmark::State& state) { loadAsynchronously(state, files); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
