#pragma once

#include "engine/core/ref.h"

#include <cstdint>

namespace engine {

// An off-screen target that a camera draws into instead of the screen. The
// engine brings no kind of its own; the game's render layer derives its
// targets from this.
class FrameBuffer : public Ref {
public:
    // Cameras are ordered by the id of their target: targets with an id below
    // kScreenId are drawn before the screen, the others after it.
    static constexpr std::uint8_t kScreenId = 127;

    virtual std::uint8_t getFrameBufferId() const = 0;
    // In pixels; a camera's viewport fractions are taken of these.
    virtual std::uint32_t getWidth() const = 0;
    virtual std::uint32_t getHeight() const = 0;
    // Makes this the target of GL drawing, remembering the target bound
    // before; restore binds that one again.
    virtual void bind() = 0;
    virtual void restore() = 0;
};

} // namespace engine
