// Loading 100 PNG pictures of 256 x 256 through the texture cache's loader
// thread, as a scene that streams its textures in does: every file is
// requested at once, then the main thread runs frames (scheduler update and
// the autorelease pool's drain) until the last texture has been delivered.
// Reports the total time and the worst frame while they complete, which is
// what a player feels as a hitch: each frame uploads the pictures that the
// loader thread has finished since the last one. Frames are paced at 60 a
// second, as the game's are, so that the loader thread decodes while the
// main thread waits for its next frame and a frame's time is the work that
// frame did, not a spin that competes with the loader. Beside it, "raw" does
// the same on the libraries: a plain thread decodes the files with libpng
// and each paced frame uploads what it finished with glTexImage2D. Needs an
// X display (xvfb-run) for its GL context.

#include "bench/support/bench_gl_context.h"
#include "engine/core/autorelease_pool.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPictures = 100;
constexpr int kSide = 256;
constexpr int kBytesPerPixel = 4;
constexpr int kBitsPerComponent = 8;
constexpr int kViewSide = 64;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr long kFrameNanoseconds = 1'000'000'000L / 60;
constexpr long kNanosecondsPerSecond = 1'000'000'000L;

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

// Starts frames at a steady rate on absolute deadlines, as the game's frame
// pacing does; a frame that overran starts the next one at once.
class FramePacer {
public:
    FramePacer() { clock_gettime(CLOCK_MONOTONIC, &next_); }

    void waitForNextFrame() {
        next_.tv_nsec += kFrameNanoseconds;
        if (next_.tv_nsec >= kNanosecondsPerSecond) {
            next_.tv_nsec -= kNanosecondsPerSecond;
            ++next_.tv_sec;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > next_.tv_sec || (now.tv_sec == next_.tv_sec && now.tv_nsec > next_.tv_nsec)) {
            next_ = now;
            return;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_, nullptr);
    }

private:
    timespec next_{};
};

// The worst and count of the frames that ran while the pictures loaded.
struct FrameRecord {
    double worstSeconds = 0.0;
    std::int64_t frames = 0;

    template <typename Work>
    void run(FramePacer& pacer, Work&& work) {
        pacer.waitForNextFrame();
        const Clock::time_point start = Clock::now();
        work();
        glFinish();
        const std::chrono::duration<double> frame = Clock::now() - start;
        worstSeconds = std::max(worstSeconds, frame.count());
        ++frames;
    }

    void report(benchmark::State& state) const {
        state.counters["worst_frame_ms"] = worstSeconds * kMillisecondsPerSecond;
        state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    }
};

// One frame of the main thread as far as the loads are concerned.
void runFrame(engine::Director* director) {
    director->getScheduler()->update(0.0f);
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void loadAsynchronously(benchmark::State& state, const Pictures& pictures) {
    engine::Director* director = engine::Director::getInstance();
    engine::TextureCache* cache = director->getTextureCache();
    FrameRecord record;
    for (auto _ : state) {
        state.PauseTiming();
        cache->removeAllTextures();
        state.ResumeTiming();
        FramePacer pacer;
        int delivered = 0;
        for (const std::string& path : pictures.paths()) {
            cache->addImageAsync(path, [&delivered](engine::Texture2D* texture) {
                benchmark::DoNotOptimize(texture);
                ++delivered;
            });
        }
        while (delivered < kPictures) {
            record.run(pacer, [director] { runFrame(director); });
        }
    }
    record.report(state);
    state.counters["textures"] = static_cast<double>(cache->getTextureCount());
    state.SetItemsProcessed(state.iterations() * kPictures);
}

// A decoded picture waiting for its upload.
struct RawPicture {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
};

bool decodeWithLibpng(const std::string& path, RawPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) != 0;
}

void loadRaw(benchmark::State& state, const Pictures& pictures) {
    FrameRecord record;
    std::vector<GLuint> textures;
    for (auto _ : state) {
        state.PauseTiming();
        if (!textures.empty()) {
            glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
            textures.clear();
        }
        state.ResumeTiming();
        FramePacer pacer;
        std::mutex mutex;
        std::vector<RawPicture> finished;
        std::atomic<bool> failed{false};
        std::thread loader([&] {
            for (const std::string& path : pictures.paths()) {
                RawPicture picture;
                if (!decodeWithLibpng(path, picture)) {
                    failed = true;
                    return;
                }
                std::lock_guard lock(mutex);
                finished.push_back(std::move(picture));
            }
        });
        while (static_cast<int>(textures.size()) < kPictures && !failed) {
            record.run(pacer, [&] {
                std::vector<RawPicture> ready;
                {
                    std::lock_guard lock(mutex);
                    ready.swap(finished);
                }
                for (const RawPicture& picture : ready) {
                    GLuint texture = 0;
                    glGenTextures(1, &texture);
                    glBindTexture(GL_TEXTURE_2D, texture);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                 picture.pixels.data());
                    textures.push_back(texture);
                }
            });
        }
        loader.join();
        if (failed) {
            state.SkipWithError("libpng could not read a picture");
            break;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }
    record.report(state);
    state.counters["textures"] = kPictures;
    state.SetItemsProcessed(state.iterations() * kPictures);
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
    benchmark::RegisterBenchmark("raw", [&files](benchmark::State& state) { loadRaw(state, files); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
