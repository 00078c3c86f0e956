#include "engine/frame/director.h"
#include "engine/frame/stats_glyph_image.h"
#include "engine/image/image.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/scene/draw_node.h"
#include "engine/scene/scene.h"
#include "tests/support/glew_fixture.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace engine;
namespace glyphs = engine::stats_glyphs;

// The labels are wider than the test window, so the frames are drawn into a
// frame buffer of this size.
constexpr int kTargetWidth = 256;
constexpr int kTargetHeight = 96;
// The statistics lines stand this far apart (22 points at content scale 1).
constexpr int kLineHeight = 22;
constexpr int kLabelCharacters = 15;
// A rendered pixel counts as part of a glyph above this intensity, a texel
// of the glyph image above this alpha.
constexpr int kLitThreshold = 128;
// The director's frame clock, advanced by hand.
constexpr std::int64_t kFrameNanoseconds = 100'000'000;
std::int64_t g_nowNanoseconds = 0;

std::int64_t fakeClock() {
    return g_nowNanoseconds;
}

// Which pixels of each cell of the built-in glyph image are inked.
class GlyphMasks {
public:
    bool load() {
        auto* image = new Image();
        bool decoded = image->initWithImageData(glyphs::kPng, static_cast<std::int32_t>(glyphs::kPngBytes));
        if (decoded) {
            width_ = image->getWidth();
            alpha_.resize(static_cast<std::size_t>(image->getWidth() * image->getHeight()));
            for (std::size_t i = 0; i < alpha_.size(); ++i) {
                alpha_[i] = image->getData()[i * 4 + 3];
            }
        }
        image->release();
        return decoded;
    }

    // Row 0 is the top of the cell.
    bool inked(int cell, int column, int row) const {
        return alpha_[static_cast<std::size_t>(row * width_ + cell * glyphs::kCellWidth + column)] > kLitThreshold;
    }

private:
    int width_ = 0;
    std::vector<std::uint8_t> alpha_;
};

// Reads a line of the statistics back from the frame buffer: each 12-pixel
// column of the line is compared with every glyph cell, and the closest one
// names its character; a column without ink reads as a space (characters
// outside the map, such as the space, draw nothing).
class StatsReader {
public:
    StatsReader(const GlyphMasks& masks, const std::vector<std::uint8_t>& pixels) : masks_(masks), pixels_(pixels) {}

    std::string readLine(int bottom, int characters) const {
        std::string text;
        for (int i = 0; i < characters; ++i) {
            text += readCharacter(i * glyphs::kCellWidth, bottom);
        }
        return text;
    }

private:
    bool lit(int x, int y) const {
        const std::uint8_t* pixel = &pixels_[static_cast<std::size_t>((y * kTargetWidth + x) * 4)];
        return pixel[0] > kLitThreshold && pixel[1] > kLitThreshold && pixel[2] > kLitThreshold;
    }

    // The rows a neighbouring line overlaps (the top and bottom of the cell)
    // hold no ink of the characters the statistics use: they are left out.
    static constexpr int kFirstRow = 2;
    static constexpr int kEndRow = glyphs::kCellHeight - 4;

    bool shown(int left, int bottom, int column, int row) const {
        return lit(left + column, bottom + glyphs::kCellHeight - 1 - row);
    }

    int differenceFrom(int cell, int left, int bottom) const {
        int difference = 0;
        for (int row = kFirstRow; row < kEndRow; ++row) {
            for (int column = 0; column < glyphs::kCellWidth; ++column) {
                difference += shown(left, bottom, column, row) != masks_.inked(cell, column, row) ? 1 : 0;
            }
        }
        return difference;
    }

    bool hasInk(int left, int bottom) const {
        for (int row = kFirstRow; row < kEndRow; ++row) {
            for (int column = 0; column < glyphs::kCellWidth; ++column) {
                if (shown(left, bottom, column, row)) {
                    return true;
                }
            }
        }
        return false;
    }

    char readCharacter(int left, int bottom) const {
        if (!hasInk(left, bottom)) {
            return ' ';
        }
        int best = 0;
        int bestDifference = std::numeric_limits<int>::max();
        for (int cell = 0; cell < glyphs::kCellCount; ++cell) {
            int difference = differenceFrom(cell, left, bottom);
            if (difference < bestDifference) {
                bestDifference = difference;
                best = cell;
            }
        }
        return static_cast<char>(glyphs::kFirstCharacter + best);
    }

    const GlyphMasks& masks_;
    const std::vector<std::uint8_t>& pixels_;
};

// A director with statistics on, a view of the frame buffer's size, a fake
// clock and a running scene that draws one line.
class DirectorStatsGlTest : public testing_support::GlewTest {
protected:
    void SetUp() override {
        GlewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(masks.load());
        createFrameBuffer();
        GLStateCache::invalidateStateCache();
        g_nowNanoseconds = 0;
        director = Director::getInstance();
        director->setTimeSource(fakeClock);
        view = view_fixtures::FakeGLView::create(static_cast<float>(kTargetWidth), static_cast<float>(kTargetHeight));
        director->setGLView(view);
        director->setProjection(Director::Projection::TWO_D);
        director->setDisplayStats(true);
        Scene* scene = Scene::create();
        DrawNode* line = DrawNode::create(1.0f);
        line->drawLine(Vec2(200.0f, 80.5f), Vec2(250.0f, 80.5f), Color4F(1.0f, 0.0f, 0.0f, 1.0f));
        scene->addChild(line);
        director->runFirstScene(scene);
    }

    void TearDown() override {
        if (Director* existing = Director::getInstanceIfExists()) {
            existing->end();
            existing->mainLoop();
        }
        if (view != nullptr) {
            view->release();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &frameBuffer);
        glDeleteRenderbuffers(1, &colourBuffer);
        GlewTest::TearDown();
    }

    void createFrameBuffer() {
        glGenFramebuffers(1, &frameBuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        glGenRenderbuffers(1, &colourBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kTargetWidth, kTargetHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // What a window of this size starts with; the statistics are drawn
        // after the camera passes have restored it.
        glViewport(0, 0, kTargetWidth, kTargetHeight);
    }

    void runFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            g_nowNanoseconds += kFrameNanoseconds;
            director->mainLoop();
        }
    }

    std::vector<std::uint8_t> readFrame() const {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kTargetWidth * kTargetHeight * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kTargetWidth, kTargetHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    GlyphMasks masks;
    GLuint frameBuffer = 0;
    GLuint colourBuffer = 0;
    Director* director = nullptr;
    view_fixtures::FakeGLView* view = nullptr;
};

// Three lines from the bottom-left corner up: frame rate and frame time, the
// draw calls of the scene (its one line) and the vertices they drew.
TEST_F(DirectorStatsGlTest, LabelsShowFrameTimeAndDrawCallsOnScreen) {
    runFrames(8);
    std::vector<std::uint8_t> pixels = readFrame();
    StatsReader reader(masks, pixels);

    std::string frameLine = reader.readLine(0, kLabelCharacters);
    std::smatch frame;
    ASSERT_TRUE(std::regex_search(frameLine, frame, std::regex("^(\\d+\\.\\d) / (\\d\\.\\d{3})")))
        << "read back: '" << frameLine << "'";
    // Frames come every 100 ms of the fake clock, the first with no delta:
    // a little over 10 per second, each taking a smoothed part of a tenth of
    // a second.
    EXPECT_GE(std::atof(frame[1].str().c_str()), 10.0) << frameLine;
    EXPECT_LE(std::atof(frame[1].str().c_str()), 14.0) << frameLine;
    EXPECT_GT(std::atof(frame[2].str().c_str()), 0.0) << frameLine;
    EXPECT_LE(std::atof(frame[2].str().c_str()), 0.1) << frameLine;

    EXPECT_EQ(reader.readLine(kLineHeight, kLabelCharacters), "GL calls:     1");
    EXPECT_EQ(reader.readLine(2 * kLineHeight, kLabelCharacters), "GL verts:     2");
}

TEST_F(DirectorStatsGlTest, LabelsStartWithTheirPlaceholdersBeforeAnythingIsMeasured) {
    runFrames(1);
    std::vector<std::uint8_t> pixels = readFrame();
    StatsReader reader(masks, pixels);
    EXPECT_EQ(reader.readLine(0, 5), "00.0 ") << "the frame rate waits for half a second of frames";
}

} // namespace
