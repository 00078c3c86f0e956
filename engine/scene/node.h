#pragma once

#include "engine/core/ref.h"
#include "engine/core/refvector.h"
#include "engine/core/vec.h"

#include <cstddef>
#include <cstdint>

namespace engine {

class EventDispatcher;
class Mat4;
class Renderer;
class Scene;
class Scheduler;

// The element of the scene graph. This first form carries what the scheduler
// and the event dispatcher rely on: the children in drawing order (local
// z-order, then order of arrival), the global z-order, the running state with
// its pause and resume, the camera mask, and the services the node takes from
// the director. The operations are declared in the order of the node's full
// interface, which extends this.
//
// Main thread only.
class Node : public Ref {
public:
    // The camera mask of a new node; the default camera's flag is 1.
    static constexpr std::uint16_t kDefaultCameraMask = 1;

    Node();
    ~Node() override;

    // Changing it re-sorts the node among its siblings and marks it dirty in
    // the event dispatcher.
    virtual void setLocalZOrder(std::int32_t localZOrder);
    // Stores the value only.
    virtual void storeLocalZOrder(std::int32_t localZOrder);
    virtual std::int32_t getLocalZOrder() const;
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const;

    virtual void setScale(float scale);
    virtual float getScale() const;
    virtual void setPosition(const Vec2& position);
    virtual const Vec2& getPosition() const;

    virtual void setVisible(bool visible);
    virtual bool isVisible() const;

    // The child must have no parent and must not be this node or an ancestor.
    // A child added to a running node enters at once.
    virtual void addChild(Node* child, std::int32_t localZOrder);
    // With the child's own local z-order.
    virtual void addChild(Node* child);
    virtual const RefVector<Node>& getChildren() const;
    virtual RefVector<Node>& getChildren();
    virtual std::size_t getChildrenCount() const;
    virtual void setParent(Node* parent);
    virtual const Node* getParent() const;
    virtual Node* getParent();
    // A child that is not this node's is ignored.
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void reorderChild(Node* child, std::int32_t localZOrder);
    // Sorts the children by local z-order, then order of arrival, when an
    // insertion or reorder asked for it.
    virtual void sortAllChildren();

    // True between entering and leaving the running scene.
    virtual bool isRunning() const;
    virtual void onEnter();
    // A transition into the node's scene has finished; passed to the children.
    virtual void onEnterTransitionFinished();
    virtual void onExit();
    // A transition out of the node's scene is starting; passed to the children.
    virtual void onExitTransitionStarting();
    // Unschedules the node and its subtree.
    virtual void cleanup();

    // Queues the render commands of the node and its subtree on the renderer.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags);

    // The scene at the root of the node's tree; null without a parent.
    virtual Scene* getScene() const;
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const;
    virtual void setScheduler(Scheduler* scheduler);
    virtual const Scheduler* getScheduler() const;
    virtual Scheduler* getScheduler();
    // Resumes the node's scheduled work and its own listeners.
    virtual void resume();
    // Pauses the node's scheduled work and its own listeners.
    virtual void pause();

    // Cameras whose flag shares a bit with the mask see the node.
    virtual void setCameraMask(std::uint16_t mask, bool applyChildren = true);
    std::uint16_t getCameraMask() const { return cameraMask_; }

private:
    void addChildHelper(Node* child, std::int32_t localZOrder);
    void stampOrderOfArrival();

    // Arrival first, then z: the pair sorts as one key with z in the high half.
    std::uint32_t orderOfArrival_ = 0;
    std::int32_t localZOrder_ = 0;
    float globalZOrder_ = 0.0f;
    float scale_ = 1.0f;
    Vec2 position_;
    RefVector<Node> children_;
    Node* parent_ = nullptr;
    Scheduler* scheduler_ = nullptr;
    EventDispatcher* eventDispatcher_ = nullptr;
    bool running_ = false;
    bool visible_ = true;
    bool reorderChildDirty_ = false;
    std::uint16_t cameraMask_ = kDefaultCameraMask;
};

} // namespace engine
