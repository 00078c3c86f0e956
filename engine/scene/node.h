#pragma once

#include "engine/core/color.h"
#include "engine/core/geometry.h"
#include "engine/core/mat4.h"
#include "engine/core/ref.h"
#include "engine/core/ref_vector.h"
#include "engine/core/vec.h"
#include "engine/scene/affine_transform.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Action;
class ActionManager;
class Camera;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;
class Scheduler;

// The cache line of the x86-64 processors the node's layout is made for.
inline constexpr std::size_t kCacheLineBytes = 64;

// The element of the scene graph and the base of everything placed on screen.
// A node has a parent (not retained), children it retains and draws in order
// (local z-order, then order of arrival), a placement (position, rotation,
// scale, skew, anchor point, content size) from which it derives a cached
// node-to-parent matrix, visibility, opacity and colour that can cascade to
// the children, a tag and a name for lookup, and enter and exit hooks. It
// owns its scheduled callbacks, its running actions and its scene-graph
// listeners, which it pauses, resumes and removes as a group.
//
// The virtual operations are declared in the order every derived class
// extends; the "...Alias" operations forward through the virtual call to the
// operation they name. Matrices are rebuilt only when a placement changed, and
// children are sorted only after an insertion or a reorder, at the next visit.
//
// Main thread only.
class alignas(kCacheLineBytes) Node : public Ref {
public:
    static constexpr std::int32_t kInvalidTag = -1;
    // The camera mask of a new node; the default camera's flag is 1.
    static constexpr std::uint16_t kDefaultCameraMask = 1;
    // Flags passed down a visit.
    static constexpr std::uint32_t FLAGS_TRANSFORM_DIRTY = 1;
    static constexpr std::uint32_t FLAGS_CONTENT_SIZE_DIRTY = 2;
    static constexpr std::uint32_t FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY;
    // Anchor points, normalized positions and content sizes closer than this
    // in both components count as equal.
    static constexpr float kSizeTolerance = 1.1920929e-7f;
    // Room reserved on a node's first child.
    static constexpr std::size_t kChildrenReserved = 4;

    // A new node, autoreleased.
    static Node* create();

    // Nodes entered and not yet exited, over the whole process.
    static std::int32_t getRunningNodeCount();
    // Local matrices rebuilt and model-view matrices composed since the start;
    // a frame in which nothing moved adds nothing.
    static std::uint64_t getMatrixRebuildCount();

    Node();
    ~Node() override;

    // "<Node | Tag = 7", without a closing bracket.
    virtual std::string getDescription() const;

    // Changing it re-sorts the node among its siblings (with a fresh order of
    // arrival) and marks it dirty in the event dispatcher.
    virtual void setLocalZOrder(std::int32_t localZOrder);
    virtual void setLocalZOrderAlias(std::int32_t localZOrder);
    // Stores the value only.
    virtual void storeLocalZOrder(std::int32_t localZOrder);
    virtual std::int32_t getLocalZOrder() const;
    virtual std::int32_t getLocalZOrderAlias() const;
    // The order of the node's render commands in the renderer.
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const;

    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const;
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const;
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const;
    // X and Y.
    virtual void setScale(float scaleX, float scaleY);
    // X, Y and Z.
    virtual void setScale(float scale);
    // The X scale.
    virtual float getScale() const;

    virtual void setPosition(float x, float y);
    virtual void setPosition(const Vec2& position);
    // The position as a fraction of the parent's content size, applied at the
    // next visit. Only a node with a parent may use it.
    virtual void setPositionNormalized(const Vec2& position);
    virtual void setPositionNormalizedAlias(const Vec2& position);
    virtual void getPosition(float* x, float* y) const;
    virtual const Vec2& getPosition() const;
    virtual const Vec2& getPositionNormalized() const;
    virtual const Vec2& getPositionNormalizedAlias() const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const;
    virtual void setPositionY(float y);
    virtual float getPositionY() const;
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const;
    virtual void setPositionZ(float positionZ);
    virtual void setPositionZAlias(float positionZ);
    virtual float getPositionZ() const;
    virtual float getPositionZAlias() const;

    // Degrees.
    virtual void setSkewX(float skewX);
    virtual float getSkewX() const;
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const;

    // Normalized: (0, 0) the lower-left corner, (1, 1) the upper-right one.
    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const;
    virtual const Vec2& getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const;

    // An invisible node draws nothing and visits none of its children.
    virtual void setVisible(bool visible);
    virtual bool isVisible() const;

    // Degrees, clockwise about Z; sets both Z angles.
    virtual void setRotation(float rotation);
    // The Z-X angle.
    virtual float getRotation() const;
    // X, Y and both Z angles.
    virtual void setRotation3D(const Vec3& rotation);
    // (X, Y, Z-X).
    virtual Vec3 getRotation3D() const;
    // Sets the rotation directly; the Euler angles follow from it.
    virtual void setRotationQuat(const Quaternion& rotation);
    virtual Quaternion getRotationQuat() const;
    // The Z rotation of the X axis and of the Y axis alone: different values
    // skew the node instead of rotating it.
    virtual void setRotationSkewX(float rotation);
    virtual void setRotationSkewXAlias(float rotation);
    virtual float getRotationSkewX() const;
    virtual float getRotationSkewXAlias() const;
    virtual void setRotationSkewY(float rotation);
    virtual void setRotationSkewYAlias(float rotation);
    virtual float getRotationSkewY() const;
    virtual float getRotationSkewYAlias() const;

    // The position places the lower-left corner instead of the anchor point.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual void setIgnoreAnchorPointForPositionAlias(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const;

    // The child must have no parent and must not be this node or one of its
    // ancestors. A child added to a running node enters at once. These keep
    // the child's tag and set its name, keep its name and set its tag, keep
    // both, and keep both and its local z-order.
    virtual void addChild(Node* child, std::int32_t localZOrder, const std::string& name);
    virtual void addChild(Node* child, std::int32_t localZOrder, std::int32_t tag);
    virtual void addChild(Node* child, std::int32_t localZOrder);
    virtual void addChild(Node* child);
    // The first child in child order with the tag or name; null when none.
    virtual Node* getChildByTag(std::int32_t tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // Calls callback for every child whose name matches the pattern until it
    // returns true. The pattern is names (whole ECMAScript regular
    // expressions) joined by "/", descending one level per name; a leading
    // "//" searches the whole subtree, a trailing "/.." starts at the parent.
    virtual void enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const;
    virtual const RefVector<Node>& getChildren() const;
    virtual RefVector<Node>& getChildren();
    virtual std::size_t getChildrenCount() const;
    virtual void setParent(Node* parent);
    virtual const Node* getParent() const;
    virtual Node* getParent();

    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    // A child that is not this node's is ignored. A running child exits first.
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(std::int32_t tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Gives the child a new local z-order and a fresh order of arrival.
    virtual void reorderChild(Node* child, std::int32_t localZOrder);
    // Sorts the children by local z-order, then order of arrival, when an
    // insertion or reorder asked for it.
    virtual void sortAllChildren();

    virtual std::int32_t getTag() const;
    virtual void setTag(std::int32_t tag);
    virtual const std::string& getName() const;
    virtual void setName(const std::string& name);
    // The caller's pointer, not owned.
    virtual const void* getUserData() const;
    virtual void* getUserData();
    virtual void setUserData(void* userData);
    // The caller's object, retained.
    virtual const Ref* getUserObject() const;
    virtual Ref* getUserObject();
    virtual void setUserObject(Ref* userObject);
    // The shader program that derived nodes draw with, through its shared
    // program state.
    virtual void setGLProgram(GLProgram* program);
    virtual void setGLProgramState(GLProgramState* programState);

    // True between entering and leaving the running scene.
    virtual bool isRunning() const;
    virtual void onEnter();
    // A transition into the node's scene has finished.
    virtual void onEnterTransitionFinished();
    virtual void onExit();
    // A transition out of the node's scene is starting.
    virtual void onExitTransitionStarting();
    // Removes the actions and scheduled callbacks of the node and its subtree.
    virtual void cleanup();

    // draw with the director's renderer and the node's model-view transform.
    virtual void drawFromDirector();
    // Queues the node's own render commands; the node itself has none.
    virtual void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags);
    // visit with the director's renderer and current model-view matrix.
    virtual void visitFromDirector();
    // Composes the node's transform with the parent's, then draws the
    // children behind it (negative local z-order), itself, and the others.
    // While a node draws, the director's model-view top is its transform;
    // a node without children visited by its parent's walk leaves restoring
    // the top to that walk, so an override that calls this one reads the top
    // before the call, not after it.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags);

    // The scene at the root of the node's tree; null without a parent.
    virtual Scene* getScene() const;
    // The content rectangle's bounds in the parent's space.
    virtual Rect getBoundingBox() const;
    virtual Rect getBoundingBoxAlias() const;

    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const;
    virtual void setActionManager(ActionManager* actionManager);
    virtual const ActionManager* getActionManager() const;
    virtual ActionManager* getActionManager();
    // Starts the action on this node, paused while the node does not run.
    virtual Action* runAction(Action* action);
    virtual void setScheduler(Scheduler* scheduler);
    virtual const Scheduler* getScheduler() const;
    virtual Scheduler* getScheduler();
    // Resumes the node's scheduled callbacks, actions and own listeners.
    virtual void resume();
    // Pauses the node's scheduled callbacks, actions and own listeners.
    virtual void pause();
    // The per-frame update, once scheduled; the node passes it to its
    // components.
    virtual void update(float dt);
    // Passed to the children; batched sprites rebuild their quads here.
    virtual void updateTransform();

    // The product of the local matrices up to, not including, the ancestor
    // (null: up to the root).
    virtual Mat4 getNodeToParentTransform(Node* ancestor) const;
    // The cached local matrix.
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform(Node* ancestor) const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    // Replaces the local matrix until a placement changes again.
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual AffineTransform getNodeToParentAffineTransformAlias() const;
    // The cached inverse of the local matrix; a singular local matrix is its
    // own inverse.
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual AffineTransform getParentToNodeAffineTransformAlias() const;
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransformAlias() const;
    // Computed on every call.
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransformAlias() const;

    // Schedules the node's per-frame update for its components; false when a
    // component of that name is already attached.
    virtual bool addComponent(Component* component);
    // Removes the component under that component's name.
    virtual bool removeComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    // Also unschedules the node's per-frame update.
    virtual void removeAllComponents();

    virtual std::uint8_t getOpacity() const;
    virtual std::uint8_t getDisplayedOpacity() const;
    virtual void setOpacity(std::uint8_t opacity);
    // The displayed opacity becomes the real one scaled by parentOpacity.
    virtual void updateDisplayedOpacity(std::uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const;
    virtual void setCascadeOpacityEnabled(bool enabled);
    virtual const Color3B& getColor() const;
    virtual const Color3B& getDisplayedColor() const;
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const;
    virtual void setCascadeColorEnabled(bool enabled);
    // Nodes with premultiplied vertex colours override these.
    virtual void setOpacityModifyRGB(bool modify);
    virtual bool isOpacityModifyRGB() const;

    // Cameras whose flag shares a bit with the mask draw the node.
    virtual void setCameraMask(std::uint16_t mask, bool applyChildren = true);
    virtual bool init();

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Derived nodes refresh their vertex colours here.
    virtual void updateColor();

    // --- the rest is not virtual

    std::uint16_t getCameraMask() const { return cameraMask_; }
    std::uint32_t getOrderOfArrival() const { return orderOfArrival_; }
    // The world matrix of the last visit.
    const Mat4& getModelViewTransform() const { return modelViewTransform_; }
    GLProgramState* getGLProgramState() const { return programState_; }

    // A matrix applied after the local one until removed with null.
    void setAdditionalTransform(const Mat4* additionalTransform);
    // Null when none is set.
    const Mat4* getAdditionalTransform() const {
        return additionalTransform_ == nullptr ? nullptr : &(*additionalTransform_)[0];
    }

    // Hooks run by onEnter, onExit, onEnterTransitionFinished and
    // onExitTransitionStarting.
    void setOnEnterCallback(std::function<void()> callback) { onEnterCallback_ = std::move(callback); }
    void setOnExitCallback(std::function<void()> callback) { onExitCallback_ = std::move(callback); }
    void setOnEnterTransitionDidFinishCallback(std::function<void()> callback) {
        onEnterTransitionDidFinishCallback_ = std::move(callback);
    }
    void setOnExitTransitionDidStartCallback(std::function<void()> callback) {
        onExitTransitionDidStartCallback_ = std::move(callback);
    }

protected:
    // Composes the model-view transform during a visit; returns the flags for
    // the children.
    std::uint32_t processParentFlags(const Mat4& parentTransform, std::uint32_t parentFlags);
    bool isTransformUpdated() const { return transformUpdated_; }
    // The children wait for sorting at the next visit.
    bool isReorderChildDirty() const { return reorderChildDirty_; }
    void setReorderChildDirtyFlag(bool dirty) { reorderChildDirty_ = dirty; }
    Director* getDirector() const { return director_; }

private:
    void addChildHelper(Node* child, std::int32_t localZOrder, std::int32_t tag, const std::string& name, bool setTag);
    void detachChild(Node* child, bool cleanup);
    void stampOrderOfArrival();
    void setPlacementDirty();
    void updateRotationQuat();
    void rebuildLocalTransform() const;
    bool isVisitedByCamera() const;
    // No rotation about any axis and no Z skew: the rotation is the identity.
    bool isUnrotated() const {
        return rotationQuat_.x == 0.0f && rotationQuat_.y == 0.0f && rotationQuat_.z == 0.0f &&
               rotationQuat_.w == 1.0f && rotationZ_X_ == rotationZ_Y_;
    }
    // Nothing to compose: no dirty flag from the parent and none of the
    // node's own. The flags are or-ed, not tested one by one, so that a clean
    // node costs one branch.
    bool isClean(std::uint32_t parentFlags) const {
        return (parentFlags | static_cast<std::uint32_t>(transformUpdated_) |
                static_cast<std::uint32_t>(contentSizeDirty_) | static_cast<std::uint32_t>(normalizedPositionDirty_)) ==
               0;
    }
    std::uint32_t composeTransform(const Mat4& parentTransform, std::uint32_t parentFlags, bool seen);
    void drawWithModelView(Renderer* renderer, std::uint32_t flags);
    inline void drawLeaf(Renderer* renderer, std::uint32_t flags);
    // The visit of a node without children whose transform is to compose.
    void visitMovedLeaf(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags, bool seen);
    // The visit of a node with children.
    void visitBranch(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags, bool seen);
    void visitChildren(Renderer* renderer, std::size_t index, std::uint32_t flags);
    inline void prefetchChild(std::size_t index, std::uint32_t flags) const;
    static bool doEnumerate(const Node* node, const std::string& pattern, const std::function<bool(Node*)>& callback);
    static bool doEnumerateRecursive(const Node* node, const std::string& pattern,
                                     const std::function<bool(Node*)>& callback);

    // What every visit reads, together at the front so that visiting a clean
    // node touches one cache line (the class is aligned to a line); what
    // composing a moved node reads follows in the next three.
    bool visible_ = true;
    bool transformUpdated_ = true;
    bool contentSizeDirty_ = true;
    bool usingNormalizedPosition_ = false;
    bool normalizedPositionDirty_ = false;
    bool reorderChildDirty_ = false;
    // The caches below are rebuilt by const getters.
    mutable bool transformDirty_ = true;
    mutable bool additionalTransformDirty_ = false;
    std::uint16_t cameraMask_ = kDefaultCameraMask;
    std::int32_t localZOrder_ = 0;
    RefVector<Node> children_;
    Director* director_ = nullptr;
    Mat4 modelViewTransform_;
    mutable Mat4 transform_;
    // Element 0 the additional matrix, element 1 the local matrix without it.
    mutable std::unique_ptr<std::array<Mat4, 2>> additionalTransform_;
    float rotationX_ = 0.0f;
    float rotationY_ = 0.0f;
    float rotationZ_X_ = 0.0f;
    float rotationZ_Y_ = 0.0f;
    Quaternion rotationQuat_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float scaleZ_ = 1.0f;
    Vec2 position_;
    float positionZ_ = 0.0f;
    Vec2 normalizedPosition_;
    float skewX_ = 0.0f;
    float skewY_ = 0.0f;
    Vec2 anchorPointInPoints_;
    Vec2 anchorPoint_;
    Size contentSize_;
    mutable Mat4 inverse_;
    mutable bool inverseDirty_ = true;
    // Children of equal local z-order sort by it.
    std::uint32_t orderOfArrival_ = 0;
    float globalZOrder_ = 0.0f;
    Node* parent_ = nullptr;
    std::int32_t tag_ = kInvalidTag;
    std::string name_;
    std::uint32_t nameHash_ = 0;
    void* userData_ = nullptr;
    Ref* userObject_ = nullptr;
    GLProgramState* programState_ = nullptr;
    Scheduler* scheduler_ = nullptr;
    ActionManager* actionManager_ = nullptr;
    EventDispatcher* eventDispatcher_ = nullptr;
    bool running_ = false;
    bool ignoreAnchorPointForPosition_ = false;
    bool transitionFinished_ = false;
    std::unique_ptr<ComponentContainer> componentContainer_;
    std::uint8_t displayedOpacity_ = 255;
    std::uint8_t realOpacity_ = 255;
    Color3B displayedColor_ = Color3B::WHITE;
    Color3B realColor_ = Color3B::WHITE;
    bool cascadeColorEnabled_ = false;
    bool cascadeOpacityEnabled_ = false;
    std::function<void()> onEnterCallback_;
    std::function<void()> onExitCallback_;
    std::function<void()> onEnterTransitionDidFinishCallback_;
    std::function<void()> onExitTransitionDidStartCallback_;
};

// Whether the screen point, seen through the camera, hits the rectangle in
// the node space that worldToNode leads to. False without a camera, for an
// empty rectangle and for a view ray parallel to the node's plane.
bool isScreenPointInRect(const Vec2& point, Camera* camera, const Mat4& worldToNode, const Rect& rect);

} // namespace engine
