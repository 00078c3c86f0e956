/*
 * Runs the director frame by frame on a hand-set clock and checks the order and the effects of
 * what each main loop does. The fake view, the journalling scene, the event listeners and a
 * scheduled update write into one shared list of strings, so a single comparison covers the order
 * across all of them. The director is a process-wide singleton, so the fixture purges it before
 * and after each test. Scene changes and the purge take effect only inside a main loop, which is
 * why tests request them, run a frame and then look.
 */
#include "engine/frame/director.h"

#include "engine/core/autorelease_pool.h"
#include "engine/core/event_custom.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/frame/console.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using engine::Director;
using engine::Mat4;
using engine::Vec2;
using view_fixtures::FakeGLView;
using Journal = std::vector<std::string>;

// Only the names listed here get a listener, so an event missing from this array would not show up
// in the journal and no expected sequence could notice it.
const char* const kDirectorEvents[] = {
    "director_before_update",
    "director_after_update",
    "director_before_draw",
    "director_before_set_next_scene",
    "director_after_set_next_scene",
    "director_after_visit",
    "director_after_draw",
    "director_projection_changed",
    "director_reset",
};

// A scene that notes the calls the director makes on it.
class JournalScene : public engine::Scene {
public:
    explicit JournalScene(Journal* journal) : journal_(journal) {}
    // Writes to the journal while being destroyed, so the journal has to outlive the scene. The
    // fixture ensures this by purging the director in TearDown, before its own members go.
    ~JournalScene() override { journal_->push_back("~scene"); }

    // The entry is written before the base class runs, so anything the base call sets off would be
    // journalled after it.
    void onEnter() override {
        journal_->push_back("onEnter");
        Scene::onEnter();
    }
    // Unlike onEnter, onExit and cleanup, the two transition hooks only journal and do not call
    // the base class.
    void onEnterTransitionFinished() override { journal_->push_back("onEnterTransitionFinished"); }
    void onExitTransitionStarting() override { journal_->push_back("onExitTransitionStarting"); }
    void onExit() override {
        journal_->push_back("onExit");
        Scene::onExit();
    }
    void cleanup() override {
        journal_->push_back("cleanup");
        Scene::cleanup();
    }
    // Draws nothing at all, which is why the renderer's counters can be expected to stay at zero
    // after a frame with this scene.
    void render(engine::Renderer* /*renderer*/, const Mat4& /*eyeTransform*/, const Mat4* /*eyeProjection*/) override {
        journal_->push_back("render");
    }

private:
    // Not owned; it points at the fixture's journal.
    Journal* journal_;
};

// A point through a column-major matrix, divided by w.
struct Projected {
    float x;
    float y;
    float z;
    float w;
};

// Element (row r, column c) is m[4 * c + r], so row(3) gives w. The undivided w is returned as
// well, because at the eye it is about zero and the divided x, y and z mean nothing there.
Projected project(const Mat4& m, float x, float y, float z) {
    auto row = [&](int r) { return m.m[r] * x + m.m[4 + r] * y + m.m[8 + r] * z + m.m[12 + r]; };
    float w = row(3);
    return {row(0) / w, row(1) / w, row(2) / w, w};
}

class DirectorTest : public ::testing::Test {
protected:
    static constexpr float kWidth = 1024.0f;
    static constexpr float kHeight = 768.0f;

    // The purge comes first so that a director left by an earlier test cannot bring its scene,
    // view or frame count along. The clock is reset before the new director can read it.
    void SetUp() override {
        purgeDirector();
        fakeTime = 0;
        director = Director::getInstance();
        // The lambda captures nothing; it can read fakeTime because that member is static.
        director->setTimeSource([] { return fakeTime; });
    }
    // Only the test's own reference to the view is dropped here. The purge may still add journal
    // entries, which is fine because the journal is a member and still exists.
    void TearDown() override {
        if (view != nullptr) {
            view->release();
        }
        purgeDirector();
    }

    // Two steps are needed: end only requests the purge, and the following mainLoop carries it
    // out. Asking for the existing instance avoids building a director just to destroy it.
    static void purgeDirector() {
        if (Director* existing = Director::getInstanceIfExists()) {
            existing->end();
            existing->mainLoop();
        }
    }

    // A 1024 x 768 view; the test keeps a reference of its own to it.
    void attachView() {
        view = FakeGLView::create(kWidth, kHeight);
        // The view journals too: its pollEvents and swapBuffers entries frame the steps of a drawn
        // frame.
        view->journal = &journal;
        director->setGLView(view);
    }

    void listenToDirectorEvents() {
        for (const char* name : kDirectorEvents) {
            std::string eventName = name;
            // The name is captured by value, since the lambda is called long after this loop has
            // ended.
            auto* listener = engine::EventListenerCustom::create(
                eventName, [this, eventName](engine::EventCustom*) { journal.push_back(eventName); });
            director->getEventDispatcher()->addEventListenerWithPriority(listener, 1);
        }
    }

    // Notes each update twice: as a journal entry for its place in the frame, and as a delta for
    // tests that check the time passed on.
    void scheduleJournalUpdate() {
        director->getScheduler()->scheduleUpdate(
            [this](float dt) {
                journal.push_back("update");
                updateDeltas.push_back(dt);
            },
            this, 0, false);
    }

    // The autorelease pool holds the new scene until it is next cleared, so a test must hand the
    // scene to the director before the frame ends if it is to survive.
    JournalScene* makeScene() {
        auto* scene = new JournalScene(&journal);
        scene->autorelease();
        return scene;
    }

    // In nanoseconds: a step of 16'666'999 is expected to give a delta of 16666 microseconds.
    static inline std::int64_t fakeTime = 0;
    Director* director = nullptr;
    FakeGLView* view = nullptr;
    Journal journal;
    std::vector<float> updateDeltas;
};

TEST_F(DirectorTest, FrameRunsItsStepsInOrder) {
    attachView();
    listenToDirectorEvents();
    scheduleJournalUpdate();
    director->runFirstScene(makeScene());
    // Drops what attaching the view and queueing the scene may have noted, so that the comparison
    // covers one frame only.
    journal.clear();
    director->mainLoop();
    EXPECT_EQ(journal, (Journal{"pollEvents", "director_before_update", "update", "director_after_update",
                                "director_before_draw", "director_before_set_next_scene", "onEnter",
                                "onEnterTransitionFinished", "director_after_set_next_scene", "render",
                                "director_after_visit", "director_after_draw", "swapBuffers"}));
    // With no scene waiting, the second frame has neither the set_next_scene events nor the enter
    // calls; the rest is unchanged.
    journal.clear();
    director->mainLoop();
    EXPECT_EQ(journal, (Journal{"pollEvents", "director_before_update", "update", "director_after_update",
                                "director_before_draw", "render", "director_after_visit", "director_after_draw",
                                "swapBuffers"}));
    EXPECT_EQ(director->getTotalFrames(), 2u);
}

TEST_F(DirectorTest, ListenersHearNothingBeforeTheFirstViewAndTheResetLast) {
    listenToDirectorEvents();
    director->mainLoop();
    EXPECT_TRUE(journal.empty()) << "the dispatcher is off until the director has a view";
    attachView();
    EXPECT_TRUE(journal.empty()) << "not even the first projection change";
    director->setProjection(Director::Projection::TWO_D);
    EXPECT_EQ(journal, (Journal{"director_projection_changed"}));
    director->runFirstScene(makeScene());
    director->mainLoop();
    journal.clear();
    director->end();
    EXPECT_TRUE(journal.empty()) << "end only asks the next main loop to purge";
    director->mainLoop();
    // The scene exits and is cleaned up before the reset event, but is destroyed after it, so a
    // listener for the reset is called while the scene object still exists.
    EXPECT_EQ(journal, (Journal{"onExit", "cleanup", "director_reset", "~scene"}));
}

TEST_F(DirectorTest, DeltaTimeIsZeroAfterStartAndResumeAndCountsWholeMicroseconds) {
    attachView();
    scheduleJournalUpdate();
    director->runFirstScene(makeScene());
    // These 5 ms pass before the first frame and must not count: the first delta is zero.
    fakeTime += 5'000'000;
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    // 16'666'999 ns are 16666 whole microseconds; the remaining 999 ns are cut off, not rounded up
    // to 16667.
    fakeTime += 16'666'999;
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 16666.0f / 1000000.0f);
    // Puts the clock back by one microsecond, which would give a delta of -1 microsecond if it
    // were not held at zero.
    fakeTime -= 1'000;
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f) << "never negative";
    director->pause();
    director->resume();
    // The 40 ms since the last frame are dropped because resume starts the timing afresh.
    fakeTime += 40'000'000;
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    EXPECT_EQ(updateDeltas, (std::vector<float>{0.0f, 16666.0f / 1000000.0f, 0.0f, 0.0f}));
}

TEST_F(DirectorTest, PausedFramesDrawButRunNoUpdates) {
    attachView();
    listenToDirectorEvents();
    scheduleJournalUpdate();
    director->runFirstScene(makeScene());
    director->mainLoop();
    director->pause();
    // Pausing lowers the rate to four frames per second; resume brings back the former 1/60
    // second.
    EXPECT_EQ(director->getAnimationInterval(), 0.25f);
    journal.clear();
    director->mainLoop();
    // Polling, drawing and swapping go on, while the update and both events around it are missing.
    EXPECT_EQ(journal, (Journal{"pollEvents", "director_before_draw", "render", "director_after_visit",
                                "director_after_draw", "swapBuffers"}));
    director->resume();
    EXPECT_EQ(director->getAnimationInterval(), static_cast<float>(1.0 / 60));
    journal.clear();
    director->mainLoop();
    // Index 2 follows pollEvents and director_before_update.
    EXPECT_EQ(journal.at(2), "update");
}

TEST_F(DirectorTest, DrawCountersAreZeroedOnlyWhileASceneRuns) {
    attachView();
    engine::Renderer* renderer = director->getRenderer();
    // Arbitrary non-zero values: they survive the frame without a scene and are gone after the
    // frame with one.
    renderer->addDrawnBatches(5);
    renderer->addDrawnVertices(7);
    director->mainLoop();
    EXPECT_EQ(renderer->getDrawnBatches(), 5);
    EXPECT_EQ(renderer->getDrawnVertices(), 7);
    director->runFirstScene(makeScene());
    director->mainLoop();
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
    EXPECT_EQ(renderer->getDrawnVertices(), 0);
}

TEST_F(DirectorTest, WithoutAViewTheFrameStillRunsTheScheduler) {
    scheduleJournalUpdate();
    director->runFirstScene(makeScene());
    director->mainLoop();
    // No view means no pollEvents, render or swapBuffers entries, yet the waiting scene still
    // becomes the running one. The update comes before the scene enters, as in a frame with a
    // view.
    EXPECT_EQ(journal, (Journal{"update", "onEnter", "onEnterTransitionFinished"}));
    EXPECT_EQ(director->getVisibleSize(), engine::Size());
    EXPECT_EQ(director->convertWindowToGL(Vec2(3.0f, 4.0f)).x, 0.0f);
}

TEST_F(DirectorTest, PerspectiveProjectionSpansTheWindowAtTheEyeDistance) {
    attachView();
    ASSERT_EQ(director->getProjection(), Director::Projection::THREE_D);
    const Mat4& projection = director->getProjectionMatrix(0);
    // The view is 1.1547005 high at distance 1, so it reaches the window's 768 at distance 768 /
    // 1.1547005 = 665.1.
    const float eyeZ = kHeight / 1.1547005f;
    EXPECT_NEAR(eyeZ, 665.1f, 0.01f);
    // The window's plane z = 0 fills the view exactly.
    for (auto [x, y, ndcX, ndcY] : {std::tuple{0.0f, 0.0f, -1.0f, -1.0f}, std::tuple{kWidth, kHeight, 1.0f, 1.0f},
                                    std::tuple{kWidth / 2, kHeight / 2, 0.0f, 0.0f}}) {
        Projected p = project(projection, x, y, 0.0f);
        EXPECT_NEAR(p.x, ndcX, 1e-5f);
        EXPECT_NEAR(p.y, ndcY, 1e-5f);
    }
    // The eye sits at z = 665.1 (w vanishes there); near is 10 in front of
    // it and far is eye distance + height / 2 = 1049.1 in front of it.
    EXPECT_NEAR(project(projection, kWidth / 2, kHeight / 2, eyeZ).w, 0.0f, 1e-3f);
    // Near plane: z = 665.1 - 10 = 655.1 must land on -1. The far plane below lies at z = 665.1 -
    // 1049.1 = -384 and must land on 1.
    EXPECT_NEAR(project(projection, kWidth / 2, kHeight / 2, eyeZ - 10.0f).z, -1.0f, 1e-4f);
    EXPECT_NEAR(project(projection, kWidth / 2, kHeight / 2, eyeZ - (eyeZ + kHeight / 2)).z, 1.0f, 1e-4f);
    // The eye's position is part of the projection matrix, so the model-view matrix has to stay
    // the identity; moving the eye there as well would shift the scene twice.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(director->getMatrix(Director::MatrixStackType::MODELVIEW).m[i], Mat4::IDENTITY.m[i]);
    }
}

TEST_F(DirectorTest, WindowCornersConvertToGLCoordinates) {
    attachView();
    struct Corner {
        Vec2 window;
        Vec2 gl;
    };
    // Window y runs down and GL y runs up, so y becomes 768 - y: the last point, (512, 192), turns
    // into (512, 576).
    const Corner corners[] = {{{0, 0}, {0, kHeight}},
                              {{0, kHeight}, {0, 0}},
                              {{kWidth, 0}, {kWidth, kHeight}},
                              {{kWidth, kHeight}, {kWidth, 0}},
                              {{kWidth / 2, kHeight / 4}, {kWidth / 2, kHeight * 3 / 4}}};
    for (Director::Projection kind : {Director::Projection::TWO_D, Director::Projection::THREE_D}) {
        director->setProjection(kind);
        for (const Corner& corner : corners) {
            Vec2 gl = director->convertWindowToGL(corner.window);
            EXPECT_NEAR(gl.x, corner.gl.x, 0.01f) << static_cast<int>(kind);
            EXPECT_NEAR(gl.y, corner.gl.y, 0.01f) << static_cast<int>(kind);
        }
    }
}

TEST_F(DirectorTest, OnlyTheTwoKnownMatrixStacksChange) {
    using Stack = Director::MatrixStackType;
    // A value that names neither of the known stacks.
    const auto unknown = static_cast<Stack>(2);
    Mat4 moved;
    moved.translate(1.0f, 2.0f, 3.0f);
    director->pushMatrix(Stack::MODELVIEW);
    director->loadMatrix(Stack::MODELVIEW, moved);
    // If any of these three calls fell through to the model-view stack, the loaded identity or the
    // pop would turn its x translation from 1 back to 0.
    director->pushMatrix(unknown);
    director->loadMatrix(unknown, Mat4::IDENTITY);
    director->popMatrix(unknown);
    EXPECT_EQ(director->getMatrix(Stack::MODELVIEW).m[12], 1.0f);
    // The push above saved the identity, so this pop brings the x translation back to 0.
    director->popMatrix(Stack::MODELVIEW);
    EXPECT_EQ(director->getMatrix(Stack::MODELVIEW).m[12], 0.0f);
    Mat4 clip = director->getClipTransform();
    EXPECT_EQ(clip.m[0], 1.0f);
}

TEST_F(DirectorTest, EndPurgesAtTheNextMainLoopAndGetInstanceBuildsANewDirector) {
    attachView();
    director->runFirstScene(makeScene());
    director->mainLoop();
    engine::Configuration* configurationBefore = engine::Configuration::getInstance();
    ASSERT_FALSE(configurationBefore->getValue("gl.vendor").isNull());
    director->end();
    EXPECT_EQ(Director::getInstanceIfExists(), director);
    director->mainLoop();
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
    // The view can still be asked after the purge because the test holds its own reference.
    EXPECT_EQ(view->endCount(), 1);
    EXPECT_FALSE(view->isOpenGLReady());
    EXPECT_EQ(journal.back(), "~scene");
    // The singletons went with it: the configuration is a new one.
    EXPECT_TRUE(engine::Configuration::getInstance()->getValue("gl.vendor").isNull());
    // From here on the fixture's director pointer refers to a destroyed object; TearDown is
    // unaffected because it looks the instance up again.
    Director* fresh = Director::getInstance();
    EXPECT_EQ(fresh->getTotalFrames(), 0u);
    EXPECT_EQ(fresh->getRunningScene(), nullptr);
    EXPECT_EQ(fresh->getOpenGLView(), nullptr);
    fresh->mainLoop();
    EXPECT_EQ(fresh->getTotalFrames(), 1u);
}

TEST_F(DirectorTest, StoppedAnimationDrawsNothingAndKeepsThePool) {
    struct Tracked : engine::Ref {
        explicit Tracked(bool* destroyed) : destroyed(destroyed) {}
        ~Tracked() override { *destroyed = true; }
        // Points at a local of the test, since the object itself is gone by the time the result is
        // read.
        bool* destroyed;
    };
    attachView();
    bool destroyed = false;
    (new Tracked(&destroyed))->autorelease();
    director->stopAnimation();
    director->mainLoop();
    // A stopped main loop does not even poll the view, and the pooled object stays alive until a
    // frame really runs.
    EXPECT_EQ(view->pollCount(), 0);
    EXPECT_FALSE(destroyed);
    director->startAnimation();
    director->mainLoop();
    EXPECT_EQ(view->pollCount(), 1);
    EXPECT_TRUE(destroyed) << "the pool is cleared after the frame";
}

TEST_F(DirectorTest, LogCopiesMessagesToTheConsoleOnlyWhileItForwards) {
    engine::Console* console = director->getConsole();
    ASSERT_NE(console, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    engine::log("before %d", 1);
    console->setForwardDebugMessages(true);
    // Long enough to show that a message of 20000 characters reaches the console uncut.
    std::string longText(20000, 'z');
    engine::log("%s", longText.c_str());
    // The %c writes a zero character into the text, which ends the message there: only "ab" is
    // queued.
    engine::log("ab%cde", 0);
    console->setForwardDebugMessages(false);
    engine::log("after");
    // The captured output is thrown away; capturing merely keeps the long message out of the test
    // log.
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(console->getQueuedDebugMessages(), (std::vector<std::string>{longText, "ab"}));
}

TEST_F(DirectorTest, LogFromAnotherThreadNeverBuildsTheDirector) {
    // SetUp has built a director, so it must go first, or the check below could not tell whether
    // logging created one.
    purgeDirector();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::thread([] { engine::log("from a worker"); }).join();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
    director = Director::getInstance();
}

} // namespace

TEST_F(DirectorTest, ReplacedSceneLeavesAndIsCleanedUpAtTheNextFrame) {
    attachView();
    director->runFirstScene(makeScene());
    director->mainLoop();
    journal.clear();
    JournalScene* second = makeScene();
    director->replaceScene(second);
    // Nothing changes before the frame: the running scene stays.
    EXPECT_EQ(journal, Journal{});
    // Drops the pool's hold on the second scene, so it lives on only if the director keeps its own
    // reference while the scene waits.
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), second);
    const Journal expected{"pollEvents", "onExitTransitionStarting",  "onExit", "cleanup",    "~scene",
                           "onEnter",    "onEnterTransitionFinished", "render", "swapBuffers"};
    // The old scene is destroyed before the new one enters, so the two are never active together.
    EXPECT_EQ(journal, expected);
}

TEST_F(DirectorTest, ReplacingWithoutARunningSceneStartsTheFirstScene) {
    attachView();
    JournalScene* first = makeScene();
    director->replaceScene(first);
    // A null scene is ignored and does not cancel the one already waiting.
    director->replaceScene(nullptr);
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), first);
    // A replacement before the first frame: only the last scene ever starts.
    journal.clear();
    director->replaceScene(makeScene());
    JournalScene* third = makeScene();
    director->replaceScene(third);
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), third);
    // The scene replaced while still waiting never enters, so a single onEnter, that of the third
    // scene, is noted.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "onEnter"), 1);
}
