/*
 * Tracks blending, culling, winding and depth state as blocks of values with flag bits. A block's
 * setters record a value and flag it when it departs from the default; applying the block sends GL
 * the flagged values that differ from the shared mirror, and updates the mirror. Restoring goes
 * the other way, from the mirror's flags back to the defaults. The mirror must exist first: before
 * initialize and after finalize, applying and restoring do nothing.
 */
#include "engine/renderer/render_state.h"

#include "engine/renderer/gl_state_cache.h"

#include <GL/glew.h>

namespace engine {

RenderState::StateBlock* RenderState::StateBlock::defaultState = nullptr;

void RenderState::initialize() {
    // A second call keeps the existing mirror and what it has recorded. No GL call is made here,
    // so a new mirror is accurate only if GL already holds the block defaults.
    if (StateBlock::defaultState == nullptr) {
        StateBlock::defaultState = StateBlock::create();
        // create returns an autoreleased block; without this reference the static pointer would
        // dangle once the pool lets go of it.
        StateBlock::defaultState->retain();
    }
}

void RenderState::finalize() {
    if (StateBlock::defaultState != nullptr) {
        StateBlock::defaultState->release();
        // Null turns applyChanges and restore into no-ops and lets a later initialize build a new
        // mirror.
        StateBlock::defaultState = nullptr;
    }
}

RenderState::StateBlock* RenderState::StateBlock::create() {
    auto* block = new StateBlock();
    block->autorelease();
    return block;
}

// --- Setters -------------------------------------------------------------------

void RenderState::StateBlock::setBit(std::uint32_t bit, bool changed) {
    if (changed) {
        bits |= bit;
    } else {
        bits &= ~bit;
    }
}

void RenderState::StateBlock::setBlend(bool enabled) {
    blend = enabled;
    // Blending is on by default, so turning it off is what sets the bit.
    setBit(STATE_BLEND, !enabled);
}

void RenderState::StateBlock::setBlendFunc(std::uint32_t source, std::uint32_t destination) {
    blendSource = source;
    blendDestination = destination;
    // One differing factor is enough: (1, 1) sets the bit, (1, 0) clears it.
    setBit(STATE_BLEND_FUNC, source != kOne || destination != kZero);
}

void RenderState::StateBlock::setCullFace(bool enabled) {
    cullFace = enabled;
    setBit(STATE_CULL_FACE, enabled);
}

void RenderState::StateBlock::setCullFaceSide(std::uint32_t side) {
    cullFaceSide = side;
    setBit(STATE_CULL_FACE_SIDE, side != kBack);
}

void RenderState::StateBlock::setFrontFace(std::uint32_t winding) {
    frontFace = winding;
    setBit(STATE_FRONT_FACE, winding != kCounterClockwise);
}

void RenderState::StateBlock::setDepthTest(bool enabled) {
    depthTest = enabled;
    setBit(STATE_DEPTH_TEST, !enabled);
}

void RenderState::StateBlock::setDepthWrite(bool enabled) {
    depthWrite = enabled;
    setBit(STATE_DEPTH_WRITE, enabled);
}

void RenderState::StateBlock::setDepthFunction(std::uint32_t function) {
    depthFunction = function;
    setBit(STATE_DEPTH_FUNC, function != kLess);
}

// --- Applying a block ----------------------------------------------------------

namespace {

void enableCapability(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

} // namespace

void RenderState::StateBlock::applyChanges() {
    StateBlock* mirror = defaultState;
    if (mirror == nullptr) {
        return;
    }
    applyBlend(*mirror);
    applyCulling(*mirror);
    applyDepth(*mirror);
    // Added to the mirror's bits, not assigned, because states from earlier blocks still hold in
    // GL. With 0x4 in the mirror and 0x8 here the result is 0xC; plain 0x8 would make a later
    // restore leave culling on.
    mirror->bits |= bits;
}

// The apply helpers write the mirror's fields directly, not through its setters; its bits follow
// at the end of applyChanges.
void RenderState::StateBlock::applyBlend(StateBlock& mirror) const {
    if ((bits & STATE_BLEND) && blend != mirror.blend) {
        enableCapability(GL_BLEND, blend);
        mirror.blend = blend;
    }
    if ((bits & STATE_BLEND_FUNC) &&
        (blendSource != mirror.blendSource || blendDestination != mirror.blendDestination)) {
        GLStateCache::blendFunc(blendSource, blendDestination);
        mirror.blendSource = blendSource;
        mirror.blendDestination = blendDestination;
    }
}

// Side and winding are sent even while culling is off; GL keeps them for when it is enabled.
void RenderState::StateBlock::applyCulling(StateBlock& mirror) const {
    if ((bits & STATE_CULL_FACE) && cullFace != mirror.cullFace) {
        enableCapability(GL_CULL_FACE, cullFace);
        mirror.cullFace = cullFace;
    }
    if ((bits & STATE_CULL_FACE_SIDE) && cullFaceSide != mirror.cullFaceSide) {
        glCullFace(cullFaceSide);
        mirror.cullFaceSide = cullFaceSide;
    }
    if ((bits & STATE_FRONT_FACE) && frontFace != mirror.frontFace) {
        glFrontFace(frontFace);
        mirror.frontFace = frontFace;
    }
}

// Test and write mask are tracked separately, though GL writes no depth while the test is
// disabled.
void RenderState::StateBlock::applyDepth(StateBlock& mirror) const {
    if ((bits & STATE_DEPTH_TEST) && depthTest != mirror.depthTest) {
        enableCapability(GL_DEPTH_TEST, depthTest);
        mirror.depthTest = depthTest;
    }
    if ((bits & STATE_DEPTH_WRITE) && depthWrite != mirror.depthWrite) {
        glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
        mirror.depthWrite = depthWrite;
    }
    if ((bits & STATE_DEPTH_FUNC) && depthFunction != mirror.depthFunction) {
        glDepthFunc(depthFunction);
        mirror.depthFunction = depthFunction;
    }
}

// --- Restoring defaults ----------------------------------------------------------

namespace {

// Whether the default block marks the state as changed and the mask does not
// keep it; the bits are read afresh for each state, since restoring the blend
// function can mark blending as changed again.
bool mustRestore(const RenderState::StateBlock& mirror, std::uint32_t bit, std::uint32_t overrideBits) {
    return (mirror.bits & bit) != 0 && (overrideBits & bit) == 0;
}

} // namespace

void RenderState::StateBlock::restore(std::uint32_t overrideBits) {
    StateBlock* mirror = defaultState;
    // Leaves early when the mask covers every changed state: bits 0x4 with mask 0x6 give 0x6
    // again, so nothing needs resetting.
    if (mirror == nullptr || (mirror->bits | overrideBits) == overrideBits) {
        return;
    }
    if (mustRestore(*mirror, STATE_BLEND, overrideBits)) {
        glEnable(GL_BLEND);
        // Going through the setter stores the default and clears the bit together, so the next
        // restore skips this state.
        mirror->setBlend(true);
    }
    if (mustRestore(*mirror, STATE_BLEND_FUNC, overrideBits)) {
        // Through the cache: when its pair differs this turns blending off
        // and marks it so in the mirror, which then says so truthfully.
        GLStateCache::blendFunc(kOne, kZero);
        mirror->setBlendFunc(kOne, kZero);
    }
    if (mustRestore(*mirror, STATE_CULL_FACE, overrideBits)) {
        glDisable(GL_CULL_FACE);
        mirror->setCullFace(false);
    }
    if (mustRestore(*mirror, STATE_CULL_FACE_SIDE, overrideBits)) {
        glCullFace(GL_BACK);
        mirror->setCullFaceSide(kBack);
    }
    if (mustRestore(*mirror, STATE_FRONT_FACE, overrideBits)) {
        glFrontFace(GL_CCW);
        mirror->setFrontFace(kCounterClockwise);
    }
    if (mustRestore(*mirror, STATE_DEPTH_TEST, overrideBits)) {
        glEnable(GL_DEPTH_TEST);
        mirror->setDepthTest(true);
    }
    if (mustRestore(*mirror, STATE_DEPTH_WRITE, overrideBits)) {
        glDepthMask(GL_FALSE);
        mirror->setDepthWrite(false);
    }
    if (mustRestore(*mirror, STATE_DEPTH_FUNC, overrideBits)) {
        glDepthFunc(GL_LESS);
        mirror->setDepthFunction(kLess);
    }
}

void RenderState::StateBlock::bind() {
    // Restoring comes first, sparing this block's own states a needless trip through their
    // defaults. With mirror bits 0xC and block bits 0x8, culling is turned off here, while the
    // depth test stays disabled and applyChanges finds it already matching.
    restore(bits);
    applyChanges();
}

} // namespace engine
