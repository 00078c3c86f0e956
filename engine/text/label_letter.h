#pragma once

#include "engine/renderer/render_types.h"
#include "engine/scene/sprite.h"

namespace engine {

class Texture2D;

// The sprite of one letter of a label. It never draws itself: its quad lives
// in the label's batch-node atlas at its atlas index, and moving, scaling,
// colouring or hiding the letter rewrites that quad. Its visibility is a flag
// of its own (a hidden letter's quad turns transparent); the node itself
// stays invisible so that it is never visited as a sprite.
class LabelLetter : public Sprite {
public:
    // An empty letter (no texture, zero rectangle), autoreleased.
    static LabelLetter* create();
    // A letter showing that rectangle of the texture, autoreleased; null when
    // the sprite cannot be initialised.
    static LabelLetter* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    LabelLetter() = default;
    ~LabelLetter() override;

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    // Stores the flag and rewrites the quad's colour.
    void setVisible(bool visible) override;
    bool isVisible() const override { return letterVisible_; }
    // Writes the quad's corners from the node-to-parent transform.
    void updateTransform() override;
    // Writes the quad's colour: transparent while the letter is hidden.
    void updateColor() override;

    const TexturedQuad& getLetterQuad() const { return letterQuad_; }

private:
    Color4B letterColor() const;
    void writeQuad();

    bool letterVisible_ = true;
    TexturedQuad letterQuad_{};
};

} // namespace engine
