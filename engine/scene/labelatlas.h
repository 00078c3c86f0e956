#pragma once

#include "engine/scene/node.h"

#include <string>

namespace engine {

class Texture2D;

// A label drawn from a character map: one texture holding fixed-size glyph
// cells for consecutive characters. The director's statistics use three.
class LabelAtlas : public Node {
public:
    // A new autoreleased label without text.
    static LabelAtlas* create();

    // The text, drawn from cells of itemWidth x itemHeight pixels of the
    // texture, the first cell holding startCharMap. False without a texture.
    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    void setString(const std::string& text);
    const std::string& getString() const { return string_; }
    // Counts the cells in texture pixels, without the content scale factor.
    void setIgnoreContentScaleFactor(bool ignore) { ignoreContentScaleFactor_ = ignore; }

private:
    std::string string_;
    bool ignoreContentScaleFactor_ = false;
};

} // namespace engine
