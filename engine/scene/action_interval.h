#pragma once

#include "engine/scene/action.h"

namespace engine {

// An action spread over its duration: each step adds the frame time and
// applies the fraction reached. The first step counts as a tiny time only, so
// the state at the start is applied before any frame time has passed.
class ActionInterval : public FiniteTimeAction {
public:
    // Durations at or below this (in absolute value) become this: a zero
    // duration would divide by zero, and such an action ends on its first step.
    static constexpr float kMinimumDuration = 0.000001f;
    // The time a first step counts, whatever the frame time.
    static constexpr float kFirstTickElapsed = 0.000001f;

    ~ActionInterval() override;

    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;

    ActionInterval* reverse() const override = 0;
    ActionInterval* clone() const override = 0;

    float getElapsed() const { return elapsed_; }

protected:
    ActionInterval() = default;
    void initWithDuration(float duration);

private:
    float elapsed_ = 0.0f;
    bool firstTick_ = true;
    bool done_ = false;
};

// Scales a node from its scale at the start to a given scale in X, Y and Z.
class ScaleTo : public ActionInterval {
public:
    // To (scale, scale, scale) in duration seconds; autoreleased.
    static ScaleTo* create(float duration, float scale);

    ~ScaleTo() override;

    // No reverse: the start scale is only known once the action runs.
    ScaleTo* reverse() const override;
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    ScaleTo() = default;
    void initWithDuration(float duration, float scaleX, float scaleY, float scaleZ);

    float startScaleX_ = 1.0f;
    float startScaleY_ = 1.0f;
    float startScaleZ_ = 1.0f;
    float endScaleX_ = 1.0f;
    float endScaleY_ = 1.0f;
    float endScaleZ_ = 1.0f;
    float deltaX_ = 0.0f;
    float deltaY_ = 0.0f;
    float deltaZ_ = 0.0f;
};

} // namespace engine
