#pragma once

#include "engine/renderer/render_types.h"
#include "engine/renderer/triangles_command.h"
#include "engine/scene/node.h"
#include "engine/scene/polygon_info.h"
#include "engine/scene/texture_protocol.h"

#include <cstdint>
#include <string>

namespace engine {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

// The textured node. It shows one rectangle of a texture as a quad, as a
// nine-slice grid of nine quads, or as a triangle mesh, and draws itself
// through a triangles command, or, below a SpriteBatchNode, as one quad of
// the batch node's texture atlas. A sprite never lacks a texture once
// initialised: a missing one becomes the cached white 2 x 2 image.
class Sprite : public Node, public TextureProtocol {
public:
    enum class RenderMode : std::int32_t {
        QUAD = 0,
        POLYGON = 1,
        SLICE9 = 2,
        QUAD_BATCHNODE = 3,
    };
    // What the sprite was initialised from.
    enum class FileKind : std::int32_t {
        IMAGE_FILE = 0,
        SPRITE_FRAME_NAME = 1,
    };

    // The texture cache key of the stand-in for a missing texture.
    static constexpr const char* kWhiteTextureKey = "/engine_2x2_white_image";
    static constexpr std::int32_t kWhiteTextureSide = 2;
    static constexpr std::int32_t kSlice9VertexCount = 16;
    static constexpr std::int32_t kSlice9IndexCount = 54;
    static constexpr std::int32_t kInvalidAtlasIndex = -1;
    // The program a self-drawn sprite uses; its vertices are already in
    // world space when the renderer batches them.
    static constexpr const char* kDefaultProgramName = "ShaderPositionTextureColor_noMVP";

    // Each returns an autoreleased sprite, or null when its init fails.
    static Sprite* create();
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithFile(const std::string& filename);
    static Sprite* createWithFile(const std::string& filename, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);
    static Sprite* createWithPolygon(const PolygonInfo& polygonInfo);

    Sprite();
    ~Sprite() override;

    // --- Node

    // "<Sprite | Tag = %d, TextureID = %d>".
    std::string getDescription() const override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scaleX, float scaleY) override;
    void setScale(float scale) override;
    void setPosition(float x, float y) override;
    void setPosition(const Vec2& position) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& contentSize) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotation) override;
    void setRotationSkewY(float rotation) override;
    void addChild(Node* child, std::int32_t localZOrder, const std::string& name) override;
    void addChild(Node* child, std::int32_t localZOrder, std::int32_t tag) override;
    using Node::addChild;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, std::int32_t localZOrder) override;
    void sortAllChildren() override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override;
    bool init() override;
    void updateColor() override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void updateTransform() override;

    // --- TextureProtocol

    void setBlendFunc(const BlendFunc& blendFunc) override { blendFunc_ = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return blendFunc_; }
    Texture2D* getTexture() const override { return texture_; }
    void setTexture(Texture2D* texture) override;

    // --- Sprite's own operations, in the order derived classes extend

    virtual SpriteBatchNode* getBatchNode() const;
    virtual void setBatchNode(SpriteBatchNode* batchNode);
    // The texture cache's texture for the file, shown whole.
    virtual void setTexture(const std::string& filename);
    // Rectangle in points, stored rotated or not, and the untrimmed size.
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setTextureRect(const Rect& rect);
    virtual void setVertexRect(const Rect& rect);
    // Nine-slice centre as a fraction of the texture rectangle, origin
    // top-left; (0, 0, 1, 1) turns slicing off.
    virtual void setCenterRectNormalized(const Rect& rect);
    virtual Rect getCenterRectNormalized() const;
    // Nine-slice centre in points, origin top-left.
    virtual void setCenterRect(const Rect& rect);
    virtual Rect getCenterRect() const;
    virtual void setSpriteFrame(SpriteFrame* spriteFrame);
    virtual void setSpriteFrame(const std::string& spriteFrameName);
    virtual void setSpriteFrameAlias(SpriteFrame* spriteFrame);
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // The frame set last or, without one, a new autoreleased frame of the
    // sprite's texture and rectangle.
    virtual SpriteFrame* getSpriteFrame() const;
    virtual SpriteFrame* getSpriteFrameAlias() const;
    virtual void setSpriteFrameFromAnimation(const std::string& animationName, std::int32_t frameIndex);
    virtual bool isDirty() const;
    virtual void setDirty(bool dirty);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithPolygon(const PolygonInfo& polygonInfo);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);
    virtual bool initWithFile(const std::string& filename);
    virtual void setTextureCoords(const Rect& rect, TexturedQuad* outQuad);
    virtual void setTextureCoords(const Rect& rect);
    virtual void setVertexCoords(const Rect& rect, TexturedQuad* outQuad);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool value);
    virtual void applyFlipX();
    virtual void applyFlipY();

    // --- not virtual

    RenderMode getRenderMode() const { return renderMode_; }
    const Rect& getTextureRect() const { return rect_; }
    bool isTextureRectRotated() const { return rectRotated_; }
    const TexturedQuad& getQuad() const { return quad_; }
    const PolygonInfo& getPolygonInfo() const { return polygonInfo_; }
    TextureAtlas* getTextureAtlas() const { return textureAtlas_; }
    void setTextureAtlas(TextureAtlas* textureAtlas) { textureAtlas_ = textureAtlas; }
    std::int32_t getAtlasIndex() const { return atlasIndex_; }
    void setAtlasIndex(std::int32_t atlasIndex) { atlasIndex_ = atlasIndex; }
    const Vec2& getOffsetPosition() const { return offsetPosition_; }
    const Vec2& getStretchFactor() const { return strechFactor_; }
    bool isFlippedX() const { return flippedX_; }
    bool isFlippedY() const { return flippedY_; }
    bool isInsideBounds() const { return insideBounds_; }
    bool shouldBeHidden() const { return shouldBeHidden_; }
    const Mat4& getTransformToBatch() const { return transformToBatch_; }
    const std::string& getResourceName() const { return fileName_; }
    FileKind getResourceType() const { return fileType_; }
    const TexturedVertex* getSlice9Vertices() const { return trianglesVertex_; }

private:
    void markDirtyRecursively();
    void joinBatch(Node* child);
    void updateStretchFactor();
    void updateSlice9StretchFactor();
    void updatePoly();
    void updateSlice9Poly();
    void slice9TextureCells(Rect* cells) const;
    void slice9VertexCells(Rect* cells) const;
    void pointPolygonAtQuad();
    void allocateSlice9Arrays();
    void freeSlice9Arrays();
    void rebuildQuadPositions();
    void updateBatchedQuad();
    void placeQuadByTransform();
    void writeQuadToAtlas();
    void applyFlip(bool horizontal);
    bool isCulledOut(Renderer* renderer, const Mat4& transform, std::uint32_t flags);
    static Texture2D* whiteTexture();

    TextureAtlas* textureAtlas_ = nullptr;
    std::int32_t atlasIndex_ = kInvalidAtlasIndex;
    SpriteBatchNode* batchNode_ = nullptr;
    bool dirty_ = false;
    bool recursiveDirty_ = false;
    bool shouldBeHidden_ = false;
    Mat4 transformToBatch_;
    BlendFunc blendFunc_;
    Texture2D* texture_ = nullptr;
    SpriteFrame* spriteFrame_ = nullptr;
    TrianglesCommand trianglesCommand_;
    Rect rect_;
    bool rectRotated_ = false;
    Rect centerRectNormalized_{0.0f, 0.0f, 1.0f, 1.0f};
    RenderMode renderMode_ = RenderMode::QUAD;
    Vec2 strechFactor_{1.0f, 1.0f};
    Size originalContentSize_;
    Vec2 offsetPosition_;
    Vec2 unflippedOffsetPositionFromCenter_;
    TexturedQuad quad_{};
    TexturedVertex* trianglesVertex_ = nullptr;
    std::uint16_t* trianglesIndex_ = nullptr;
    PolygonInfo polygonInfo_;
    bool opacityModifyRGB_ = false;
    bool flippedX_ = false;
    bool flippedY_ = false;
    bool insideBounds_ = true;
    std::string fileName_;
    FileKind fileType_ = FileKind::IMAGE_FILE;
};

} // namespace engine
