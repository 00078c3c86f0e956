#pragma once

#include "engine/scene/atlas_node.h"

#include <cstdint>
#include <string>

namespace engine {

class Texture2D;

// A label drawn from a character map: one texture holding fixed-size glyph
// cells for consecutive characters, character c taking cell (c - start
// character) as an unsigned byte, counted along the rows. A character whose
// cell lies outside the texture's grid is skipped: it keeps its place in the
// line but draws nothing. The director's statistics use three.
class LabelAtlas : public AtlasNode {
public:
    // A new autoreleased label without text.
    static LabelAtlas* create();

    // The text, drawn from cells of itemWidth x itemHeight of the texture, the
    // first cell holding startCharMap. False when the atlas cannot be made.
    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    // "<LabelAtlas | Tag = 7, Label = '00.0'>".
    std::string getDescription() const override;
    void updateColor() override;
    void updateAtlasValues() override;

    // Grows the atlas when the text is longer than its room; the content size
    // becomes (length x item width, item height).
    virtual void setString(const std::string& text);
    virtual const std::string& getString() const;

private:
    TexturedQuad quadOfCharacter(std::size_t index, std::uint8_t character) const;

    std::string string_;
    std::uint8_t startCharMap_ = 0;
};

} // namespace engine
