/*
 * Draws a run of quads from a texture atlas whose texture is treated as a grid of equal cells.
 * Initialisation builds the atlas, derives the blend mode and the grid from its texture and picks
 * the shader; draw then hands the atlas's quads to the renderer as one command. Whether the
 * texture has premultiplied alpha decides both the blend function and whether colours are scaled
 * by opacity, so the colour as set is kept beside the colour shown.
 */
#include "engine/scene/atlas_node.h"

#include "engine/frame/director.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"

#include <GL/glew.h>

#include <algorithm>

namespace engine {

namespace {

constexpr const char* kProgramName = kShaderPositionTextureColorNoMVP;
constexpr int kOpaque = 255;

} // namespace

AtlasNode::AtlasNode() = default;

AtlasNode::~AtlasNode() {
    if (textureAtlas_ != nullptr) {
        textureAtlas_->release();
    }
}

bool AtlasNode::initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int itemsToRender) {
    itemWidth_ = itemWidth;
    itemHeight_ = itemHeight;
    colorUnmodified_ = Color3B::WHITE;
    opacityModifyRGB_ = true;
    blendFunc_ = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    // The new atlas is built before the old one is let go, so a failure here leaves the atlas
    // already held in place. On success the node keeps the reference that came with new.
    auto* atlas = new TextureAtlas();
    if (!atlas->initWithTexture(texture, itemsToRender)) {
        atlas->release();
        return false;
    }
    if (textureAtlas_ != nullptr) {
        textureAtlas_->release();
    }
    textureAtlas_ = atlas;
    // These steps read the texture through textureAtlas_, so they must come after it is assigned.
    updateBlendFunc();
    updateOpacityModifyRGB();
    calculateMaxItems();
    quadsToDraw_ = itemsToRender;
    setGLProgramState(GLProgramState::getOrCreateForProgramName(kProgramName, texture));
    return true;
}

// --- Grid --------------------------------------------------------------------

void AtlasNode::calculateMaxItems() {
    Texture2D* texture = getTexture();
    if (texture == nullptr || itemWidth_ <= 0 || itemHeight_ <= 0) {
        itemsPerRow_ = 0;
        itemsPerColumn_ = 0;
        return;
    }
    float width = static_cast<float>(texture->getPixelsWide());
    float height = static_cast<float>(texture->getPixelsHigh());
    if (!ignoreContentScaleFactor_) {
        float scale = getDirector()->getContentScaleFactor();
        width /= scale;
        height /= scale;
    }
    // The casts drop a partial cell at the edge. A texture 256 pixels wide at content scale 2
    // counts as 128 units, which gives 8 cells of width 16; 100 units would give 6.
    itemsPerRow_ = static_cast<int>(width / static_cast<float>(itemWidth_));
    itemsPerColumn_ = static_cast<int>(height / static_cast<float>(itemHeight_));
}

float AtlasNode::itemWidthInPixels() const {
    // The reverse of the division in calculateMaxItems: a cell 16 wide at content scale 2 covers
    // 32 texture pixels.
    float scale = ignoreContentScaleFactor_ ? 1.0f : getDirector()->getContentScaleFactor();
    return static_cast<float>(itemWidth_) * scale;
}

float AtlasNode::itemHeightInPixels() const {
    float scale = ignoreContentScaleFactor_ ? 1.0f : getDirector()->getContentScaleFactor();
    return static_cast<float>(itemHeight_) * scale;
}

void AtlasNode::updateAtlasValues() {}

// --- Colour and opacity ------------------------------------------------------

const Color3B& AtlasNode::getColor() const {
    return opacityModifyRGB_ ? colorUnmodified_ : Node::getColor();
}

void AtlasNode::setColor(const Color3B& color) {
    // The colour is kept unscaled so that each opacity change starts from the full value; scaling
    // the shown colour again and again would darken it and pile up rounding.
    colorUnmodified_ = color;
    Color3B shown = color;
    if (opacityModifyRGB_) {
        int opacity = getDisplayedOpacity();
        // The product is an int, so it cannot overflow a byte before the division: 200 at opacity
        // 128 becomes 25600 / 255 = 100.
        shown.r = static_cast<std::uint8_t>(shown.r * opacity / kOpaque);
        shown.g = static_cast<std::uint8_t>(shown.g * opacity / kOpaque);
        shown.b = static_cast<std::uint8_t>(shown.b * opacity / kOpaque);
    }
    Node::setColor(shown);
}

void AtlasNode::setOpacity(std::uint8_t opacity) {
    Node::setOpacity(opacity);
    if (opacityModifyRGB_) {
        // The shown colour has the old opacity multiplied in, so it is worked out again, after
        // Node has taken the new opacity that setColor reads back.
        setColor(colorUnmodified_);
    }
}

void AtlasNode::setOpacityModifyRGB(bool modify) {
    // Read before the flag changes, because the flag decides whether getColor returns the kept
    // colour or the one held by Node.
    Color3B color = getColor();
    opacityModifyRGB_ = modify;
    setColor(color);
}

bool AtlasNode::isOpacityModifyRGB() const {
    return opacityModifyRGB_;
}

// --- Texture and blending ----------------------------------------------------

void AtlasNode::setBlendFunc(const BlendFunc& blendFunc) {
    blendFunc_ = blendFunc;
}

const BlendFunc& AtlasNode::getBlendFunc() const {
    return blendFunc_;
}

Texture2D* AtlasNode::getTexture() const {
    return textureAtlas_ == nullptr ? nullptr : textureAtlas_->getTexture();
}

void AtlasNode::setTexture(Texture2D* texture) {
    if (textureAtlas_ == nullptr) {
        return;
    }
    textureAtlas_->setTexture(texture);
    updateBlendFunc();
    updateOpacityModifyRGB();
}

void AtlasNode::updateBlendFunc() {
    Texture2D* texture = getTexture();
    if (texture != nullptr && texture->hasPremultipliedAlpha()) {
        // Premultiplied colours already contain their alpha, so the source factor is one;
        // multiplying by alpha again would darken translucent edges.
        blendFunc_ = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(true);
        return;
    }
    blendFunc_ = BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    setOpacityModifyRGB(false);
}

void AtlasNode::updateOpacityModifyRGB() {
    Texture2D* texture = getTexture();
    opacityModifyRGB_ = texture != nullptr && texture->hasPremultipliedAlpha();
}

// --- Drawing -----------------------------------------------------------------

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
    Texture2D* texture = getTexture();
    // Never more quads than the atlas holds: the command reads them all.
    int quads = std::min(quadsToDraw_, textureAtlas_ == nullptr ? 0 : textureAtlas_->getCapacity());
    if (texture == nullptr || quads <= 0) {
        return;
    }
    textureAtlas_->setDirty(true);
    quadCommand_.init(getGlobalZOrder(), texture->getName(), getGLProgramState(), blendFunc_, textureAtlas_->getQuads(),
                      quads, transform, flags);
    if (Texture2D* alpha = texture->getAlphaTexture()) {
        quadCommand_.setAlphaTextureName(alpha->getName());
    }
    // The command is a member, so the address given to the renderer stays valid after this call
    // returns, for as long as the node lives.
    renderer->addCommand(&quadCommand_);
}

} // namespace engine
