#pragma once

#include "engine/renderer/batch_command.h"
#include "engine/renderer/render_types.h"
#include "engine/scene/node.h"
#include "engine/scene/texture_protocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Sprite;
class Texture2D;
class TextureAtlas;

// Draws every sprite below it, all of one texture, with one batch command:
// each descendant sprite owns one quad of the node's texture atlas, in the
// tree's drawing order (a sprite after its children of negative z-order and
// before the others). The atlas grows by a third when full.
class SpriteBatchNode : public Node, public TextureProtocol {
public:
    // The atlas capacity when none (or one below 1) is asked for.
    static constexpr std::int32_t kDefaultCapacity = 29;
    // Shared by the batched sprites; the batch command supplies the matrix.
    static constexpr const char* kDefaultProgramName = "ShaderPositionTextureColor";

    // Each returns an autoreleased node, or null when its init fails.
    static SpriteBatchNode* createWithTexture(Texture2D* texture, std::int32_t capacity = kDefaultCapacity);
    static SpriteBatchNode* create(const std::string& fileImage, std::int32_t capacity = kDefaultCapacity);

    SpriteBatchNode();
    ~SpriteBatchNode() override;

    // False for a null texture.
    virtual bool initWithTexture(Texture2D* texture, std::int32_t capacity);
    // The texture cache's texture for the file.
    virtual bool initWithFile(const std::string& fileImage, std::int32_t capacity);

    // --- Node

    // "<SpriteBatchNode | tag = %d>".
    std::string getDescription() const override;
    void addChild(Node* child, std::int32_t localZOrder, const std::string& name) override;
    void addChild(Node* child, std::int32_t localZOrder, std::int32_t tag) override;
    using Node::addChild;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, std::int32_t localZOrder) override;
    void sortAllChildren() override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    // An empty texture without a GL name and the default capacity.
    bool init() override;

    // --- TextureProtocol

    void setBlendFunc(const BlendFunc& blendFunc) override { blendFunc_ = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return blendFunc_; }
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;

    // --- the batch, used by the batched sprites

    // Gives the sprite (and, after it, its children) a quad at the end of
    // the atlas.
    void appendChild(Sprite* sprite);
    // Drops the sprite's quad (and its children's) and returns it to drawing
    // itself.
    void removeSpriteFromAtlas(Sprite* sprite);
    void updateBlendFunc();
    // Marks the children for sorting; a batched sprite asks for it when one
    // of its own children is reordered.
    void setReorderChildDirty();

    TextureAtlas* getTextureAtlas() const { return textureAtlas_; }
    const std::vector<Sprite*>& getDescendants() const { return descendants_; }

private:
    void updateAtlasIndex(Sprite* sprite, std::int32_t* currentIndex);
    void placeSprite(Sprite* sprite, std::int32_t* currentIndex);
    void swap(std::int32_t oldIndex, std::int32_t newIndex);
    void growAtlasIfFull();
    void removeQuadAt(std::int32_t index);

    TextureAtlas* textureAtlas_ = nullptr;
    BlendFunc blendFunc_;
    BatchCommand batchCommand_;
    std::vector<Sprite*> descendants_;
};

} // namespace engine
