/*
 * Keeps a tree of retained children, turns each node's position, rotation, scale, skew and anchor
 * into matrices on demand, and walks the tree to draw it. Placement setters store values and mark
 * the matrices stale; the local matrix is rebuilt when next read, and a visit hands flags down so
 * that clean nodes skip the matrix work. Adding a child to a running parent enters it and removing
 * it makes it exit, while the arrival number stamped on adding breaks ties in the later sort.
 * Colour and opacity are pushed down when they change, not during the visit.
 */
#include "engine/scene/node.h"

// The node's operations in sections: creation and destruction; order;
// placement; rotation; children; tags, names and attachments; life cycle;
// visiting and drawing; services; transforms; components; opacity and colour;
// hit test.

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/string_utils.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/scene/action.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/component_container.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/name_hash.h"
#include "engine/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace engine {

namespace {

// How many children ahead of the one visited are asked for from memory.
constexpr std::size_t kPrefetchDistance = 2;

// Stamps insertions and reorders; the first stamp is 1. Siblings never compare
// equal, so any sort gives one fixed order.
std::uint32_t s_globalOrderOfArrival = 0;
// onEnter raises it and onExit lowers it, each after testing running_, so an exit without an
// earlier enter does not disturb the count.
std::int32_t s_runningNodeCount = 0;
// Counts local rebuilds and model-view products alike, so a node that moved and is seen by the
// camera adds two in one visit.
std::uint64_t s_matrixRebuildCount = 0;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr std::uint8_t kOpaque = 255;
constexpr double kFullChannel = 255.0;

// The tolerance is absolute, not relative to the values. A NaN on either side compares as
// different, so a setter guarded by this test stores it.
bool nearlyEqual(float a, float b) {
    return std::fabs(a - b) < Node::kSizeTolerance;
}

bool nearlyEqual(const Vec2& a, const Vec2& b) {
    return nearlyEqual(a.x, b.x) && nearlyEqual(a.y, b.y);
}

bool nearlyEqual(const Size& a, const Size& b) {
    return nearlyEqual(a.width, b.width) && nearlyEqual(a.height, b.height);
}

// Multiplies as integers, divides as double and truncates: 200 under a parent of 128 gives 25600 /
// 255 = 100.39, stored as 100. A parent of 255 returns the value unchanged.
std::uint8_t scaledChannel(std::uint8_t value, std::uint8_t parent) {
    return static_cast<std::uint8_t>(value * parent / kFullChannel);
}

// Different Z angles turn the X axis by the Z-Y angle and the Y axis by the
// Z-X angle, both clockwise.
void applyZSkew(float rotationZX, float rotationZY, Mat4* rotation) {
    // Negated because node angles count clockwise, while sine and cosine turn counter-clockwise.
    const float radiansX = -rotationZX * kDegreesToRadians;
    const float radiansY = -rotationZY * kDegreesToRadians;
    const float cx = std::cos(radiansX), sx = std::sin(radiansX);
    const float cy = std::cos(radiansY), sy = std::sin(radiansY);
    float* m = rotation->m;
    // Both old rows are read out before any write, since each new row mixes the two.
    const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m8 = m[8], m9 = m[9];
    m[0] = cy * m0 - sx * m1;
    m[4] = cy * m4 - sx * m5;
    m[8] = cy * m8 - sx * m9;
    m[1] = sy * m0 + cx * m1;
    m[5] = sy * m4 + cx * m5;
    m[9] = sy * m8 + cx * m9;
}

// The matrix becomes itself times the scaling; unit factors are skipped.
void scaleAxes(float scaleX, float scaleY, float scaleZ, Mat4* matrix) {
    const float factors[3] = {scaleX, scaleY, scaleZ};
    for (int axis = 0; axis < 3; ++axis) {
        if (factors[axis] == 1.0f) {
            continue;
        }
        for (int row = 0; row < 3; ++row) {
            // The matrix is stored column by column, so axis 1 scales the entries 4, 5 and 6. The
            // translation in entries 12 to 14 is left alone.
            matrix->m[axis * 4 + row] *= factors[axis];
        }
    }
}

// An infinite or NaN offset times the zeros of a rotation gives NaN in other cells too, so the
// short way without the product would differ for such values.
bool isFiniteTranslation(const Mat4& translation) {
    return std::isfinite(translation.m[12]) && std::isfinite(translation.m[13]) && std::isfinite(translation.m[14]);
}

// The translation times an identity rotation, as the product rounds it: the
// rotation's zeros add nothing to finite values, except that they turn a
// negative zero offset into a positive one. Most nodes never turn, and this
// spares them building and multiplying the rotation.
void placeWithoutRotation(const Mat4& translation, Mat4* dst) {
    *dst = translation;
    for (int row = 0; row < 3; ++row) {
        // The added zero looks idle but is the sign change described above; without it a negative
        // zero would stay negative.
        dst->m[12 + row] = translation.m[12 + row] + 0.0f;
    }
}

// The matrix becomes itself times the translation by minus the anchor.
void moveByAnchor(const Vec2& anchor, Mat4* matrix) {
    float* m = matrix->m;
    // The anchor goes through the X and Y columns before it is subtracted, so it is measured in
    // the node's own units: at a scale of 2, an anchor at (50, 20) lowers the offsets by 100 and
    // 40.
    m[12] -= m[0] * anchor.x + m[4] * anchor.y;
    m[13] -= m[1] * anchor.x + m[5] * anchor.y;
    m[14] -= m[2] * anchor.x + m[6] * anchor.y;
}

} // namespace

// --- Creation and destruction ------------------------------------------------

Node* Node::create() {
    auto* node = new Node();
    // The result needs no test: the object is exactly a Node, whose init returns true.
    node->init();
    node->autorelease();
    return node;
}

std::int32_t Node::getRunningNodeCount() {
    return s_runningNodeCount;
}

std::uint64_t Node::getMatrixRebuildCount() {
    return s_matrixRebuildCount;
}

// The node holds its own reference to each service, because the setters can swap them one by one
// and the destructor still calls them.
Node::Node() : director_(Director::getInstance()) {
    scheduler_ = director_->getScheduler();
    scheduler_->retain();
    actionManager_ = director_->getActionManager();
    actionManager_->retain();
    eventDispatcher_ = director_->getEventDispatcher();
    eventDispatcher_->retain();
}

// No onExit or cleanup here: a node leaves a running tree through removal
// first.
Node::~Node() {
    if (userObject_ != nullptr) {
        userObject_->release();
    }
    if (programState_ != nullptr) {
        programState_->release();
    }
    // A child retained elsewhere outlives this node, so its plain back pointer is cleared before
    // the list lets go of it.
    for (Node* child : children_) {
        child->parent_ = nullptr;
    }
    if (componentContainer_ != nullptr) {
        componentContainer_->removeAll();
        componentContainer_.reset();
        scheduler_->unscheduleUpdate(this);
    }
    // Each service drops what it holds for the node before the node gives up its reference to that
    // service; entries left behind would point at freed memory.
    actionManager_->removeAllActionsFromTarget(this);
    scheduler_->unscheduleTarget(this);
    actionManager_->release();
    scheduler_->release();
    eventDispatcher_->removeListenersOfNode(this, false);
    eventDispatcher_->release();
    additionalTransform_.reset();
    children_.clear();
}

std::string Node::getDescription() const {
    return formatString("<Node | Tag = %d", tag_);
}

bool Node::init() {
    return true;
}

// --- Order -------------------------------------------------------------------

void Node::setLocalZOrder(std::int32_t localZOrder) {
    if (localZOrder == localZOrder_) {
        return;
    }
    storeLocalZOrder(localZOrder);
    // The parent marks its list for sorting and stamps the child anew, so among siblings of equal
    // z-order the moved child now comes last.
    if (parent_ != nullptr) {
        parent_->reorderChild(this, localZOrder);
    }
    eventDispatcher_->markNodeDirty(this);
}

void Node::setLocalZOrderAlias(std::int32_t localZOrder) {
    setLocalZOrder(localZOrder);
}

void Node::storeLocalZOrder(std::int32_t localZOrder) {
    localZOrder_ = localZOrder;
}

std::int32_t Node::getLocalZOrder() const {
    return localZOrder_;
}

std::int32_t Node::getLocalZOrderAlias() const {
    return getLocalZOrder();
}

void Node::setGlobalZOrder(float globalZOrder) {
    if (globalZOrder == globalZOrder_) {
        return;
    }
    globalZOrder_ = globalZOrder;
    eventDispatcher_->markNodeDirty(this);
}

float Node::getGlobalZOrder() const {
    return globalZOrder_;
}

void Node::stampOrderOfArrival() {
    orderOfArrival_ = ++s_globalOrderOfArrival;
}

void Node::reorderChild(Node* child, std::int32_t localZOrder) {
    // Only marks the list; the sort waits for the next visit, so many reorders cost one sort.
    // Unlike setLocalZOrder this has no test for an equal value: passing the current z-order still
    // moves the child behind its equals.
    reorderChildDirty_ = true;
    child->stampOrderOfArrival();
    child->storeLocalZOrder(localZOrder);
}

// Signed z first, then unsigned arrival, compared explicitly rather than as
// one packed integer.
void Node::sortAllChildren() {
    if (!reorderChildDirty_) {
        return;
    }
    // The pairs of z-order and stamp (0, 5), (-1, 9), (0, 2) end up as (-1, 9), (0, 2), (0, 5).
    // Since stamps differ, it does not matter that std::sort is not stable.
    std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) {
            return a->localZOrder_ < b->localZOrder_;
        }
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    reorderChildDirty_ = false;
    eventDispatcher_->markNodeDirty(this);
}

// --- Placement ---------------------------------------------------------------

void Node::setPlacementDirty() {
    // Each mark has its own reader: transformDirty_ is cleared when the local matrix is read,
    // inverseDirty_ when the inverse is taken, and transformUpdated_ when a camera that sees the
    // node visits it. With one shared mark, the first reader would hide the change from the
    // others.
    transformDirty_ = true;
    inverseDirty_ = true;
    transformUpdated_ = true;
}

void Node::setScaleX(float scaleX) {
    // Compared exactly, as in the other scale, skew and position setters, so even a tiny step of a
    // slow animation is kept. The anchor and the content size use a tolerance instead.
    if (scaleX == scaleX_) {
        return;
    }
    scaleX_ = scaleX;
    setPlacementDirty();
}

float Node::getScaleX() const {
    return scaleX_;
}

void Node::setScaleY(float scaleY) {
    if (scaleY == scaleY_) {
        return;
    }
    scaleY_ = scaleY;
    setPlacementDirty();
}

float Node::getScaleY() const {
    return scaleY_;
}

void Node::setScaleZ(float scaleZ) {
    if (scaleZ == scaleZ_) {
        return;
    }
    scaleZ_ = scaleZ;
    setPlacementDirty();
}

float Node::getScaleZ() const {
    return scaleZ_;
}

void Node::setScale(float scaleX, float scaleY) {
    if (scaleX == scaleX_ && scaleY == scaleY_) {
        return;
    }
    // The Z factor stays as it is; the overload with one argument sets all three.
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    setPlacementDirty();
}

void Node::setScale(float scale) {
    if (scale == scaleX_ && scale == scaleY_ && scale == scaleZ_) {
        return;
    }
    scaleX_ = scale;
    scaleY_ = scale;
    scaleZ_ = scale;
    setPlacementDirty();
}

float Node::getScale() const {
    // Stands for the X axis alone, so it says nothing about Y or Z on a node scaled unevenly.
    return scaleX_;
}

void Node::setPosition(float x, float y) {
    if (x == position_.x && y == position_.y) {
        return;
    }
    position_ = Vec2(x, y);
    setPlacementDirty();
    // An explicit position ends the normalized mode; otherwise a later visit would overwrite it
    // with a fraction of the parent's size.
    usingNormalizedPosition_ = false;
}

void Node::setPosition(const Vec2& position) {
    setPosition(position.x, position.y);
}

void Node::setPositionNormalized(const Vec2& position) {
    if (nearlyEqual(position, normalizedPosition_)) {
        return;
    }
    // Only the fraction is stored here. position_ keeps its old value until composeTransform
    // multiplies the fraction by the parent's content size, so getPosition lags behind until the
    // next visit.
    normalizedPosition_ = position;
    usingNormalizedPosition_ = true;
    normalizedPositionDirty_ = true;
    setPlacementDirty();
}

void Node::setPositionNormalizedAlias(const Vec2& position) {
    setPositionNormalized(position);
}

void Node::getPosition(float* x, float* y) const {
    *x = position_.x;
    *y = position_.y;
}

const Vec2& Node::getPosition() const {
    return position_;
}

const Vec2& Node::getPositionNormalized() const {
    return normalizedPosition_;
}

const Vec2& Node::getPositionNormalizedAlias() const {
    return getPositionNormalized();
}

void Node::setPositionX(float x) {
    setPosition(x, position_.y);
}

float Node::getPositionX() const {
    return position_.x;
}

void Node::setPositionY(float y) {
    setPosition(position_.x, y);
}

float Node::getPositionY() const {
    return position_.y;
}

void Node::setPosition3D(const Vec3& position) {
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

Vec3 Node::getPosition3D() const {
    return {position_.x, position_.y, positionZ_};
}

void Node::setPositionZ(float positionZ) {
    if (positionZ == positionZ_) {
        return;
    }
    positionZ_ = positionZ;
    setPlacementDirty();
}

void Node::setPositionZAlias(float positionZ) {
    setPositionZ(positionZ);
}

float Node::getPositionZ() const {
    return positionZ_;
}

float Node::getPositionZAlias() const {
    return getPositionZ();
}

void Node::setSkewX(float skewX) {
    if (skewX == skewX_) {
        return;
    }
    skewX_ = skewX;
    setPlacementDirty();
}

float Node::getSkewX() const {
    return skewX_;
}

void Node::setSkewY(float skewY) {
    if (skewY == skewY_) {
        return;
    }
    skewY_ = skewY;
    setPlacementDirty();
}

float Node::getSkewY() const {
    return skewY_;
}

void Node::setAnchorPoint(const Vec2& anchorPoint) {
    if (nearlyEqual(anchorPoint, anchorPoint_)) {
        return;
    }
    anchorPoint_ = anchorPoint;
    // Must be refreshed both here and in setContentSize, as it depends on both values: an anchor
    // of (0.5, 0.5) on a size of 200 x 80 gives (100, 40).
    anchorPointInPoints_ = Vec2(contentSize_.width * anchorPoint_.x, contentSize_.height * anchorPoint_.y);
    setPlacementDirty();
}

const Vec2& Node::getAnchorPoint() const {
    return anchorPoint_;
}

const Vec2& Node::getAnchorPointInPoints() const {
    return anchorPointInPoints_;
}

void Node::setContentSize(const Size& contentSize) {
    if (nearlyEqual(contentSize, contentSize_)) {
        return;
    }
    contentSize_ = contentSize;
    anchorPointInPoints_ = Vec2(contentSize_.width * anchorPoint_.x, contentSize_.height * anchorPoint_.y);
    setPlacementDirty();
    // Children placed by fractions depend on this size. The next visit that sees the node turns
    // the mark into FLAGS_CONTENT_SIZE_DIRTY and hands it to them.
    contentSizeDirty_ = true;
}

const Size& Node::getContentSize() const {
    return contentSize_;
}

void Node::setVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    // Visits skip a hidden node, so changes further up the tree were not composed into its matrix
    // meanwhile. Marking it on showing forces a fresh product.
    if (visible_) {
        setPlacementDirty();
    }
}

bool Node::isVisible() const {
    return visible_;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == ignoreAnchorPointForPosition_) {
        return;
    }
    ignoreAnchorPointForPosition_ = ignore;
    setPlacementDirty();
}

void Node::setIgnoreAnchorPointForPositionAlias(bool ignore) {
    setIgnoreAnchorPointForPosition(ignore);
}

bool Node::isIgnoreAnchorPointForPosition() const {
    return ignoreAnchorPointForPosition_;
}

// --- Rotation ----------------------------------------------------------------

// Returns early on an equal Z-X angle even when the Z-Y angle differs, so a
// skewed node keeps its skew when set to its own Z-X angle.
void Node::setRotation(float rotation) {
    if (rotation == rotationZ_X_) {
        return;
    }
    rotationZ_X_ = rotation;
    rotationZ_Y_ = rotation;
    setPlacementDirty();
    // The matrix is built from the quaternion rather than from the angles, so it has to be
    // refreshed whenever an angle changes.
    updateRotationQuat();
}

float Node::getRotation() const {
    return rotationZ_X_;
}

void Node::setRotation3D(const Vec3& rotation) {
    if (rotation.x == rotationX_ && rotation.y == rotationY_ && rotation.z == rotationZ_X_) {
        return;
    }
    rotationX_ = rotation.x;
    rotationY_ = rotation.y;
    rotationZ_X_ = rotation.z;
    rotationZ_Y_ = rotation.z;
    setPlacementDirty();
    updateRotationQuat();
}

Vec3 Node::getRotation3D() const {
    return {rotationX_, rotationY_, rotationZ_X_};
}

void Node::setRotationQuat(const Quaternion& q) {
    // Kept exactly as given and not normalized, so the formulas below expect unit length. The
    // angles are derived from it so that the getters, and later setters of a single angle, start
    // from the same turn.
    rotationQuat_ = q;
    const float sinX = 2.0f * (q.w * q.x + q.y * q.z);
    const float cosX = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    // Rounding can carry the sine slightly past 1 or -1, where asin returns NaN.
    const float sinY = std::clamp(2.0f * (q.w * q.y - q.z * q.x), -1.0f, 1.0f);
    const float sinZ = 2.0f * (q.w * q.z + q.x * q.y);
    const float cosZ = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    rotationX_ = std::atan2(sinX, cosX) * kRadiansToDegrees;
    rotationY_ = std::asin(sinY) * kRadiansToDegrees;
    // Negated because Z angles count clockwise: z = w = 0.7071 gives atan2(1, 0) = 90 degrees and
    // so a stored angle of -90. Giving both Z angles this value also ends any skew between them.
    rotationZ_X_ = -std::atan2(sinZ, cosZ) * kRadiansToDegrees;
    rotationZ_Y_ = rotationZ_X_;
    setPlacementDirty();
}

Quaternion Node::getRotationQuat() const {
    return rotationQuat_;
}

void Node::setRotationSkewX(float rotation) {
    if (rotation == rotationZ_X_) {
        return;
    }
    // While the two Z angles differ, applyZSkew does the turning about Z; once a call makes them
    // equal again, the quaternion takes it over.
    rotationZ_X_ = rotation;
    setPlacementDirty();
    updateRotationQuat();
}

void Node::setRotationSkewXAlias(float rotation) {
    setRotationSkewX(rotation);
}

float Node::getRotationSkewX() const {
    return rotationZ_X_;
}

float Node::getRotationSkewXAlias() const {
    return getRotationSkewX();
}

void Node::setRotationSkewY(float rotation) {
    if (rotation == rotationZ_Y_) {
        return;
    }
    rotationZ_Y_ = rotation;
    setPlacementDirty();
    updateRotationQuat();
}

void Node::setRotationSkewYAlias(float rotation) {
    setRotationSkewY(rotation);
}

float Node::getRotationSkewY() const {
    return rotationZ_Y_;
}

float Node::getRotationSkewYAlias() const {
    return getRotationSkewY();
}

// Different Z angles are a skew, which the local matrix applies itself; the
// quaternion then carries no Z rotation.
void Node::updateRotationQuat() {
    const float halfX = rotationX_ / 2.0f * kDegreesToRadians;
    const float halfY = rotationY_ / 2.0f * kDegreesToRadians;
    // With X and Y at 0 and both Z angles at 90, this is -45 degrees, which gives z = -0.7071 and
    // w = 0.7071: a clockwise quarter turn.
    const float halfZ = rotationZ_X_ == rotationZ_Y_ ? -(rotationZ_X_ / 2.0f) * kDegreesToRadians : 0.0f;
    const float cx = std::cos(halfX), sx = std::sin(halfX);
    const float cy = std::cos(halfY), sy = std::sin(halfY);
    const float cz = std::cos(halfZ), sz = std::sin(halfZ);
    rotationQuat_.x = sx * cy * cz - cx * sy * sz;
    rotationQuat_.y = cx * sy * cz + sx * cy * sz;
    rotationQuat_.z = cx * cy * sz - sx * sy * cz;
    rotationQuat_.w = cx * cy * cz + sx * sy * sz;
}

// --- Children ----------------------------------------------------------------

void Node::addChild(Node* child, std::int32_t localZOrder, const std::string& name) {
    // The tag is a mere filler: with setTag false only the name is stored and the child keeps its
    // tag. The overload below does the reverse and leaves the name alone.
    addChildHelper(child, localZOrder, kInvalidTag, name, false);
}

void Node::addChild(Node* child, std::int32_t localZOrder, std::int32_t tag) {
    addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, std::int32_t localZOrder) {
    // Reads the child's name before the helper's null test, so this overload and the next need a
    // real child.
    addChild(child, localZOrder, child->name_);
}

void Node::addChild(Node* child) {
    addChild(child, child->localZOrder_, child->name_);
}

void Node::addChildHelper(Node* child, std::int32_t localZOrder, std::int32_t tag, const std::string& name,
                          bool setTag) {
    if (child == nullptr) {
        return;
    }
    // Room is reserved with the first child, so leaves allocate nothing and small families do not
    // regrow the list step by step.
    if (children_.empty() && children_.capacity() < kChildrenReserved) {
        children_.reserve(kChildrenReserved);
    }
    transformUpdated_ = true;
    reorderChildDirty_ = true;
    children_.pushBack(child);
    child->storeLocalZOrder(localZOrder);
    if (setTag) {
        child->setTag(tag);
    } else {
        child->setName(name);
    }
    child->setParent(this);
    child->stampOrderOfArrival();
    // By now the child is in the list with its parent, z-order and stamp set, so its enter hook
    // may query or change the tree. Under a parent that is not running this is skipped, and the
    // parent's own onEnter reaches the child later.
    if (running_) {
        child->onEnter();
        // A child that joins after the transition gets both hooks at once; one that joins during
        // it waits for the parent's onEnterTransitionFinished.
        if (transitionFinished_) {
            child->onEnterTransitionFinished();
        }
    }
    // Recomputed from this node downwards, so the new child takes on the colour and opacity shown
    // here without a setter being called.
    if (cascadeColorEnabled_) {
        updateCascadeColor();
    }
    if (cascadeOpacityEnabled_) {
        updateCascadeOpacity();
    }
}

Node* Node::getChildByTag(std::int32_t tag) const {
    for (Node* child : children_) {
        if (child != nullptr && child->tag_ == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    const std::uint32_t hash = nameHash(name);
    for (Node* child : children_) {
        // The integer test rejects nearly all other names cheaply, and the text test settles names
        // that share a hash. Among children with the same name the first in list order wins.
        if (child->nameHash_ == hash && child->name_ == name) {
            return child;
        }
    }
    return nullptr;
}

void Node::enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const {
    // Two marks are peeled off the pattern: two leading slashes search the whole subtree, and a
    // trailing /.. starts from the parent. Two slashes followed by ab/.. have length 7, which
    // falls to 5 and then to 2, so ab is searched for through everything below the parent. The
    // length tests keep a pattern that is nothing but a mark from being cut to an empty one.
    std::size_t start = 0;
    std::size_t length = pattern.size();
    const bool recursive = length > 2 && pattern.compare(0, 2, "//") == 0;
    if (recursive) {
        start = 2;
        length -= 2;
    }
    const bool fromParent = length > 3 && pattern.compare(start + length - 3, 3, "/..") == 0;
    if (fromParent) {
        length -= 3;
    }
    const Node* from = this;
    if (fromParent) {
        if (parent_ == nullptr) {
            return;
        }
        from = parent_;
    }
    const std::string rest = pattern.substr(start, length);
    if (recursive) {
        doEnumerateRecursive(from, rest, callback);
    } else {
        doEnumerate(from, rest, callback);
    }
}

bool Node::doEnumerateRecursive(const Node* node, const std::string& pattern,
                                const std::function<bool(Node*)>& callback) {
    // The node's own children are tried before the search goes deeper. A true from the callback
    // unwinds every level, so the callback is not called again.
    if (doEnumerate(node, pattern, callback)) {
        return true;
    }
    for (Node* child : node->children_) {
        if (doEnumerateRecursive(child, pattern, callback)) {
            return true;
        }
    }
    return false;
}

// A head that is not a valid expression matches nothing.
bool Node::doEnumerate(const Node* node, const std::string& pattern, const std::function<bool(Node*)>& callback) {
    // Only the first slash splits: the head is matched against this level and the remainder one
    // level down, so a/b reports children named b of children named a. The expression is compiled
    // on each call, which a recursive search repeats for every node it enters.
    const std::size_t slash = pattern.find('/');
    const bool hasRemainder = slash != std::string::npos;
    const std::string head = hasRemainder ? pattern.substr(0, slash) : pattern;
    std::regex expression;
    try {
        expression.assign(head, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        log("Node: the name pattern \"%s\" is not a valid expression", head.c_str());
        return false;
    }
    const std::string remainder = hasRemainder ? pattern.substr(slash + 1) : std::string();
    // The loop iterates over the live list, so the callback must not add or remove children of
    // this node.
    for (Node* child : node->children_) {
        // The whole name has to match: the pattern ab does not find abc, but ab.* does.
        if (!std::regex_match(child->name_, expression)) {
            continue;
        }
        if (!hasRemainder) {
            if (callback(child)) {
                return true;
            }
        } else if (doEnumerate(child, remainder, callback)) {
            return true;
        }
    }
    return false;
}

const RefVector<Node>& Node::getChildren() const {
    return children_;
}

RefVector<Node>& Node::getChildren() {
    return children_;
}

std::size_t Node::getChildrenCount() const {
    return children_.size();
}

void Node::setParent(Node* parent) {
    parent_ = parent;
    // The local matrix does not depend on the parent but the model-view matrix does, so it must be
    // composed again under the new one.
    setPlacementDirty();
}

const Node* Node::getParent() const {
    return parent_;
}

Node* Node::getParent() {
    return parent_;
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_ != nullptr) {
        parent_->removeChild(this, cleanup);
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    // A node that is not a child here is left alone, so a mistaken call cannot detach it from its
    // real parent.
    if (children_.getIndex(child) < 0) {
        return;
    }
    detachChild(child, cleanup);
}

// The child is held through its exit hooks, which may remove it themselves;
// its place in the list is looked up again afterwards.
void Node::detachChild(Node* child, bool cleanup) {
    child->retain();
    if (running_) {
        child->onExitTransitionStarting();
        child->onExit();
    }
    // Without cleanup the actions and timers stay, paused by onExit, so a child that is added
    // again goes on with them when it enters.
    if (cleanup) {
        child->cleanup();
    }
    child->setParent(nullptr);
    const std::ptrdiff_t index = children_.getIndex(child);
    if (index >= 0) {
        children_.erase(static_cast<std::size_t>(index));
    }
    child->release();
}

void Node::removeChildByTag(std::int32_t tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // The walk does not erase child by child; the list is emptied in one go afterwards, which
    // spares a lookup and a shift for each.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node* child = children_.at(i);
        if (running_) {
            child->onExitTransitionStarting();
            child->onExit();
        }
        if (cleanup) {
            child->cleanup();
        }
        child->setParent(nullptr);
    }
    children_.clear();
}

// --- Tags, names and attachments ---------------------------------------------

std::int32_t Node::getTag() const {
    return tag_;
}

void Node::setTag(std::int32_t tag) {
    tag_ = tag;
}

const std::string& Node::getName() const {
    return name_;
}

void Node::setName(const std::string& name) {
    name_ = name;
    // getChildByName compares the hash first, so a name stored without it would not be found.
    nameHash_ = nameHash(name_);
}

const void* Node::getUserData() const {
    return userData_;
}

void* Node::getUserData() {
    return userData_;
}

void Node::setUserData(void* userData) {
    // A plain pointer that the node neither retains nor frees; its owner must keep it valid for as
    // long as it is read. The user object below is retained instead.
    userData_ = userData;
}

const Ref* Node::getUserObject() const {
    return userObject_;
}

Ref* Node::getUserObject() {
    return userObject_;
}

// The new object is retained first, so setting the same object again is safe.
void Node::setUserObject(Ref* userObject) {
    if (userObject != nullptr) {
        userObject->retain();
    }
    if (userObject_ != nullptr) {
        userObject_->release();
    }
    userObject_ = userObject;
}

void Node::setGLProgram(GLProgram* program) {
    if (programState_ != nullptr && programState_->getGLProgram() == program) {
        return;
    }
    if (programState_ != nullptr) {
        programState_->release();
    }
    programState_ = GLProgramState::getOrCreateForProgram(program);
    if (programState_ != nullptr) {
        programState_->retain();
        programState_->bindToNode(this);
    }
}

void Node::setGLProgramState(GLProgramState* programState) {
    // Without this test, setting the state already held would release it first and could free it
    // before the retain.
    if (programState == programState_) {
        return;
    }
    if (programState_ != nullptr) {
        programState_->release();
    }
    programState_ = programState;
    if (programState_ != nullptr) {
        programState_->retain();
        programState_->bindToNode(this);
    }
}

// --- Life cycle --------------------------------------------------------------

bool Node::isRunning() const {
    return running_;
}

// Children are walked by index: an enter or exit hook may change the list.
void Node::onEnter() {
    if (!running_) {
        ++s_runningNodeCount;
    }
    if (onEnterCallback_) {
        onEnterCallback_();
    }
    if (componentContainer_ != nullptr && !componentContainer_->isEmpty()) {
        componentContainer_->onEnter();
    }
    // The children enter while running_ is still false. A child added by a hook during this time
    // is therefore not entered by addChildHelper, and the walk, which reads the size anew on each
    // turn, enters it instead. Setting running_ earlier would enter such a child twice.
    transitionFinished_ = false;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->onEnter();
    }
    resume();
    running_ = true;
}

void Node::onEnterTransitionFinished() {
    if (onEnterTransitionDidFinishCallback_) {
        onEnterTransitionDidFinishCallback_();
    }
    transitionFinished_ = true;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->onEnterTransitionFinished();
    }
}

void Node::onExitTransitionStarting() {
    if (onExitTransitionDidStartCallback_) {
        onExitTransitionDidStartCallback_();
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->onExitTransitionStarting();
    }
}

// The node is paused before its children, and resumed after them.
void Node::onExit() {
    if (running_) {
        --s_runningNodeCount;
    }
    if (onExitCallback_) {
        onExitCallback_();
    }
    if (componentContainer_ != nullptr && !componentContainer_->isEmpty()) {
        componentContainer_->onExit();
    }
    pause();
    running_ = false;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->onExit();
    }
}

void Node::cleanup() {
    // Drops the actions and timers of the whole subtree. Event listeners are not touched here;
    // they go with the destructor or a change of dispatcher.
    actionManager_->removeAllActionsFromTarget(this);
    scheduler_->unscheduleTarget(this);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->cleanup();
    }
}

// --- Visiting and drawing ----------------------------------------------------

void Node::drawFromDirector() {
    // Composes nothing: the matrix is the one left by the last visit that saw the node.
    draw(director_->getRenderer(), modelViewTransform_, FLAGS_TRANSFORM_DIRTY);
}

void Node::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, std::uint32_t /*flags*/) {}

// A copy of the stack's top: the visit pushes onto that stack.
void Node::visitFromDirector() {
    const Mat4 top = director_->getMatrix(Director::MatrixStackType::MODELVIEW);
    visit(director_->getRenderer(), top, FLAGS_TRANSFORM_DIRTY);
}

// GCC's dead-code pass drops __builtin_prefetch calls in some branchy
// callers, so on x86-64 the instruction is written out.
inline void prefetchLine(const void* address) {
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}

// Children are separate heap objects: asking for the visit fields of a
// child a few places ahead while the current one is visited hides most of
// the wait for memory. When the children compose their transforms, the
// lines of their matrices are asked for as well.
inline void Node::prefetchChild(std::size_t index, std::uint32_t flags) const {
    // With a distance of 2, the visit of child 3 asks for child 5. The bounds test drops the
    // request for the last two children.
    index += kPrefetchDistance;
    if (index < children_.size()) {
        const Node* child = children_[index];
        prefetchLine(child);
        if (flags != 0) {
            prefetchLine(&child->modelViewTransform_);
            prefetchLine(&child->transform_);
            prefetchLine(&child->additionalTransform_);
        }
    }
}

// The director's model-view top is the node's own transform while it draws,
// for drawing that reads the stack rather than its argument (immediate
// drawing, nested visits from the director's matrix); the scope copies it
// only when that drawing changes the stack. Nothing else in a visit reads
// the stack, so it is left alone around the children. Out of line, so that
// the leaf's visit, which calls it only when it was not handed the scope,
// keeps no registers for it.
[[gnu::noinline]] void Node::drawWithModelView(Renderer* renderer, std::uint32_t flags) {
    const Director::ModelViewScope scope = director_->beginModelView(modelViewTransform_);
    draw(renderer, modelViewTransform_, flags);
    director_->endModelView(scope);
}

// Handed the scope by the walk over its parent's children, a leaf returns
// straight from drawing: the walk ends the scope.
inline void Node::drawLeaf(Renderer* renderer, std::uint32_t flags) {
    if (director_->takeModelView(this, modelViewTransform_)) {
        draw(renderer, modelViewTransform_, flags);
        return;
    }
    drawWithModelView(renderer, flags);
}

// Most nodes are clean leaves: they take the short way, which needs none
// of the registers that the walk over children keeps.
void Node::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    // A hidden node cuts off its whole subtree. Its marks stay set, so nothing is lost for the
    // first visit after it is shown.
    if (!visible_) {
        return;
    }
    const bool seen = isVisitedByCamera();
    if (!children_.empty()) {
        visitBranch(renderer, parentTransform, parentFlags, seen);
        return;
    }
    // Drawn from the model-view matrix composed in an earlier pass, with flags 0 to tell the
    // drawing that nothing moved.
    if (isClean(parentFlags)) {
        if (seen) {
            drawLeaf(renderer, 0);
        }
        return;
    }
    visitMovedLeaf(renderer, parentTransform, parentFlags, seen);
}

// Children that the drawing adds are visited in the same pass, as the
// walk over children does, outside the drawing's scope. Kept out of the
// clean leaf's visit, which would otherwise save the registers this one
// needs.
[[gnu::noinline]] void Node::visitMovedLeaf(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags,
                                            bool seen) {
    const std::uint32_t flags = composeTransform(parentTransform, parentFlags, seen);
    if (seen) {
        Director* director = director_;
        const Director::ModelViewHandOver handOver = director->beginHandOver();
        if (!director->takeModelView(this, modelViewTransform_)) {
            drawWithModelView(renderer, flags);
        } else {
            draw(renderer, modelViewTransform_, flags);
            // A node that is still a leaf leaves the scope open for the walk over its parent's
            // children to end. Only when the drawing has added children must it be settled here,
            // before they are visited.
            if (children_.empty()) {
                return;
            }
            director->settleModelView(handOver, modelViewTransform_);
        }
    }
    if (!children_.empty()) {
        visitChildren(renderer, 0, flags);
    }
}

void Node::visitBranch(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags, bool seen) {
    // The node may be out of this camera's sight while its children are not, as each has its own
    // mask, so they are visited in either case. An unseen node hands its parent's flags on as they
    // came.
    const std::uint32_t flags = isClean(parentFlags) ? 0 : composeTransform(parentTransform, parentFlags, seen);
    // Every override of the sort starts by testing the flag, so the call is
    // made only when there is something to sort.
    if (reorderChildDirty_) {
        sortAllChildren();
    }
    Director* director = director_;
    const Director::ModelViewHandOver handOver = director->beginHandOver();
    // The child's matrix is named before its visit, which may release it.
    const auto visitChild = [&](Node* child) {
        const Mat4& childMatrix = child->modelViewTransform_;
        director->offerModelView(child);
        child->visit(renderer, modelViewTransform_, flags);
        director->settleModelView(handOver, childMatrix);
    };
    // The index runs on through both loops. As the list is sorted, the first child with a z-order
    // of 0 or more ends the first loop: with z-orders -2, -1, 0 and 3, two children are drawn,
    // then the node, then the other two.
    std::size_t i = 0;
    // The size is read again each turn: a child's visit may change the list.
    for (; i < children_.size(); ++i) {
        Node* child = children_[i];
        if (child->localZOrder_ >= 0) {
            break;
        }
        prefetchChild(i, flags);
        visitChild(child);
    }
    if (seen) {
        drawWithModelView(renderer, flags);
    }
    for (; i < children_.size(); ++i) {
        prefetchChild(i, flags);
        visitChild(children_[i]);
    }
    director->endHandOver();
}

// Children from the index on, with no hand-over.
void Node::visitChildren(Renderer* renderer, std::size_t index, std::uint32_t flags) {
    for (; index < children_.size(); ++index) {
        children_[index]->visit(renderer, modelViewTransform_, flags);
    }
}

bool Node::isVisitedByCamera() const {
    // The extra bit is added to every node's mask, so while the visiting mask contains it each
    // node passes, whatever its own mask says.
    return ((cameraMask_ | Camera::kNoVisitingCameraBit) & Camera::getVisitingCameraMask()) != 0;
}

std::uint32_t Node::processParentFlags(const Mat4& parentTransform, std::uint32_t parentFlags) {
    return isClean(parentFlags) ? 0 : composeTransform(parentTransform, parentFlags, isVisitedByCamera());
}

inline std::uint32_t Node::composeTransform(const Mat4& parentTransform, std::uint32_t parentFlags, bool seen) {
    // The fraction is resolved only when it is new or the parent's size changed. This comes before
    // the camera test, so a node this camera does not see is placed as well.
    if (usingNormalizedPosition_ && parent_ != nullptr &&
        ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) != 0 || normalizedPositionDirty_)) {
        const Size& parentSize = parent_->getContentSize();
        // A fraction of (0.5, 0.25) under a parent of 800 x 600 gives (400, 150). Written
        // directly, because setPosition would switch the normalized mode off.
        position_ = Vec2(normalizedPosition_.x * parentSize.width, normalizedPosition_.y * parentSize.height);
        setPlacementDirty();
        normalizedPositionDirty_ = false;
    }
    // A node this camera does not see keeps its last transform in this pass.
    if (!seen) {
        // Leaving before the marks are cleared keeps them for a later pass whose camera does see
        // the node.
        return parentFlags;
    }
    // The node's own changes are joined to those from above, so one moved node makes its whole
    // subtree compose again in the same pass.
    std::uint32_t flags = parentFlags;
    if (transformUpdated_) {
        flags |= FLAGS_TRANSFORM_DIRTY;
    }
    if (contentSizeDirty_) {
        flags |= FLAGS_CONTENT_SIZE_DIRTY;
    }
    if ((flags & FLAGS_DIRTY_MASK) != 0) {
        // With the parent on the left, a point goes through the node's own matrix first and the
        // parent's second.
        Mat4::multiply(parentTransform, getNodeToParentTransform(), &modelViewTransform_);
        ++s_matrixRebuildCount;
    }
    transformUpdated_ = false;
    contentSizeDirty_ = false;
    return flags;
}

void Node::updateTransform() {
    // The base node has nothing of its own to update and only passes the call down.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->updateTransform();
    }
}

Scene* Node::getScene() const {
    // The climb starts at the parent, so a scene without a parent gets null for itself. A detached
    // subtree also gets null, because the cast fails when its root is no Scene.
    if (parent_ == nullptr) {
        return nullptr;
    }
    const Node* root = parent_;
    while (root->parent_ != nullptr) {
        root = root->parent_;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

Rect Node::getBoundingBox() const {
    // Covers the node's own content size only; children that reach beyond it do not enlarge the
    // box. The result is in the parent's coordinates.
    const Rect content(0.0f, 0.0f, contentSize_.width, contentSize_.height);
    return RectApplyAffineTransform(content, getNodeToParentAffineTransform());
}

Rect Node::getBoundingBoxAlias() const {
    return getBoundingBox();
}

// --- Services ----------------------------------------------------------------

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
    if (dispatcher == eventDispatcher_) {
        return;
    }
    // Listeners are dropped, not carried over: those the node still needs must be added to the new
    // dispatcher.
    eventDispatcher_->removeListenersOfNode(this, false);
    dispatcher->retain();
    eventDispatcher_->release();
    eventDispatcher_ = dispatcher;
}

EventDispatcher* Node::getEventDispatcher() const {
    return eventDispatcher_;
}

void Node::setActionManager(ActionManager* actionManager) {
    if (actionManager == actionManager_) {
        return;
    }
    // Running actions are dropped too. Left in the old manager they would outlive the node, whose
    // destructor clears only the manager it holds then.
    actionManager_->removeAllActionsFromTarget(this);
    actionManager->retain();
    actionManager_->release();
    actionManager_ = actionManager;
}

const ActionManager* Node::getActionManager() const {
    return actionManager_;
}

ActionManager* Node::getActionManager() {
    return actionManager_;
}

Action* Node::runAction(Action* action) {
    // An action given to a node that is not running is added paused; the resume in onEnter sets it
    // going.
    actionManager_->addAction(action, this, !running_);
    return action;
}

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == scheduler_) {
        return;
    }
    // As with the actions, timers do not move to the new scheduler and have to be set up again.
    scheduler_->unscheduleTarget(this);
    scheduler->retain();
    scheduler_->release();
    scheduler_ = scheduler;
}

const Scheduler* Node::getScheduler() const {
    return scheduler_;
}

Scheduler* Node::getScheduler() {
    return scheduler_;
}

void Node::resume() {
    scheduler_->resumeTarget(this);
    actionManager_->resumeTarget(this);
    eventDispatcher_->resumeListenersOfNode(this, false);
}

void Node::pause() {
    // These three are stopped and restarted together, so a node outside the running tree gets no
    // timers, actions or events until onEnter calls resume.
    scheduler_->pauseTarget(this);
    actionManager_->pauseTarget(this);
    eventDispatcher_->pauseListenersOfNode(this, false);
}

// Held through the loop: a component may remove the node from its parent.
void Node::update(float dt) {
    // removeComponent does not itself end the scheduled update, so an empty container can turn up
    // here.
    if (componentContainer_ == nullptr || componentContainer_->isEmpty()) {
        return;
    }
    retain();
    componentContainer_->update(dt);
    release();
}

// --- Transforms --------------------------------------------------------------

// The point goes through: minus anchor, skew, scale, Z-skew rotation,
// rotation, plus position.
void Node::rebuildLocalTransform() const {
    // Factors are multiplied on from the left to the right, so the last one added is the first a
    // point meets. Changing the order of the steps below changes the picture.
    Mat4 translation;
    translation.m[12] = position_.x;
    translation.m[13] = position_.y;
    translation.m[14] = positionZ_;
    // In this mode the position places the lower-left corner, while turning and scaling still
    // pivot on the anchor. With position (10, 20) and an anchor at (100, 40) the offset is (110,
    // 60), and the anchor step at the end brings a plain node back to (10, 20).
    if (ignoreAnchorPointForPosition_) {
        translation.m[12] += anchorPointInPoints_.x;
        translation.m[13] += anchorPointInPoints_.y;
    }
    if (isUnrotated() && isFiniteTranslation(translation)) {
        placeWithoutRotation(translation, &transform_);
    } else {
        Mat4 rotation;
        Mat4::createRotation(rotationQuat_, &rotation);
        // Equal angles are already in the quaternion, and applying them here as well would turn
        // the node twice.
        if (rotationZ_X_ != rotationZ_Y_) {
            applyZSkew(rotationZ_X_, rotationZ_Y_, &rotation);
        }
        Mat4::multiply(translation, rotation, &transform_);
    }
    scaleAxes(scaleX_, scaleY_, scaleZ_, &transform_);
    if (skewX_ != 0.0f || skewY_ != 0.0f) {
        Mat4 skew;
        skew.m[1] = std::tan(skewY_ * kDegreesToRadians);
        // At a skewX of 45 degrees the tangent is 1, so x grows by the full y: the point (0, 10)
        // moves to (10, 10).
        skew.m[4] = std::tan(skewX_ * kDegreesToRadians);
        // The output is also an operand, here and in the walk up to an ancestor, so Mat4::multiply
        // has to cope with that.
        Mat4::multiply(transform_, skew, &transform_);
    }
    if (anchorPointInPoints_.x != 0.0f || anchorPointInPoints_.y != 0.0f) {
        moveByAnchor(anchorPointInPoints_, &transform_);
    }
    ++s_matrixRebuildCount;
}

const Mat4& Node::getNodeToParentTransform() const {
    if (transformDirty_) {
        rebuildLocalTransform();
    }
    if (additionalTransform_ != nullptr) {
        // pair[0] is the extra transform and pair[1] the plain local matrix. The product starts
        // from the saved base and not from transform_, so repeated reads while transformUpdated_
        // is still set do not apply the extra transform twice.
        auto& pair = *additionalTransform_;
        // A fresh rebuild has just overwritten transform_ with the plain matrix, so the base is
        // saved before the product replaces it. transformDirty_ must therefore be cleared only
        // after this block.
        if (transformDirty_) {
            pair[1] = transform_;
        }
        if (transformUpdated_) {
            Mat4::multiply(pair[1], pair[0], &transform_);
        }
    }
    transformDirty_ = false;
    additionalTransformDirty_ = false;
    return transform_;
}

Mat4 Node::getNodeToParentTransform(Node* ancestor) const {
    Mat4 result = getNodeToParentTransform();
    // Stops before the ancestor's own transform, which gives coordinates inside that ancestor.
    // With null, or a node that is not an ancestor, the walk runs to the root and gives world
    // coordinates.
    for (const Node* node = parent_; node != nullptr && node != ancestor; node = node->parent_) {
        Mat4::multiply(node->getNodeToParentTransform(), result, &result);
    }
    return result;
}

AffineTransform Node::getNodeToParentAffineTransform(Node* ancestor) const {
    AffineTransform result = getNodeToParentAffineTransform();
    for (const Node* node = parent_; node != nullptr && node != ancestor; node = node->parent_) {
        // The nearer transform is the first argument here, the reverse of the matrix product
        // above.
        result = AffineTransformConcat(result, node->getNodeToParentAffineTransform());
    }
    return result;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
    return AffineTransformFromMat4(getNodeToParentTransform());
}

void Node::setNodeToParentTransform(const Mat4& transform) {
    transform_ = transform;
    // Cleared so that the next read does not rebuild over the given matrix. Position, scale and
    // the rest keep their old values, and a later change to one of them replaces this matrix with
    // a rebuilt one.
    transformDirty_ = false;
    transformUpdated_ = true;
    if (additionalTransform_ != nullptr) {
        (*additionalTransform_)[1] = transform;
    }
}

AffineTransform Node::getNodeToParentAffineTransformAlias() const {
    return getNodeToParentAffineTransform();
}

// Mat4::invert leaves a singular matrix as it is, which then stands for its
// own inverse.
const Mat4& Node::getParentToNodeTransform() const {
    if (inverseDirty_) {
        // Read through the getter, so that pending placement changes and the additional transform
        // are included.
        inverse_ = getNodeToParentTransform();
        inverse_.invert();
        inverseDirty_ = false;
    }
    return inverse_;
}

AffineTransform Node::getParentToNodeAffineTransform() const {
    return AffineTransformFromMat4(getParentToNodeTransform());
}

AffineTransform Node::getParentToNodeAffineTransformAlias() const {
    return getParentToNodeAffineTransform();
}

Mat4 Node::getNodeToWorldTransform() const {
    return getNodeToParentTransform(nullptr);
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
    return getNodeToParentAffineTransform(nullptr);
}

AffineTransform Node::getNodeToWorldAffineTransformAlias() const {
    return getNodeToWorldAffineTransform();
}

Mat4 Node::getWorldToNodeTransform() const {
    // Worked out anew on each call: an ancestor can move without marking this node, so a cached
    // result could not be trusted to be current.
    Mat4 inverse = getNodeToWorldTransform();
    inverse.invert();
    return inverse;
}

AffineTransform Node::getWorldToNodeAffineTransform() const {
    return AffineTransformInvert(getNodeToWorldAffineTransform());
}

AffineTransform Node::getWorldToNodeAffineTransformAlias() const {
    return getWorldToNodeAffineTransform();
}

void Node::setAdditionalTransform(const Mat4* additionalTransform) {
    if (additionalTransform == nullptr) {
        if (additionalTransform_ != nullptr) {
            // transform_ may still hold the product with the extra transform, so the plain matrix
            // is put back from the saved base.
            transform_ = (*additionalTransform_)[1];
            additionalTransform_.reset();
        }
    } else {
        if (additionalTransform_ == nullptr) {
            // The base starts as the present matrix. If that one is stale, transformDirty_ is
            // still set and the next read replaces the base with the rebuilt matrix.
            additionalTransform_ = std::make_unique<std::array<Mat4, 2>>();
            (*additionalTransform_)[1] = transform_;
        }
        (*additionalTransform_)[0] = *additionalTransform;
    }
    inverseDirty_ = true;
    additionalTransformDirty_ = true;
    transformUpdated_ = true;
}

// --- Components --------------------------------------------------------------

bool Node::addComponent(Component* component) {
    if (componentContainer_ == nullptr) {
        componentContainer_ = std::make_unique<ComponentContainer>(this);
    }
    // Nodes without components cost no call per frame, as the update is scheduled only from here.
    // The callback holds a plain pointer to the node, so the destructor must unschedule it.
    scheduler_->scheduleUpdate([this](float dt) { update(dt); }, this, 0, !running_);
    return componentContainer_->add(component);
}

bool Node::removeComponent(Component* component) {
    if (componentContainer_ == nullptr || component == nullptr) {
        return false;
    }
    return componentContainer_->remove(component->getName());
}

bool Node::removeComponent(const std::string& name) {
    if (componentContainer_ == nullptr) {
        return false;
    }
    return componentContainer_->remove(name);
}

void Node::removeAllComponents() {
    if (componentContainer_ == nullptr) {
        return;
    }
    componentContainer_->removeAll();
    scheduler_->unscheduleUpdate(this);
}

// --- Opacity and colour ------------------------------------------------------

std::uint8_t Node::getOpacity() const {
    return realOpacity_;
}

std::uint8_t Node::getDisplayedOpacity() const {
    return displayedOpacity_;
}

void Node::setOpacity(std::uint8_t opacity) {
    realOpacity_ = opacity;
    // Provisional: the call below computes the displayed value again, from the real one and the
    // parent's share.
    displayedOpacity_ = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(std::uint8_t parentOpacity) {
    // Derived from the real opacity each time, so repeated updates do not darken the node further.
    // A real 200 under a displayed 128 shows 100, and a child at 255 below it then also shows 100.
    displayedOpacity_ = scaledChannel(realOpacity_, parentOpacity);
    updateColor();
    if (!cascadeOpacityEnabled_) {
        return;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->updateDisplayedOpacity(displayedOpacity_);
    }
}

bool Node::isCascadeOpacityEnabled() const {
    return cascadeOpacityEnabled_;
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (enabled == cascadeOpacityEnabled_) {
        return;
    }
    cascadeOpacityEnabled_ = enabled;
    if (enabled) {
        updateCascadeOpacity();
    } else {
        disableCascadeOpacity();
    }
}

void Node::updateCascadeOpacity() {
    // A parent that does not cascade counts as fully opaque, however faint it is itself.
    std::uint8_t parentOpacity = kOpaque;
    if (parent_ != nullptr && parent_->isCascadeOpacityEnabled()) {
        parentOpacity = parent_->getDisplayedOpacity();
    }
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity() {
    displayedOpacity_ = realOpacity_;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // Passing full opacity takes this node's share out of the children, which then show their
        // own values.
        children_.at(i)->updateDisplayedOpacity(kOpaque);
    }
}

const Color3B& Node::getColor() const {
    return realColor_;
}

const Color3B& Node::getDisplayedColor() const {
    return displayedColor_;
}

void Node::setColor(const Color3B& color) {
    realColor_ = color;
    displayedColor_ = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    // The three channels are scaled separately, so a parent with red at 0 removes red from the
    // child whatever the child's own red is.
    displayedColor_.r = scaledChannel(realColor_.r, parentColor.r);
    displayedColor_.g = scaledChannel(realColor_.g, parentColor.g);
    displayedColor_.b = scaledChannel(realColor_.b, parentColor.b);
    // Called before the cascade test, so a node that passes nothing on still refreshes its own
    // drawing data.
    updateColor();
    if (!cascadeColorEnabled_) {
        return;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->updateDisplayedColor(displayedColor_);
    }
}

bool Node::isCascadeColorEnabled() const {
    return cascadeColorEnabled_;
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (enabled == cascadeColorEnabled_) {
        return;
    }
    cascadeColorEnabled_ = enabled;
    if (enabled) {
        updateCascadeColor();
    } else {
        disableCascadeColor();
    }
}

void Node::updateCascadeColor() {
    // White is the neutral parent: every channel is 255 and leaves the child's colour unchanged.
    Color3B parentColor = Color3B::WHITE;
    if (parent_ != nullptr && parent_->isCascadeColorEnabled()) {
        parentColor = parent_->getDisplayedColor();
    }
    updateDisplayedColor(parentColor);
}

// Leaves the node's own displayed colour as it is.
void Node::disableCascadeColor() {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->updateDisplayedColor(Color3B::WHITE);
    }
}

void Node::setOpacityModifyRGB(bool /*modify*/) {}

bool Node::isOpacityModifyRGB() const {
    return false;
}

// Empty here: an override is called after each change to the displayed colour or opacity.
void Node::updateColor() {}

void Node::setCameraMask(std::uint16_t mask, bool applyChildren) {
    cameraMask_ = mask;
    // Otherwise the descendants keep their masks. Children added later do not take the mask over
    // either, as adding a child does not set it.
    if (!applyChildren) {
        return;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->setCameraMask(mask, true);
    }
}

// --- Hit test ----------------------------------------------------------------

namespace {

// Leaves out the fourth row and any division by w, so the matrix must be affine, as products of
// node transforms are.
Vec3 transformPoint(const Mat4& matrix, const Vec3& p) {
    const float* m = matrix.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

} // namespace

bool isScreenPointInRect(const Vec2& point, Camera* camera, const Mat4& worldToNode, const Rect& rect) {
    if (camera == nullptr || rect.size.width <= 0.0f || rect.size.height <= 0.0f) {
        return false;
    }
    // The screen point stands for a ray. Its ends are unprojected at depths -1 and 1 and moved
    // into the node's space, where the rectangle lies flat at z = 0; this way the test also holds
    // for turned nodes and perspective cameras.
    const Vec3 near = transformPoint(worldToNode, camera->unprojectGL(Vec3(point.x, point.y, -1.0f)));
    const Vec3 far = transformPoint(worldToNode, camera->unprojectGL(Vec3(point.x, point.y, 1.0f)));
    const Vec3 direction = minus(far, near);
    const Vec3 a(rect.origin.x, rect.origin.y, 0.0f);
    const Vec3 b(rect.size.width, 0.0f, 0.0f);
    const Vec3 c(0.0f, rect.size.height, 0.0f);
    const Vec3 normal = b.cross(c);
    const float facing = normal.dot(direction);
    // The normal is (0, 0, width * height), so this is zero when the ray runs parallel to the
    // rectangle's plane and the division below has no answer.
    if (facing == 0.0f) {
        return false;
    }
    // The share of the way from near to far at which the ray meets the plane. For a 200 x 80
    // rectangle with near at z = 10 and far at z = -30, facing is 16000 * -40 = -640000 and t is
    // -160000 / -640000 = 0.25.
    const float t = (normal.dot(a) - normal.dot(near)) / facing;
    const float x = near.x + t * direction.x;
    const float y = near.y + t * direction.y;
    // All four edges count as inside, so a point on the shared edge of two adjoining rectangles
    // hits both, and the caller's order decides.
    return x >= rect.origin.x && x <= rect.origin.x + rect.size.width && y >= rect.origin.y &&
           y <= rect.origin.y + rect.size.height;
}

} // namespace engine
