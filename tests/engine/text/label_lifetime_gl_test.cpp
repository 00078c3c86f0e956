#include "engine/frame/director.h"
#include "engine/scene/scene.h"
#include "engine/text/label.h"
#include "tests/engine/text/label_test_support.h"

#include <gtest/gtest.h>

namespace {

using LabelLifetimeTest = label_testing::LabelGlTest;

// The director's reset drops every event listener before it releases the
// running scene: the labels in the scene go last and must not reach back
// to the listeners they registered.
TEST_F(LabelLifetimeTest, ALabelInTheRunningSceneEndsAfterTheListenersAreDropped) {
    engine::Scene* scene = engine::Scene::create();
    engine::Label* label = engine::Label::createWithTTF("Hg", label_testing::kFontPath, 12.0f);
    ASSERT_NE(label, nullptr);
    scene->addChild(label);
    director->runFirstScene(scene);
    drainPool();
    director->end();
    director->mainLoop();
    EXPECT_EQ(engine::Director::getInstanceIfExists(), nullptr);
}

} // namespace
