#pragma once

#include "engine/core/geometry.h"
#include "engine/core/ref.h"
#include "engine/scene/action.h"
#include "engine/scene/polygon_info.h"

#include <string>

namespace engine {

class Texture2D;

// One picture inside a texture: the texture (or the file it comes from), the
// picture's rectangle, whether it is stored a quarter turn clockwise, the
// trimming offset and the untrimmed size, and optionally an anchor point, a
// nine-slice centre and a triangle mesh. Rectangles, offsets and sizes are
// kept in pixels and in points (pixels over the director's content scale
// factor). NaN components mark an anchor point or centre as not set.
class SpriteFrame : public Ref, public Clonable {
public:
    // A new autoreleased frame; the arguments are in pixels.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& originalSizeInPixels);

    SpriteFrame();
    ~SpriteFrame() override;

    // Retains the texture (null allowed). Always true.
    bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                         const Size& originalSizeInPixels);

    // A new autoreleased frame with the same texture, rectangle, rotation,
    // offset, original size and mesh; no anchor point, centre or file name.
    SpriteFrame* clone() const override;

    // The stored texture or, without one, the texture cache's texture for the
    // file name; null when there is neither.
    Texture2D* getTexture() const;
    void setTexture(Texture2D* texture);
    const std::string& getTextureFilename() const { return textureFilename_; }
    void setTextureFilename(const std::string& filename) { textureFilename_ = filename; }

    const Rect& getRect() const { return rect_; }
    const Rect& getRectInPixels() const { return rectInPixels_; }
    bool isRotated() const { return rotated_; }
    const Vec2& getOffset() const { return offset_; }
    const Vec2& getOffsetInPixels() const { return offsetInPixels_; }
    const Size& getOriginalSize() const { return originalSize_; }
    const Size& getOriginalSizeInPixels() const { return originalSizeInPixels_; }

    bool hasAnchorPoint() const;
    const Vec2& getAnchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(const Vec2& anchorPoint) { anchorPoint_ = anchorPoint; }

    bool hasCenterRect() const;
    const Rect& getCenterRect() const { return centerRect_; }
    // In points, origin top-left, as Sprite::setCenterRect takes it.
    void setCenterRect(const Rect& centerRect) { centerRect_ = centerRect; }

    bool hasPolygonInfo() const { return polygonInfo_.getTriangles().vertCount != 0; }
    const PolygonInfo& getPolygonInfo() const { return polygonInfo_; }
    // A deep copy of the mesh.
    void setPolygonInfo(const PolygonInfo& polygonInfo) { polygonInfo_ = polygonInfo; }

private:
    Vec2 offset_;
    Vec2 anchorPoint_;
    Size originalSize_;
    Rect rectInPixels_;
    bool rotated_ = false;
    Rect rect_;
    Rect centerRect_;
    Vec2 offsetInPixels_;
    Size originalSizeInPixels_;
    Texture2D* texture_ = nullptr;
    std::string textureFilename_;
    PolygonInfo polygonInfo_;
};

} // namespace engine
