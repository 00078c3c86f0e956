#pragma once

#include "engine/renderer/group_command.h"

#include <array>
#include <cstdint>

namespace engine {
class Renderer;
} // namespace engine

// The game's bridge from its top-left interface coordinates and its label
// passes to the engine's renderer: render groups drawn in a fixed order,
// FlipY and ScissorClip.

// Six render groups, numbered 1 to 6, in which world labels are collected;
// the groups are drawn in number order whatever order the labels came in.
class EngineHelper {
public:
    static constexpr int kGroupCount = 6;

    // The helper, made on the first call (at start-up, once the director and
    // its renderer exist).
    static EngineHelper* getInstance();
    // Deletes the helper on the way out; a later getInstance makes a new one.
    static void destroyInstance();

    // Makes group n (1..6) the target of the commands added next; the caller
    // pops the renderer's group stack afterwards. Any other n does nothing
    // and returns false.
    bool PushGroup(int n);
    // Adds the six group commands to the renderer, 1 first.
    void AddGroupCommands();

    EngineHelper(const EngineHelper&) = delete;
    EngineHelper& operator=(const EngineHelper&) = delete;

private:
    EngineHelper();
    ~EngineHelper() = default;

    engine::Renderer* renderer_;
    std::array<engine::GroupCommand, kGroupCount> groups_;
};

// The engine's bottom-up y of a top-left y: visible height - y. The height
// is the GL view's visible height at the first call and stays for the rest
// of the process (later window size changes do not move interface items).
float FlipY(float y);
// Forgets the kept height, so the next FlipY takes the current view's (for
// a new view in tests).
void ResetFlipYHeight();

// A scope that clips drawing to a rectangle in top-left coordinates. What
// was queued before is drawn unclipped first, and what was queued inside is
// drawn before the outer clip (or none) is restored. The zero rectangle does
// nothing at all.
class ScissorClip {
public:
    ScissorClip(float x, float y, float width, float height);
    ~ScissorClip();
    ScissorClip(const ScissorClip&) = delete;
    ScissorClip& operator=(const ScissorClip&) = delete;

    bool IsActive() const { return active_; }

private:
    bool active_ = false;
    float savedX_ = 0.0f;
    float savedY_ = 0.0f;
    float savedWidth_ = 0.0f;
    float savedHeight_ = 0.0f;
    bool savedEnabled_ = false;
};
