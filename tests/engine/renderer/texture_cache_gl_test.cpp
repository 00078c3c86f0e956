/*
 * Drives the director's texture cache through blocking and asynchronous loads, removal, listing
 * and shutdown, using small pictures written to a temporary directory. An asynchronous load is
 * requested on the test's thread, decoded on a loader thread and handed over by callback during a
 * scheduler update, so a test that waits for one has to keep running frames. The cache is reached
 * through the fixture's director, and the frame counter lets a callback record when it ran. A test
 * that looks at a texture after its removal from the cache retains it first.
 */
#include "engine/core/scheduler.h"
#include "engine/frame/console.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "tests/engine/renderer/texture_gl_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using engine::Texture2D;
using engine::TextureCache;
using texture_testing::distinctPixels;

// Enough frames for the loader thread to decode a handful of small files;
// the loop ends as soon as the condition holds.
constexpr auto kLoadTimeout = std::chrono::seconds(20);

class TextureCacheGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        // A return from the base set-up does not end this one, so a skipped or failed base must be
        // caught here before the director is used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        cache = director->getTextureCache();
    }

    std::string picture(const std::string& name, int side = 4) {
        return texture_testing::writePng(dir, name, side, side, distinctPixels(side, side));
    }

    // Runs frames (scheduler updates) until the condition holds or time is up.
    template <typename Condition>
    bool runFramesUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + kLoadTimeout;
        // Tested before the first frame, so a condition that already holds runs no frame at all
        // and leaves the counter alone.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Counted before the update: a callback run by the first update sees frame 1, while
            // one run inside addImageAsync would still see 0.
            ++frame;
            director->getScheduler()->update(0.0f);
            std::this_thread::yield();
        }
        return true;
    }

    testing_support::TempDir dir;
    TextureCache* cache = nullptr;
    int frame = 0;
};

TEST_F(TextureCacheGlTest, AsyncLoadsDeliverEachOnceOnTheMainThreadInALaterFrame) {
    constexpr int kImages = 50;
    struct Delivery {
        int count = 0;
        int frame = -1;
        Texture2D* texture = nullptr;
        bool onMainThread = false;
    };
    std::map<std::string, Delivery> deliveries;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> paths;
    for (int i = 0; i < kImages; ++i) {
        paths.push_back(picture("image" + std::to_string(i) + ".png"));
    }
    for (const std::string& path : paths) {
        // Each callback keeps its own copy of the path as its key into the map; everything else is
        // captured by reference and has to outlive the loading.
        cache->addImageAsync(path, [&, path](Texture2D* texture) {
            Delivery& delivery = deliveries[path];
            ++delivery.count;
            delivery.frame = frame;
            delivery.texture = texture;
            delivery.onMainThread = std::this_thread::get_id() == mainThread;
        });
    }
    EXPECT_TRUE(deliveries.empty());

    // The map's size counts different paths, so a second delivery of one file does not show here;
    // it raises that file's count instead, which is checked below.
    ASSERT_TRUE(runFramesUntil([&] { return deliveries.size() == kImages; }));
    // A few more frames must not deliver anything twice.
    for (int i = 0; i < 3; ++i) {
        director->getScheduler()->update(0.0f);
    }
    for (const std::string& path : paths) {
        const Delivery& delivery = deliveries[path];
        EXPECT_EQ(delivery.count, 1) << path;
        EXPECT_GE(delivery.frame, 1) << path;
        EXPECT_TRUE(delivery.onMainThread) << path;
        ASSERT_NE(delivery.texture, nullptr) << path;
        EXPECT_EQ(delivery.texture, cache->getTextureForKey(path, false));
        EXPECT_NE(delivery.texture->getName(), 0u);
    }
    EXPECT_EQ(cache->getTextureCount(), static_cast<std::size_t>(kImages));
}

TEST_F(TextureCacheGlTest, OneFileSharesOneTexture) {
    const std::string path = picture("shared.png");
    std::vector<Texture2D*> delivered;
    auto collect = [&](Texture2D* texture) { delivered.push_back(texture); };
    // Both requested before the first is decoded: decoded twice, one texture.
    cache->addImageAsync(path, collect);
    cache->addImageAsync(path, collect);
    ASSERT_TRUE(runFramesUntil([&] { return delivered.size() == 2; }));
    ASSERT_NE(delivered[0], nullptr);
    EXPECT_EQ(delivered[0], delivered[1]);
    EXPECT_EQ(cache->addImage(path), delivered[0]);
    EXPECT_EQ(cache->getTextureCount(), 1u);
    // A cached file calls back before addImageAsync returns.
    cache->addImageAsync(path, collect);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[2], delivered[0]);
    // The cache's one reference stays after the frame's pool is drained.
    EXPECT_EQ(delivered[0]->getReferenceCount(), 2);
}

TEST_F(TextureCacheGlTest, SyncLoadsShareOneTextureAndMissingFilesGiveNull) {
    const std::string path = picture("sync.png");
    Texture2D* first = cache->addImage(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache->addImage(path), first);
    // The one reference is the cache's own; asking twice adds none for the callers.
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(cache->getTextureFilePath(first), path);
    EXPECT_EQ(cache->addImage(dir.file("missing.png")), nullptr);
    // This file can be opened but not decoded, so it fails at a later step than the missing one;
    // both give null and add no entry.
    dir.write("garbage.png", "not an image at all");
    EXPECT_EQ(cache->addImage(dir.file("garbage.png")), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 1u);

    bool called = false;
    // Starts as a real texture so that the null handed to the callback is seen to overwrite it.
    Texture2D* result = first;
    cache->addImageAsync(dir.file("missing.png"), [&](Texture2D* texture) {
        called = true;
        result = texture;
    });
    // No frame has run since the request: a missing file is reported before addImageAsync returns.
    EXPECT_TRUE(called);
    EXPECT_EQ(result, nullptr);
}

TEST_F(TextureCacheGlTest, DroppedCallbacksAreNotCalledButTheTextureIsCached) {
    const std::string dropped = picture("dropped.png");
    const std::string kept = picture("kept.png");
    int droppedCalls = 0;
    int keptCalls = 0;
    cache->addImageAsync(
        dropped, [&](Texture2D*) { ++droppedCalls; }, "menu");
    cache->addImageAsync(
        kept, [&](Texture2D*) { ++keptCalls; }, "hud");
    // Drops by the key given with the request, so the callback under "hud" is still delivered.
    cache->dropAsyncCallbacks("menu");
    // Only the second request can signal its end. The cache check below relies on the first one
    // having been handled by then.
    ASSERT_TRUE(runFramesUntil([&] { return keptCalls == 1; }));
    EXPECT_EQ(droppedCalls, 0);
    EXPECT_NE(cache->getTextureForKey(dropped, false), nullptr);

    const std::string later = picture("later.png");
    cache->addImageAsync(later, [&](Texture2D*) { ++keptCalls; });
    cache->dropAllAsyncCallbacks();
    // With its callback dropped the load has no way to report back, so the cache itself is polled.
    ASSERT_TRUE(runFramesUntil([&] { return cache->getTextureForKey(later, false) != nullptr; }));
    EXPECT_EQ(keptCalls, 1);
}

TEST_F(TextureCacheGlTest, FailedAsyncUploadIsNotCachedAndCallsBackWithNull) {
    // Decodes fine but is wider than the GPU takes.
    const int width = engine::Configuration::getInstance()->maxTextureSize + 1;
    const std::string path = texture_testing::writePng(dir, "too_wide.png", width, 1, distinctPixels(width, 1));
    // Without a written file the null results below would come from a missing file and not from
    // the picture's width.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(cache->addImage(path), nullptr);

    bool called = false;
    Texture2D* result = nullptr;
    cache->addImageAsync(path, [&](Texture2D* texture) {
        called = true;
        result = texture;
    });
    ASSERT_TRUE(runFramesUntil([&] { return called; }));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(cache->getTextureForKey(path, false), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureCacheGlTest, DirectorResetStopsTheLoaderThread) {
    // Keeps the cache alive past the director's shutdown so its loader state can still be asked
    // for.
    cache->retain();
    bool called = false;
    // Several loads still in flight: the thread must end before the file
    // utilities it reads through are destroyed.
    constexpr int kInFlight = 20;
    for (int i = 0; i < kInFlight; ++i) {
        cache->addImageAsync(picture("pending" + std::to_string(i) + ".png", 64), [&](Texture2D*) { called = true; });
    }
    EXPECT_TRUE(cache->isLoaderThreadRunning());

    director->end();
    director->mainLoop();
    EXPECT_FALSE(cache->isLoaderThreadRunning());
    EXPECT_FALSE(called);
    cache->release();

    // A new director has a new, empty cache whose first load starts a thread.
    engine::Director* next = engine::Director::getInstance();
    next->setGLView(view);
    TextureCache* fresh = next->getTextureCache();
    EXPECT_EQ(fresh->getTextureCount(), 0u);
    fresh->addImageAsync(picture("again.png"), [&](Texture2D*) { called = true; });
    EXPECT_TRUE(fresh->isLoaderThreadRunning());
    // runFramesUntil updates the scheduler of whatever director points to, so this has to change
    // before the wait or the new cache's load would not be delivered.
    director = next;
    ASSERT_TRUE(runFramesUntil([&] { return called; }));
}

TEST_F(TextureCacheGlTest, RemovesAndListsTextures) {
    const std::vector<std::uint8_t> pixels = distinctPixels(64, 64);
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), 64, 64, 8));
    Texture2D* texture = cache->addImage(image, "square", false);
    EXPECT_EQ(cache->addImage(image, "square", true), texture);
    image->release();
    ASSERT_NE(texture, nullptr);

    // 64 x 64 pixels of 4 bytes are 16384 bytes, so 16 KB, and 16 / 1024 = 0.0156 MB prints as
    // 0.02. The id is read from the texture because GL chooses it.
    const std::string expected = "\"square\" rc=1 id=" + std::to_string(texture->getName()) +
                                 " 64 x 64 @ 32 bpp => 16 KB\n"
                                 "TextureCache dumpDebugInfo: 1 textures, for 16 KB (0.02 MB)\n";
    EXPECT_EQ(cache->dumpDebugInfo(), expected);
    EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 1>");

    // Raises the count to 2, so the cache letting go leaves 1 and the texture can still be
    // queried.
    texture->retain();
    cache->removeTexture(texture);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_EQ(cache->getTextureForKey("square"), nullptr);
    EXPECT_EQ(cache->getTextureFilePath(texture), "");
    texture->release();

    const std::string path = picture("flushed.png");
    ASSERT_NE(cache->addImage(path), nullptr);
    cache->removeAllTextures();
    EXPECT_EQ(cache->getTextureCount(), 0u);
    EXPECT_EQ(cache->dumpDebugInfo(), "TextureCache dumpDebugInfo: 0 textures, for 0 KB (0.00 MB)\n");
}

// The console's "texture" command lists the cache and "texture flush"
// empties it, both in the next frame.
TEST_F(TextureCacheGlTest, ConsoleCommandListsAndFlushesTheCache) {
    Texture2D* texture = cache->addImage(picture("listed.png", 8));
    ASSERT_NE(texture, nullptr);
    texture->retain();
    // A connected pair takes the place of a console client: the handlers write to the first end
    // and the test reads the second.
    int ends[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    auto* console = new engine::Console();
    const engine::Console::Command* command = console->getCommand("texture");
    ASSERT_NE(command, nullptr);
    // Both handlers only queue their work. The listing has to come first, since after the flush it
    // would show no textures.
    command->getHandler()(ends[0], "");
    command->getSubCommand("flush")->getHandler()(ends[0], "flush");
    EXPECT_EQ(cache->getTextureCount(), 1u);
    director->getScheduler()->update(0.0f);
    EXPECT_EQ(cache->getTextureCount(), 0u);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    texture->release();
    console->release();

    // Closing the writing end makes read return 0 once the reply is used up; left open, the loop
    // would block.
    close(ends[0]);
    std::string reply;
    char buffer[1024];
    for (ssize_t got = 0; (got = read(ends[1], buffer, sizeof buffer)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[1]);
    EXPECT_NE(reply.find("listed.png\" rc=2 id="), std::string::npos) << reply;
    EXPECT_NE(reply.find(" 8 x 8 @ 32 bpp => 0 KB\nTextureCache dumpDebugInfo: 1 textures, for 0 KB (0.00 MB)\n> "),
              std::string::npos)
        << reply;
}

// An ETC1 picture of one 4 x 4 block in a PKM container.
std::string etc1Picture() {
    std::string bytes = "PKM 10";
    // The length is given because construction from a plain literal would stop at the first zero
    // byte.
    bytes += std::string("\0\0\0\4\0\4\0\4\0\4", 10);
    bytes += std::string(8, '\0');
    return bytes;
}

TEST_F(TextureCacheGlTest, Etc1PicturesGetTheAlphaPlaneOfTheirCompanionFile) {
    dir.write("plain.pkm", etc1Picture());
    dir.write("masked.pkm", etc1Picture());
    dir.write("masked.pkm@alpha", etc1Picture());
    dir.write("streamed.pkm", etc1Picture());
    dir.write("streamed.pkm@alpha", etc1Picture());

    Texture2D* plain = cache->addImage(dir.file("plain.pkm"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getAlphaTexture(), nullptr);
    Texture2D* masked = cache->addImage(dir.file("masked.pkm"));
    ASSERT_NE(masked, nullptr);
    ASSERT_NE(masked->getAlphaTexture(), nullptr);
    EXPECT_EQ(masked->getAlphaTexture()->getReferenceCount(), 1);
    EXPECT_TRUE(masked->hasPremultipliedAlpha());

    Texture2D* streamed = nullptr;
    cache->addImageAsync(dir.file("streamed.pkm"), [&](Texture2D* texture) { streamed = texture; });
    ASSERT_TRUE(runFramesUntil([&] { return streamed != nullptr; }));
    EXPECT_NE(streamed->getAlphaTexture(), nullptr);
}

TEST_F(TextureCacheGlTest, NinePatchInsetsComeOnlyFromExactlyNamedFiles) {
    // A 5 x 5 picture whose border marks the centre pixel as stretchable.
    std::vector<std::uint8_t> pixels(5 * 5 * 4, 0);
    // Sets the alpha byte of one pixel: (2, 0) is byte (0 * 5 + 2) * 4 + 3 = 11 and (0, 2) is byte
    // 43. The colour bytes stay 0.
    auto mark = [&](int x, int y) { pixels[(y * 5 + x) * 4 + 3] = 255; };
    mark(2, 0);
    mark(0, 2);
    for (const char* name : {"button.9.png", "button.9.PNG"}) {
        const std::string path = texture_testing::writePng(dir, name, 5, 5, pixels);
        Texture2D* texture = cache->addImage(path);
        ASSERT_NE(texture, nullptr) << name;
        // The suffix is compared with its case, so the .PNG file still loads, but as an ordinary
        // picture without insets.
        const bool ninePatch = std::string(name) == "button.9.png";
        EXPECT_EQ(texture->getNinePatchInfo() != nullptr, ninePatch) << name;
    }
}

} // namespace
