#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/custom_command.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/camera.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace {

using engine::BlendFunc;
using engine::Color4B;
using engine::Mat4;
using engine::QuadCommand;
using engine::RenderCommand;
using engine::TexturedQuad;
using renderer_testing::kAlphaBlend;
using renderer_testing::kBlue;
using renderer_testing::kGreen;
using renderer_testing::kRed;
using renderer_testing::kWhite;

const BlendFunc kOpaque{};
const Color4B kYellow{255, 255, 0, 255};
const Color4B kMagenta{255, 0, 255, 255};

// A flat-coloured square placed by its transform: the batcher moves the
// corners, so squares of one material at different places share a draw.
struct Square {
    int x, y, z, size;
    Color4B color;
    float globalOrder;
    bool is3D;
    BlendFunc blend;
};

TexturedQuad squareQuad(const Square& square) {
    TexturedQuad quad{};
    // Bottom-left, bottom-right, top-left, top-right: both triangles
    // (0, 1, 2) and (3, 2, 1) turn counter-clockwise, so culling keeps them.
    const float size = static_cast<float>(square.size);
    const float corners[4][2] = {{0, 0}, {size, 0}, {0, size}, {size, size}};
    for (int i = 0; i < 4; ++i) {
        quad.vertices[i].position = engine::Vec3(corners[i][0], corners[i][1], 0.0f);
        quad.vertices[i].color = square.color;
    }
    return quad;
}

using Image = std::vector<std::uint8_t>;

void paint(Image& image, int width, const Square& square) {
    for (int y = square.y; y < square.y + square.size; ++y) {
        for (int x = square.x; x < square.x + square.size; ++x) {
            std::uint8_t* pixel = &image[static_cast<std::size_t>((y * width + x) * 4)];
            pixel[0] = square.color.r;
            pixel[1] = square.color.g;
            pixel[2] = square.color.b;
            pixel[3] = 255;
        }
    }
}

class BatchingImageGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        renderer_testing::RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // One point a pixel, z from -1024 to 1024.
        Mat4 projection;
        Mat4::createOrthographicBounds(0.0f, kWidth, 0.0f, kHeight, -1024.0f, 1024.0f, &projection);
        director->loadMatrix(engine::Director::MatrixStackType::PROJECTION, projection);
        state = engine::GLProgramState::getOrCreateForProgramName(engine::kShaderPositionColorNoMVP);
        // 3-D commands take their depth from the camera being visited.
        camera = new engine::Camera();
        camera->setPosition3D(engine::Vec3(0.0f, 0.0f, 100.0f));
        engine::Camera::setVisitingCamera(camera);
    }

    void TearDown() override {
        own.reset();
        engine::Camera::setVisitingCamera(nullptr);
        if (camera != nullptr) {
            camera->release();
        }
        renderer_testing::RendererGlTest::TearDown();
    }

    void queue(const Square& square) {
        TexturedQuad& quad = quads.emplace_back(squareQuad(square));
        Mat4 transform;
        transform.translate(static_cast<float>(square.x), static_cast<float>(square.y), static_cast<float>(square.z));
        QuadCommand& command = commands.emplace_back();
        command.init(square.globalOrder, 0, state, square.blend, &quad, 1, transform,
                     square.is3D ? RenderCommand::FLAGS_RENDER_AS_3D : 0);
        renderer()->addCommand(&command);
    }

    // The director's, unless a test draws through a renderer of its own.
    engine::Renderer* renderer() const { return own != nullptr ? own.get() : director->getRenderer(); }

    // A custom command between squares makes the batcher draw what it holds.
    void queueFlush() { renderer()->addCommand(&customCommands.emplace_back()); }

    Image cleared() const {
        Image image(static_cast<std::size_t>(kWidth * kHeight * 4), 0);
        for (std::size_t alpha = 3; alpha < image.size(); alpha += 4) {
            image[alpha] = 255;
        }
        return image;
    }

    // The first few pixels that differ are reported; answers how many do.
    static int countWrong(const Image& expected, const Image& actual, const char* name) {
        int wrong = 0;
        for (std::size_t i = 0; i < expected.size(); i += 4) {
            if (!std::equal(&expected[i], &expected[i] + 4, &actual[i]) && wrong++ < 3) {
                const auto pixel = static_cast<int>(i / 4);
                ADD_FAILURE() << name << ": pixel (" << pixel % kWidth << ", " << pixel / kWidth
                              << "): " << int(actual[i]) << " " << int(actual[i + 1]) << " " << int(actual[i + 2])
                              << ", expected " << int(expected[i]) << " " << int(expected[i + 1]) << " "
                              << int(expected[i + 2]);
            }
        }
        return wrong;
    }

    Image readBack() const {
        Image image(static_cast<std::size_t>(kWidth * kHeight * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        return image;
    }

    engine::GLProgramState* state = nullptr;
    engine::Camera* camera = nullptr;
    std::deque<TexturedQuad> quads;
    std::deque<QuadCommand> commands;
    std::deque<engine::CustomCommand> customCommands;
    std::unique_ptr<engine::Renderer> own;
};

// Squares of global orders -1, 0 and +1 and two transparent 3-D squares,
// queued out of order. Drawn: order -1, then the 3-D squares far first
// (depth writes are off, so the later one covers the earlier), then order 0,
// then +1. Square edges lie on pixel edges, colours are flat and blending
// with alpha 255 replaces, so every pixel is exact.
TEST_F(BatchingImageGlTest, GroupsAndDepthOrderReachThePixels) {
    ASSERT_NE(state, nullptr);
    const Square negative{4, 4, 0, 36, kBlue, -1.0f, false, kOpaque};
    const Square far3D{8, 8, 10, 24, kRed, 0.0f, true, kAlphaBlend};
    const Square near3D{16, 16, 20, 24, kGreen, 0.0f, true, kAlphaBlend};
    const Square zero{28, 28, 0, 24, kYellow, 0.0f, false, kOpaque};
    const Square zeroElsewhere{2, 48, 0, 12, kMagenta, 0.0f, false, kOpaque};
    const Square positive{44, 44, 0, 16, kWhite, 1.0f, false, kOpaque};
    for (const Square* square : {&positive, &zero, &near3D, &negative, &zeroElsewhere, &far3D}) {
        queue(*square);
    }
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    director->getRenderer()->clearDrawStats();
    director->getRenderer()->render();

    Image expected(static_cast<std::size_t>(kWidth * kHeight * 4), 0);
    for (std::size_t alpha = 3; alpha < expected.size(); alpha += 4) {
        expected[alpha] = 255;
    }
    for (const Square* square : {&negative, &far3D, &near3D, &zero, &zeroElsewhere, &positive}) {
        paint(expected, kWidth, *square);
    }
    const Image actual = readBack();
    int wrong = 0;
    for (std::size_t i = 0; i < expected.size(); i += 4) {
        if (!std::equal(&expected[i], &expected[i] + 4, &actual[i]) && wrong++ < 5) {
            const auto pixel = static_cast<int>(i / 4);
            ADD_FAILURE() << "pixel (" << pixel % kWidth << ", " << pixel / kWidth << "): " << int(actual[i]) << " "
                          << int(actual[i + 1]) << " " << int(actual[i + 2]) << " " << int(actual[i + 3])
                          << ", expected " << int(expected[i]) << " " << int(expected[i + 1]) << " "
                          << int(expected[i + 2]);
        }
    }
    EXPECT_EQ(wrong, 0);
    // One draw a group: the two 3-D squares share one, and so do the two
    // zero-order squares at their different places.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 4);
}

// Each flush of a frame draws its own squares (a row of one-pixel squares
// in a colour of its own) however many flushes came before it in the frame
// and however many squares the same flush had in the frame before: a second
// frame with other counts, colours and places must show only its own.
TEST_F(BatchingImageGlTest, EveryFlushOfAFrameDrawsItsOwnVertices) {
    ASSERT_NE(state, nullptr);
    const Color4B palette[] = {kBlue, kRed, kGreen, kYellow, kMagenta, kWhite};
    constexpr int kPalette = 6;
    // Rows two pixels apart, in blocks of 31 rows side by side.
    constexpr int kRowsPerBlock = 31;
    constexpr int kBlockWidth = 21;
    struct Case {
        const char* name;
        int flushes;
    } cases[] = {
        {"one flush", 1},
        {"two flushes", 2},
        {"nine flushes", 9},
        {"sixty-seven flushes", 67},
    };
    engine::Configuration* configuration = engine::Configuration::getInstance();
    const bool supported = configuration->supportsShareableVAO;
    for (const bool vertexArrays : {true, false}) {
        configuration->supportsShareableVAO = vertexArrays;
        own = std::make_unique<engine::Renderer>();
        own->initGLView();
        for (const Case& c : cases) {
            for (int frame = 0; frame < 2; ++frame) {
                Image expected = cleared();
                for (int flush = 0; flush < c.flushes; ++flush) {
                    // The first frame's rows hold more squares than the second's.
                    const int squares = frame == 0 ? 6 + flush % 3 : 1 + (flush + 1) % 3;
                    const Color4B color = palette[(flush + frame) % kPalette];
                    const int left = 1 + flush / kRowsPerBlock * kBlockWidth + frame;
                    const int bottom = 1 + flush % kRowsPerBlock * 2;
                    for (int i = 0; i < squares; ++i) {
                        const Square square{left + i * 2, bottom, 0, 1, color, 0.0f, false, kOpaque};
                        queue(square);
                        paint(expected, kWidth, square);
                    }
                    queueFlush();
                }
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                own->clearDrawStats();
                own->render();
                EXPECT_EQ(countWrong(expected, readBack(), c.name), 0)
                    << c.name << ", frame " << frame << ", vertex arrays " << vertexArrays;
                EXPECT_EQ(own->getDrawnBatches(), c.flushes) << c.name << ", frame " << frame;
                quads.clear();
                commands.clear();
                customCommands.clear();
            }
        }
        own.reset();
    }
    configuration->supportsShareableVAO = supported;
}

} // namespace
