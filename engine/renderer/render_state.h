#pragma once

#include "engine/core/ref.h"

#include <cstdint>

namespace engine {

// Fixed-function GL state (blending, culling, front face, depth) described as
// blocks, with one process-wide default block that mirrors what GL holds now.
// Code that changes such state directly keeps the default block in step
// through its setters; the game reads and writes its fields and bits too.
class RenderState {
public:
    // Changed bits of a block: set exactly when the block's value differs
    // from the default below.
    static constexpr std::uint32_t STATE_BLEND = 0x1;
    static constexpr std::uint32_t STATE_BLEND_FUNC = 0x2;
    static constexpr std::uint32_t STATE_CULL_FACE = 0x4;
    static constexpr std::uint32_t STATE_DEPTH_TEST = 0x8;
    static constexpr std::uint32_t STATE_DEPTH_WRITE = 0x10;
    static constexpr std::uint32_t STATE_DEPTH_FUNC = 0x20;
    static constexpr std::uint32_t STATE_CULL_FACE_SIDE = 0x40;
    static constexpr std::uint32_t STATE_FRONT_FACE = 0x800;

    class StateBlock : public Ref {
    public:
        // The block that mirrors GL; null outside the director's lifetime.
        static StateBlock* defaultState;

        // A new autoreleased block with the defaults and no changed bits.
        static StateBlock* create();

        // Each stores the value and sets or clears the state's bit.
        void setBlend(bool enabled);
        void setBlendFunc(std::uint32_t source, std::uint32_t destination);
        void setCullFace(bool enabled);
        void setCullFaceSide(std::uint32_t side);
        void setFrontFace(std::uint32_t winding);
        void setDepthTest(bool enabled);
        void setDepthWrite(bool enabled);
        void setDepthFunction(std::uint32_t function);

        // Applies the states this block sets on top of what GL holds now.
        void applyChanges();
        // Puts every state that the default block marks as changed back to
        // its default, except the states in the mask.
        static void restore(std::uint32_t overrideBits);
        // Exactly this block's state: its own states, every other at default.
        void bind();

        // Values with their defaults, in the order the game reads them.
        bool cullFace = false;
        bool depthTest = true;
        bool depthWrite = false;
        std::uint32_t depthFunction = kLess;
        bool blend = true;
        std::uint32_t blendSource = kOne;
        std::uint32_t blendDestination = kZero;
        std::uint32_t cullFaceSide = kBack;
        std::uint32_t frontFace = kCounterClockwise;
        std::uint32_t bits = 0;

        // The GL enums of the defaults (GL_LESS, GL_ONE, GL_ZERO, GL_BACK,
        // GL_CCW), spelled out so that this header needs no GL header.
        static constexpr std::uint32_t kLess = 0x0201;
        static constexpr std::uint32_t kOne = 1;
        static constexpr std::uint32_t kZero = 0;
        static constexpr std::uint32_t kBack = 0x0405;
        static constexpr std::uint32_t kCounterClockwise = 0x0901;

    protected:
        StateBlock() = default;
        ~StateBlock() override = default;

    private:
        void setBit(std::uint32_t bit, bool changed);
        void applyBlend(StateBlock& mirror) const;
        void applyCulling(StateBlock& mirror) const;
        void applyDepth(StateBlock& mirror) const;
    };

    // Creates the default block when there is none and keeps one reference.
    static void initialize();
    // Releases and forgets the default block.
    static void finalize();
};

} // namespace engine
