// The batched side of a sprite: below a SpriteBatchNode the sprite owns one
// quad of the batch node's atlas, rewritten by updateTransform only when the
// sprite or an ancestor below the batch node changed (the dirty flags).
#include "engine/scene/sprite.h"

#include "engine/renderer/texture_atlas.h"
#include "engine/scene/sprite_batch_node.h"

namespace engine {

// --- Placement setters: Node's behaviour, then the recursive dirty mark

void Sprite::setScaleX(float scaleX) {
    Node::setScaleX(scaleX);
    // Setting an unchanged value marks the sprite as well: no setter here compares old and new.
    markDirtyRecursively();
}

void Sprite::setScaleY(float scaleY) {
    Node::setScaleY(scaleY);
    markDirtyRecursively();
}

void Sprite::setScale(float scaleX, float scaleY) {
    Node::setScale(scaleX, scaleY);
    markDirtyRecursively();
}

void Sprite::setScale(float scale) {
    Node::setScale(scale);
    markDirtyRecursively();
}

void Sprite::setPosition(float x, float y) {
    Node::setPosition(x, y);
    markDirtyRecursively();
}

void Sprite::setPosition(const Vec2& position) {
    Node::setPosition(position);
    markDirtyRecursively();
}

void Sprite::setPositionZ(float positionZ) {
    Node::setPositionZ(positionZ);
    // The z position is part of the quad's vertices (placeQuadByTransform writes it to all four),
    // so a change of depth needs a rewrite like a move does.
    markDirtyRecursively();
}

void Sprite::setSkewX(float skewX) {
    Node::setSkewX(skewX);
    markDirtyRecursively();
}

void Sprite::setSkewY(float skewY) {
    Node::setSkewY(skewY);
    markDirtyRecursively();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    markDirtyRecursively();
}

void Sprite::setVisible(bool visible) {
    Node::setVisible(visible);
    // Child sprites have to be marked too: each copies the hidden state of its parent sprite into
    // its own quad, so they collapse or reappear only when their quads are rewritten.
    markDirtyRecursively();
}

void Sprite::setRotation(float rotation) {
    Node::setRotation(rotation);
    markDirtyRecursively();
}

void Sprite::setRotationSkewX(float rotation) {
    Node::setRotationSkewX(rotation);
    markDirtyRecursively();
}

void Sprite::setRotationSkewY(float rotation) {
    Node::setRotationSkewY(rotation);
    markDirtyRecursively();
}

// Cheap when repeated: once recursiveDirty_ is set, further setter calls in the same frame return
// at once, until updateTransform or leaving the batch clears the flag. A sprite without children
// only sets its own two flags.
void Sprite::markDirtyRecursively() {
    if (recursiveDirty_) {
        return;
    }
    recursiveDirty_ = true;
    setDirty(true);
    if (getChildrenCount() != 0) {
        setDirtyRecursively(true);
    }
}

// The walk goes down through child sprites and stops at a child that is no sprite, so sprites
// below such a child are not marked.
void Sprite::setDirtyRecursively(bool value) {
    recursiveDirty_ = value;
    setDirty(value);
    for (Node* child : getChildren()) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            sprite->setDirtyRecursively(true);
        }
    }
}

bool Sprite::isDirty() const {
    return dirty_;
}

void Sprite::setDirty(bool dirty) {
    dirty_ = dirty;
}

// --- Batch membership

SpriteBatchNode* Sprite::getBatchNode() const {
    return batchNode_;
}

// Joining takes over the batch node's atlas pointer as it is now. Leaving (null) undoes the
// batched state, so that the sprite can draw its own quad again.
void Sprite::setBatchNode(SpriteBatchNode* batchNode) {
    batchNode_ = batchNode;
    if (batchNode != nullptr) {
        renderMode_ = RenderMode::QUAD_BATCHNODE;
        // A placeholder until updateBatchedQuad computes the real matrix.
        transformToBatch_ = Mat4::IDENTITY;
        textureAtlas_ = batchNode->getTextureAtlas();
        pointPolygonAtQuad();
        return;
    }
    // A nine-slice sprite keeps its mode when it is given no batch node; other modes fall back to
    // the plain quad.
    if (renderMode_ != RenderMode::SLICE9) {
        renderMode_ = RenderMode::QUAD;
    }
    atlasIndex_ = kInvalidAtlasIndex;
    textureAtlas_ = nullptr;
    // A recursive flag left set here would make markDirtyRecursively return early after the sprite
    // joins a batch again.
    recursiveDirty_ = false;
    dirty_ = false;
    // Batched corners are in the batch node's space, or all zero for a hidden sprite; drawing
    // alone needs them in the sprite's own space.
    rebuildQuadPositions();
}

// Corner order: 0 is left and high y, 1 left and low y, 2 right and high y, 3 right and low y.
// With offset (2, 3) and a 10 x 20 rectangle, vertex 1 is (2, 3) and vertex 2 is (12, 23).
void Sprite::rebuildQuadPositions() {
    const float x1 = offsetPosition_.x;
    const float y1 = offsetPosition_.y;
    const float x2 = x1 + rect_.size.width;
    const float y2 = y1 + rect_.size.height;
    quad_.vertices[1].position = Vec3(x1, y1, 0.0f);
    quad_.vertices[3].position = Vec3(x2, y1, 0.0f);
    quad_.vertices[0].position = Vec3(x1, y2, 0.0f);
    quad_.vertices[2].position = Vec3(x2, y2, 0.0f);
}

// --- Children of a batched sprite

void Sprite::addChild(Node* child, std::int32_t localZOrder, const std::string& name) {
    if (child == nullptr) {
        return;
    }
    joinBatch(child);
    Node::addChild(child, localZOrder, name);
}

void Sprite::addChild(Node* child, std::int32_t localZOrder, std::int32_t tag) {
    if (child == nullptr) {
        return;
    }
    joinBatch(child);
    Node::addChild(child, localZOrder, tag);
}

// Only sprites can join a batch: any other child is drawn by nobody.
void Sprite::joinBatch(Node* child) {
    if (renderMode_ != RenderMode::QUAD_BATCHNODE || batchNode_ == nullptr) {
        return;
    }
    // The quad goes to the end of the atlas whatever the z-order, which is why the sprites are
    // marked for sorting below.
    if (auto* sprite = dynamic_cast<Sprite*>(child)) {
        batchNode_->appendChild(sprite);
    }
    if (!isReorderChildDirty()) {
        setReorderChildDirtyRecursively();
    }
}

void Sprite::reorderChild(Node* child, std::int32_t localZOrder) {
    if (child == nullptr) {
        return;
    }
    if (renderMode_ == RenderMode::QUAD_BATCHNODE && batchNode_ != nullptr && !isReorderChildDirty()) {
        setReorderChildDirtyRecursively();
        batchNode_->setReorderChildDirty();
    }
    Node::reorderChild(child, localZOrder);
}

// The child gives up its atlas quad while it is still attached to this sprite. A null child fails
// the cast and leaves the atlas alone.
void Sprite::removeChild(Node* child, bool cleanup) {
    if (renderMode_ == RenderMode::QUAD_BATCHNODE && batchNode_ != nullptr) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            batchNode_->removeSpriteFromAtlas(sprite);
        }
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup) {
    if (renderMode_ == RenderMode::QUAD_BATCHNODE && batchNode_ != nullptr) {
        for (Node* child : getChildren()) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) {
                batchNode_->removeSpriteFromAtlas(sprite);
            }
        }
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

// In a batch the sort goes on into the children, where a sprite whose own flag is clear returns at
// once. The flag is cleared last.
void Sprite::sortAllChildren() {
    if (!isReorderChildDirty()) {
        return;
    }
    Node::sortAllChildren();
    if (renderMode_ == RenderMode::QUAD_BATCHNODE) {
        for (Node* child : getChildren()) {
            child->sortAllChildren();
        }
    }
    setReorderChildDirtyFlag(false);
}

// Marks the sprite and its ancestor sprites below the batch node. sortAllChildren returns at an
// unmarked sprite, so one unmarked ancestor would keep the sort from reaching this level.
void Sprite::setReorderChildDirtyRecursively() {
    if (isReorderChildDirty()) {
        return;
    }
    setReorderChildDirtyFlag(true);
    Node* node = getParent();
    while (node != nullptr && node != batchNode_) {
        if (auto* sprite = dynamic_cast<Sprite*>(node)) {
            sprite->setReorderChildDirtyRecursively();
        }
        node = node->getParent();
    }
}

// --- The quad in the atlas

void Sprite::updateTransform() {
    if (isDirty()) {
        updateBatchedQuad();
        writeQuadToAtlas();
        recursiveDirty_ = false;
        setDirty(false);
    }
    Node::updateTransform();
}

void Sprite::updateBatchedQuad() {
    Node* parent = getParent();
    // Most batched sprites sit right under the batch node, which is no
    // sprite: the cast is left for the nested ones.
    auto* parentSprite = parent == batchNode_ ? nullptr : dynamic_cast<Sprite*>(parent);
    const bool parentHidden = parent != batchNode_ && parentSprite != nullptr && parentSprite->shouldBeHidden();
    if (!isVisible() || parentHidden) {
        // The atlas slot stays taken, but with all corners in one point the quad covers no area.
        // The matrix is not updated on this path.
        for (TexturedVertex& vertex : quad_.vertices) {
            vertex.position = Vec3();
        }
        // Read by the child sprites, so hiding passes down level by level even where a child is
        // itself visible.
        shouldBeHidden_ = true;
        return;
    }
    shouldBeHidden_ = false;
    if (parent == nullptr || parent == batchNode_ || parentSprite == nullptr) {
        transformToBatch_ = getNodeToParentTransform();
    } else {
        // The parent's matrix already leads to the batch node, so one multiplication per level is
        // enough: a parent shifted by (100, 50) and a child shifted by (10, 5) give (110, 55).
        Mat4::multiply(parentSprite->getTransformToBatch(), getNodeToParentTransform(), &transformToBatch_);
    }
    placeQuadByTransform();
    setTextureCoords(rect_);
}

// Applies the 2D part of the matrix to the corners on the CPU, as the batch shares one matrix. For
// a quarter turn moved by (100, 50), m[0] = 0, m[1] = 1, m[4] = -1 and m[5] = 0, so the corner
// (10, 0) lands on (100, 60).
void Sprite::placeQuadByTransform() {
    const float x1 = offsetPosition_.x;
    const float y1 = offsetPosition_.y;
    const float x2 = x1 + rect_.size.width;
    const float y2 = y1 + rect_.size.height;
    const float* m = transformToBatch_.m;
    const float cr = m[0];
    const float sr = m[1];
    const float cr2 = m[5];
    const float sr2 = -m[4];
    const float x = m[12];
    const float y = m[13];
    // Depth is the sprite's own z position, not a value from the matrix; a parent's z is not
    // added.
    const float z = getPositionZ();
    auto place = [&](float px, float py) { return Vec3(px * cr - py * sr2 + x, px * sr + py * cr2 + y, z); };
    quad_.vertices[1].position = place(x1, y1);
    quad_.vertices[3].position = place(x2, y1);
    quad_.vertices[2].position = place(x2, y2);
    quad_.vertices[0].position = place(x1, y2);
}

void Sprite::writeQuadToAtlas() {
    // A sprite without an atlas or a slot keeps the new quad to itself.
    if (textureAtlas_ != nullptr && atlasIndex_ != kInvalidAtlasIndex) {
        textureAtlas_->updateQuad(quad_, atlasIndex_);
    }
}

} // namespace engine
