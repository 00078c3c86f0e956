/*
 * Builds the director on first use and holds one reference each to the scheduler, the dispatcher
 * and the running scene, dropped in its destructor.
 */
#include "engine/core/director.h"

#include "engine/core/eventdispatcher.h"
#include "engine/core/scheduler.h"
#include "engine/scene/scene.h"

namespace engine {

namespace {
Director* s_director = nullptr;
} // namespace

Director* Director::getInstance() {
    if (s_director == nullptr) {
        s_director = new Director();
        // s_director is already set, so a getInstance call during init returns this object.
        s_director->init();
    }
    return s_director;
}

Director::Director() = default;

Director::~Director() {
    if (runningScene_ != nullptr) {
        runningScene_->release();
    }
    scheduler_->release();
    eventDispatcher_->release();
    s_director = nullptr;
}

bool Director::init() {
    scheduler_ = new Scheduler();
    eventDispatcher_ = new EventDispatcher();
    return true;
}

void Director::setRunningScene(Scene* scene) {
    if (scene != nullptr) {
        // Retained before the release, so setting the same scene again cannot destroy it.
        scene->retain();
    }
    if (runningScene_ != nullptr) {
        runningScene_->release();
    }
    runningScene_ = scene;
}

} // namespace engine
