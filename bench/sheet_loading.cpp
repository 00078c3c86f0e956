// Start-up's sprite sheets as the player waits for them: twenty sheets
// (each a 128 x 64 texture and its property list) are listed in a sheet
// list, read and decoded on the file worker and turned into textures and
// frames on the main thread, which runs frames until the last completion.
// Beside it the same files decoded, parsed and uploaded one after another
// on the main thread with no worker, the floor of what the work costs.
// Needs an X display (xvfb-run) for its GL context.

#include "bench/support/bench_gl_context.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/core/autorelease_pool.h"
#include "engine/core/scheduler.h"
#include "engine/core/value.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/sprite_frame_cache.h"
#include "tools/sample_data/sample_data.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Compares two ways of loading one set of generated sheet files. The program opens a GL context,
// lets a Sheets object write the files and point the engine's search path at them, then runs two
// benchmarks over them. One drives the sheet manager until its completion handler fires, the other
// does the same decoding, parsing and uploading by hand. Both empty the engine's caches with the
// timer paused before each iteration, so nothing is served from the previous one. The Sheets
// object has to outlive the runs, since its destructor deletes the folder.
constexpr int kSheets = 20;
constexpr int kViewSide = 64;
constexpr const char* kListFile = "SpriteSheet.xml";

// The sheets and their list, written once into a temporary folder that is
// the only search path.
class Sheets {
public:
    bool write() {
        // A writable array, because mkdtemp replaces the X's in place.
        char folder[] = "/tmp/sheet_loading.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return false;
        }
        // Stored as soon as the folder exists, so the destructor also removes a half-written set
        // when a later step returns false.
        folder_ = folder;
        std::string list = "<SpriteSheets enable=\"1\" Root=\"\">";
        for (int i = 0; i < kSheets; ++i) {
            const std::string name = "sheet" + std::to_string(i);
            auto colour = sample_data::kSampleBackground;
            // Gives each sheet its own colour: sheet 0 gets 0, sheet 19 gets 190. The byte would
            // wrap from sheet 26 on (260 becomes 4).
            colour[0] = static_cast<std::uint8_t>(i * 10);
            sample_data::Sheet sheet = sample_data::beginSheet(colour);
            std::string plist = sheet.plist;
            // Points the property list at this sheet's own texture file; 9 is the length of
            // "begin.png". That name must occur in the list, as replace throws when find returns
            // npos.
            plist.replace(plist.find("begin.png"), 9, name + ".png");
            if (!writeFile(name + ".png", std::string(sheet.texturePng.begin(), sheet.texturePng.end())) ||
                !writeFile(name + ".plist", plist)) {
                return false;
            }
            list += "<Sheet File=\"" + name + "\"/>";
            // Reached only after both files were written, so on success names_ holds kSheets
            // entries in index order, which rawLoop relies on.
            names_.push_back(name);
        }
        engine::FileUtils::getInstance()->setSearchPaths({folder_ + "/"});
        return writeFile(kListFile, list + "</SpriteSheets>");
    }
    ~Sheets() {
        if (!folder_.empty()) {
            // The error_code overload reports failure without throwing, which a destructor must
            // not do.
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    const std::vector<std::string>& names() const { return names_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

private:
    bool writeFile(const std::string& name, const std::string& bytes) {
        std::FILE* file = std::fopen(path(name).c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose comes first so the file is closed even after a short write; its result counts
        // too, because buffered bytes may fail only when flushed there.
        return std::fclose(file) == 0 && written;
    }

    std::string folder_;
    std::vector<std::string> names_;
};

void forgetSheets(engine::Director* director) {
    engine::SpriteFrameCache::destroyInstance();
    director->getTextureCache()->removeAllTextures();
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void throughTheSheetList(benchmark::State& state) {
    engine::Director* director = engine::Director::getInstance();
    for (auto _ : state) {
        state.PauseTiming();
        forgetSheets(director);
        SpriteSheetManager::destroyInstance();
        state.ResumeTiming();
        SpriteSheetManager* manager = SpriteSheetManager::getInstance();
        bool done = false;
        // Set before LoadAsync starts the work, so the completion cannot be missed. The handler
        // holds a reference to this iteration's flag, which the loop below keeps in scope until it
        // is set.
        manager->SetAllLoadedHandler([&done] { done = true; });
        manager->LoadList(kListFile);
        manager->LoadAsync();
        while (!done) {
            // Polls without sleeping, and with a zero time step, so only the loading advances and
            // no scheduled time passes.
            director->getScheduler()->update(0.0f);
        }
        // Waits for GL to carry out the uploads, so their cost falls inside the timed part.
        glFinish();
    }
    // The last iteration's manager is still alive here, since clean-up happens at the start of an
    // iteration.
    state.counters["sheets"] = static_cast<double>(SpriteSheetManager::getInstance()->GetSheets().size());
    state.SetItemsProcessed(state.iterations() * kSheets);
}

void rawLoop(benchmark::State& state, const Sheets& sheets) {
    engine::Director* director = engine::Director::getInstance();
    std::vector<GLuint> names(kSheets);
    for (auto _ : state) {
        state.PauseTiming();
        forgetSheets(director);
        state.ResumeTiming();
        glGenTextures(kSheets, names.data());
        for (int i = 0; i < kSheets; ++i) {
            const std::string& name = sheets.names()[static_cast<std::size_t>(i)];
            auto* image = new engine::Image();
            image->initWithImageFile(sheets.path(name + ".png"));
            engine::ValueMap frames =
                engine::FileUtils::getInstance()->getValueMapFromFile(sheets.path(name + ".plist"));
            // Keeps the parsed map observable, so the compiler cannot drop the parse as unused.
            benchmark::DoNotOptimize(frames.size());
            glBindTexture(GL_TEXTURE_2D, names[static_cast<std::size_t>(i)]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->getWidth(), image->getHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image->getData());
            // glTexImage2D has copied the pixels by the time it returns, so the image can go at
            // once.
            image->release();
        }
        glFinish();
        glDeleteTextures(kSheets, names.data());
    }
    state.SetItemsProcessed(state.iterations() * kSheets);
}

} // namespace

int main(int argc, char** argv) {
    bench_support::GlContext context;
    if (!context.open("sheet_loading", kViewSide, kViewSide)) {
        return 1;
    }
    context.attachDirector();
    Sheets sheets;
    if (!sheets.write()) {
        std::fprintf(stderr, "sheet_loading: the sheets could not be written\n");
        return 1;
    }
    benchmark::RegisterBenchmark("throughTheSheetList", throughTheSheetList)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Wall time is used for both, because the main thread's CPU time would leave out work done on
    // the file worker.
    benchmark::RegisterBenchmark("rawDecodeParseUpload", [&sheets](benchmark::State& state) { rawLoop(state, sheets); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done while the GL context is still open, as context is destroyed only when main returns.
    SpriteSheetManager::destroyInstance();
    return 0;
}
