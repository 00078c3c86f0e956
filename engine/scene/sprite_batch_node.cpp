// Sections: creation and set-up; children; the atlas order; drawing;
// texture and blending.
#include "engine/scene/sprite_batch_node.h"

#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/renderer/batch_command.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/camera.h"
#include "engine/scene/sprite.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

// A batch node draws sprites only: anything else is refused.
Sprite* asBatchSprite(Node* child) {
    // dynamic_cast yields null for a null pointer too, so a null child is turned away without a
    // log line, while a node of another type is named in the log.
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (sprite == nullptr && child != nullptr) {
        log("SpriteBatchNode: only sprites can be added; %s is refused", child->getDescription().c_str());
    }
    return sprite;
}

// Premultiplied colours already carry their alpha, so the source factor is one; multiplying by
// alpha again would darken translucent edges. A null texture gets the straight-alpha pair.
BlendFunc blendFor(const Texture2D* texture) {
    const bool premultiplied = texture != nullptr && texture->hasPremultipliedAlpha();
    return premultiplied ? BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA} : BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

} // namespace

// --- Creation and set-up -----------------------------------------------------

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, std::int32_t capacity) {
    auto* node = new SpriteBatchNode();
    if (!node->initWithTexture(texture, capacity)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& fileImage, std::int32_t capacity) {
    auto* node = new SpriteBatchNode();
    if (!node->initWithFile(fileImage, capacity)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

SpriteBatchNode::SpriteBatchNode() = default;

// The reference dropped here is the one gained when initWithTexture created the atlas. The node
// may be destroyed after a failed init, hence the null check.
SpriteBatchNode::~SpriteBatchNode() {
    if (textureAtlas_ != nullptr) {
        textureAtlas_->release();
    }
}

// Fails on a null texture or when the atlas cannot be set up. A capacity below 1 means the
// default. The node may be initialised again: the new atlas is complete before the old one is
// released, so a failed second call keeps the old atlas.
bool SpriteBatchNode::initWithTexture(Texture2D* texture, std::int32_t capacity) {
    if (texture == nullptr) {
        return false;
    }
    blendFunc_ = blendFor(texture);
    if (capacity < 1) {
        capacity = kDefaultCapacity;
    }
    auto* atlas = new TextureAtlas();
    if (!atlas->initWithTexture(texture, capacity)) {
        atlas->release();
        return false;
    }
    if (textureAtlas_ != nullptr) {
        textureAtlas_->release();
    }
    textureAtlas_ = atlas;
    // Has to follow the atlas assignment, because it reads the texture back through textureAtlas_.
    // Besides the blend function it sets the opacity flag.
    updateBlendFunc();
    getChildren().reserve(static_cast<std::size_t>(capacity));
    descendants_.reserve(static_cast<std::size_t>(capacity));
    setGLProgramState(GLProgramState::getOrCreateForProgramName(kDefaultProgramName, texture));
    return true;
}

bool SpriteBatchNode::initWithFile(const std::string& fileImage, std::int32_t capacity) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(fileImage);
    return initWithTexture(texture, capacity);
}

bool SpriteBatchNode::init() {
    // Starts with an empty texture, so that the atlas exists before a real one is given through
    // setTexture. The capacity of 0 selects the default.
    auto* texture = new Texture2D();
    texture->autorelease();
    return initWithTexture(texture, 0);
}

std::string SpriteBatchNode::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<SpriteBatchNode | tag = %d>", getTag());
    return text;
}

// --- Children ----------------------------------------------------------------

void SpriteBatchNode::addChild(Node* child, std::int32_t localZOrder, std::int32_t tag) {
    // The type is checked before the base class sees the child, so a refused node never enters the
    // child list.
    auto* sprite = asBatchSprite(child);
    if (sprite == nullptr) {
        return;
    }
    Node::addChild(child, localZOrder, tag);
    appendChild(sprite);
}

void SpriteBatchNode::addChild(Node* child, std::int32_t localZOrder, const std::string& name) {
    auto* sprite = asBatchSprite(child);
    if (sprite == nullptr) {
        return;
    }
    Node::addChild(child, localZOrder, name);
    appendChild(sprite);
}

// Adds the sprite and then its sprite descendants at the end of the atlas, parent first. With 3
// descendants present, a sprite with two childless children takes index 3 and they take 4 and 5.
// This order ignores z-order; the flag raised here makes the next sortAllChildren correct it.
// Entry i of descendants_ and quad i of the atlas must belong to the same sprite, whose atlas
// index is i.
void SpriteBatchNode::appendChild(Sprite* sprite) {
    setReorderChildDirtyFlag(true);
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    growAtlasIfFull();
    descendants_.push_back(sprite);
    const auto index = static_cast<std::int32_t>(descendants_.size() - 1);
    sprite->setAtlasIndex(index);
    textureAtlas_->insertQuad(sprite->getQuad(), index);
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            appendChild(childSprite);
        }
    }
}

// Called before each single insertion, so one enlargement is enough. A full atlas of 29 grows to
// 30 * 4 / 3 = 40. The added one matters for small sizes: in integer arithmetic 1 * 4 / 3 and 2 *
// 4 / 3 would stay at 1 and 2.
void SpriteBatchNode::growAtlasIfFull() {
    if (textureAtlas_->getTotalQuads() != textureAtlas_->getCapacity()) {
        return;
    }
    const std::int32_t capacity = (textureAtlas_->getCapacity() + 1) * 4 / 3;
    textureAtlas_->setCapacity(capacity);
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup) {
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (sprite == nullptr) {
        return;
    }
    // Done before the base class lets go of the child, since that may destroy the sprite while its
    // pointer is still in descendants_.
    removeSpriteFromAtlas(sprite);
    Node::removeChild(child, cleanup);
}

// Removes the quad and the list entry together, so both stay aligned. With A, B, C, D at 0 to 3,
// removing B moves C and D to 1 and 2, in the atlas as well as in their own indices. The children
// are handled afterwards, with indices already lowered by this step.
void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite) {
    removeQuadAt(sprite->getAtlasIndex());
    sprite->setBatchNode(nullptr);
    auto found = std::find(descendants_.begin(), descendants_.end(), sprite);
    if (found != descendants_.end()) {
        for (auto later = found + 1; later != descendants_.end(); ++later) {
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        }
        descendants_.erase(found);
    }
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            removeSpriteFromAtlas(childSprite);
        }
    }
}

// The quads after the index move down by one.
void SpriteBatchNode::removeQuadAt(std::int32_t index) {
    const std::int32_t total = textureAtlas_->getTotalQuads();
    if (index < 0 || index >= total) {
        return;
    }
    TexturedQuad* quads = textureAtlas_->getQuads();
    // The ranges overlap, which std::copy permits because the destination starts before the
    // source. With 5 quads and index 2, quads 3 and 4 land in 2 and 3; for the last index nothing
    // is copied.
    std::copy(quads + index + 1, quads + total, quads + index);
    textureAtlas_->setTotalQuads(total - 1);
    textureAtlas_->setDirty(true);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    // descendants_ holds nested sprites as well as direct children, so all of them are detached
    // here, while the node still holds its children.
    for (Sprite* sprite : descendants_) {
        sprite->setBatchNode(nullptr);
    }
    Node::removeAllChildrenWithCleanup(cleanup);
    descendants_.clear();
    textureAtlas_->setTotalQuads(0);
}

void SpriteBatchNode::reorderChild(Node* child, std::int32_t localZOrder) {
    // An unchanged z-order returns early and so causes no new sort.
    if (child == nullptr || child->getLocalZOrder() == localZOrder) {
        return;
    }
    Node::reorderChild(child, localZOrder);
}

void SpriteBatchNode::setReorderChildDirty() {
    setReorderChildDirtyFlag(true);
}

// --- The atlas order ---------------------------------------------------------

void SpriteBatchNode::sortAllChildren() {
    // Rebuilds the atlas order only when a child was added or reordered. The child lists are
    // sorted first, because updateAtlasIndex takes them as they stand and expects negative
    // z-orders at the front.
    if (!isReorderChildDirty()) {
        return;
    }
    Node::sortAllChildren();
    for (Node* child : getChildren()) {
        child->sortAllChildren();
    }
    std::int32_t index = 0;
    for (Node* child : getChildren()) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            updateAtlasIndex(sprite, &index);
        }
    }
    setReorderChildDirtyFlag(false);
}

// A sprite's quad comes after its children of negative z-order and before
// the others, recursively.
void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, std::int32_t* currentIndex) {
    // Example: the counter is at 4 and the sprite has childless children with z-orders -1, 0 and
    // 2. The first child gets 4, the sprite 5, and the others 6 and 7.
    const auto& children = sprite->getChildren();
    if (children.empty()) {
        placeSprite(sprite, currentIndex);
        return;
    }
    bool placed = false;
    if (children.at(0)->getLocalZOrder() >= 0) {
        placeSprite(sprite, currentIndex);
        placed = true;
    }
    for (Node* child : children) {
        if (!placed && child->getLocalZOrder() >= 0) {
            placeSprite(sprite, currentIndex);
            placed = true;
        }
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            updateAtlasIndex(childSprite, currentIndex);
        }
    }
    // Reached without a placement when every child has a negative z-order; the sprite then comes
    // last, on top of them all.
    if (!placed) {
        placeSprite(sprite, currentIndex);
    }
}

// Slots below the counter are final. Whatever sprite occupies the wanted slot is moved to the old
// one and is placed when the walk reaches it.
void SpriteBatchNode::placeSprite(Sprite* sprite, std::int32_t* currentIndex) {
    const std::int32_t oldIndex = sprite->getAtlasIndex();
    sprite->setAtlasIndex(*currentIndex);
    if (oldIndex != *currentIndex) {
        swap(oldIndex, *currentIndex);
    }
    ++*currentIndex;
}

// Exchanges quads and list entries alike. If X moves from 5 to 2, where Y was, Y is given index 5
// here; X already got its 2 in placeSprite.
void SpriteBatchNode::swap(std::int32_t oldIndex, std::int32_t newIndex) {
    const auto count = static_cast<std::int32_t>(descendants_.size());
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count) {
        return;
    }
    TexturedQuad* quads = textureAtlas_->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    textureAtlas_->setDirty(true);
    // Must precede the exchange of the list entries, after which this slot would name the moving
    // sprite instead of the displaced one.
    descendants_[newIndex]->setAtlasIndex(oldIndex);
    std::swap(descendants_[oldIndex], descendants_[newIndex]);
}

// --- Drawing -----------------------------------------------------------------

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    if (!isVisible()) {
        return;
    }
    // Sorting comes before drawing, so the quads are in z-order when the command is queued. The
    // children are not visited one by one: the node's single draw covers them.
    sortAllChildren();
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    const Camera* camera = Camera::getVisitingCamera();
    // Without a visiting camera the node is drawn regardless of its mask.
    if (camera != nullptr && (camera->getCameraFlag() & getCameraMask()) == 0) {
        return;
    }
    Director* director = getDirector();
    const Director::ModelViewScope scope = director->beginModelView(getModelViewTransform());
    draw(renderer, getModelViewTransform(), flags);
    director->endModelView(scope);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
    if (textureAtlas_->getTotalQuads() == 0) {
        return;
    }
    // Gives the sprites the chance to bring their quads up to date before the atlas is handed to
    // the command.
    for (Node* child : getChildren()) {
        child->updateTransform();
    }
    GLProgramState* state = getGLProgramState();
    Texture2D* texture = textureAtlas_->getTexture();
    batchCommand_.init(getGlobalZOrder(), texture == nullptr ? 0 : texture->getName(),
                       state == nullptr ? nullptr : state->getGLProgram(), blendFunc_, textureAtlas_, transform, flags);
    // The renderer receives the address of a member, which outlives this call; the next draw
    // overwrites it.
    renderer->addCommand(&batchCommand_);
}

// --- Texture and blending ----------------------------------------------------

Texture2D* SpriteBatchNode::getTexture() const {
    return textureAtlas_ == nullptr ? nullptr : textureAtlas_->getTexture();
}

void SpriteBatchNode::setTexture(Texture2D* texture) {
    if (textureAtlas_ == nullptr) {
        return;
    }
    textureAtlas_->setTexture(texture);
    // The blend function follows the new texture, so one set earlier is replaced.
    updateBlendFunc();
}

void SpriteBatchNode::updateBlendFunc() {
    Texture2D* texture = getTexture();
    blendFunc_ = blendFor(texture);
    setOpacityModifyRGB(texture != nullptr && texture->hasPremultipliedAlpha());
}

} // namespace engine
