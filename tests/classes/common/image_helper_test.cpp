/*
 * Checks ImageHelper, which holds one decoded picture, and ImageHelperCache, which hands out one
 * helper per name and keeps no entry for a name that failed.
 */
#include "classes/common/image_helper.h"

#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

const std::uint8_t kPixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};

class ImageHelperTest : public testing_support::TempDirTest {
protected:
    void SetUp() override { engine::FileUtils::getInstance()->setSearchPaths({temp.path()}); }
    void TearDown() override { engine::FileUtils::destroyInstance(); }

    // A 2 x 2 PNG at a path below the temporary folder.
    void writePng(const std::string& relative) {
        // Writing an empty file first creates the folders on the way, such as textures/, before
        // the image is saved over it.
        temp.write(relative, "");
        auto* image = new engine::Image();
        ASSERT_TRUE(image->initWithRawData(kPixels, sizeof(kPixels), 2, 2, 8));
        ASSERT_TRUE(image->saveToFile(temp.file(relative), false));
        image->release();
    }
};

TEST_F(ImageHelperTest, CacheLoadsOnceAndKeepsOnlyWhatLoaded) {
    writePng("textures/robot.png");
    temp.write("textures/broken.png", "not a picture");
    ImageHelperCache cache;
    // The cache takes a bare name: "robot" leads to textures/robot.png below the search path.
    ImageHelper* robot = cache.addImage("robot");
    ASSERT_NE(robot, nullptr);
    ASSERT_NE(robot->GetImage(), nullptr);
    EXPECT_EQ(robot->GetImage()->getWidth(), 2);
    EXPECT_EQ(cache.addImage("robot"), robot);
    EXPECT_EQ(cache.addImage("missing"), nullptr);
    EXPECT_EQ(cache.addImage("broken"), nullptr);
    EXPECT_EQ(cache.size(), 1u);
    // A name that failed is tried again once its texture is there.
    writePng("textures/missing.png");
    EXPECT_NE(cache.addImage("missing"), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.size(), 0u);
}

// The two failures differ: a name that is not found leaves the held picture in place, while a file
// that is found but cannot be decoded leaves the holder empty. Callers must check GetImage after a
// failed load.
TEST_F(ImageHelperTest, HolderKeepsItsPictureWhenANameIsNotFound) {
    ImageHelper holder;
    ASSERT_TRUE(holder.LoadRawData(kPixels, 2, 2));
    engine::Image* held = holder.GetImage();
    EXPECT_FALSE(holder.LoadFile("textures/none.png"));
    EXPECT_EQ(holder.GetImage(), held);
    temp.write("bad.png", "garbage");
    EXPECT_FALSE(holder.LoadFile("bad.png"));
    EXPECT_EQ(holder.GetImage(), nullptr);
    EXPECT_FALSE(holder.LoadRawData(nullptr, 2, 2));
}

} // namespace
