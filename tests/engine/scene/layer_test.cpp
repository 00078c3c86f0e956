/*
 * Checks that a layer's touch, keyboard and accelerometer switches add and remove listeners that
 * forward events to its hooks. The fixture puts a recording layer into an entered scene and sends
 * hand-made events through the director's dispatcher. Each hook that runs appends a line to a list
 * shared with the fixture, and the tests compare that list after flipping a switch. Dispatching
 * happens inside the call, so the list can be read straight afterwards.
 */
#include "engine/scene/layer.h"

#include "engine/core/event_acceleration.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/event_listener_acceleration.h"
#include "engine/core/event_listener_keyboard.h"
#include "engine/core/event_listener_touch.h"
#include "engine/core/event_touch.h"
#include "engine/core/touch.h"
#include "engine/frame/director.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene.h"
#include "tests/engine/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;
using scene_testing::SceneGraphTest;
using Calls = std::vector<std::string>;

// A layer that records which of its hooks the listeners called.
class RecordingLayer : public Layer {
public:
    // The private constructor makes this the way to get a layer: it is handed to the autorelease
    // pool, so the caller must add it to a parent or retain it before the pool drains.
    static RecordingLayer* create(Calls* calls) {
        auto* layer = new RecordingLayer(calls);
        layer->init();
        layer->autorelease();
        return layer;
    }

    bool onTouchBegan(Touch* /*touch*/, Event* /*event*/) override {
        calls_->push_back("touch began");
        // Claims the touch; the one-by-one test expects the matching ended call to follow.
        return true;
    }
    void onTouchEnded(Touch* /*touch*/, Event* /*event*/) override { calls_->push_back("touch ended"); }
    void onTouchesBegan(const std::vector<Touch*>& touches, Event* /*event*/) override {
        // The count and the plural wording tell a batch delivery from a one-by-one call in the
        // recorded list.
        calls_->push_back("touches began " + std::to_string(touches.size()));
    }
    void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* /*event*/) override {
        calls_->push_back("pressed " + std::to_string(static_cast<int>(keyCode)));
    }
    void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* /*event*/) override {
        calls_->push_back("released " + std::to_string(static_cast<int>(keyCode)));
    }
    void onAcceleration(Acceleration* acceleration, Event* /*event*/) override {
        // The cast keeps the text short: a reading of 3.0 is recorded as "acceleration 3", without
        // decimals.
        calls_->push_back("acceleration " + std::to_string(static_cast<int>(acceleration->x)));
    }

private:
    explicit RecordingLayer(Calls* calls) : calls_(calls) {}

    // Borrowed from the fixture, whose list must outlive the layer.
    Calls* calls_;
};

// A running scene on an enabled dispatcher holding one recording layer.
class LayerTest : public SceneGraphTest {
protected:
    void SetUp() override {
        SceneGraphTest::SetUp();
        // Comes before the layer is created, because the layer takes its size from the window.
        attachView(kWidth, kHeight);
        dispatcher = director->getEventDispatcher();
        dispatcher->setEnabled(true);
        scene = Scene::create();
        // The fixture's own reference keeps the scene alive when a test drains the pool; tear-down
        // gives it back.
        scene->retain();
        director->setRunningScene(scene);
        layer = RecordingLayer::create(&calls);
        scene->addChild(layer);
        // Entered last, with the layer already a child, so that the layer enters along with the
        // scene.
        scene->onEnter();
    }

    void TearDown() override {
        scene->onExit();
        // The director lets go of the scene before the fixture releases it, so it is not left
        // pointing at a destroyed one.
        director->setRunningScene(nullptr);
        scene->release();
        SceneGraphTest::TearDown();
    }

    // The event lives on the stack and borrows the fixture's one touch, so neither may be needed
    // by a listener after the dispatch returns.
    void dispatchTouch(EventTouch::EventCode code) {
        EventTouch event;
        event.setEventCode(code);
        event.setTouches({&touch});
        dispatcher->dispatchEvent(&event);
    }

    // Sends two separate events, so a listening layer records two entries for each call.
    void pressAndRelease(int code) {
        EventKeyboard press(static_cast<EventKeyboard::KeyCode>(code), true);
        EventKeyboard release(static_cast<EventKeyboard::KeyCode>(code), false);
        dispatcher->dispatchEvent(&press);
        dispatcher->dispatchEvent(&release);
    }

    static constexpr float kWidth = 320.0f;
    static constexpr float kHeight = 200.0f;

    EventDispatcher* dispatcher = nullptr;
    Scene* scene = nullptr;
    RecordingLayer* layer = nullptr;
    Touch touch;
    Calls calls;
};

TEST_F(LayerTest, CoversTheWindowAndPlacesItsCornerAtItsPosition) {
    EXPECT_EQ(layer->getContentSize(), Size(kWidth, kHeight));
    // With the anchor ignored for positioning, the position places the layer's corner even though
    // the anchor point stays at the centre.
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_FLOAT_EQ(layer->getAnchorPoint().x, 0.5f);
    EXPECT_FLOAT_EQ(layer->getAnchorPoint().y, 0.5f);
    layer->setTag(7);
    EXPECT_EQ(layer->getDescription(), "<Layer | Tag = 7>");
    // From here on the starting state is checked: every switch is off, yet the touch mode and
    // swallowing already have values for the first switch-on.
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_FALSE(layer->isKeyboardEnabled());
    EXPECT_FALSE(layer->isAccelerometerEnabled());
    EXPECT_EQ(layer->getTouchMode(), Layer::ALL_AT_ONCE);
    EXPECT_TRUE(layer->isSwallowsTouches());
}

TEST_F(LayerTest, TouchSwitchRegistersOneAllAtOnceListenerThatCallsTheHooks) {
    layer->setTouchEnabled(true);
    EventListener* first = layer->getTouchListener();
    layer->setTouchEnabled(true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(layer->getTouchListener(), first) << "turning touch on twice makes one listener";
    EXPECT_EQ(first->getType(), EventListener::Type::TOUCH_ALL_AT_ONCE);
    // The listener is tied to the layer's node, which is what lets pausing or removing the layer
    // affect it.
    EXPECT_EQ(first->getNode(), layer);

    dispatchTouch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(calls, Calls({"touches began 1"}));

    layer->setTouchEnabled(false);
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    dispatchTouch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(calls.size(), 1u) << "no delivery once touch is off";
}

TEST_F(LayerTest, ModeChangedWhileOffOnlyTakesEffectAtTheNextSwitchOn) {
    // While touch is off, the mode and the swallow setting are merely stored; neither setter may
    // create a listener.
    layer->setTouchMode(Layer::ONE_BY_ONE);
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    layer->setSwallowsTouches(false);
    EXPECT_EQ(layer->getTouchListener(), nullptr);

    layer->setTouchEnabled(true);
    // The cast gives null for any other listener type, so it checks the stored mode as well as
    // giving access to the swallow flag.
    auto* listener = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(listener, nullptr);
    EXPECT_FALSE(listener->isSwallowTouches());
    dispatchTouch(EventTouch::EventCode::BEGAN);
    dispatchTouch(EventTouch::EventCode::ENDED);
    EXPECT_EQ(calls, Calls({"touch began", "touch ended"}));
}

TEST_F(LayerTest, ModeAndSwallowChangesWhileOnReplaceTheListener) {
    layer->setTouchEnabled(true);
    // Changing the mode while touch is on swaps the listener at once and leaves the switch on; the
    // swallow setting carries over to the new one.
    layer->setTouchMode(Layer::ONE_BY_ONE);
    auto* oneByOne = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(oneByOne, nullptr);
    EXPECT_TRUE(oneByOne->isSwallowTouches());
    EXPECT_TRUE(layer->isTouchEnabled());

    layer->setSwallowsTouches(false);
    // Fetched again because the setter replaced the listener; the earlier pointer must not be used
    // from here on.
    auto* unswallowing = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(unswallowing, nullptr);
    EXPECT_FALSE(unswallowing->isSwallowTouches());

    // Only the replacement is registered: one touch reaches the layer once.
    dispatchTouch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(calls, Calls({"touch began"}));

    // Goes back the other way, so replacement is checked in both directions.
    layer->setTouchMode(Layer::ALL_AT_ONCE);
    EXPECT_EQ(layer->getTouchListener()->getType(), EventListener::Type::TOUCH_ALL_AT_ONCE);
}

TEST_F(LayerTest, KeypadSwitchIsTheKeyboardSwitch) {
    // Both names share one state: it is turned on through the keypad name here and off through the
    // keyboard name below.
    layer->setKeypadEnabled(true);
    EXPECT_TRUE(layer->isKeypadEnabled());
    EXPECT_TRUE(layer->isKeyboardEnabled());
    ASSERT_NE(layer->getKeyboardListener(), nullptr);
    EXPECT_EQ(layer->getKeyboardListener()->getNode(), layer);
    pressAndRelease(59);
    EXPECT_EQ(calls, Calls({"pressed 59", "released 59"}));

    layer->setKeyboardEnabled(false);
    EXPECT_FALSE(layer->isKeypadEnabled());
    EXPECT_EQ(layer->getKeyboardListener(), nullptr);
    pressAndRelease(60);
    // Still the two entries from the first key; the second key added none.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LayerTest, AccelerometerSwitchDeliversReadingsToTheHook) {
    layer->setAccelerometerEnabled(true);
    ASSERT_NE(layer->getAccelerationListener(), nullptr);
    EventAcceleration reading(Acceleration{3.0, 0.0, 0.0, 0.0});
    dispatcher->dispatchEvent(&reading);
    EXPECT_EQ(calls, Calls({"acceleration 3"}));

    layer->setAccelerometerEnabled(false);
    // The same event is sent again, so the switch is the only thing that differs from the delivery
    // above.
    dispatcher->dispatchEvent(&reading);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(LayerTest, PausedLayerHearsNothingAndItsListenersGoWithIt) {
    layer->setKeyboardEnabled(true);
    layer->pause();
    pressAndRelease(59);
    EXPECT_TRUE(calls.empty());
    // Resuming is enough to hear keys again, without another switch-on. The count of 2 rather than
    // 4 shows that keys pressed during the pause are dropped, not queued.
    layer->resume();
    pressAndRelease(59);
    EXPECT_EQ(calls.size(), 2u);

    layer->removeFromParent();
    // Draining drops any reference the pool still holds from create, and the layer pointer is dead
    // afterwards. The scene survives through the fixture's reference.
    drainPool(); // destroyed: its listeners leave the dispatcher with it
    // A listener still registered here would call into a destroyed layer; the unchanged count
    // shows that nothing was delivered.
    pressAndRelease(59);
    EXPECT_EQ(calls.size(), 2u);
}

} // namespace
