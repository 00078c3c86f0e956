/*
 * Drives the renderer through whole frames in a real GL context and judges it by what comes out:
 * names in a journal, GL state read from inside a command, pixels and log text. Commands made by
 * probe live in the fixture; addCommand queues them, and render draws them and empties the queues.
 * A second fixture adds a running scene and a visiting camera, which isInVisibleArea depends on.
 * The renderer belongs to the director, so the base set-up has to succeed before it is fetched.
 */
#include "engine/renderer/renderer.h"

#include "engine/platform/configuration.h"
#include "engine/renderer/custom_command.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/group_command.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/triangles_command.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Block = engine::RenderState::StateBlock;
using engine::Mat4;
using engine::Renderer;
using engine::Size;
using Journal = std::vector<std::string>;
using renderer_testing::depthMask;

// A custom command with the order, 3-D flag, transparency and depth that
// its owner's init would have given it.
class ProbeCommand : public engine::CustomCommand {
public:
    // Writes the fields directly instead of calling init, so no camera is needed and a test can
    // choose a depth or an order, even NaN, freely. With the defaults a probe is a 2-D command.
    ProbeCommand(float order, bool is3D = false, bool transparent = true, float depth = 0.0f) {
        globalOrder_ = order;
        is3D_ = is3D;
        transparent_ = transparent;
        depth_ = depth;
    }
};

// A triangles command of the given size, with zeroed geometry when the
// sizes allow it.
class SizedTriangles : public engine::TrianglesCommand {
public:
    SizedTriangles(int vertices, int indices)
        : vertices_(static_cast<std::size_t>(std::max(vertices, 0))),
          indices_(static_cast<std::size_t>(std::max(indices, 0))) {
        // The struct receives the counts unclamped, so a size of -1 reaches the renderer while the
        // arrays are merely empty. It points into this object's own vectors, so the command has to
        // stay alive until it has been rendered.
        triangles_ = {vertices_.data(), indices_.data(), vertices, indices};
    }

private:
    std::vector<engine::TexturedVertex> vertices_;
    std::vector<std::uint16_t> indices_;
};

void setCapability(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

class RendererGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        renderer_testing::RendererGlTest::SetUp();
        // A skip or failure in the base set-up returns to this point without stopping it, and
        // director may then still be null.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        renderer = director->getRenderer();
    }

    // A command that notes its name in the journal when it runs.
    ProbeCommand& probe(const std::string& name, float order, bool is3D = false, bool transparent = true,
                        float depth = 0.0f) {
        ProbeCommand& command = commands.emplace_back(order, is3D, transparent, depth);
        // The name is captured by value because the function runs during render, long after the
        // argument has gone.
        command.func = [this, name] { journal.push_back(name); };
        return command;
    }

    Renderer* renderer = nullptr;
    // Commands must outlive the render; a deque keeps their addresses.
    std::deque<ProbeCommand> commands;
    Journal journal;
};

TEST_F(RendererGlTest, CommandsRunInGroupOrder) {
    // NaN is neither below nor above zero. The expected place is among the 2-D commands of order
    // zero, right after the one added before it.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // The probes are created and added in the order listed, which is mixed on purpose: a group
    // that keeps the order of adding can be told from one that sorts.
    for (ProbeCommand* command : {
             &probe("zero a", 0.0f),
             &probe("order 3", 3.0f),
             &probe("order -0.5", -0.5f),
             &probe("transparent depth 2", 0.0f, true, true, 2.0f),
             &probe("opaque a", 0.0f, true, false, 7.0f),
             &probe("transparent depth 9", 0.0f, true, true, 9.0f),
             &probe("zero b", 0.0f),
             &probe("transparent depth 5", 0.0f, true, true, 5.0f),
             &probe("opaque b", 0.0f, true, false, 1.0f),
             &probe("not a number", notANumber),
             &probe("3-D order 1", 1.0f, true, false),
             &probe("order -2", -2.0f),
             &probe("order 3 again", 3.0f),
         }) {
        renderer->addCommand(command);
    }
    renderer->render();
    // Negative orders come first, ascending. At order zero, opaque 3-D commands keep their order
    // of adding despite depths 7 and 1, transparent ones run far to near (9, 5, 2), and 2-D ones
    // follow as added. Positive orders come last, where the 3-D flag no longer matters: order 1
    // runs before both 3s, which keep their order of adding.
    EXPECT_EQ(journal, (Journal{"order -2", "order -0.5", "opaque a", "opaque b", "transparent depth 9",
                                "transparent depth 5", "transparent depth 2", "zero a", "zero b", "not a number",
                                "3-D order 1", "order 3", "order 3 again"}));
}

// What each group's commands find in GL: depth test, depth writes, blending,
// culling.
TEST_F(RendererGlTest, EachGroupDrawsWithItsOwnState) {
    struct Seen {
        bool depthTest, depthWrite, blend, cullFace;
        bool operator==(const Seen&) const = default;
    };
    struct Case {
        const char* group;
        float order;
        bool is3D;
        bool transparent;
        bool depthTestFor2D;
        Seen expected;
    } cases[] = {
        {"negative", -1.0f, false, true, false, {false, false, true, false}},
        {"zero", 0.0f, false, true, false, {false, false, true, false}},
        {"positive", 1.0f, false, true, false, {false, false, true, false}},
        {"zero with 2-D depth", 0.0f, false, true, true, {true, true, true, false}},
        {"opaque 3-D", 0.0f, true, false, false, {true, true, false, true}},
        {"transparent 3-D", 0.0f, true, true, false, {true, false, true, true}},
        {"transparent 3-D with 2-D depth", 0.0f, true, true, true, {true, false, true, true}},
    };
    for (const Case& c : cases) {
        // Starts all false, which no row expects, so a command that never ran fails the
        // comparison.
        Seen seen{};
        // Lives for one pass of the loop, so render has to take it out of the queue before the
        // pass ends.
        ProbeCommand command(c.order, c.is3D, c.transparent);
        command.func = [&seen] {
            seen = {glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, depthMask(), glIsEnabled(GL_BLEND) == GL_TRUE,
                    glIsEnabled(GL_CULL_FACE) == GL_TRUE};
        };
        // Affects 2-D commands of order zero. The last row shows that it does not give transparent
        // 3-D commands depth writes.
        renderer->setDepthTest(c.depthTestFor2D);
        renderer->addCommand(&command);
        renderer->render();
        EXPECT_EQ(seen, c.expected) << c.group;
    }
    renderer->setDepthTest(false);
}

// Cull face, depth test and depth writes are put back after a render, and
// the default block says so; blending is left as the last group set it.
TEST_F(RendererGlTest, StateAfterARenderEqualsTheStateBefore) {
    struct Case {
        const char* name;
        bool cullFace, depthTest, depthWrite;
        bool withCommands;
    } cases[] = {
        {"all off", false, false, false, true},
        {"all on", true, true, true, true},
        {"cull only", true, false, false, true},
        {"depth writes only", false, false, true, true},
        {"all on, nothing queued", true, true, true, false},
    };
    for (const Case& c : cases) {
        // These plain GL calls bypass the default block, which still describes the previous row.
        // The block can match afterwards only if render reads the state from GL, even in the last
        // row where nothing is queued.
        setCapability(GL_CULL_FACE, c.cullFace);
        setCapability(GL_DEPTH_TEST, c.depthTest);
        glDepthMask(c.depthWrite ? GL_TRUE : GL_FALSE);
        if (c.withCommands) {
            for (ProbeCommand* command : {&probe("2-D", -1.0f), &probe("opaque", 0.0f, true, false),
                                          &probe("transparent", 0.0f, true, true), &probe("last 2-D", 2.0f)}) {
                renderer->addCommand(command);
            }
        }
        renderer->render();
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.cullFace) << c.name;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depthTest) << c.name;
        EXPECT_EQ(depthMask(), c.depthWrite) << c.name;
        const Block& mirror = *Block::defaultState;
        EXPECT_EQ(mirror.cullFace, c.cullFace) << c.name;
        EXPECT_EQ(mirror.depthTest, c.depthTest) << c.name;
        EXPECT_EQ(mirror.depthWrite, c.depthWrite) << c.name;
        // The depth test counts the other way round because its default is on. All off gives just
        // STATE_DEPTH_TEST; all on gives the cull face and depth write bits.
        const std::uint32_t expectedBits = (c.cullFace ? engine::RenderState::STATE_CULL_FACE : 0) |
                                           (c.depthTest ? 0 : engine::RenderState::STATE_DEPTH_TEST) |
                                           (c.depthWrite ? engine::RenderState::STATE_DEPTH_WRITE : 0);
        // Masks out the other bits, since blending may legitimately differ after a render.
        const std::uint32_t kept = engine::RenderState::STATE_CULL_FACE | engine::RenderState::STATE_DEPTH_TEST |
                                   engine::RenderState::STATE_DEPTH_WRITE;
        EXPECT_EQ(mirror.bits & kept, expectedBits) << c.name;
    }
}

TEST_F(RendererGlTest, BlendingStaysAsTheLastGroupLeftIt) {
    // Blending starts on, so finding it off afterwards shows that the opaque group's setting was
    // not undone.
    glEnable(GL_BLEND);
    renderer->addCommand(&probe("opaque", 0.0f, true, false));
    renderer->render();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(Block::defaultState->blend);
    EXPECT_TRUE(Block::defaultState->bits & engine::RenderState::STATE_BLEND);
}

// The same half-transparent red quad, drawn by a 2-D command on the left
// and by an opaque 3-D command on the right, over black. The blend function
// is set once before; the commands leave blending to their group.
TEST_F(RendererGlTest, GroupStateReachesThePixels) {
    glClearColor(0, 0, 0, 1);
    // glClear obeys the depth mask. With writes off the depth buffer would keep its old values,
    // and the opaque quad could fail its depth test.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Immediate-mode drawing takes its colour from glColor4f only through the fixed pipeline,
    // which program 0 selects.
    engine::GLStateCache::useProgram(0);
    engine::GLStateCache::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With identity matrices x runs from -1 to 1 across 64 pixels, so left = -1 fills columns 0 to
    // 31 and left = 0 fills columns 32 to 63. The two pixels read below lie in the middle of each
    // half.
    const auto halfRedQuad = [](float left) {
        glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
        glBegin(GL_QUADS); // counter-clockwise: front facing under culling
        glVertex2f(left, -1.0f);
        glVertex2f(left + 1.0f, -1.0f);
        glVertex2f(left + 1.0f, 1.0f);
        glVertex2f(left, 1.0f);
        glEnd();
    };
    // Replaces the journal function that probe installed; the two commands are reached below by
    // their order of creation.
    probe("2-D", 0.0f).func = [&] { halfRedQuad(-1.0f); };
    probe("opaque 3-D", 0.0f, true, false).func = [&] { halfRedQuad(0.0f); };
    renderer->addCommand(&commands[0]);
    renderer->addCommand(&commands[1]);
    renderer->render();
    // Source alpha 0.5 over black gives 0.5 * 255 = 127.5.
    const auto blended = readPixel(16, 32);
    // Blending half of 255 rounds either way in the driver: allow one step.
    EXPECT_NEAR(blended[0], 128, 1);
    EXPECT_EQ(blended[1], 0);
    EXPECT_EQ(blended[2], 0);
    const auto opaque = readPixel(48, 32);
    EXPECT_EQ(opaque[0], 255) << "blending is off for opaque 3-D commands";
    EXPECT_EQ(opaque[1], 0);
    EXPECT_EQ(opaque[2], 0);
}

TEST_F(RendererGlTest, AGroupCommandDrawsItsQueueWhereItIsExecuted) {
    engine::GroupCommand group;
    // Queue 0 is the one render starts from, so a group that got this id would refer to the main
    // queue.
    ASSERT_NE(group.getRenderQueueId(), 0);
    // Between push and pop, addCommand fills the group's queue. That queue is sorted by itself:
    // the inner negative command runs before the inner zero one, yet still after the outer first.
    renderer->pushGroup(group.getRenderQueueId());
    renderer->addCommand(&probe("inner zero", 0.0f));
    renderer->addCommand(&probe("inner negative", -1.0f));
    renderer->popGroup();
    renderer->addCommand(&probe("outer first", 0.0f));
    renderer->addCommand(&group);
    renderer->addCommand(&probe("outer last", 0.0f));
    renderer->render();
    EXPECT_EQ(journal, (Journal{"outer first", "inner negative", "inner zero", "outer last"}));
}

TEST_F(RendererGlTest, AQueueWhoseGroupWasNotAddedIsNotDrawnAndIsEmptied) {
    engine::GroupCommand group;
    renderer->pushGroup(group.getRenderQueueId());
    renderer->addCommand(&probe("inner", 0.0f));
    renderer->popGroup();
    renderer->render();
    // The first render drew nothing because no command referred to the queue. Adding the group now
    // would draw the inner command if it had survived that render.
    renderer->addCommand(&group);
    renderer->render();
    EXPECT_TRUE(journal.empty());
}

TEST_F(RendererGlTest, AGroupInsideItsOwnQueueIsNotDrawnAgain) {
    engine::GroupCommand group;
    renderer->pushGroup(group.getRenderQueueId());
    renderer->addCommand(&probe("inner", 0.0f));
    // Puts the group into the queue it draws. Executing it there would start the same queue again
    // without end, so the renderer has to skip it while that queue is being drawn.
    renderer->addCommand(&group);
    renderer->popGroup();
    renderer->addCommand(&group);
    renderer->render();
    EXPECT_EQ(journal, (Journal{"inner"}));
}

TEST_F(RendererGlTest, AReleasedGroupIdIsReusedBeforeANewQueueIsMade) {
    engine::GroupCommandManager* manager = renderer->getGroupCommandManager();
    int first = 0;
    {
        // The scope ends the group's life, and with that its id becomes free again.
        engine::GroupCommand group;
        first = group.getRenderQueueId();
    }
    engine::GroupCommand reused;
    EXPECT_EQ(reused.getRenderQueueId(), first);
    // The reused group still holds first, so this one needs a new queue. Had a queue been made for
    // the reused id too, this id would be higher than first + 1.
    engine::GroupCommand fresh;
    EXPECT_EQ(fresh.getRenderQueueId(), first + 1) << "no queue was made for the reused id";
    // Released twice in a row. If both were recorded, the two allocations below would return the
    // same id and two groups would share a queue.
    manager->releaseGroupId(fresh.getRenderQueueId());
    manager->releaseGroupId(fresh.getRenderQueueId());
    EXPECT_EQ(manager->allocateGroupId(), first + 1);
    EXPECT_EQ(manager->allocateGroupId(), first + 2) << "a double release hands the id out once";
}

TEST_F(RendererGlTest, UnbalancedPopKeepsQueueZero) {
    // Nothing was pushed, so the stack holds just queue 0. Removing it would leave addCommand
    // without a queue to fill.
    renderer->popGroup();
    renderer->addCommand(&probe("drawn", 0.0f));
    renderer->render();
    EXPECT_EQ(journal, (Journal{"drawn"}));
}

TEST_F(RendererGlTest, CommandsAddedWhileRenderingAreRefused) {
    // Created but not queued, so the call made from inside the other command is its one chance to
    // be drawn.
    ProbeCommand& late = probe("late", 0.0f);
    probe("adder", 0.0f).func = [&] {
        journal.push_back("adder");
        renderer->addCommand(&late);
    };
    renderer->addCommand(&commands.back());
    testing::internal::CaptureStderr();
    renderer->render();
    const std::string logged = testing::internal::GetCapturedStderr();
    // A second frame shows that the refused command was not merely postponed, and that the adder
    // did not stay queued.
    renderer->render();
    EXPECT_EQ(journal, (Journal{"adder"}));
    EXPECT_NE(logged.find("while rendering"), std::string::npos) << logged;
}

TEST_F(RendererGlTest, RenderBeforeItsGLSetUpDrawsNothingButEmptiesTheQueues) {
    // A renderer of its own, because the director's has been through its GL set-up already.
    auto fresh = std::make_unique<Renderer>();
    fresh->addCommand(&probe("never", 0.0f));
    fresh->render();
    // If the first render had left the command queued, the render after this set-up would draw it.
    fresh->initGLView();
    fresh->render();
    EXPECT_TRUE(journal.empty());
}

// The staging arrays hold 16384 vertices and 24576 indices; a command that
// alone exceeds either is refused with a log line instead of overrunning them.
TEST_F(RendererGlTest, ATrianglesCommandLargerThanTheStagingArraysIsRefused) {
    // The first row sits exactly on both limits and is accepted. The next two exceed one limit
    // each, so either check alone has to refuse; the index row adds 3 to keep whole triangles. The
    // last row has a negative count, which a test against the upper limit alone would let through.
    struct Case {
        int vertices;
        int indices;
        bool refused;
    } cases[] = {
        {Renderer::kMaxBatchVertices, Renderer::kMaxBatchIndices, false},
        {Renderer::kMaxBatchVertices + 1, 3, true},
        {3, Renderer::kMaxBatchIndices + 3, true},
        {-1, 3, true},
    };
    for (const Case& c : cases) {
        SizedTriangles command(c.vertices, c.indices);
        renderer->addCommand(&command);
        testing::internal::CaptureStderr();
        renderer->render();
        const std::string logged = testing::internal::GetCapturedStderr();
        // Nothing drawn is inspected; the presence or absence of the log text is what tells
        // refusal from acceptance.
        EXPECT_EQ(logged.find("triangles command") != std::string::npos, c.refused)
            << c.vertices << " vertices, " << c.indices << " indices: " << logged;
    }
}

TEST_F(RendererGlTest, TheBatcherBuffersExistAfterTheGLSetUp) {
    // Starts at -1, so a query that fails cannot pass for an unbound vertex array.
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "the set-up leaves no vertex array bound";
    if (engine::Configuration::getInstance()->supportsShareableVAO) {
        // The set-up recorded the batcher's layout in its own vertex array:
        // find it by binding each name GL could have given it.
        bool found = false;
        for (GLuint name = 1; name < 64 && !found; ++name) {
            if (glIsVertexArray(name) == GL_TRUE) {
                // Attribute settings belong to the bound vertex array, so each candidate has to be
                // bound before it can be queried.
                glBindVertexArray(name);
                GLint stride = 0;
                glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
                GLint normalized = GL_FALSE;
                glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
                // Stride and normalisation are tested together, so an array that matches in just
                // one of them is not taken for the batcher's.
                found = stride == 24 && normalized == GL_TRUE;
                glBindVertexArray(0);
            }
        }
        EXPECT_TRUE(found);
    }
}

// --- Visibility -------------------------------------------------------------------

class VisibilityGlTest : public RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // With a custom projection the default camera stays at the origin,
        // unrotated, with the identity projection.
        director->setProjection(engine::Director::Projection::CUSTOM);
        scene = new engine::Scene();
        director->setRunningScene(scene);
        // Gives up the reference from new. The director now keeps the scene alive, so the member
        // is valid only while the scene is running.
        scene->release();
        engine::Camera::setVisitingCamera(scene->getDefaultCamera());
    }

    void TearDown() override {
        // The default camera belongs to the scene, so the static pointer is cleared before the
        // director lets the scene go.
        engine::Camera::setVisitingCamera(nullptr);
        // TearDown also runs after a skipped set-up, when the director may never have been
        // fetched.
        if (director != nullptr) {
            director->setRunningScene(nullptr);
        }
        RendererGlTest::TearDown();
    }

    static Mat4 at(float x, float y, float z = 0.0f) {
        Mat4 transform;
        transform.translate(x, y, z);
        return transform;
    }

    engine::Scene* scene = nullptr;
};

// The default camera's view-projection is the identity here, so a point at
// x projects to (x + 1) * 32 on the 64-point-wide window: x = 1 is the right
// edge.
TEST_F(VisibilityGlTest, NodesAreVisibleWhenTheirCentreLiesInTheGrownView) {
    // Comparisons with NaN are false, so a centre that is not a number cannot lie inside the view.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    Mat4 scaled = at(1.0f, 0.0f);
    // Scaling enlarges the half extent, but that grows the view by single points while one unit of
    // x moves the centre by 32. A large scale therefore does not make this node visible.
    scaled.scale(4.0f, 1.0f, 1.0f);
    struct Case {
        const char* name;
        Mat4 transform;
        Size size;
        bool visible;
    } cases[] = {
        {"centre", at(0.0f, 0.0f), Size(0.0f, 0.0f), true},
        {"on the right edge", at(1.0f, 0.0f), Size(0.0f, 0.0f), true},
        {"on the bottom edge", at(0.0f, -1.0f), Size(0.0f, 0.0f), true},
        {"just beyond the right edge", at(1.01f, 0.0f), Size(0.0f, 0.0f), false},
        {"just below the bottom edge", at(0.0f, -1.01f), Size(0.0f, 0.0f), false},
        // Centre x = 0.5 + 1 = 1.5 -> 80 points; half extent 0.5 point.
        {"size moves the centre out", at(1.0f, 0.0f), Size(1.0f, 0.0f), false},
        // Centre x = 0.5 + 0.515625 -> 64.5 points, just past the view; the
        // half extent of 0.5 point grows the view to reach it.
        {"half extent grows the view", at(0.515625f, 0.0f), Size(1.0f, 0.0f), true},
        {"same centre without extent", at(1.015625f, 0.0f), Size(0.0f, 0.0f), false},
        {"scaled half extent", scaled, Size(0.5f, 0.0f), false},
        {"centre not a number", at(notANumber, 0.0f), Size(0.0f, 0.0f), false},
    };
    for (const Case& c : cases) {
        // The rows near an edge are close calls: x = 1.01 projects to 64.32 and x = 1.015625 to
        // 64.5, both past 64, while y = -1.01 falls to -0.32.
        EXPECT_EQ(renderer->isInVisibleArea(c.transform, c.size), c.visible) << c.name;
    }
}

TEST_F(VisibilityGlTest, TheProjectionDividesByW) {
    // At 90 degrees the view reaches as far sideways as it does forward, so at distance 20 its
    // edge is at x = 20. Without the division, x = 10 would project to (10 + 1) * 32 = 352 and be
    // rejected.
    scene->getDefaultCamera()->initPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    // 20 units in front of the camera, 10 to the side: half way to the edge
    // of a 90-degree view.
    EXPECT_TRUE(renderer->isInVisibleArea(at(10.0f, 0.0f, -20.0f), Size(0.0f, 0.0f)));
    // 25 / 20 = 1.25 projects to 2.25 * 32 = 72, beyond the 64 points of the window.
    EXPECT_FALSE(renderer->isInVisibleArea(at(25.0f, 0.0f, -20.0f), Size(0.0f, 0.0f)));
}

TEST_F(VisibilityGlTest, EveryOtherCameraSeesEverything) {
    const Mat4 farAway = at(100.0f, 100.0f);
    // Establishes that the default camera rejects this point, at 101 * 32 = 3232 points, so the
    // later results come from the change of camera.
    EXPECT_FALSE(renderer->isInVisibleArea(farAway, Size(0.0f, 0.0f)));
    auto* other = new engine::Camera();
    engine::Camera::setVisitingCamera(other);
    EXPECT_TRUE(renderer->isInVisibleArea(farAway, Size(0.0f, 0.0f)));
    engine::Camera::setVisitingCamera(nullptr);
    EXPECT_TRUE(renderer->isInVisibleArea(farAway, Size(0.0f, 0.0f)));
    other->release();
    // Back to the default camera, so that the missing scene alone accounts for the last result.
    engine::Camera::setVisitingCamera(scene->getDefaultCamera());
    director->setRunningScene(nullptr);
    EXPECT_TRUE(renderer->isInVisibleArea(farAway, Size(0.0f, 0.0f))) << "no running scene";
}

} // namespace
