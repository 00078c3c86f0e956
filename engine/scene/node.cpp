#include "engine/scene/node.h"

#include "engine/core/director.h"
#include "engine/core/eventdispatcher.h"
#include "engine/core/scheduler.h"
#include "engine/scene/scene.h"

#include <algorithm>

namespace engine {

namespace {
// Stamps insertions and reorders; the first stamp is 1. Siblings never compare
// equal, so any sort gives one fixed order.
std::uint32_t s_globalOrderOfArrival = 0;
// Room reserved on a node's first child.
constexpr std::size_t kChildrenReserved = 4;
} // namespace

Node::Node() {
    Director* director = Director::getInstance();
    scheduler_ = director->getScheduler();
    scheduler_->retain();
    eventDispatcher_ = director->getEventDispatcher();
    eventDispatcher_->retain();
}

// No onExit or cleanup here: a node leaves a running tree through removal
// first.
Node::~Node() {
    for (Node* child : children_) {
        child->parent_ = nullptr;
    }
    scheduler_->unscheduleTarget(this);
    scheduler_->release();
    eventDispatcher_->removeListenersOfNode(this, false);
    eventDispatcher_->release();
    children_.clear();
}

void Node::setLocalZOrder(std::int32_t localZOrder) {
    if (localZOrder == localZOrder_) {
        return;
    }
    storeLocalZOrder(localZOrder);
    if (parent_ != nullptr) {
        parent_->reorderChild(this, localZOrder);
    }
    eventDispatcher_->markNodeDirty(this);
}

void Node::storeLocalZOrder(std::int32_t localZOrder) {
    localZOrder_ = localZOrder;
}

std::int32_t Node::getLocalZOrder() const {
    return localZOrder_;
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

void Node::setVisible(bool visible) {
    visible_ = visible;
}

bool Node::isVisible() const {
    return visible_;
}

void Node::addChild(Node* child, std::int32_t localZOrder) {
    addChildHelper(child, localZOrder);
}

void Node::addChild(Node* child) {
    addChildHelper(child, child->getLocalZOrder());
}

void Node::addChildHelper(Node* child, std::int32_t localZOrder) {
    if (children_.empty() && children_.capacity() < kChildrenReserved) {
        children_.reserve(kChildrenReserved);
    }
    reorderChildDirty_ = true;
    children_.pushBack(child);
    child->storeLocalZOrder(localZOrder);
    child->setParent(this);
    child->stampOrderOfArrival();
    if (running_) {
        child->onEnter();
    }
}

void Node::stampOrderOfArrival() {
    orderOfArrival_ = ++s_globalOrderOfArrival;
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
}

const Node* Node::getParent() const {
    return parent_;
}

Node* Node::getParent() {
    return parent_;
}

void Node::removeChild(Node* child, bool cleanup) {
    std::ptrdiff_t index = children_.getIndex(child);
    if (index < 0) {
        return;
    }
    if (running_) {
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    child->setParent(nullptr);
    children_.erase(static_cast<std::size_t>(index));
}

void Node::reorderChild(Node* child, std::int32_t localZOrder) {
    reorderChildDirty_ = true;
    child->stampOrderOfArrival();
    child->storeLocalZOrder(localZOrder);
}

void Node::sortAllChildren() {
    if (!reorderChildDirty_) {
        return;
    }
    std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) {
            return a->localZOrder_ < b->localZOrder_;
        }
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    reorderChildDirty_ = false;
    eventDispatcher_->markNodeDirty(this);
}

bool Node::isRunning() const {
    return running_;
}

// Children are walked by index: an enter or exit hook may change the list.
void Node::onEnter() {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->onEnter();
    }
    resume();
    running_ = true;
}

// The node is paused before its children, and resumed after them.
void Node::onExit() {
    pause();
    running_ = false;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->onExit();
    }
}

void Node::onEnterTransitionFinished() {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->onEnterTransitionFinished();
    }
}

void Node::onExitTransitionStarting() {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->onExitTransitionStarting();
    }
}

void Node::cleanup() {
    scheduler_->unscheduleTarget(this);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_.at(i)->cleanup();
    }
}

// Nodes draw nothing of their own yet, so there is nothing to queue.
void Node::visit(Renderer* /*renderer*/, const Mat4& /*parentTransform*/, std::uint32_t /*parentFlags*/) {}

void Node::setScale(float scale) {
    scale_ = scale;
}

float Node::getScale() const {
    return scale_;
}

void Node::setPosition(const Vec2& position) {
    position_ = position;
}

const Vec2& Node::getPosition() const {
    return position_;
}

Scene* Node::getScene() const {
    if (parent_ == nullptr) {
        return nullptr;
    }
    const Node* root = parent_;
    while (root->parent_ != nullptr) {
        root = root->parent_;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
    if (dispatcher == eventDispatcher_) {
        return;
    }
    eventDispatcher_->removeListenersOfNode(this, false);
    dispatcher->retain();
    eventDispatcher_->release();
    eventDispatcher_ = dispatcher;
}

EventDispatcher* Node::getEventDispatcher() const {
    return eventDispatcher_;
}

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == scheduler_) {
        return;
    }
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
    eventDispatcher_->resumeListenersOfNode(this, false);
}

void Node::pause() {
    scheduler_->pauseTarget(this);
    eventDispatcher_->pauseListenersOfNode(this, false);
}

void Node::setCameraMask(std::uint16_t mask, bool applyChildren) {
    cameraMask_ = mask;
    if (!applyChildren) {
        return;
    }
    for (Node* child : children_) {
        child->setCameraMask(mask, true);
    }
}

} // namespace engine
