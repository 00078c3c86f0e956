#include "engine/core/geometry.h"
#include "engine/frame/director.h"
#include "engine/renderer/frame_buffer.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace engine;
using testing_support::kBlack;
using testing_support::Pixel;

// A flat-coloured rectangle of its content size, drawn as a quad command
// with the position-and-colour program: the batcher moves its corners by the
// model-view transform of the camera pass it was visited in, and the program
// applies that pass's projection.
class ColorQuadNode : public Node {
public:
    static ColorQuadNode* create(const Color3B& color, float x, float y, float size) {
        auto* node = new ColorQuadNode();
        node->setColor(color);
        node->setPosition(x, y);
        node->setContentSize(Size(size, size));
        node->setGLProgramState(GLProgramState::getOrCreateForProgramName(kShaderPositionColorNoMVP));
        node->autorelease();
        return node;
    }

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override {
        fillQuad();
        command_.init(getGlobalZOrder(), 0, getGLProgramState(), BlendFunc{}, &quad_, 1, transform, flags);
        renderer->addCommand(&command_);
    }

private:
    // Bottom-left, bottom-right, top-left, top-right: counter-clockwise.
    void fillQuad() {
        const Color3B& color = getDisplayedColor();
        const Size& size = getContentSize();
        const float corners[4][2] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
        for (int i = 0; i < 4; ++i) {
            quad_.vertices[i].position = Vec3(corners[i][0], corners[i][1], 0.0f);
            quad_.vertices[i].color = Color4B{color.r, color.g, color.b, 255};
        }
    }

    TexturedQuad quad_{};
    QuadCommand command_;
};

// The quads' colours.
const Color3B kRedQuad(255, 0, 0);
const Color3B kGreenQuad(0, 255, 0);
const Color3B kBlueQuad(0, 0, 255);
const Color3B kYellowQuad(255, 255, 0);

Pixel rgba(const Color3B& color) {
    return {color.r, color.g, color.b, 255};
}

// An off-screen target: a colour texture of its own size, cleared to black.
// Binding it remembers the target bound before, which restore binds again.
class TextureFrameBuffer : public FrameBuffer {
public:
    static TextureFrameBuffer* create(std::uint8_t id, int width, int height) {
        auto* target = new TextureFrameBuffer(id, width, height);
        target->autorelease();
        return target;
    }

    ~TextureFrameBuffer() override {
        glDeleteFramebuffers(1, &frameBuffer_);
        glDeleteTextures(1, &texture_);
    }

    std::uint8_t getFrameBufferId() const override { return id_; }
    std::uint32_t getWidth() const override { return static_cast<std::uint32_t>(width_); }
    std::uint32_t getHeight() const override { return static_cast<std::uint32_t>(height_); }
    void bind() override {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
    }
    void restore() override { glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_)); }
    bool isComplete() const { return complete_; }

    Pixel readPixel(int x, int y) {
        Pixel pixel{};
        bind();
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        restore();
        return pixel;
    }

private:
    TextureFrameBuffer(std::uint8_t id, int width, int height) : id_(id), width_(width), height_(height) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        GLStateCache::invalidateStateCache();
        glGenFramebuffers(1, &frameBuffer_);
        bind();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        restore();
    }

    std::uint8_t id_;
    int width_;
    int height_;
    GLuint texture_ = 0;
    GLuint frameBuffer_ = 0;
    GLint previous_ = 0;
    bool complete_ = false;
};

// A 64 x 64 window whose director has a GL view of the same size, so the
// default camera sees the plane z = 0 one point to one pixel.
class SceneGlTest : public renderer_testing::RendererGlTest {
protected:
    void renderFrame(Scene* scene) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    }
};

// Pixels are read at the centres of the rectangles' cells, away from edges
// where the rasteriser's rounding decides.
TEST_F(SceneGlTest, NestedColouredNodesDrawPerCamera) {
    Scene* scene = Scene::create();
    ColorQuadNode* red = ColorQuadNode::create(kRedQuad, 4, 4, 20); // 4..24
    red->addChild(ColorQuadNode::create(kGreenQuad, 6, 6, 8));      // 10..18 in the window
    scene->addChild(red);
    ColorQuadNode* both = ColorQuadNode::create(kYellowQuad, 36, 36, 12); // 36..48
    both->setCameraMask(3);
    scene->addChild(both);
    ColorQuadNode* secondOnly = ColorQuadNode::create(kBlueQuad, 44, 4, 12); // 44..56
    secondOnly->setCameraMask(2);
    scene->addChild(secondOnly);

    // A second camera, drawn after the default one, standing 16 points to
    // the right: what it sees appears 16 pixels further left.
    Camera* second = Camera::create();
    second->setCameraFlag(2);
    second->setDepth(1);
    second->setPositionX(second->getPositionX() + 16.0f);
    scene->addChild(second);
    scene->onEnter();

    renderFrame(scene);
    EXPECT_EQ(readPixel(6, 6), rgba(kRedQuad));
    EXPECT_EQ(readPixel(21, 21), rgba(kRedQuad));
    EXPECT_EQ(readPixel(14, 14), rgba(kGreenQuad));
    EXPECT_EQ(readPixel(42, 42), rgba(kYellowQuad)) << "the default camera's yellow";
    EXPECT_EQ(readPixel(26, 42), rgba(kYellowQuad)) << "the second camera's yellow";
    EXPECT_EQ(readPixel(34, 10), rgba(kBlueQuad)) << "seen by the second camera only";
    EXPECT_EQ(readPixel(50, 10), kBlack) << "not where the default camera would show it";
    EXPECT_EQ(readPixel(60, 60), kBlack);

    // Moving the parent moves its child with it. With the default camera
    // hidden, the second camera alone shows the scene, the red square and its
    // child included now that their mask names it.
    red->setPosition(30, 4); // 30..50, the child 36..44; seen at 14..34 and 20..28
    red->setCameraMask(3);
    scene->getDefaultCamera()->setVisible(false);
    renderFrame(scene);
    EXPECT_EQ(readPixel(16, 6), rgba(kRedQuad));
    EXPECT_EQ(readPixel(24, 14), rgba(kGreenQuad));
    EXPECT_EQ(readPixel(6, 6), kBlack);
    EXPECT_EQ(readPixel(42, 42), kBlack);
    EXPECT_EQ(readPixel(26, 42), rgba(kYellowQuad));
    scene->onExit();
}

// A camera with a target of its own draws into its viewport fractions of
// the target, not onto the screen, and leaves the screen's frame buffer and
// viewport as it found them.
TEST_F(SceneGlTest, CameraWithATargetDrawsIntoItsFractionOfIt) {
    Scene* scene = Scene::create();
    ColorQuadNode* offScreen = ColorQuadNode::create(kGreenQuad, 32, 32, 32); // the window's upper-right quarter
    offScreen->setCameraMask(2);
    scene->addChild(offScreen);
    scene->addChild(ColorQuadNode::create(kRedQuad, 4, 4, 8)); // on the screen only

    TextureFrameBuffer* target = TextureFrameBuffer::create(1, 32, 32);
    ASSERT_TRUE(target->isComplete());
    Camera* camera = Camera::create();
    camera->setCameraFlag(2);
    camera->setFrameBuffer(target);
    // The upper-right quarter of the target: pixels 16..32 show the whole
    // window at a quarter of its size, so the green quarter lands on 24..32.
    camera->setViewport({0.5f, 0.5f, 0.5f, 0.5f});
    scene->addChild(camera);
    scene->onEnter();

    renderFrame(scene);
    EXPECT_EQ(target->readPixel(28, 28), rgba(kGreenQuad));
    EXPECT_EQ(target->readPixel(20, 20), kBlack) << "inside the viewport, outside the quad";
    EXPECT_EQ(target->readPixel(12, 28), kBlack) << "outside the viewport";
    EXPECT_EQ(target->readPixel(6, 6), kBlack) << "the screen's red is not drawn off-screen";
    EXPECT_EQ(readPixel(8, 8), rgba(kRedQuad));
    EXPECT_EQ(readPixel(48, 48), kBlack) << "the off-screen quad is not on the screen";

    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);
    scene->onExit();
}

} // namespace
