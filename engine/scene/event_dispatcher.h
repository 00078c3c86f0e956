#pragma once

#include "engine/core/event_bus.h"
#include "engine/core/ref.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Event;
class EventCustom;
class EventListener;
class EventTouch;
class Node;
class Touch;

// Delivers events to the listeners filed under the event's listener id: fixed
// listeners with a negative priority first, then the listeners attached to
// nodes with the node drawn on top first, then fixed listeners with a positive
// priority; delivery ends when a receiver stops the event. Orders are sorted
// lazily, only for the id being dispatched. Listeners added or removed from
// inside a callback are parked and applied when the outermost dispatch ends.
//
// Main thread only.
class EventDispatcher : public Ref, public EventBus {
public:
    // Room reserved in each listener list and in each pending list.
    static constexpr std::size_t kListenersReserved = 100;
    static constexpr std::size_t kPendingReserved = 50;

    EventDispatcher();
    ~EventDispatcher() override;

    // Created disabled; the director enables it once it has its GL view.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Scene-graph listener of a node; refused (not retained) when the
    // listener is not available or the node is null.
    void addEventListenerWithNode(EventListener* listener, Node* node);
    // Fixed-priority listener; refused when not available or the priority is
    // 0, which belongs to scene-graph listeners.
    void addEventListenerWithPriority(EventListener* listener, std::int32_t fixedPriority) override;
    // The common registration step for callers that have set the listener's
    // node, fixed priority and registered flag themselves. Retains it.
    void addEventListener(EventListener* listener);
    // Files the listener at once. Callers outside a dispatch may use it
    // directly; during one they go through addEventListener.
    void registerListener(EventListener* listener);

    void removeEventListener(EventListener* listener) override;
    void removeListenersOfNode(Node* node, bool recursive);
    // Everything but the listeners of the internal ids.
    void removeAllEventListeners();

    void pauseListenersOfNode(Node* node, bool recursive);
    void resumeListenersOfNode(Node* node, bool recursive);
    // The node's drawing order changed: its subtree's listeners are sorted
    // again at the next dispatch.
    void markNodeDirty(Node* node);

    void dispatchEvent(Event* event) override;
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr) override;

private:
    class ListenerLists;
    using ListenerVector = std::vector<EventListener*>;
    // Returns true to stop the delivery.
    using DeliverCall = std::function<bool(EventListener*)>;

    enum DirtyFlag : std::int32_t {
        DIRTY_NONE = 0,
        DIRTY_FIXED_PRIORITY = 1,
        DIRTY_SCENE_GRAPH_PRIORITY = 2,
    };

    static const std::string& listenerIdOfEvent(const Event* event);
    bool isEligible(const EventListener* listener) const;

    ListenerLists* findListenerLists(const std::string& listenerId) const;
    void attachListenerToNode(Node* node, EventListener* listener);
    void detachListenerFromNode(Node* node, EventListener* listener);
    bool hasNodeListeners(Node* node) const;
    bool removeFromToAdd(EventListener* listener);
    void removeListenersOfId(const std::string& listenerId);

    void markListenersDirty(const std::string& listenerId, std::int32_t flags);
    void markDirtyNodeListeners();
    void sortListeners(const std::string& listenerId);
    void sortFixedListeners(const std::string& listenerId);
    void sortSceneGraphListeners(const std::string& listenerId, Node* root);
    void collectNodePriorities(Node* node, bool isRoot);
    void appendToGlobalZBucket(Node* node);

    void dispatchToId(Event* event);
    void deliverFixedNegative(ListenerLists* lists, const DeliverCall& call, std::size_t& fixedIndex, bool& stopped);
    void deliverFixedRest(ListenerLists* lists, const DeliverCall& call, std::size_t fixedIndex);
    void deliverToListeners(ListenerLists* lists, const DeliverCall& call);
    void deliverToListenersByCamera(ListenerLists* lists, const DeliverCall& call);
    void dispatchTouches(EventTouch* event);
    bool deliverTouchOneByOne(EventListener* listener, EventTouch* event, Touch* touch,
                              std::vector<Touch*>& workingTouches, std::size_t position, bool editTouches,
                              bool& swallowed);
    bool deliverTouchesAllAtOnce(EventListener* listener, EventTouch* event, const std::vector<Touch*>& touches);

    void flushPendingChanges(Event* event);
    void purgeUnregistered(const std::string& listenerId);
    void releasePendingRemovals();

    std::unordered_map<std::string, std::unique_ptr<ListenerLists>> listenerTable_;
    std::unordered_map<std::string, std::int32_t> dirtyFlags_;
    std::unordered_map<Node*, std::unique_ptr<ListenerVector>> nodeListeners_;
    std::unordered_map<Node*, std::int32_t> nodePriorities_;
    // Scratch space of a scene-graph sort, empty between sorts. Ordered by
    // key, and 0 and -0 are one key.
    std::map<float, std::vector<Node*>> globalZBuckets_;
    ListenerVector toAdd_;
    ListenerVector toRemove_;
    std::set<Node*> dirtyNodes_;
    std::int32_t dispatchDepth_ = 0;
    bool enabled_ = false;
    std::int32_t nodePriorityCounter_ = 0;
    std::set<std::string> internalIds_;
};

} // namespace engine
