#pragma once

#include "engine/core/color.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/render_types.h"
#include "engine/scene/node.h"
#include "engine/scene/texture_protocol.h"

#include <cstdint>

namespace engine {

class Texture2D;
class TextureAtlas;

// A run of equally sized quads cut from one texture laid out as a grid of
// cells (a character map), drawn with one quad command. Derived nodes fill
// the quads in updateAtlasValues; the label atlas writes one quad a
// character.
//
// With opacity-modifies-RGB on (textures with premultiplied alpha) the vertex
// colours carry the opacity in their colour channels too.
class AtlasNode : public Node, public TextureProtocol {
public:
    AtlasNode();
    ~AtlasNode() override;

    // Cells of itemWidth x itemHeight, room for itemsToRender quads. False
    // only when the texture atlas cannot be made.
    bool initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int itemsToRender);

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void setOpacity(std::uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override;

    // Rebuilds the quads; nothing in the atlas node itself.
    virtual void updateAtlasValues();

    // --- TextureProtocol
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;
    Texture2D* getTexture() const override;
    // The atlas takes the new texture; blend function and opacity-modifies-
    // RGB follow its premultiplied-alpha flag.
    void setTexture(Texture2D* texture) override;

    TextureAtlas* getTextureAtlas() const { return textureAtlas_; }
    int getQuadsToDraw() const { return quadsToDraw_; }
    void setQuadsToDraw(int quads) { quadsToDraw_ = quads; }
    int getItemsPerRow() const { return itemsPerRow_; }
    int getItemsPerColumn() const { return itemsPerColumn_; }
    // Counts the grid and the cells in texture pixels, without the director's
    // content scale factor (the director's statistics). Set before init.
    void setIgnoreContentScaleFactor(bool ignore) { ignoreContentScaleFactor_ = ignore; }
    bool isIgnoreContentScaleFactor() const { return ignoreContentScaleFactor_; }

protected:
    // The premultiplied-alpha flag of the texture picks the blend function
    // and opacity-modifies-RGB.
    void updateBlendFunc();
    void updateOpacityModifyRGB();
    void calculateMaxItems();
    // The cell size in texture pixels.
    float itemWidthInPixels() const;
    float itemHeightInPixels() const;

    int itemsPerRow_ = 0;
    int itemsPerColumn_ = 0;
    int itemWidth_ = 0;
    int itemHeight_ = 0;
    Color3B colorUnmodified_ = Color3B(0, 0, 0);
    TextureAtlas* textureAtlas_ = nullptr;
    bool opacityModifyRGB_ = false;
    BlendFunc blendFunc_;
    int quadsToDraw_ = 0;
    bool ignoreContentScaleFactor_ = false;
    QuadCommand quadCommand_;
};

} // namespace engine
