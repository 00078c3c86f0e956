#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"
#include "engine/text/label.h"
#include "tests/engine/text/label_test_support.h"
#include "tests/support/fake_gl_view.h"
#include "tests/support/gl_call_counter.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace engine;
using label_testing::kFontPath;
using label_testing::LabelGlTest;

// Rendered labels are compared with reference pictures made by this code on
// Mesa's software renderer and checked by eye. Glyph edges are antialiased
// coverage, which a different FreeType or Mesa build may round differently by
// a step or two, and may shift by one pixel column where the hinter decides:
// a pixel matches when every channel is within kChannelTolerance, and a
// picture matches when at most kMismatchShare of its pixels do not.
constexpr int kChannelTolerance = 24;
constexpr double kMismatchShare = 0.03;

// Set TARNHOLD_UPDATE_REFERENCES=1 to write the pictures anew.
bool updatingReferences() {
    const char* value = std::getenv("TARNHOLD_UPDATE_REFERENCES");
    return value != nullptr && std::string(value) == "1";
}

std::string referencePath(const std::string& name) {
    return std::string(TARNHOLD_FIXTURES) + "/labels/" + name + ".png";
}

// A 64 x 64 window and a director with a GL view of that size: the default
// camera shows the plane z = 0 one point to one pixel.
class LabelRenderTest : public LabelGlTest {
protected:
    void SetUp() override {
        LabelGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        GLStateCache::invalidateStateCache();
        view = testing_support::FakeGLView::create(static_cast<float>(kWidth), static_cast<float>(kHeight));
        director->setGLView(view);
        scene = Scene::create();
        scene->retain();
    }

    void TearDown() override {
        if (scene != nullptr) {
            if (scene->isRunning()) {
                scene->onExit();
            }
            scene->release();
        }
        LabelGlTest::TearDown();
        if (view != nullptr) {
            view->release();
        }
    }

    // The label at the window's lower-left corner, anchored there.
    Label* place(Label* label) {
        label->setAnchorPoint(Vec2(0.0f, 0.0f));
        label->setPosition(4.0f, 20.0f);
        scene->addChild(label);
        return label;
    }

    void renderFrame() {
        if (!scene->isRunning()) {
            scene->onEnter();
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    }

    std::vector<std::uint8_t> readFrame() const {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Compares the frame with the reference picture (rows bottom-up as GL
    // reads them, stored top-down).
    void expectMatchesReference(const std::string& name) {
        std::vector<std::uint8_t> frame = readFrame();
        std::vector<std::uint8_t> topDown(frame.size());
        const std::size_t row = static_cast<std::size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y) {
            std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                        topDown.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * row));
        }
        if (updatingReferences()) {
            auto* image = new Image();
            ASSERT_TRUE(
                image->initWithRawData(topDown.data(), static_cast<std::int32_t>(topDown.size()), kWidth, kHeight, 8));
            EXPECT_TRUE(image->saveToFile(referencePath(name), false));
            image->release();
            return;
        }
        auto* reference = new Image();
        ASSERT_TRUE(reference->initWithImageFileFullPath(referencePath(name))) << referencePath(name);
        ASSERT_EQ(reference->getWidth(), kWidth);
        ASSERT_EQ(reference->getHeight(), kHeight);
        const std::uint8_t* expected = reference->getData();
        const int channels = reference->getDataLen() / (kWidth * kHeight);
        int mismatches = 0;
        int lit = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                int difference = std::abs(int(topDown[i * 4 + c]) - int(expected[i * channels + c]));
                same = same && difference <= kChannelTolerance;
            }
            mismatches += same ? 0 : 1;
            lit += (topDown[i * 4] | topDown[i * 4 + 1] | topDown[i * 4 + 2]) != 0 ? 1 : 0;
        }
        reference->release();
        EXPECT_GT(lit, 20) << "the label drew something";
        EXPECT_LE(mismatches, static_cast<int>(kMismatchShare * kWidth * kHeight)) << name;
    }

    testing_support::FakeGLView* view = nullptr;
    Scene* scene = nullptr;
};

TEST_F(LabelRenderTest, TrueTypeLabel) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    label->setTextColor(Color4B{255, 255, 255, 255});
    renderFrame();
    expectMatchesReference("ttf");
}

TEST_F(LabelRenderTest, OutlinedLabel) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    label->setTextColor(Color4B{255, 255, 0, 255});
    label->enableOutline(Color4B{255, 0, 0, 255}, 2);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 2);
    renderFrame();
    expectMatchesReference("outline");
}

TEST_F(LabelRenderTest, ShadowedLabel) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    label->enableShadow(Color4B{0, 0, 255, 255}, Size(3.0f, -3.0f), 0);
    renderFrame();
    expectMatchesReference("shadow");
}

TEST_F(LabelRenderTest, GlowLabel) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    label->enableGlow(Color4B{0, 255, 0, 255});
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::GLOW);
    EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
    renderFrame();
    expectMatchesReference("glow");
}

TEST_F(LabelRenderTest, OnePageLabelIsOneDrawCall) {
    Label* label = place(Label::createWithTTF("Hello", kFontPath, 12.0f));
    label->getContentSize();
    ASSERT_EQ(label->getBatchNodes().size(), 1u);
    renderFrame();
    testing_support::GlCallCounter counter;
    renderFrame();
    EXPECT_EQ(counter.count("glDrawElements"), 1);
}

TEST_F(LabelRenderTest, OutlineSwitchesToTheOutlineAtlasAndBack) {
    Label* label = place(Label::createWithTTF("Hg", kFontPath, 24.0f));
    FontAtlas* plain = label->getFontAtlas();
    label->enableOutline(Color4B{255, 0, 0, 255}, 1);
    EXPECT_NE(label->getFontAtlas(), plain) << "the outline size is part of the atlas key";
    label->disableEffect(LabelEffect::OUTLINE);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(label->getFontAtlas(), plain);
}

TEST_F(LabelRenderTest, DisablingBoldTakesTheKerningBackAtTheNextLayout) {
    Label* label = place(Label::createWithTTF("ab", kFontPath, 24.0f));
    label->enableBold();
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 1.0f);
    EXPECT_TRUE(label->isShadowEnabled());
    label->getContentSize();
    label->disableEffect(LabelEffect::BOLD);
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 0.0f);
    EXPECT_FALSE(label->isContentDirty()) << "not marked: the change shows at the next layout";
    EXPECT_FALSE(label->isShadowEnabled());
}

TEST_F(LabelRenderTest, PurgedAtlasIsReplacedAndLettersRebuilt) {
    Label* label = place(Label::createWithTTF("ab", kFontPath, 24.0f));
    Sprite* letter = label->getLetter(0);
    ASSERT_NE(letter, nullptr);
    FontAtlasCache::purgeCachedData();
    EXPECT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getLetter(0), letter);
    label->getContentSize();
    EXPECT_GE(label->getLettersInfo()[0].atlasIndex, 0);
    renderFrame();
}

} // namespace
