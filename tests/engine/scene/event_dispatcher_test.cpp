/*
 * Checks in which order the event dispatcher calls its listeners, and what happens when listeners,
 * nodes or touches change on the way. Listeners append their names to a shared list, and each test
 * compares that list with the expected calls. Most tests use the director's dispatcher with a
 * running scene, so the fixture must remove its listeners and the scene after every test.
 * Listeners from create() also sit in the autorelease pool, so tests that check reference counts
 * or destruction have to account for the pool's reference. The touch tests build on the same
 * fixture and add two touches.
 */
#include "engine/core/autorelease_pool.h"
#include "engine/core/event_custom.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/event_listener_keyboard.h"
#include "engine/core/event_listener_mouse.h"
#include "engine/core/event_listener_touch.h"
#include "engine/core/event_mouse.h"
#include "engine/core/event_touch.h"
#include "engine/core/touch.h"
#include "engine/frame/director.h"
#include "engine/scene/camera.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;
using Calls = std::vector<std::string>;

// Drops the pool's references to autoreleased objects; a listener that nobody else holds is
// destroyed here.
void clearPool() {
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

// A running scene on the director's (enabled) dispatcher, and helpers that
// build nodes and listeners recording their calls by name.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        dispatcher = Director::getInstance()->getEventDispatcher();
        // The dispatcher belongs to the director and outlives the test, so its state is set here
        // and not assumed.
        dispatcher->setEnabled(true);
        scene = new Scene();
        Director::getInstance()->setRunningScene(scene);
        scene->onEnter();
    }

    void TearDown() override {
        // Listeners go first because their callbacks capture the fixture and its members, which
        // are about to disappear.
        dispatcher->removeAllEventListeners();
        // Outsiders have no parent to take them out or release them, so the fixture does both.
        for (Node* node : outsiders) {
            node->onExit();
            node->release();
        }
        scene->onExit();
        // The director gives up the scene before the fixture drops its own reference to it.
        Director::getInstance()->setRunningScene(nullptr);
        scene->release();
        clearPool();
    }

    Node* addNode(const std::string& name, Node* parent, int localZ = 0, float globalZ = 0.0f) {
        auto* node = new Node();
        node->setGlobalZOrder(globalZ);
        parent->addChild(node, localZ);
        // The parent now holds the node, so the creator's reference is dropped; the returned
        // pointer stays valid as long as the node keeps its parent.
        node->release();
        nodes[name] = node;
        return node;
    }

    // A running node that is not part of the running scene.
    Node* addOutsider(const std::string& name) {
        auto* node = new Node();
        node->onEnter();
        // The creator's reference is kept here, since no parent holds the node, and TearDown
        // releases it.
        outsiders.push_back(node);
        nodes[name] = node;
        return node;
    }

    EventListenerCustom* customListener(const std::string& eventName, const std::string& name) {
        // The name is copied into the callback, which outlives this call; the fixture is captured
        // by pointer.
        return EventListenerCustom::create(eventName, [this, name](EventCustom*) { calls.push_back(name); });
    }

    EventListenerCustom* listenOnNode(const std::string& eventName, const std::string& nodeName) {
        EventListenerCustom* listener = customListener(eventName, nodeName);
        // at() throws for a name that was never added, so a misspelt name fails the test and does
        // not register a listener on a null node.
        dispatcher->addEventListenerWithNode(listener, nodes.at(nodeName));
        return listener;
    }

    EventListenerCustom* listenWithPriority(const std::string& eventName, const std::string& name, int priority) {
        EventListenerCustom* listener = customListener(eventName, name);
        dispatcher->addEventListenerWithPriority(listener, priority);
        return listener;
    }

    EventDispatcher* dispatcher = nullptr;
    Scene* scene = nullptr;
    // Borrowed pointers for lookup by name; an entry dangles once its node has been destroyed.
    std::map<std::string, Node*> nodes;
    std::vector<Node*> outsiders;
    Calls calls;
};

// ---- order -----------------------------------------------------------------

TEST_F(DispatcherTest, FixedNegativeThenSceneGraphThenFixedPositive) {
    // Registration is deliberately out of the expected order. The two listeners at -5 share a
    // priority, so their order of registration decides between them.
    addNode("node", scene);
    listenWithPriority("e", "+1", 1);
    listenWithPriority("e", "-1", -1);
    listenOnNode("e", "node");
    listenWithPriority("e", "first -5", -5);
    listenWithPriority("e", "second -5", -5);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, (Calls{"first -5", "second -5", "-1", "node", "+1"}));
}

struct NodeSpec {
    const char* name;
    const char* parent; // null: the scene; "outside": a running node out of the scene
    int localZ;
    float globalZ;
};

// Nodes are built in the listed order, so a parent has to stand before its children.
struct OrderCase {
    const char* name;
    std::vector<NodeSpec> nodes;
    Calls expected;
};

TEST_F(DispatcherTest, SceneGraphListenersByGlobalZThenDrawingOrder) {
    const OrderCase cases[] = {
        {"a later sibling first", {{"a", nullptr, 0, 0}, {"b", nullptr, 0, 0}}, {"b", "a"}},
        {"a child with z 0 before its parent", {{"p", nullptr, 0, 0}, {"c", "p", 0, 0}}, {"c", "p"}},
        {"a parent before its children with negative z", {{"p", nullptr, 0, 0}, {"c", "p", -1, 0}}, {"p", "c"}},
        {"local z orders siblings before arrival", {{"a", nullptr, 2, 0}, {"b", nullptr, 1, 0}}, {"a", "b"}},
        {"higher global z first wherever it stands",
         {{"a", nullptr, 0, 0}, {"deep", "a", -3, 5}, {"b", nullptr, 0, 0}},
         {"deep", "b", "a"}},
        {"negative global z last",
         {{"low", nullptr, 5, -1}, {"a", nullptr, 0, 0}, {"b", nullptr, -1, 0}},
         {"a", "b", "low"}},
        {"0 and -0 are one bucket", {{"minus", nullptr, 0, -0.0f}, {"plus", nullptr, 0, 0.0f}}, {"plus", "minus"}},
        {"a node outside the running scene last", {{"out", "outside", 0, 9}, {"a", nullptr, 0, 0}}, {"a", "out"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh scene. The framework has already called SetUp once, so the loop
        // tears down first and sets up again, and the framework's own TearDown matches the last
        // SetUp.
        TearDown();
        // TearDown leaves both containers filled with pointers to released nodes; without clearing
        // outsiders the next TearDown would release them a second time.
        nodes.clear();
        outsiders.clear();
        calls.clear();
        SetUp();
        for (const NodeSpec& spec : c.nodes) {
            std::string parent = spec.parent == nullptr ? "" : spec.parent;
            if (parent == "outside") {
                addOutsider(spec.name)->setGlobalZOrder(spec.globalZ);
            } else {
                addNode(spec.name, parent.empty() ? scene : nodes.at(parent), spec.localZ, spec.globalZ);
            }
        }
        // Listeners are registered in the order of the list, so a result such as b before a must
        // come from the scene graph and not from registration. In the case with deep, global z 5
        // puts it first, and b then precedes a as the later sibling.
        for (const NodeSpec& spec : c.nodes) {
            listenOnNode("e", spec.name);
        }
        dispatcher->dispatchCustomEvent("e");
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(DispatcherTest, ReorderingANodeReordersItsListenersAtTheNextDispatch) {
    addNode("a", scene);
    addNode("b", scene);
    listenOnNode("e", "a");
    listenOnNode("e", "b");
    dispatcher->dispatchCustomEvent("e");
    // The calls add up over three dispatches: b, a at first, then a, b once a has the higher local
    // z, then b, a once b has the higher global z.
    nodes["a"]->setLocalZOrder(1);
    dispatcher->dispatchCustomEvent("e");
    nodes["b"]->setGlobalZOrder(2.0f);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, (Calls{"b", "a", "a", "b", "b", "a"}));
}

TEST_F(DispatcherTest, ListenerOfANodeNotRunningWaitsForItsNode) {
    // Created without a parent, so it has not entered a running scene when its listener is
    // registered.
    auto* node = new Node();
    nodes["idle"] = node;
    listenOnNode("e", "idle");
    dispatcher->dispatchCustomEvent("e");
    EXPECT_TRUE(calls.empty());

    scene->addChild(node); // entering resumes the node's listeners
    node->release();
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, Calls{"idle"});

    // Pausing the node silences its listener too, so the list does not grow.
    node->pause();
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, Calls{"idle"});
}

TEST_F(DispatcherTest, DisabledOrRefusedReachesNobody) {
    addNode("a", scene);
    // Three registrations that must be refused: priority zero, a null node and a listener without
    // a callback. None of them may be called by the dispatch below.
    EventListenerCustom* refused = customListener("e", "zero priority");
    dispatcher->addEventListenerWithPriority(refused, 0);
    dispatcher->addEventListenerWithNode(customListener("e", "no node"), nullptr);
    dispatcher->addEventListenerWithPriority(EventListenerCustom::create("e", nullptr), 1);
    EXPECT_FALSE(refused->isRegistered());
    dispatcher->dispatchCustomEvent("e");

    listenOnNode("e", "a");
    // This time the listener is valid, so the empty list is due to the switch alone.
    dispatcher->setEnabled(false);
    dispatcher->dispatchCustomEvent("e");
    // Switched back on because the dispatcher is shared beyond this test.
    dispatcher->setEnabled(true);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DispatcherTest, StoppedEventReachesOnlyTheFirstListenerEachTime) {
    auto* stopper = EventListenerCustom::create("e", [this](EventCustom* event) {
        calls.push_back("stopper");
        event->stopPropagation();
    });
    dispatcher->addEventListenerWithPriority(stopper, -1);
    listenWithPriority("e", "after", 1);
    // The same event object is sent twice; a stop left over from the first round must not keep the
    // stopper from hearing the second.
    EventCustom event("e");
    dispatcher->dispatchEvent(&event);
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(calls, (Calls{"stopper", "stopper"}));
}

TEST_F(DispatcherTest, KeyboardAndUnknownEventsGoByTheirIds) {
    auto* keys = EventListenerKeyboard::create();
    // The listener has a callback for presses alone, so the release event must pass without a
    // call, and so must the event whose type has no listener.
    keys->onKeyPressed = [this](EventKeyboard::KeyCode, Event*) { calls.push_back("pressed"); };
    dispatcher->addEventListenerWithPriority(keys, 1);
    EventKeyboard press(static_cast<EventKeyboard::KeyCode>(59), true);
    EventKeyboard release(static_cast<EventKeyboard::KeyCode>(59), false);
    Event unknown(static_cast<Event::Type>(9));
    dispatcher->dispatchEvent(&press);
    dispatcher->dispatchEvent(&release);
    dispatcher->dispatchEvent(&unknown);
    EXPECT_EQ(calls, Calls{"pressed"});
}

// ---- changes during a dispatch ---------------------------------------------

TEST_F(DispatcherTest, AddedInsideACallbackHearsOnlyTheNextEvent) {
    // Also serves as the guard that keeps the adder from registering a second listener on the next
    // dispatch.
    EventListenerCustom* added = nullptr;
    auto* adder = EventListenerCustom::create("e", [&](EventCustom*) {
        calls.push_back("adder");
        if (added == nullptr) {
            added = customListener("e", "added");
            // Priority 2 comes after the adder's 1, so the new listener would still be reached in
            // this dispatch if additions took effect at once.
            dispatcher->addEventListenerWithPriority(added, 2);
        }
    });
    dispatcher->addEventListenerWithPriority(adder, 1);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, Calls{"adder"});
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, (Calls{"adder", "adder", "added"}));
}

TEST_F(DispatcherTest, RemovedInsideACallbackIsSkippedAndStaysValidUntilTheEnd) {
    addNode("victim", scene);
    // The callback's copy becomes the last one after the reset below, so the weak pointer expires
    // exactly when the listener and its callback are destroyed.
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    EventListenerCustom* victim =
        EventListenerCustom::create("e", [this, witness](EventCustom*) { calls.push_back("victim"); });
    witness.reset();
    dispatcher->addEventListenerWithNode(victim, nodes["victim"]);
    clearPool(); // the dispatcher now holds the victim's only reference

    bool validAfterRemoval = false;
    auto* remover = EventListenerCustom::create("e", [&](EventCustom*) {
        calls.push_back("remover");
        dispatcher->removeEventListener(victim);
        // The expiry is tested first, so a victim that had already been destroyed would not be
        // dereferenced.
        validAfterRemoval = !watch.expired() && !victim->isRegistered();
    });
    dispatcher->addEventListenerWithPriority(remover, -1);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, Calls{"remover"});
    EXPECT_TRUE(validAfterRemoval);
    // With the dispatch over, the removed listener has lost its last reference.
    EXPECT_TRUE(watch.expired());
}

TEST_F(DispatcherTest, RemovedAndAddedAgainInsideACallbackIsFiledOnce) {
    EventListenerCustom* again = customListener("e", "again");
    // Keeps the listener alive through its removal and lets the test read its reference count at
    // the end.
    again->retain();
    dispatcher->addEventListenerWithPriority(again, 2);
    bool juggled = false;
    auto* juggler = EventListenerCustom::create("e", [&](EventCustom*) {
        calls.push_back("juggler");
        if (!juggled) {
            juggled = true;
            dispatcher->removeEventListener(again);
            // The juggler runs first, at priority 1, so the listener at 2 is removed and added
            // back before its turn. It still has to wait for the next dispatch.
            dispatcher->addEventListenerWithPriority(again, 2);
        }
    });
    dispatcher->addEventListenerWithPriority(juggler, 1);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, Calls{"juggler"});
    // Removes the pool's reference, so that the count below is 2; filing the listener twice could
    // show as an extra reference or an extra call.
    clearPool();
    calls.clear();
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, (Calls{"juggler", "again"}));
    EXPECT_EQ(again->getReferenceCount(), 2); // ours and the dispatcher's

    dispatcher->removeEventListener(again);
    EXPECT_EQ(again->getReferenceCount(), 1);
    again->release();
}

// However it was removed, a listener added again during the same dispatch
// is a new registration: like any addition it is heard from the next
// dispatch on, and it stands in its list once.
TEST_F(DispatcherTest, AddedAgainAfterAnyRemovalIsHeardOnceFromTheNextDispatch) {
    struct Case {
        const char* removal;
        // Takes everything that any of the removals needs; each case leaves the arguments it does
        // not use unnamed.
        std::function<void(EventDispatcher*, EventListener*, Node*)> remove;
        Calls nextDispatch;
    };
    const std::vector<Case> cases = {
        {"by listener", [](EventDispatcher* d, EventListener* l, Node*) { d->removeEventListener(l); },
         Calls{"juggler", "again"}},
        {"by node", [](EventDispatcher* d, EventListener*, Node* n) { d->removeListenersOfNode(n, false); },
         Calls{"juggler", "again"}},
        // Takes the juggler too, which nobody adds back.
        {"all at once", [](EventDispatcher* d, EventListener*, Node*) { d->removeAllEventListeners(); },
         Calls{"again"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removal);
        // The name differs per case because holders of earlier cases stay in the scene and in the
        // map.
        Node* holder = addNode(std::string("holder ") + c.removal, scene);
        EventListenerCustom* again = customListener("e", "again");
        again->retain();
        dispatcher->addEventListenerWithNode(again, holder);
        // Limits the removal and re-adding to the first dispatch, so the second one shows the
        // settled state.
        bool juggled = false;
        auto* juggler = EventListenerCustom::create("e", [&](EventCustom*) {
            calls.push_back("juggler");
            if (!juggled) {
                juggled = true;
                c.remove(dispatcher, again, holder);
                dispatcher->addEventListenerWithNode(again, holder);
            }
        });
        // Negative priorities run before node listeners, so the juggler acts before the other
        // listener's turn.
        dispatcher->addEventListenerWithPriority(juggler, -1);
        calls.clear();
        dispatcher->dispatchCustomEvent("e");
        EXPECT_EQ(calls, Calls{"juggler"});
        clearPool();
        calls.clear();
        dispatcher->dispatchCustomEvent("e");
        EXPECT_EQ(calls, c.nextDispatch);
        EXPECT_EQ(again->getReferenceCount(), 2); // ours and the dispatcher's

        // The juggler's callback refers to variables of this loop step, so it must be gone before
        // the step ends.
        dispatcher->removeAllEventListeners();
        EXPECT_EQ(again->getReferenceCount(), 1);
        again->release();
    }
}

TEST_F(DispatcherTest, NestedDispatchLeavesPendingChangesToTheOutermost) {
    EventListenerCustom* lateInner = nullptr;
    EventListenerCustom* lateOuter = nullptr;
    // The inner event is dispatched from within the outer one. Both late listeners are added while
    // the outer dispatch is still running, so neither may be filed when the inner one finishes.
    auto* inner = EventListenerCustom::create("inner", [&](EventCustom*) {
        calls.push_back("inner");
        if (lateOuter == nullptr) {
            lateOuter = customListener("outer", "late outer");
            dispatcher->addEventListenerWithPriority(lateOuter, 5);
        }
    });
    dispatcher->addEventListenerWithPriority(inner, 1);
    auto* outer = EventListenerCustom::create("outer", [&](EventCustom*) {
        calls.push_back("outer");
        if (lateInner == nullptr) {
            lateInner = customListener("inner", "late inner");
            dispatcher->addEventListenerWithPriority(lateInner, 5);
        }
        dispatcher->dispatchCustomEvent("inner");
    });
    dispatcher->addEventListenerWithPriority(outer, 1);

    // The first run calls outer and inner alone. In the second, late inner is heard within the
    // nested dispatch, before late outer, which waits for its turn at priority 5 in the outer
    // list.
    dispatcher->dispatchCustomEvent("outer");
    EXPECT_EQ(calls, (Calls{"outer", "inner"}));
    calls.clear();
    dispatcher->dispatchCustomEvent("outer");
    EXPECT_EQ(calls, (Calls{"outer", "inner", "late inner", "late outer"}));
}

TEST_F(DispatcherTest, RemovalByNodeAndByDestruction) {
    addNode("parent", scene);
    addNode("child", nodes["parent"]);
    listenOnNode("e", "parent");
    listenOnNode("e", "child");
    listenWithPriority("e", "fixed", 1);
    // The second argument extends the removal to the children, so the child's listener goes as
    // well and the fixed one remains.
    dispatcher->removeListenersOfNode(nodes["parent"], true);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, Calls{"fixed"});

    listenOnNode("e", "child");
    // The scene graph held the child's last reference, so its entry in the map dangles from here
    // on and must not be used.
    nodes["parent"]->removeChild(nodes["child"]); // destroys the child and its listeners
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, (Calls{"fixed", "fixed"}));
}

TEST_F(DispatcherTest, RemoveAllKeepsTheInternalIdsUntilDestruction) {
    // A dispatcher of its own, because the test has to destroy it; on the shared one the internal
    // listener would survive the removal in TearDown while its callback still points at the
    // fixture.
    auto* own = new EventDispatcher();
    own->setEnabled(true);
    EventListenerCustom* internal = customListener("event_renderer_recreated", "internal");
    EventListenerCustom* ordinary = customListener("e", "ordinary");
    own->addEventListenerWithPriority(internal, 1);
    own->addEventListenerWithPriority(ordinary, 1);
    own->removeAllEventListeners();
    EXPECT_TRUE(internal->isRegistered());
    EXPECT_FALSE(ordinary->isRegistered());
    own->dispatchCustomEvent("event_renderer_recreated");
    EXPECT_EQ(calls, Calls{"internal"});

    // Taken before the dispatcher goes, so the listener can still be examined afterwards.
    internal->retain();
    own->release();
    EXPECT_EQ(internal->getReferenceCount(), 2); // ours and the pool's
    internal->release();
}

// ---- touches ---------------------------------------------------------------

class TouchDispatchTest : public DispatcherTest {
protected:
    void SetUp() override {
        DispatcherTest::SetUp();
        for (int i = 0; i < 2; ++i) {
            touches[i] = new Touch();
            // The touches differ in id, 0 and 1, and in x, 0 and 10.
            touches[i]->setTouchInfo(i, 10.0f * i, 0.0f);
        }
    }
    void TearDown() override {
        // The base class removes the listeners first, as they may still list claimed touches; the
        // touches are released after that.
        DispatcherTest::TearDown();
        for (Touch* touch : touches) {
            touch->release();
        }
    }

    std::string touchName(Touch* touch) const { return touch == touches[0] ? "t0" : "t1"; }

    // Claims the touches for which `claims` is true; records every call.
    EventListenerTouchOneByOne* oneByOne(const std::string& name, std::function<bool(Touch*)> claims, bool swallow) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this, name, claims](Touch* touch, Event*) {
            calls.push_back(name + " began " + touchName(touch));
            // The result decides the claim: a listener that answers false here gets no later
            // phases of this touch.
            return claims(touch);
        };
        listener->onTouchMoved = [this, name](Touch* touch, Event*) {
            calls.push_back(name + " moved " + touchName(touch));
        };
        listener->onTouchEnded = [this, name](Touch* touch, Event*) {
            calls.push_back(name + " ended " + touchName(touch));
        };
        return listener;
    }

    EventListenerTouchAllAtOnce* allAtOnce(const std::string& name) {
        auto* listener = EventListenerTouchAllAtOnce::create();
        // Builds one callback per phase. Each call adds a single entry with all touches delivered
        // together, such as "multi began t1".
        auto record = [this, name](const char* phase) {
            return [this, name, phase](const std::vector<Touch*>& list, Event*) {
                std::string text = name + " " + phase;
                for (Touch* touch : list) {
                    text += " " + touchName(touch);
                }
                calls.push_back(text);
            };
        };
        listener->onTouchesBegan = record("began");
        listener->onTouchesMoved = record("moved");
        listener->onTouchesEnded = record("ended");
        return listener;
    }

    void dispatchTouches(EventTouch::EventCode code, std::vector<Touch*> list) {
        // The event lives on the stack for the length of the dispatch, and the touches stay owned
        // by the fixture.
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(list);
        dispatcher->dispatchEvent(&event);
    }

    Touch* touches[2] = {};
};

TEST_F(TouchDispatchTest, SwallowedTouchesReachNeitherLaterListenersNorAllAtOnce) {
    addNode("bottom", scene);
    addNode("top", scene);
    addNode("multi", scene, -1);
    // The top node is the later sibling and hears touches first. It claims and swallows t0 and
    // refuses t1, which goes on to the bottom node.
    auto* top = oneByOne(
        "top", [this](Touch* t) { return t == touches[0]; }, true);
    dispatcher->addEventListenerWithNode(top, nodes["top"]);
    dispatcher->addEventListenerWithNode(oneByOne(
                                             "bottom", [](Touch*) { return true; }, false),
                                         nodes["bottom"]);
    dispatcher->addEventListenerWithNode(allAtOnce("multi"), nodes["multi"]);

    dispatchTouches(EventTouch::EventCode::BEGAN, {touches[0], touches[1]});
    // The bottom listener claims t1 without swallowing it, so t1 also reaches the listener that
    // takes all touches at once; t0 is missing there.
    EXPECT_EQ(calls, (Calls{"top began t0", "top began t1", "bottom began t1", "multi began t1"}));

    calls.clear();
    dispatchTouches(EventTouch::EventCode::MOVED, {touches[0], touches[1]});
    // Moves go to the listener that claimed the touch, so top no longer hears of t1 as it did at
    // the beginning.
    EXPECT_EQ(calls, (Calls{"top moved t0", "bottom moved t1", "multi moved t1"}));

    // A copy takes over the claims and the swallow setting but not the registration.
    EventListenerTouchOneByOne* copy = top->clone();
    EXPECT_EQ(copy->getClaimedTouches(), std::vector<Touch*>{touches[0]});
    EXPECT_TRUE(copy->isSwallowTouches());
    EXPECT_FALSE(copy->isRegistered());

    calls.clear();
    dispatchTouches(EventTouch::EventCode::ENDED, {touches[0]});
    // The first end releases top's claim and is swallowed. The second finds no claim on t0, so
    // nothing swallows it and it reaches multi.
    dispatchTouches(EventTouch::EventCode::ENDED, {touches[0]});
    EXPECT_EQ(calls, (Calls{"top ended t0", "multi ended t0"}));
    EXPECT_TRUE(top->getClaimedTouches().empty());
}

TEST_F(TouchDispatchTest, WithoutAllAtOnceASwallowOnlyEndsThatTouchsDelivery) {
    addNode("bottom", scene);
    addNode("top", scene);
    dispatcher->addEventListenerWithNode(oneByOne(
                                             "top", [](Touch*) { return true; }, true),
                                         nodes["top"]);
    dispatcher->addEventListenerWithNode(oneByOne(
                                             "bottom", [](Touch*) { return true; }, false),
                                         nodes["bottom"]);
    // Top swallows both touches one by one; swallowing t0 must not stop t1 from being delivered to
    // it.
    dispatchTouches(EventTouch::EventCode::BEGAN, {touches[0], touches[1]});
    EXPECT_EQ(calls, (Calls{"top began t0", "top began t1"}));
}

TEST_F(TouchDispatchTest, TouchNotClaimedAtItsBeginGetsNoMoves) {
    addNode("node", scene);
    dispatcher->addEventListenerWithNode(oneByOne(
                                             "picky", [](Touch*) { return false; }, false),
                                         nodes["node"]);
    // The claim is refused at the beginning, so the move and the end below add no entries.
    dispatchTouches(EventTouch::EventCode::BEGAN, {touches[1]});
    dispatchTouches(EventTouch::EventCode::MOVED, {touches[1]});
    dispatchTouches(EventTouch::EventCode::ENDED, {touches[1]});
    EXPECT_EQ(calls, Calls{"picky began t1"});
}

// ---- mouse and cameras -----------------------------------------------------

TEST_F(DispatcherTest, MouseEventReachesANodeOncePerCameraThatSeesIt) {
    auto* second = new Camera();
    // Camera flags are bits that a node's camera mask selects: 1 for the default camera, 2 for
    // this one and 4 for the hidden one, so mask 3 is seen by two cameras.
    second->setCameraFlag(2);
    second->setDepth(1);
    scene->addChild(second);
    second->release();
    auto* hidden = new Camera();
    hidden->setCameraFlag(4);
    hidden->setDepth(2);
    hidden->setVisible(false);
    scene->addChild(hidden);
    hidden->release();

    const std::pair<const char*, std::uint16_t> masks[] = {
        {"first only", 1}, {"both", 3}, {"second only", 2}, {"hidden only", 4}};
    // The hidden camera has no entry, so a call made through it would appear with an empty name
    // and fail the comparison.
    std::map<Camera*, std::string> cameraNames = {{scene->getDefaultCamera(), "default"}, {second, "second"}};
    for (const auto& [name, mask] : masks) {
        addNode(name, scene)->setCameraMask(mask);
        auto* listener = EventListenerMouse::create();
        // A copy for the callback, which runs long after this loop step has ended.
        std::string nodeName = name;
        listener->onMouseDown = [&, nodeName](EventMouse*) {
            calls.push_back(cameraNames[Camera::getVisitingCamera()] + ": " + nodeName);
        };
        dispatcher->addEventListenerWithNode(listener, nodes[name]);
    }

    EventMouse down(EventMouse::MouseEventType::MOUSE_DOWN);
    dispatcher->dispatchEvent(&down);
    // The camera with the greater depth goes first, and within a camera later siblings come first.
    // The node with mask 3 is called once for each of its two cameras, and the hidden camera
    // delivers nothing.
    EXPECT_EQ(calls, (Calls{"second: second only", "second: both", "default: both", "default: first only"}));
    // The visiting camera is set for the callbacks alone and must be null again after the
    // dispatch.
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);

    calls.clear();
    // Without a running scene there are no cameras to go through, so the same event reaches no
    // node.
    Director::getInstance()->setRunningScene(nullptr);
    dispatcher->dispatchEvent(&down);
    EXPECT_TRUE(calls.empty());
    // Put back so that TearDown starts from the state SetUp left.
    Director::getInstance()->setRunningScene(scene);
}

} // namespace
