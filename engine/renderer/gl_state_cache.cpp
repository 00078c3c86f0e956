/*
 * Filters GL state changes through one process-wide record of what was last set. Each request is
 * compared with the record, and only a difference updates it and reaches GL. Deleting an object or
 * losing the context makes the record stale, so the delete functions and invalidateStateCache
 * overwrite the affected entries, mostly with a marker that matches no real value. Blend changes
 * are also copied to the default render-state block. GL calls that bypass these functions leave
 * the record wrong, and later requests may then be skipped by mistake.
 */
#include "engine/renderer/gl_state_cache.h"

#include "engine/platform/configuration.h"
#include "engine/renderer/render_state.h"

#include <GL/glew.h>

#include <array>

namespace engine {

namespace GLStateCache {

namespace {

// "Nothing cached": no GL name or enum has all bits set.
constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
// Units below this start unknown; the ones above start as texture 0, which
// GL holds there in a fresh context.
constexpr int kUnitsStartingUnknown = 16;

struct CachedState {
    std::uint32_t currentProgram = kUnknown;
    std::uint32_t blendSource = kUnknown;
    std::uint32_t blendDestination = kUnknown;
    std::array<std::uint32_t, kMaxTextureUnits> boundTexture = startTextures();
    std::uint32_t activeUnit = kUnknown;
    // No arrays enabled and vertex array 0 bound is how a GL context starts, so these two need no
    // unknown marker.
    std::uint32_t enabledAttributes = 0;
    std::uint32_t boundVertexArray = 0;

    static std::array<std::uint32_t, kMaxTextureUnits> startTextures() {
        std::array<std::uint32_t, kMaxTextureUnits> textures{};
        // The braces above set every unit to 0; this then marks units 0 to 15 unknown. A first
        // bind of texture 0 thus reaches GL on unit 3 but is skipped on unit 20.
        for (int unit = 0; unit < kUnitsStartingUnknown; ++unit) {
            textures[unit] = kUnknown;
        }
        return textures;
    }
};

CachedState cached;

bool vertexArraysSupported() {
    return Configuration::getInstance()->supportsShareableVAO;
}

// The default render-state block mirrors GL's blending; it is absent only
// outside the director's lifetime.
void mirrorBlend(bool enabled) {
    if (RenderState::StateBlock* mirror = RenderState::StateBlock::defaultState) {
        mirror->setBlend(enabled);
    }
}

void mirrorBlendFunc(std::uint32_t source, std::uint32_t destination) {
    if (RenderState::StateBlock* mirror = RenderState::StateBlock::defaultState) {
        mirror->setBlendFunc(source, destination);
    }
}

} // namespace

void useProgram(std::uint32_t program) {
    if (program != cached.currentProgram) {
        cached.currentProgram = program;
        glUseProgram(program);
    }
}

void forgetProgram() {
    cached.currentProgram = kUnknown;
}

void deleteProgram(std::uint32_t program) {
    // GL may hand a deleted name to a new program. If the old name stayed recorded, useProgram for
    // the new one would look redundant and be skipped.
    if (program == cached.currentProgram) {
        cached.currentProgram = kUnknown;
    }
    glDeleteProgram(program);
}

void blendFunc(std::uint32_t source, std::uint32_t destination) {
    // Both factors must match; a change in either one sends the pair again.
    if (source == cached.blendSource && destination == cached.blendDestination) {
        return;
    }
    cached.blendSource = source;
    cached.blendDestination = destination;
    // Source times one plus destination times zero is just the source, so blending can be switched
    // off. The factors in GL and in the mirror keep their former values here, which does no harm
    // because the next different pair enables blending and sets both.
    if (source == GL_ONE && destination == GL_ZERO) {
        glDisable(GL_BLEND);
        mirrorBlend(false);
        return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(source, destination);
    mirrorBlend(true);
    mirrorBlendFunc(source, destination);
}

void activeTexture(std::uint32_t unit) {
    if (unit != cached.activeUnit) {
        cached.activeUnit = unit;
        glActiveTexture(unit);
    }
}

void bindTexture2D(std::uint32_t texture) {
    bindTexture2DUnit(0, texture);
}

void bindTexture2DUnit(std::uint32_t unit, std::uint32_t texture) {
    bindTextureUnit(unit, texture, GL_TEXTURE_2D);
}

void bindTextureUnit(std::uint32_t unit, std::uint32_t texture, std::uint32_t target) {
    // Higher units have no slot in the array, so they skip the comparison and bind every time.
    if (unit < kMaxTextureUnits) {
        if (cached.boundTexture[unit] == texture) {
            // Returns without touching the active unit, so callers must not assume that this unit
            // is active afterwards.
            return;
        }
        cached.boundTexture[unit] = texture;
    }
    // glBindTexture acts on the active unit, so the unit has to be selected first.
    activeTexture(GL_TEXTURE0 + unit);
    glBindTexture(target, texture);
}

void deleteTexture(std::uint32_t texture) {
    for (std::uint32_t& bound : cached.boundTexture) {
        if (bound == texture) {
            // Deleting a bound texture makes GL fall back to texture 0 on that unit, and the name
            // may be reused. Marking the slot unknown makes the next bind there go through,
            // whichever texture it names.
            bound = kUnknown;
        }
    }
    glDeleteTextures(1, &texture);
}

void enableVertexAttribs(std::uint32_t mask) {
    // Array enables are recorded in the bound vertex array object, so without this the calls below
    // would alter that object instead of array 0, which enabledAttributes describes.
    if (vertexArraysSupported() && cached.boundVertexArray != 0) {
        cached.boundVertexArray = 0;
        glBindVertexArray(0);
    }
    for (std::uint32_t attribute = 0; attribute < kMaxVertexAttribs; ++attribute) {
        const std::uint32_t bit = 1u << attribute;
        // Only differing bits cause a call. With 0b0011 recorded and 0b0101 asked for, attribute 0
        // is left alone, 1 is disabled and 2 is enabled.
        if ((mask & bit) == (cached.enabledAttributes & bit)) {
            continue;
        }
        if (mask & bit) {
            glEnableVertexAttribArray(attribute);
        } else {
            glDisableVertexAttribArray(attribute);
        }
    }
    cached.enabledAttributes = mask;
}

void bindVAO(std::uint32_t vertexArray) {
    // Without support for vertex array objects the request is dropped and the record stays at 0.
    if (vertexArraysSupported() && vertexArray != cached.boundVertexArray) {
        cached.boundVertexArray = vertexArray;
        glBindVertexArray(vertexArray);
    }
}

// The active unit is forgotten too: a new context starts on unit 0, and a
// unit believed active there would send the next bind to the wrong unit.
void invalidateStateCache() {
    cached.activeUnit = kUnknown;
    // Set to the value of a fresh context, not to an unknown marker, as is the vertex array below.
    // A following request for no arrays or for vertex array 0 therefore makes no GL call.
    cached.enabledAttributes = 0;
    cached.currentProgram = kUnknown;
    cached.boundTexture.fill(kUnknown);
    cached.blendSource = kUnknown;
    cached.blendDestination = kUnknown;
    cached.boundVertexArray = 0;
}

} // namespace GLStateCache

} // namespace engine
