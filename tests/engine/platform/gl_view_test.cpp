/*
 * Checks how a view turns platform touches into touch events and how it maps a design size onto
 * the frame. The touch tests feed raw ids and frame coordinates to the view's handlers; the events
 * come back through the director's dispatcher to a listener that stores them in `records`, which
 * the tests compare with the static slot table. The resolution tests need no listener: they set a
 * design size and policy, then read back scale, visible area and viewport. Slots, director and
 * default camera viewport are shared by the whole process, so state can outlive a single test.
 */
#include "engine/core/autorelease_pool.h"
#include "engine/core/event_listener_touch.h"
#include "engine/core/event_touch.h"
#include "engine/core/touch.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"
#include "engine/scene/camera.h"
#include "engine/scene/event_dispatcher.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using engine::Camera;
using engine::Director;
using engine::EventTouch;
using engine::GLView;
using engine::ResolutionPolicy;
using engine::Size;
using engine::Touch;
using view_fixtures::FakeGLView;

// One dispatched touch event as a listener saw it.
struct TouchRecord {
    EventTouch::EventCode code;
    // Runs parallel to `points`: the same index in both describes one touch.
    std::vector<int> slots;
    std::vector<engine::Vec2> points;
};

// A windowless view on the director's dispatcher, with a listener that
// records every touch event. The touch slots are process-wide, so the
// fixture cancels whatever a test left held.
class GLViewTouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        director->getEventDispatcher()->setEnabled(true);
        view = FakeGLView::create(1920.0f, 1200.0f);
        listener = engine::EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = record();
        listener->onTouchesMoved = record();
        listener->onTouchesEnded = record();
        listener->onTouchesCancelled = record();
        director->getEventDispatcher()->addEventListenerWithPriority(listener, 1);
    }

    void TearDown() override {
        // Ids are copied out first because each cancel erases its entry from `touchIdToSlot`,
        // which would invalidate the iterator of a loop running over the map itself.
        std::vector<std::intptr_t> held;
        for (const auto& [id, slot] : GLView::touchIdToSlot) {
            held.push_back(id);
        }
        for (std::intptr_t id : held) {
            cancel(id);
        }
        // Checks that bits and map agree once nothing is held. A bit left set would shift the slot
        // numbers the next test expects.
        EXPECT_EQ(GLView::usedTouchSlotBits, 0);
        // Comes after the cancels, which still dispatch through the view and listener, and before
        // the fixture is destroyed, since the callbacks hold its `this` pointer.
        director->getEventDispatcher()->removeEventListener(listener);
        view->release();
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }

    std::function<void(const std::vector<Touch*>&, engine::Event*)> record() {
        return [this](const std::vector<Touch*>& touches, engine::Event* event) {
            TouchRecord entry{static_cast<EventTouch*>(event)->getEventCode(), {}, {}};
            for (Touch* touch : touches) {
                // `getId()` gives the slot number, not the platform id passed to the handlers.
                // Values are copied because the view updates a Touch in place on later moves and
                // drops it when the touch ends.
                entry.slots.push_back(touch->getId());
                entry.points.push_back(touch->getPoint());
            }
            records.push_back(entry);
        };
    }

    // The handlers take a count and parallel arrays; with a count of 1, the address of each
    // by-value parameter serves as an array of one.
    void begin(std::intptr_t id, float x = 0.0f, float y = 0.0f) { view->handleTouchesBegin(1, &id, &x, &y); }
    void move(std::intptr_t id, float x = 0.0f, float y = 0.0f) { view->handleTouchesMove(1, &id, &x, &y); }
    void end(std::intptr_t id, float x = 0.0f, float y = 0.0f) { view->handleTouchesEnd(1, &id, &x, &y); }
    void cancel(std::intptr_t id, float x = 0.0f, float y = 0.0f) { view->handleTouchesCancel(1, &id, &x, &y); }

    Director* director = nullptr;
    FakeGLView* view = nullptr;
    engine::EventListenerTouchAllAtOnce* listener = nullptr;
    std::vector<TouchRecord> records;
};

TEST_F(GLViewTouchTest, FifteenSlotsFillLowestFirstAndAFreedSlotIsReused) {
    for (int i = 0; i < 15; ++i) {
        begin(100 + i);
    }
    // Fatal on failure, because the loop below indexes `records` up to 14.
    ASSERT_EQ(records.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(records[i].slots, std::vector<int>{i});
    }
    // One bit per held slot: 15 slots fill bits 0 to 14, which is 0x7FFF.
    EXPECT_EQ(GLView::usedTouchSlotBits, 0x7FFF);

    begin(115);
    EXPECT_EQ(records.size(), 15u) << "a sixteenth touch is ignored";
    EXPECT_EQ(GLView::touchIdToSlot.count(115), 0u);

    // Id 103 was the fourth to begin, so it holds slot 3; ending it clears bit 3 and leaves
    // 0x7FF7.
    end(103);
    ASSERT_EQ(records.size(), 16u);
    EXPECT_EQ(records.back().code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(GLView::usedTouchSlotBits, 0x7FFF & ~(1 << 3));

    begin(200);
    ASSERT_EQ(records.size(), 17u);
    EXPECT_EQ(records.back().slots, std::vector<int>{3}) << "the lowest free slot is taken";
}

TEST_F(GLViewTouchTest, OneCallBeginsSeveralTouchesInOneEvent) {
    // The second 7 repeats an id from the same call, so the first must already be registered when
    // the third entry is handled.
    std::intptr_t ids[] = {7, 8, 7};
    float xs[] = {1, 2, 3};
    float ys[] = {4, 5, 6};
    view->handleTouchesBegin(3, ids, xs, ys);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].slots, (std::vector<int>{0, 1})) << "an id already held is skipped";
}

TEST_F(GLViewTouchTest, HeldIdsDoNotBeginAgainAndUnknownIdsDoNothing) {
    begin(5);
    records.clear();
    begin(5);
    move(6);
    end(6);
    cancel(6);
    EXPECT_TRUE(records.empty());
    // Only bit 0 is set: id 5 still holds slot 0, and id 6 never took one.
    EXPECT_EQ(GLView::usedTouchSlotBits, 1);
}

TEST_F(GLViewTouchTest, PointsAreConvertedIntoTheDesignWithTheirHistory) {
    // 1280 x 720 shown whole on 1920 x 1200: scale 1.5, bars of 60 above and below.
    view->setDesignResolutionSize(1280.0f, 720.0f, ResolutionPolicy::SHOW_ALL);
    // x is 300 / 1.5 = 200; y loses the bar first, (160 - 60) / 1.5 = 66.67. On the first contact,
    // start and previous point both equal the current one.
    begin(1, 300.0f, 160.0f);
    Touch* touch = GLView::touchSlots[0];
    ASSERT_NE(touch, nullptr);
    EXPECT_FLOAT_EQ(touch->getPoint().x, 200.0f);
    EXPECT_FLOAT_EQ(touch->getPoint().y, 100.0f / 1.5f);
    EXPECT_FLOAT_EQ(touch->getStartPoint().x, 200.0f);
    EXPECT_FLOAT_EQ(touch->getPreviousPoint().x, 200.0f);

    std::intptr_t id = 1;
    float x = 450.0f;
    float y = 160.0f;
    float force = 0.5f;
    float maxForce = 2.0f;
    // 450 / 1.5 = 300 becomes the current point, the old 200 moves to previous, and start stays.
    // The `touch` pointer remains valid because the move updates the same object.
    view->handleTouchesMove(1, &id, &x, &y, &force, &maxForce);
    EXPECT_FLOAT_EQ(touch->getPoint().x, 300.0f);
    EXPECT_FLOAT_EQ(touch->getPreviousPoint().x, 200.0f);
    EXPECT_FLOAT_EQ(touch->getStartPoint().x, 200.0f);
    EXPECT_FLOAT_EQ(touch->getCurrentForce(), 0.5f);
    EXPECT_FLOAT_EQ(touch->getMaxForce(), 2.0f);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].code, EventTouch::EventCode::MOVED);
}

TEST_F(GLViewTouchTest, AnEndedTouchIsReleasedAfterItsEvent) {
    begin(9);
    Touch* touch = GLView::touchSlots[0];
    // This extra reference keeps the object alive past the cancel, so its count can still be read;
    // the release at the end balances it.
    touch->retain();
    cancel(9, 30.0f, 40.0f);
    EXPECT_EQ(touch->getReferenceCount(), 1u) << "the slot gave up its reference";
    EXPECT_EQ(GLView::touchSlots[0], nullptr);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].code, EventTouch::EventCode::CANCELLED);
    EXPECT_FLOAT_EQ(records[1].points[0].x, 30.0f);
    touch->release();
}

// --- The mapping as the view keeps it ---------------------------------------

class GLViewResolutionTest : public ::testing::Test {
protected:
    void TearDown() override {
        view->release();
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }

    FakeGLView* view = FakeGLView::create(1920.0f, 1200.0f);
};

TEST_F(GLViewResolutionTest, AZeroDesignSideChangesNothing) {
    // One zero side rejects the whole call: neither the valid 720 nor the policy is stored.
    view->setDesignResolutionSize(0.0f, 720.0f, ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(1920.0f, 1200.0f)) << "the frame size stood in";
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::UNSET);
}

TEST_F(GLViewResolutionTest, ADesignSetBeforeTheFrameWaitsForIt) {
    FakeGLView* empty = FakeGLView::create(0.0f, 0.0f);
    empty->setDesignResolutionSize(1280.0f, 720.0f, ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(empty->getDesignResolutionSize(), Size(1280.0f, 720.0f));
    EXPECT_FLOAT_EQ(empty->getScaleX(), 1.0f) << "stored, not applied";
    // Once the frame is known, the explicit update applies the stored design: 1920 / 1280 and 1080
    // / 720 both give 1.5.
    empty->setFrameSize(1920.0f, 1080.0f);
    empty->updateDesignResolutionSize();
    EXPECT_FLOAT_EQ(empty->getScaleX(), 1.5f);
    EXPECT_EQ(Director::getInstance()->getWindowSize(), Size(1280.0f, 720.0f)) << "the director follows the design";
    empty->release();
}

TEST_F(GLViewResolutionTest, NoBorderShowsOnlyPartOfTheDesign) {
    // The larger ratio wins, 1200 / 720 = 1.667 over 1920 / 1280 = 1.5. The frame then shows 1920
    // / 1.667 = 1152 design units across, and the hidden 128 split into 64 per side.
    view->setDesignResolutionSize(1280.0f, 720.0f, ResolutionPolicy::NO_BORDER);
    EXPECT_FLOAT_EQ(view->getVisibleSize().width, 1152.0f);
    EXPECT_FLOAT_EQ(view->getVisibleSize().height, 720.0f);
    EXPECT_FLOAT_EQ(view->getVisibleOrigin().x, 64.0f);
    EXPECT_FLOAT_EQ(view->getVisibleOrigin().y, 0.0f);
    engine::Rect visible = view->getVisibleRect();
    EXPECT_FLOAT_EQ(visible.origin.x, 64.0f);
    EXPECT_FLOAT_EQ(visible.size.width, 1152.0f);
}

TEST_F(GLViewResolutionTest, ShowAllShowsTheWholeDesign) {
    view->setDesignResolutionSize(1280.0f, 720.0f, ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(view->getVisibleSize(), Size(1280.0f, 720.0f));
    EXPECT_FLOAT_EQ(view->getVisibleOrigin().x, 0.0f);
    // The visible origin is in design units and stays 0, while the viewport is in frame pixels and
    // starts above the 60 pixel bar.
    EXPECT_FLOAT_EQ(view->getViewPortRect().origin.y, 60.0f);
}

TEST_F(GLViewResolutionTest, TheViewportInPointsBecomesTheCamerasDefault) {
    view->setDesignResolutionSize(1280.0f, 720.0f, ResolutionPolicy::SHOW_ALL);
    // Positions are scaled and then shifted by the viewport origin: 10 * 1.5 + 0 = 15 and 20 * 1.5
    // + 60 = 90. Sizes are only scaled, giving 1920 by 1080.
    view->setViewPortInPoints(10.0f, 20.0f, 1280.0f, 720.0f);
    EXPECT_FLOAT_EQ(Camera::defaultViewport.left, 15.0f);
    EXPECT_FLOAT_EQ(Camera::defaultViewport.bottom, 90.0f);
    EXPECT_FLOAT_EQ(Camera::defaultViewport.width, 1920.0f);
    EXPECT_FLOAT_EQ(Camera::defaultViewport.height, 1080.0f);
}

} // namespace
