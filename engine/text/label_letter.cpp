/*
 * Keeps the quad of one label letter current in its texture atlas, in place of drawing the letter
 * itself. updateTransform rebuilds corners, texture coordinates and colour when the sprite is
 * dirty, while updateColor replaces the colour alone. Both take the colour from letterColor and
 * end in writeQuad, which hands the whole quad to the atlas, so a hidden letter keeps its place
 * there with zero alpha.
 */
#include "engine/text/label_letter.h"

#include "engine/renderer/texture_atlas.h"

namespace engine {

LabelLetter* LabelLetter::create() {
    auto* letter = new LabelLetter();
    if (!letter->initWithTexture(nullptr, Rect())) {
        delete letter;
        return nullptr;
    }
    letter->autorelease();
    return letter;
}

LabelLetter* LabelLetter::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    auto* letter = new LabelLetter();
    if (!letter->initWithTexture(texture, rect, rotated)) {
        delete letter;
        return nullptr;
    }
    letter->autorelease();
    return letter;
}

LabelLetter::~LabelLetter() = default;

void LabelLetter::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, std::uint32_t /*flags*/) {}

void LabelLetter::setVisible(bool visible) {
    letterVisible_ = visible;
    updateColor();
}

void LabelLetter::updateTransform() {
    if (isDirty()) {
        const Mat4& m = getNodeToParentTransform();
        const Vec2& offset = getOffsetPosition();
        const Size& size = getTextureRect().size;
        const float x1 = offset.x;
        const float y1 = offset.y;
        const float x2 = x1 + size.width;
        const float y2 = y1 + size.height;
        const float z = getPositionZ();
        // Applies the x and y rows of the matrix and takes z from the node untransformed. With no
        // rotation or scale and a translation of (10, 20), the corner (1, 2) becomes (11, 22).
        auto corner = [&m, z](float x, float y) {
            return Vec3(x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13], z);
        };
        const TexturedQuad& spriteQuad = getQuad();
        const Color4B colour = letterColor();
        for (int i = 0; i < 4; ++i) {
            letterQuad_.vertices[i].texCoord = spriteQuad.vertices[i].texCoord;
            letterQuad_.vertices[i].color = colour;
        }
        // Top-left, bottom-left, top-right, bottom-right.
        letterQuad_.vertices[0].position = corner(x1, y2);
        letterQuad_.vertices[1].position = corner(x1, y1);
        letterQuad_.vertices[2].position = corner(x2, y2);
        letterQuad_.vertices[3].position = corner(x2, y1);
        writeQuad();
        setDirty(false);
    }
    Node::updateTransform();
}

void LabelLetter::updateColor() {
    // Without an atlas the stored quad keeps its old colour too; the next dirty updateTransform
    // sets it again.
    if (getTextureAtlas() == nullptr) {
        return;
    }
    const Color4B colour = letterColor();
    for (auto& vertex : letterQuad_.vertices) {
        vertex.color = colour;
    }
    writeQuad();
}

Color4B LabelLetter::letterColor() const {
    const Color3B& displayed = getDisplayedColor();
    std::uint8_t opacity = letterVisible_ ? getDisplayedOpacity() : 0;
    Color4B colour{displayed.r, displayed.g, displayed.b, opacity};
    // Premultiplies the colour: red 200 at opacity 128 becomes 200 * 128 / 255 = 100. A hidden
    // letter has opacity 0, so all its channels become 0.
    if (isOpacityModifyRGB()) {
        colour.r = static_cast<std::uint8_t>(colour.r * opacity / 255);
        colour.g = static_cast<std::uint8_t>(colour.g * opacity / 255);
        colour.b = static_cast<std::uint8_t>(colour.b * opacity / 255);
    }
    return colour;
}

void LabelLetter::writeQuad() {
    TextureAtlas* atlas = getTextureAtlas();
    if (atlas != nullptr && getAtlasIndex() >= 0) {
        atlas->updateQuad(letterQuad_, getAtlasIndex());
    }
}

} // namespace engine
