/*
 * Turns a string into textured quads, one per character, so that a line of text can be drawn from
 * a grid of equal glyph cells in one texture. initWithString sets up the grid through AtlasNode
 * and hands the text to setString, which makes room in the atlas, stores the text and has
 * updateAtlasValues rebuild the quads. A character's byte value picks its cell, and its index
 * picks its place in the line. updateColor rewrites the vertex colours of the quads already there.
 */
#include "engine/scene/label_atlas.h"

#include "engine/core/string_utils.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"

#include <algorithm>

namespace engine {

namespace {

constexpr int kOpaque = 255;

} // namespace

LabelAtlas* LabelAtlas::create() {
    auto* label = new LabelAtlas();
    label->autorelease();
    return label;
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap) {
    if (!initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(text.size()))) {
        return false;
    }
    // Must be set before setString, which already works out cells from it.
    startCharMap_ = static_cast<std::uint8_t>(startCharMap);
    setString(text);
    return true;
}

std::string LabelAtlas::getDescription() const {
    return formatString("<LabelAtlas | Tag = %d, Label = '%s'>", getTag(), string_.c_str());
}

const std::string& LabelAtlas::getString() const {
    return string_;
}

void LabelAtlas::setString(const std::string& text) {
    const int length = static_cast<int>(text.size());
    // Grown before the quads are written, since updateAtlasValues stops at the atlas's capacity.
    // The atlas is not shrunk for a shorter text.
    if (textureAtlas_ != nullptr && length > textureAtlas_->getCapacity()) {
        textureAtlas_->setCapacity(length);
    }
    string_ = text;
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(length * itemWidth_), static_cast<float>(itemHeight_)));
    quadsToDraw_ = length;
}

// --- Quads -------------------------------------------------------------------

void LabelAtlas::updateAtlasValues() {
    // Without columns or an atlas no quad can be built; setString still keeps the text and its
    // size.
    if (itemsPerRow_ == 0 || textureAtlas_ == nullptr) {
        return;
    }
    const std::size_t room = static_cast<std::size_t>(textureAtlas_->getCapacity());
    for (std::size_t i = 0; i < string_.size() && i < room; ++i) {
        textureAtlas_->updateQuad(quadOfCharacter(i, static_cast<std::uint8_t>(string_[i])), static_cast<int>(i));
    }
    if (!string_.empty()) {
        textureAtlas_->setDirty(true);
    }
}

// The quad of the index-th character: its cell's texture coordinates over a
// cell-sized rectangle at index cells from the origin. A character whose cell
// is outside the grid gets an empty quad at its place.
TexturedQuad LabelAtlas::quadOfCharacter(std::size_t index, std::uint8_t character) const {
    TexturedQuad quad{};
    // With '0' (48) as the start, '7' (55) gives cell 7, while '.' (46) gives -2, which wraps to
    // 254 and lies outside a grid of, say, 16 x 8 cells.
    const auto cell = static_cast<std::uint8_t>(character - startCharMap_);
    const float left = static_cast<float>(index) * static_cast<float>(itemWidth_);
    // Holds for every cell when the grid has no columns, so the divisions by itemsPerRow_ below
    // never see zero.
    if (cell >= itemsPerRow_ * itemsPerColumn_) {
        for (TexturedVertex& vertex : quad.vertices) {
            // Written rather than left out, so that it replaces the glyph an earlier text had at
            // this index.
            vertex.position = Vec3(left, 0.0f, 0.0f);
        }
        return quad;
    }
    Texture2D* texture = getTexture();
    const float textureWidth = static_cast<float>(texture->getPixelsWide());
    const float textureHeight = static_cast<float>(texture->getPixelsHigh());
    // With 16 cells a row, cell 18 is column 2 of row 1; for 12-pixel cells in a texture 192
    // pixels wide, u runs from 24 / 192 = 0.125 to 0.1875.
    const float u0 = static_cast<float>(cell % itemsPerRow_) * itemWidthInPixels() / textureWidth;
    const float u1 = u0 + itemWidthInPixels() / textureWidth;
    const float v0 = static_cast<float>(cell / itemsPerRow_) * itemHeightInPixels() / textureHeight;
    const float v1 = v0 + itemHeightInPixels() / textureHeight;
    const float right = left + static_cast<float>(itemWidth_);
    const float top = static_cast<float>(itemHeight_);
    const Color3B& color = getDisplayedColor();
    const Color4B vertexColor{color.r, color.g, color.b, getDisplayedOpacity()};
    // Top-left, bottom-left, top-right, bottom-right.
    quad.vertices[0] = TexturedVertex{Vec3(left, top, 0.0f), vertexColor, Tex2F{u0, v0}};
    quad.vertices[1] = TexturedVertex{Vec3(left, 0.0f, 0.0f), vertexColor, Tex2F{u0, v1}};
    quad.vertices[2] = TexturedVertex{Vec3(right, top, 0.0f), vertexColor, Tex2F{u1, v0}};
    quad.vertices[3] = TexturedVertex{Vec3(right, 0.0f, 0.0f), vertexColor, Tex2F{u1, v1}};
    return quad;
}

// --- Colour ------------------------------------------------------------------

void LabelAtlas::updateColor() {
    if (textureAtlas_ == nullptr) {
        return;
    }
    Color4B color{getDisplayedColor().r, getDisplayedColor().g, getDisplayedColor().b, getDisplayedOpacity()};
    if (opacityModifyRGB_) {
        // At opacity 128 a channel of 200 becomes 200 * 128 / 255 = 100; the product is an int, so
        // it does not overflow the byte.
        color.r = static_cast<std::uint8_t>(color.r * color.a / kOpaque);
        color.g = static_cast<std::uint8_t>(color.g * color.a / kOpaque);
        color.b = static_cast<std::uint8_t>(color.b * color.a / kOpaque);
    }
    TexturedQuad* quads = textureAtlas_->getQuads();
    const int count = std::min(static_cast<int>(string_.size()), textureAtlas_->getCapacity());
    for (int i = 0; i < count; ++i) {
        // Works on a copy and hands it back through updateQuad, with positions and texture
        // coordinates as they were.
        TexturedQuad quad = quads[i];
        for (TexturedVertex& vertex : quad.vertices) {
            vertex.color = color;
        }
        textureAtlas_->updateQuad(quad, i);
    }
}

} // namespace engine
