/*
 * Drives a menu and its items through the view's touch handlers and the event dispatcher, and
 * checks which item ends up selected and which callbacks ran. The fixture puts a menu into a
 * running scene; the helpers turn centre-relative points into the coordinates each input path
 * expects. A touch is claimed on begin, may change items while it moves, and activates the
 * selected item on end, whereas a mouse move only selects. Activations land in a shared log that
 * the tests compare with item names. Since the view outlives a single test, teardown closes open
 * touches before the scene goes.
 */
#include "engine/core/event_mouse.h"
#include "engine/frame/director.h"
#include "engine/platform/design_resolution.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/menu.h"
#include "engine/scene/menu_item.h"
#include "engine/scene/scene.h"
#include "tests/engine/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace engine;
using scene_testing::SceneGraphTest;

// The test points follow from these sizes: an item centred at (0, 0) covers x from -50 to 50 and y
// from -20 to 20, so (10, 5) hits it, while (0, 300) and (400, 0) miss it and still lie inside the
// window.
constexpr float kWindowWidth = 1280.0f;
constexpr float kWindowHeight = 720.0f;
constexpr float kItemWidth = 100.0f;
constexpr float kItemHeight = 40.0f;

// A running scene at 1280 x 720 holding one menu whose origin is the window's
// centre. Touches are injected through the view in window coordinates (y
// down), mouse moves through the dispatcher in design coordinates (y up).
class MenuTest : public SceneGraphTest {
protected:
    void SetUp() override {
        SceneGraphTest::SetUp();
        attachView(kWindowWidth, kWindowHeight);
        // Gives the view its view port, through which the hover maps the
        // cursor back to the window.
        view->setDesignResolutionSize(kWindowWidth, kWindowHeight, ResolutionPolicy::EXACT_FIT);
        scene = Scene::create();
        director->setRunningScene(scene);
    }

    void TearDown() override {
        // The view keeps its touch slots process-wide: a touch a test left
        // open would swallow the next test's begin.
        touchCancel(0.0f, 0.0f);
        // Some tests never enter the scene and one leaves it itself, so onExit must run only if
        // the scene is still running.
        if (scene->isRunning()) {
            scene->onExit();
        }
        director->setRunningScene(nullptr);
        SceneGraphTest::TearDown();
    }

    // An item of 100 x 40 whose label is a plain node, centred at (x, y)
    // relative to the window's centre; activations are logged by name.
    MenuItemLabel* makeItem(const std::string& name, float x, float y) {
        Node* label = Node::create();
        label->setContentSize(Size(kItemWidth, kItemHeight));
        // The name is captured by value: the parameter may refer to a temporary built from a
        // literal, which is gone by the time the callback runs.
        MenuItemLabel* item = MenuItemLabel::create(label, [this, name](Ref*) { activations.push_back(name); });
        item->setName(name);
        item->setPosition(x, y);
        return item;
    }

    void start(Menu* newMenu) {
        menu = newMenu;
        // The menu is added before the scene enters, so it starts running together with the scene.
        // Tests that only look at an item's own properties can skip this call; the menu field then
        // stays null.
        scene->addChild(menu);
        scene->onEnter();
    }

    // A point relative to the window's centre, in window coordinates.
    static float windowX(float x) { return kWindowWidth / 2.0f + x; }
    // Window y grows downwards, hence the subtraction: y = 300 above the centre becomes 360 - 300
    // = 60.
    static float windowY(float y) { return kWindowHeight / 2.0f - y; }

    void touchBegin(float x, float y) { touch(&GLView::handleTouchesBegin, x, y); }
    void touchMove(float x, float y) {
        std::intptr_t id = kTouchId;
        float wx = windowX(x);
        float wy = windowY(y);
        view->handleTouchesMove(1, &id, &wx, &wy);
    }
    void touchEnd(float x, float y) { touch(&GLView::handleTouchesEnd, x, y); }
    void touchCancel(float x, float y) { touch(&GLView::handleTouchesCancel, x, y); }

    // Design coordinates grow upwards, so y is added here, not subtracted as for touches: (400, 0)
    // becomes (1040, 360). The event lives on the stack, which is enough because the tests read
    // the result right after the dispatch.
    void mouseMove(float x, float y) {
        EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE);
        event.setCursorPoint(kWindowWidth / 2.0f + x, kWindowHeight / 2.0f + y);
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    // Runs the item's actions to their end: a first step only starts them.
    void finishActions() {
        director->getActionManager()->update(0.0f);
        // One second is longer than the zoom lasts, so the scale read afterwards is the final one.
        director->getActionManager()->update(1.0f);
    }

    Scene* scene = nullptr;
    Menu* menu = nullptr;
    // Names of the activated items in the order their callbacks ran; comparing the whole vector
    // also catches a second activation.
    std::vector<std::string> activations;

private:
    // Begin, move, end and cancel share this id, so that they are taken as stages of one and the
    // same touch.
    static constexpr std::intptr_t kTouchId = 7;

    // The handlers take parallel arrays of ids and coordinates; a single touch is passed as a
    // count of 1 and the addresses of three locals.
    void touch(void (GLView::*handler)(int, const std::intptr_t[], const float[], const float[]), float x, float y) {
        std::intptr_t id = kTouchId;
        float wx = windowX(x);
        float wy = windowY(y);
        (view->*handler)(1, &id, &wx, &wy);
    }
};

TEST_F(MenuTest, ClickSelectsWithZoomAndActivatesOnceOnRelease) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    start(Menu::create(item, nullptr));

    touchBegin(10.0f, 5.0f);
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(menu->getState(), Menu::State::TRACKING_TOUCH);
    // The zoom is found by its tag while it is still pending, before finishActions() runs it to
    // its end.
    EXPECT_NE(director->getActionManager()->getActionByTag(MenuItemLabel::kZoomActionTag, item), nullptr);
    finishActions();
    EXPECT_FLOAT_EQ(item->getScale(), MenuItemLabel::kZoomFactor);

    touchEnd(10.0f, 5.0f);
    EXPECT_EQ(activations, std::vector<std::string>{"play"});
    EXPECT_FALSE(item->isSelected());
    // Activation stops the zoom back and puts the resting scale back at once.
    EXPECT_FLOAT_EQ(item->getScale(), 1.0f);
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    EXPECT_EQ(menu->getSelectedWithCamera(), nullptr);
}

TEST_F(MenuTest, DragFromOneItemToAnotherActivatesTheLastOne) {
    MenuItemLabel* left = makeItem("left", -200.0f, 0.0f);
    MenuItemLabel* right = makeItem("right", 200.0f, 0.0f);
    start(Menu::create(left, right, nullptr));

    touchBegin(-200.0f, 0.0f);
    // The move jumps 400 units straight from one item to the other. The selection must follow
    // within this single event, without a step over empty space in between.
    touchMove(200.0f, 0.0f);
    EXPECT_FALSE(left->isSelected());
    EXPECT_TRUE(right->isSelected());
    touchEnd(200.0f, 0.0f);
    EXPECT_EQ(activations, std::vector<std::string>{"right"});
}

TEST_F(MenuTest, DragOffEveryItemActivatesNothing) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    start(Menu::create(item, nullptr));

    touchBegin(0.0f, 0.0f);
    touchMove(0.0f, 300.0f);
    // The touch is still open here, but with no item under it the release has nothing to activate.
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    touchEnd(0.0f, 300.0f);
    EXPECT_TRUE(activations.empty());
}

TEST_F(MenuTest, TouchOutsideEveryItemIsNotClaimed) {
    start(Menu::create(makeItem("play", 0.0f, 0.0f), nullptr));
    touchBegin(300.0f, 300.0f);
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    // The release lies on the item on purpose: a touch whose begin missed must not activate
    // anything, wherever it ends.
    touchEnd(0.0f, 0.0f);
    EXPECT_TRUE(activations.empty());
}

TEST_F(MenuTest, OverlappingItemsResolveToTheOneAddedFirst) {
    // The first item covers x from -50 to 50 and the second from -30 to 70, so a touch at x = 10
    // lies in both.
    start(Menu::create(makeItem("under", 0.0f, 0.0f), makeItem("over", 20.0f, 0.0f), nullptr));
    touchBegin(10.0f, 0.0f);
    touchEnd(10.0f, 0.0f);
    EXPECT_EQ(activations, std::vector<std::string>{"under"});
}

TEST_F(MenuTest, DisabledMenuOrItemClaimsNothing) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    start(Menu::create(item, nullptr));

    // Each switch is tried alone: first the menu is off with its item enabled, then the menu is on
    // again with the item off.
    menu->setEnabled(false);
    touchBegin(0.0f, 0.0f);
    touchEnd(0.0f, 0.0f);
    menu->setEnabled(true);
    item->setEnabled(false);
    touchBegin(0.0f, 0.0f);
    touchEnd(0.0f, 0.0f);
    EXPECT_TRUE(activations.empty());
}

TEST_F(MenuTest, DisabledLabelItemIsGreyAndEnablingRestoresItsColour) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    // A colour other than the default shows that enabling brings back the item's own colour and
    // not a fixed one.
    item->setColor(Color3B(10, 200, 30));
    item->setEnabled(false);
    EXPECT_EQ(item->getColor(), (Color3B{126, 126, 126}));
    EXPECT_EQ(item->getLabel()->getDisplayedColor(), (Color3B{126, 126, 126})) << "the colour cascades";
    item->setEnabled(true);
    EXPECT_EQ(item->getColor(), (Color3B{10, 200, 30}));
}

TEST_F(MenuTest, ReselectingDuringTheZoomBackKeepsTheRestingScale) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    start(Menu::create(item, nullptr));
    // A resting scale other than 1 shows that the zoom multiplies it: 2.0 times the factor 1.2
    // gives 2.4.
    item->setScale(2.0f);
    item->selected();
    finishActions();
    EXPECT_FLOAT_EQ(item->getScale(), 2.4f);

    item->unselected();
    director->getActionManager()->update(0.0f);
    // A step of 0.05 seconds ends inside the zoom back, so the scale is caught strictly between
    // 2.4 and 2.0.
    director->getActionManager()->update(0.05f);
    const float halfWay = item->getScale();
    EXPECT_GT(halfWay, 2.0f);
    EXPECT_LT(halfWay, 2.4f);

    item->selected();
    // If the interrupted scale were taken as the new resting one, each quick reselection would
    // enlarge the item: from 2.2, say, the zoom would end at 2.64 instead of 2.4.
    EXPECT_FLOAT_EQ(item->getRestingScale(), 2.0f);
    EXPECT_FLOAT_EQ(item->getScale(), halfWay) << "the zoom goes on from the current scale";
    finishActions();
    EXPECT_FLOAT_EQ(item->getScale(), 2.4f);
}

TEST_F(MenuTest, MouseHoverSelectsAndUnselectsWithoutTracking) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    start(Menu::create(item, nullptr));

    mouseMove(0.0f, 0.0f);
    EXPECT_TRUE(item->isSelected());
    // Hovering leaves the menu waiting, so a touch can still be claimed afterwards.
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    mouseMove(400.0f, 0.0f);
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
}

TEST_F(MenuTest, ClickOnTheHoveredItemActivatesIt) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    start(Menu::create(item, nullptr));

    // The hover has already selected the item when the touch begins; the touch must claim it all
    // the same.
    mouseMove(0.0f, 0.0f);
    touchBegin(0.0f, 0.0f);
    touchEnd(0.0f, 0.0f);
    EXPECT_EQ(activations, std::vector<std::string>{"play"});
}

TEST_F(MenuTest, AfterACancelledTouchTheHoverStaysOffUntilATouchEnds) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    start(Menu::create(item, nullptr));

    touchBegin(0.0f, 0.0f);
    touchCancel(0.0f, 0.0f);
    EXPECT_FALSE(item->isSelected());
    // Cancelling unselects the item but keeps the camera, unlike a normal end, which resets it to
    // null.
    EXPECT_NE(menu->getSelectedWithCamera(), nullptr);
    mouseMove(0.0f, 0.0f);
    EXPECT_FALSE(item->isSelected()) << "the camera of the cancelled touch is still set";

    touchBegin(0.0f, 0.0f);
    touchEnd(0.0f, 0.0f);
    // The ended touch left the item as the remembered one: the hover takes
    // effect on the next change of item.
    mouseMove(400.0f, 0.0f);
    mouseMove(0.0f, 0.0f);
    EXPECT_TRUE(item->isSelected());
}

TEST_F(MenuTest, LeavingTheSceneWhileTrackingUnselects) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    start(Menu::create(item, nullptr));
    touchBegin(0.0f, 0.0f);
    // The touch is left open here, and the cancel in TearDown() frees its slot in the view.
    scene->onExit();
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
}

TEST_F(MenuTest, CallbackMayRemoveTheMenu) {
    Node* label = Node::create();
    label->setContentSize(Size(kItemWidth, kItemHeight));
    bool called = false;
    // The menu is read through the fixture when the callback runs, because start() sets it only
    // after this lambda is made. The removal happens while the menu is still handling the end of
    // the touch.
    MenuItemLabel* item = MenuItemLabel::create(label, [this, &called](Ref*) {
        called = true;
        menu->removeFromParentAndCleanup(true);
    });
    start(Menu::create(item, nullptr));
    touchBegin(0.0f, 0.0f);
    touchEnd(0.0f, 0.0f);
    ASSERT_TRUE(called);
    // The pool still holds the menu, so it can be asked.
    EXPECT_EQ(menu->getParent(), nullptr);
}

TEST_F(MenuTest, RemovingTheSelectedItemForgetsIt) {
    MenuItemLabel* item = makeItem("play", 0.0f, 0.0f);
    start(Menu::create(item, nullptr));
    touchBegin(0.0f, 0.0f);
    // The item is not used after this line, since the menu may have held the last reference to it.
    menu->removeChild(item);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    touchEnd(0.0f, 0.0f);
    EXPECT_TRUE(activations.empty());
}

TEST_F(MenuTest, CreateWithANullFirstItemGivesAnEmptyMenu) {
    // The cast gives the null the item pointer type that the first argument needs. This local
    // hides the fixture's menu, and no scene is entered.
    Menu* menu = Menu::create(static_cast<MenuItem*>(nullptr));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getChildrenCount(), 0u);
    menu->setTag(3);
    // The two descriptions differ in the case of the word tag, and both strings are matched
    // exactly.
    EXPECT_EQ(menu->getDescription(), "<Menu | Tag = 3>");
    MenuItem* item = MenuItem::create();
    item->setTag(4);
    EXPECT_EQ(item->getDescription(), "<MenuItem | tag = 4>");
}

} // namespace
