/*
 * Checks that GetCachedTexture is a pure lookup in the engine's texture cache: it compares the key
 * as given, resolves no path and loads no file.
 */
#include "classes/common/image_helper.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using CachedTextureTest = renderer_testing::RendererGlTest;

TEST_F(CachedTextureTest, FindsOnlyWhatTheEngineCacheHoldsUnderTheExactKey) {
    testing_support::TempDir dir;
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), 4, 4, 8));
    ASSERT_TRUE(image->saveToFile(dir.file("icon.png"), false));
    engine::TextureCache* cache = director->getTextureCache();
    engine::Texture2D* keyed = cache->addImage(image, "ui/keyed", false);
    // Gives up the test's own reference to the image; the texture is used afterwards through the
    // cache.
    image->release();
    ASSERT_NE(keyed, nullptr);

    EXPECT_EQ(GetCachedTexture("ui/keyed"), keyed);
    EXPECT_EQ(GetCachedTexture("ui/unknown"), nullptr);

    // A texture cached under its full path is not found by a relative name,
    // and asking loads nothing.
    engine::FileUtils::getInstance()->setSearchPaths({dir.path() + "/"});
    // Loading by a relative name stores the texture under its resolved full path, so only that
    // path finds it below.
    engine::Texture2D* loaded = cache->addImage("icon.png");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(GetCachedTexture("icon.png"), nullptr);
    EXPECT_EQ(GetCachedTexture(dir.file("icon.png")), loaded);
    // Just the two textures added above are counted, so the failed lookups left no entries behind.
    EXPECT_EQ(cache->getTextureCount(), 2u);
}

} // namespace
