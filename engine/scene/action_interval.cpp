/*
 * Turns frame time into a fraction from 0 to 1 and hands it to the virtual update, where ScaleTo
 * moves the node's scale linearly. An action is given its duration first, then started on a node,
 * then stepped until done.
 */
#include "engine/scene/action_interval.h"

#include "engine/scene/node.h"

#include <algorithm>
#include <cmath>

namespace engine {

ActionInterval::~ActionInterval() = default;

void ActionInterval::initWithDuration(float duration) {
    setDuration(std::fabs(duration) <= kMinimumDuration ? kMinimumDuration : duration);
    elapsed_ = 0.0f;
    firstTick_ = true;
    done_ = false;
}

bool ActionInterval::isDone() const {
    return done_;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0.0f;
    firstTick_ = true;
    done_ = false;
}

void ActionInterval::step(float dt) {
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = kFirstTickElapsed;
    } else {
        elapsed_ += dt;
    }
    // With a duration of 2 and steps of 0.5, the first call applies about 0, the second about
    // 0.25, and the fifth reaches 1 and ends the action. The clamp keeps an overshoot from passing
    // the end state.
    update(std::clamp(elapsed_ / getDuration(), 0.0f, 1.0f));
    done_ = elapsed_ >= getDuration();
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    auto* action = new ScaleTo();
    action->initWithDuration(duration, scale, scale, scale);
    action->autorelease();
    return action;
}

ScaleTo::~ScaleTo() = default;

void ScaleTo::initWithDuration(float duration, float scaleX, float scaleY, float scaleZ) {
    ActionInterval::initWithDuration(duration);
    endScaleX_ = scaleX;
    endScaleY_ = scaleY;
    endScaleZ_ = scaleZ;
}

ScaleTo* ScaleTo::reverse() const {
    return nullptr;
}

ScaleTo* ScaleTo::clone() const {
    auto* action = new ScaleTo();
    // Only the duration and end scale carry over; the copy reads its start scale when it is
    // started itself.
    action->initWithDuration(getDuration(), endScaleX_, endScaleY_, endScaleZ_);
    action->autorelease();
    return action;
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at each start, so the change begins from the node's present scale: from 1 to 3 the
    // delta is 2, and t = 0.5 gives 2.
    startScaleX_ = target->getScaleX();
    startScaleY_ = target->getScaleY();
    startScaleZ_ = target->getScaleZ();
    deltaX_ = endScaleX_ - startScaleX_;
    deltaY_ = endScaleY_ - startScaleY_;
    deltaZ_ = endScaleZ_ - startScaleZ_;
}

// Through the node's setters, so that each one's dirty-flag rules apply.
void ScaleTo::update(float t) {
    Node* target = getTarget();
    if (target == nullptr) {
        return;
    }
    target->setScaleX(startScaleX_ + deltaX_ * t);
    target->setScaleY(startScaleY_ + deltaY_ * t);
    target->setScaleZ(startScaleZ_ + deltaZ_ * t);
}

} // namespace engine
