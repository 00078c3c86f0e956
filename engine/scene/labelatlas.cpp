#include "engine/scene/labelatlas.h"

namespace engine {

LabelAtlas* LabelAtlas::create() {
    LabelAtlas* label = new LabelAtlas();
    label->autorelease();
    return label;
}

// The glyph quads are built once textures and atlases exist; until then the
// label keeps its text only.
bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int /*itemWidth*/, int /*itemHeight*/,
                                int /*startCharMap*/) {
    string_ = text;
    return texture != nullptr;
}

void LabelAtlas::setString(const std::string& text) {
    string_ = text;
}

} // namespace engine
