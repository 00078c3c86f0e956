/*
 * Checks that the sprite frame cache loads sheets on the calling thread and in the background, and
 * that its frames, aliases and per-sheet index stay consistent as sheets are repeated, removed or
 * broken. The tests feed the cache sheet files or sheet text from the fixtures, then look frames
 * up by name. A frame lookup, the index of which sheet a frame came from and the mark that a sheet
 * is fully loaded are separate answers, and several tests check that one changes while another
 * stays. Background loads finish only while the test keeps running frames.
 */
#include "engine/renderer/texture_2d.h"
#include "engine/scene/sprite_frame.h"
#include "engine/scene/sprite_frame_cache.h"
#include "tests/engine/scene/sprite_gl_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace engine;
using sprite_testing::SpriteGlTest;
namespace fixtures = sprite_sheet_fixtures;

using SpriteFrameCacheGlTest = SpriteGlTest;

TEST_F(SpriteFrameCacheGlTest, LoadsFormatTwoAndThreeSheetsSynchronously) {
    loadBothSheets();
    SpriteFrame* red = cache->getSpriteFrameByName("red.png");
    SpriteFrame* rotated = cache->getSpriteFrameByName("rotated.png");
    SpriteFrame* mesh = cache->getSpriteFrameByName("mesh.png");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(rotated, nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(cache->getSpriteFrameCount(), 6u);
    EXPECT_TRUE(rotated->isRotated());
    EXPECT_FLOAT_EQ(rotated->getRectInPixels().size.width, 16);
    EXPECT_EQ(red->getTexture(), mesh->getTexture()) << "both sheets name one texture file";
    ASSERT_NE(red->getTexture(), nullptr);
    EXPECT_EQ(red->getTexture()->getPixelsWide(), fixtures::kTextureSide);

    // An alias leads to the very same frame object, not to a copy.
    EXPECT_EQ(cache->getSpriteFrameByName("mesh_alias"), mesh);
    ASSERT_TRUE(mesh->hasPolygonInfo());
    // Four corners and six indices make two triangles.
    EXPECT_EQ(mesh->getPolygonInfo().getTriangles().vertCount, 4);
    EXPECT_EQ(mesh->getPolygonInfo().getTriangles().indexCount, 6);
    ASSERT_TRUE(mesh->hasAnchorPoint());
    EXPECT_FLOAT_EQ(mesh->getAnchorPoint().x, 0.0f);
    EXPECT_FALSE(cache->getSpriteFrameByName("plain3.png")->hasPolygonInfo());
    EXPECT_EQ(cache->getSpriteFrameByName("nothing.png"), nullptr);
    EXPECT_TRUE(cache->isPlistFull(sheet2Path));
}

TEST_F(SpriteFrameCacheGlTest, LoadsInTheBackgroundAndCompletesOnTheMainThread) {
    struct Result {
        int calls = 0;
        bool success = false;
        bool onMainThread = false;
    } result;
    const std::thread::id mainThread = std::this_thread::get_id();
    auto completion = [mainThread](void* data, bool success) {
        // The cache passes back the pointer given with the request. Here it is the local result,
        // which must live until the completion has run, so the test waits for the call before it
        // returns.
        auto* r = static_cast<Result*>(data);
        ++r->calls;
        r->success = success;
        r->onMainThread = std::this_thread::get_id() == mainThread;
    };
    cache->addSpriteFramesWithFileAsync(sheet3Path, texturePath, completion, &result);
    EXPECT_EQ(result.calls, 0) << "the files are read on the worker";
    // The completion is delivered by a running frame, so waiting without running frames would
    // never see it.
    ASSERT_TRUE(runFramesUntil([&] { return result.calls != 0; }));
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.onMainThread);
    SpriteFrame* mesh = cache->getSpriteFrameByName("mesh_alias");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->hasPolygonInfo());
    // OpenGL never hands out texture name 0, so a nonzero name shows that the texture was really
    // created.
    EXPECT_NE(mesh->getTexture()->getName(), 0u);

    // Already loaded: answered at once, nothing read.
    cache->addSpriteFramesWithFileAsync(sheet3Path, texturePath, completion, &result);
    // The count goes from 1 to 2 with no frame run in between, so this completion was called
    // before the request returned.
    EXPECT_EQ(result.calls, 2);
    EXPECT_TRUE(result.success);
}

TEST_F(SpriteFrameCacheGlTest, BackgroundLoadFailsAtOnceForAMissingFileAndLaterForABrokenSheet) {
    int calls = 0;
    bool success = true;
    auto completion = [&](void*, bool ok) {
        ++calls;
        success = ok;
    };
    cache->addSpriteFramesWithFileAsync(sheet2Path, "missing-texture.png", completion, nullptr);
    // The missing file is noticed before any work is queued, so the completion has already run
    // without a single frame.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(success);

    const std::string notAnImage = dir.write("broken.png", "not a png");
    // This file exists, so the request gets past the first check and fails only when its content
    // is decoded as an image. The answer therefore needs frames to run.
    cache->addSpriteFramesWithFileAsync(sheet2Path, notAnImage, completion, nullptr);
    ASSERT_TRUE(runFramesUntil([&] { return calls == 2; }));
    EXPECT_FALSE(success);
    // The sheet itself is valid, but without its texture none of its frames may enter the cache.
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
}

TEST_F(SpriteFrameCacheGlTest, KeepsTheFirstFrameOfANameAndTheLatestAlias) {
    loadSheet(sheet2Path);
    SpriteFrame* first = cache->getSpriteFrameByName("red.png");
    loadSheet(sheet2Path);
    EXPECT_EQ(cache->getSpriteFrameByName("red.png"), first) << "a sheet added twice adds each frame once";
    EXPECT_TRUE(cache->isPlistFull(sheet2Path));

    // A second sheet with the same frame name: skipped, indexed under the first.
    loadSheetText("copy.plist", fixtures::format2Sheet("sheet.png"));
    EXPECT_EQ(cache->getSpriteFrameByName("red.png"), first);
    // The index keeps naming the sheet whose frame is in the cache. Moving the name to copy.plist
    // would tie the frame to a sheet that did not supply it.
    EXPECT_EQ(cache->getPlistFramesCache().getPlistOfFrame("red.png"), sheet2Path);

    // A later format-3 sheet's alias replaces an earlier alias of that name.
    loadSheet(sheet3Path);
    EXPECT_EQ(cache->getAliasTarget("mesh_alias"), "mesh.png");
    std::string renamed = fixtures::format3Sheet("sheet.png");
    // 19 is the length of the key element being replaced: 5 for the opening tag, 8 for mesh.png
    // and 6 for the closing tag. The frame's alias is left as it was, so mesh_alias now belongs to
    // other.png.
    renamed.replace(renamed.find("<key>mesh.png</key>"), 19, "<key>other.png</key>");
    loadSheetText("renamed.plist", renamed);
    EXPECT_EQ(cache->getAliasTarget("mesh_alias"), "other.png");
}

TEST_F(SpriteFrameCacheGlTest, RemovingASheetsFramesAndForgettingItsIndex) {
    loadBothSheets();
    ValueMap sheet2 = FileUtils::getInstance()->getValueMapFromFile(sheet2Path);
    cache->removeSpriteFramesFromDictionary(sheet2);
    EXPECT_EQ(cache->getSpriteFrameByName("red.png"), nullptr);
    EXPECT_NE(cache->getSpriteFrameByName("mesh_alias"), nullptr) << "the other sheet's frames stay";
    EXPECT_FALSE(cache->isPlistFull(sheet2Path));
    const auto* names = cache->getPlistFramesCache().getFramesOfPlist(sheet2Path);
    // The entry is emptied but not dropped, so callers have to tell an empty list from a null one.
    // When no other sheet is loaded, the result is null, as the next test shows.
    ASSERT_NE(names, nullptr) << "kept while another sheet is loaded";
    EXPECT_TRUE(names->empty());
    EXPECT_TRUE(cache->getPlistFramesCache().erasePlistIndex(sheet2Path));
    // The second call finds nothing left to erase and reports that with false.
    EXPECT_FALSE(cache->getPlistFramesCache().erasePlistIndex(sheet2Path));

    // Forgetting the index leaves the frames findable.
    EXPECT_TRUE(cache->getPlistFramesCache().erasePlistIndex(sheet3Path));
    // Frames are found by name without the index, which only records the sheet they came from.
    EXPECT_NE(cache->getSpriteFrameByName("mesh.png"), nullptr);
}

TEST_F(SpriteFrameCacheGlTest, RemovingTheOnlySheetDropsItsIndexAtOnce) {
    loadSheet(sheet2Path);
    ValueMap sheet2 = FileUtils::getInstance()->getValueMapFromFile(sheet2Path);
    cache->removeSpriteFramesFromDictionary(sheet2);
    EXPECT_EQ(cache->getPlistFramesCache().getFramesOfPlist(sheet2Path), nullptr);
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
}

// Broken sheets load what is valid and log each thing left out.
TEST_F(SpriteFrameCacheGlTest, MalformedSheetsLoadWhatIsValidAndLogTheRest) {
    testing::internal::CaptureStderr();
    loadSheetText("missing.plist", fixtures::missingKeysSheet("sheet.png"));
    loadSheetText("badmesh.plist", fixtures::badMeshSheet("sheet.png"));
    loadSheetText("noframes.plist", fixtures::noFramesSheet());
    loadSheetText("unknown.plist", fixtures::unknownFormatSheet("sheet.png"));
    // Capturing ends before the first check, so that messages from failing checks reach the real
    // stderr and not the captured log.
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_NE(cache->getSpriteFrameByName("good.png"), nullptr);
    SpriteFrame* zero = cache->getSpriteFrameByName("nokeys.png");
    ASSERT_NE(zero, nullptr) << "missing keys read as zero";
    EXPECT_FLOAT_EQ(zero->getRectInPixels().size.width, 0);
    EXPECT_EQ(cache->getSpriteFrameByName("notdict.png"), nullptr);
    EXPECT_NE(log.find("\"notdict.png\" is skipped"), std::string::npos) << log;

    for (const char* name : {"badindex.png", "shortuv.png", "oddverts.png"}) {
        SpriteFrame* frame = cache->getSpriteFrameByName(name);
        ASSERT_NE(frame, nullptr) << name;
        // A bad mesh costs the frame only its mesh: the frame stays in the cache as a plain
        // rectangle.
        EXPECT_FALSE(frame->hasPolygonInfo()) << name;
        EXPECT_NE(log.find(std::string("mesh of frame \"") + name + "\" is dropped"), std::string::npos) << name;
    }
    EXPECT_TRUE(cache->getSpriteFrameByName("good3.png")->hasPolygonInfo());
    EXPECT_NE(log.find("unknown format 7"), std::string::npos) << log;
    // The three frames with dropped meshes and good3.png make four; good.png and nokeys.png bring
    // the total to 6. The sheet without frames and the one of unknown format add nothing.
    EXPECT_EQ(cache->getSpriteFrameCount(), 6u) << "good, nokeys and the four mesh frames";
}

TEST_F(SpriteFrameCacheGlTest, ASheetWhoseTextureDoesNotLoadAddsNothing) {
    ValueMap sheet = FileUtils::getInstance()->getValueMapFromFile(sheet2Path);
    // The dictionary was read without trouble and its path is passed along, so the texture is the
    // only thing that can stop the frames from being added.
    cache->addSpriteFramesWithDictionary(sheet, dir.file("absent.png"), sheet2Path);
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
}

} // namespace
