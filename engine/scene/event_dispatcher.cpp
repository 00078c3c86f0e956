/*
 * Keeps event listeners in lists per listener id and calls them in order. A dispatch turns moved
 * nodes into dirty ids, sorts the lists it needs, then serves fixed priorities below zero,
 * scene-graph listeners from the topmost node down, and fixed priorities above zero, until one
 * stops it. Callbacks may add and remove listeners: while dispatchDepth_ is above zero such
 * changes wait in toAdd_ and toRemove_, and the lists keep their members. The outermost dispatch
 * applies them through flushPendingChanges. A registration holds one reference, from
 * addEventListener until its removal.
 */
#include "engine/scene/event_dispatcher.h"

#include "engine/core/event_custom.h"
#include "engine/core/event_listener.h"
#include "engine/core/event_listener_acceleration.h"
#include "engine/core/event_listener_keyboard.h"
#include "engine/core/event_listener_mouse.h"
#include "engine/core/event_listener_touch.h"
#include "engine/core/event_touch.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

#include <algorithm>

// Sections: listener lists; registration; removal; pausing and dirty marks;
// sorting; dispatch and delivery; touches; pending changes.

namespace engine {

namespace {
constexpr const char* kFocusListenerId = "__engine_focus_event";
constexpr const char* kControllerListenerId = "__engine_controller";
// Listeners under these ids survive removeAllEventListeners, except from the destructor, which
// empties the set first.
const char* const kInternalIds[] = {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"};

// Counts a dispatch in and out on every way out, exceptions included.
class DispatchDepthGuard {
public:
    // Depth is 1 in the outermost dispatch and 2 in one started by a callback. Code tests for
    // above 0 to defer changes and for above 1 to leave the flush to the outer one.
    explicit DispatchDepthGuard(std::int32_t& depth) : depth_(depth) { ++depth_; }
    ~DispatchDepthGuard() { --depth_; }
    DispatchDepthGuard(const DispatchDepthGuard&) = delete;
    DispatchDepthGuard& operator=(const DispatchDepthGuard&) = delete;

private:
    std::int32_t& depth_;
};

// The visiting camera is only valid while one camera's pass runs; afterwards
// it is what it was before (null, unless a dispatch runs inside another).
class VisitingCameraGuard {
public:
    VisitingCameraGuard() : previous_(Camera::getVisitingCamera()) {}
    ~VisitingCameraGuard() { Camera::setVisitingCamera(previous_); }
    VisitingCameraGuard(const VisitingCameraGuard&) = delete;
    VisitingCameraGuard& operator=(const VisitingCameraGuard&) = delete;

private:
    Camera* previous_;
};

bool eraseFirst(std::vector<EventListener*>& listeners, EventListener* listener) {
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found == listeners.end()) {
        return false;
    }
    listeners.erase(found);
    return true;
}

} // namespace

// ---- listener lists --------------------------------------------------------

// The two ordered lists of one listener id. Each list exists only once
// something was filed in it.
class EventDispatcher::ListenerLists {
public:
    ListenerVector* fixed() const { return fixed_.get(); }
    ListenerVector* sceneGraph() const { return sceneGraph_.get(); }

    // Priority 0 means scene graph, anything else fixed. The list is chosen once, at filing, so
    // the priority has to be set before registration.
    void pushBack(EventListener* listener) {
        std::unique_ptr<ListenerVector>& list = listener->getFixedPriority() == 0 ? sceneGraph_ : fixed_;
        if (!list) {
            list = std::make_unique<ListenerVector>();
            list->reserve(kListenersReserved);
        }
        list->push_back(listener);
    }
    // A list left empty becomes absent.
    void dropEmptyLists() {
        if (fixed_ && fixed_->empty()) {
            fixed_.reset();
        }
        if (sceneGraph_ && sceneGraph_->empty()) {
            sceneGraph_.reset();
        }
    }
    bool empty() const { return (!fixed_ || fixed_->empty()) && (!sceneGraph_ || sceneGraph_->empty()); }

    // After a fixed-order sort: how many fixed listeners stand first with a
    // negative priority.
    std::size_t negativeCount = 0;

private:
    std::unique_ptr<ListenerVector> fixed_;
    std::unique_ptr<ListenerVector> sceneGraph_;
};

EventDispatcher::EventDispatcher() {
    toAdd_.reserve(kPendingReserved);
    toRemove_.reserve(kPendingReserved);
    internalIds_.insert(std::begin(kInternalIds), std::end(kInternalIds));
}

EventDispatcher::~EventDispatcher() {
    // With no internal ids left, removeAllEventListeners spares none of the ids in the table.
    internalIds_.clear();
    removeAllEventListeners();
}

// By reference, built once: a custom event's id is its own name, so the
// frame's dispatches allocate nothing.
const std::string& EventDispatcher::listenerIdOfEvent(const Event* event) {
    static const std::string keyboardId(EventListenerKeyboard::kListenerId);
    static const std::string accelerationId(EventListenerAcceleration::kListenerId);
    static const std::string mouseId(EventListenerMouse::kListenerId);
    static const std::string focusId(kFocusListenerId);
    static const std::string controllerId(kControllerListenerId);
    static const std::string noId;
    // Touch events do not come through here: dispatchTouches and flushPendingChanges use the two
    // touch ids directly. For a custom event the reference points at the event's own name, so it
    // lasts no longer than the event.
    switch (event->getType()) {
    case Event::Type::KEYBOARD:
        return keyboardId;
    case Event::Type::ACCELERATION:
        return accelerationId;
    case Event::Type::MOUSE:
        return mouseId;
    case Event::Type::FOCUS:
        return focusId;
    case Event::Type::GAME_CONTROLLER:
        return controllerId;
    case Event::Type::CUSTOM:
        return static_cast<const EventCustom*>(event)->getEventName();
    default:
        return noId;
    }
}

// A listener removed during this dispatch and added again at once keeps its
// old place until the dispatch ends; it is not called from there, since
// additions take part only from the next dispatch.
bool EventDispatcher::isEligible(const EventListener* listener) const {
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered() &&
           std::find(toRemove_.begin(), toRemove_.end(), listener) == toRemove_.end();
}

// Null for an unknown id. The table owns the lists, so the pointer holds until the entry is
// erased; during a dispatch that waits for the flush.
EventDispatcher::ListenerLists* EventDispatcher::findListenerLists(const std::string& listenerId) const {
    auto found = listenerTable_.find(listenerId);
    return found == listenerTable_.end() ? nullptr : found->second.get();
}

bool EventDispatcher::hasNodeListeners(Node* node) const {
    return nodeListeners_.count(node) != 0;
}

// ---- registration ----------------------------------------------------------

void EventDispatcher::addEventListenerWithNode(EventListener* listener, Node* node) {
    if (listener == nullptr || !listener->isAvailable()) {
        return;
    }
    if (node == nullptr) {
        log("EventDispatcher: a scene-graph listener needs a node; not added");
        return;
    }
    // Priority 0 and the node go in before filing, because registerListener picks the list by
    // priority and attaches to the node. The pause flag is settled there too: a node that is not
    // running gets a paused listener.
    listener->setNode(node);
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    addEventListener(listener);
}

void EventDispatcher::addEventListenerWithPriority(EventListener* listener, std::int32_t fixedPriority) {
    if (listener == nullptr || !listener->isAvailable()) {
        return;
    }
    if (fixedPriority == 0) {
        log("EventDispatcher: fixed priority 0 belongs to scene-graph listeners; not added");
        return;
    }
    listener->setNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    // A fixed listener has no node whose resume could clear the flag, so a pause left from an
    // earlier node registration ends here.
    listener->setPaused(false);
    addEventListener(listener);
}

void EventDispatcher::addEventListener(EventListener* listener) {
    // The lists are walked by index during a dispatch, so new listeners wait until it ends. The
    // retain below covers both branches: registerListener takes no reference, and the flush files
    // waiting listeners with the one they already hold.
    if (dispatchDepth_ > 0) {
        toAdd_.push_back(listener);
    } else {
        registerListener(listener);
    }
    listener->retain();
}

void EventDispatcher::registerListener(EventListener* listener) {
    const std::string& listenerId = listener->getListenerId();
    std::unique_ptr<ListenerLists>& lists = listenerTable_[listenerId];
    if (!lists) {
        lists = std::make_unique<ListenerLists>();
    }
    lists->pushBack(listener);
    if (listener->getFixedPriority() != 0) {
        markListenersDirty(listenerId, DIRTY_FIXED_PRIORITY);
        return;
    }
    markListenersDirty(listenerId, DIRTY_SCENE_GRAPH_PRIORITY);
    Node* node = listener->getNode();
    attachListenerToNode(node, listener);
    // Paused until resumeListenersOfNode; a running node leaves the flag as it was, so a pause
    // requested while the listener waited in toAdd_ is kept.
    if (!node->isRunning()) {
        listener->setPaused(true);
    }
}

void EventDispatcher::attachListenerToNode(Node* node, EventListener* listener) {
    std::unique_ptr<ListenerVector>& listeners = nodeListeners_[node];
    if (!listeners) {
        listeners = std::make_unique<ListenerVector>();
    }
    listeners->push_back(listener);
}

void EventDispatcher::detachListenerFromNode(Node* node, EventListener* listener) {
    auto found = nodeListeners_.find(node);
    if (found == nodeListeners_.end()) {
        return;
    }
    eraseFirst(*found->second, listener);
    // An empty entry would make hasNodeListeners report a node that has none, and would keep a
    // pointer to it.
    if (found->second->empty()) {
        nodeListeners_.erase(found);
    }
}

// ---- removal ---------------------------------------------------------------

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (listener == nullptr) {
        return;
    }
    // Already removed during this dispatch. If it was added again since, the
    // new registration waits in the to-add list: that is what goes now.
    if (std::find(toRemove_.begin(), toRemove_.end(), listener) != toRemove_.end()) {
        if (listener->isRegistered()) {
            removeFromToAdd(listener);
        }
        return;
    }
    // A listener not pending removal is either filed in one list of its id or, at most, waiting in
    // toAdd_; the last line of the method deals with the latter.
    auto entry = listenerTable_.find(listener->getListenerId());
    if (entry != listenerTable_.end()) {
        ListenerLists* lists = entry->second.get();
        ListenerVector* owner = nullptr;
        for (ListenerVector* list : {lists->sceneGraph(), lists->fixed()}) {
            if (owner == nullptr && list != nullptr && std::find(list->begin(), list->end(), listener) != list->end()) {
                owner = list;
            }
        }
        if (owner != nullptr) {
            // Still standing in a list but unregistered: removed by id during a
            // dispatch and waiting for the purge, which releases it.
            if (!listener->isRegistered()) {
                return;
            }
            // With one reference from registration this makes two. Outside a dispatch both are
            // given up below, which may destroy the listener; inside one, the to-remove list keeps
            // the second until the flush.
            listener->retain();
            listener->setRegistered(false);
            if (Node* node = listener->getNode()) {
                detachListenerFromNode(node, listener);
                listener->setNode(nullptr);
            }
            // Erasing during a dispatch would shift later listeners under the index being walked
            // and skip one. The unregistered flag already keeps this one from being called.
            if (dispatchDepth_ == 0) {
                eraseFirst(*owner, listener);
                listener->release();
            } else {
                toRemove_.push_back(listener);
            }
            bool sceneGraph = owner == lists->sceneGraph();
            markListenersDirty(entry->first, sceneGraph ? DIRTY_SCENE_GRAPH_PRIORITY : DIRTY_FIXED_PRIORITY);
            if (lists->empty()) {
                // The key belongs to the table entry, so the dirty flags go first, while it can
                // still be read.
                dirtyFlags_.erase(entry->first);
                listenerTable_.erase(entry);
            }
            // The registration's reference; during a dispatch the to-remove
            // list holds it on until the dispatch ends.
            listener->release();
            return;
        }
    }
    removeFromToAdd(listener);
}

// Cancels an addition that has not been filed yet and gives back the reference addEventListener
// took. Nothing else needs undoing, since this addition has touched neither the lists nor
// nodeListeners_.
bool EventDispatcher::removeFromToAdd(EventListener* listener) {
    auto found = std::find(toAdd_.begin(), toAdd_.end(), listener);
    if (found == toAdd_.end()) {
        return false;
    }
    toAdd_.erase(found);
    listener->setRegistered(false);
    listener->release();
    return true;
}

void EventDispatcher::removeListenersOfNode(Node* node, bool recursive) {
    // Both are keyed by node pointer, so a node about to be destroyed must not stay in them.
    nodePriorities_.erase(node);
    dirtyNodes_.erase(node);
    auto found = nodeListeners_.find(node);
    if (found != nodeListeners_.end()) {
        // A copy, because removeEventListener edits the node's vector and drops the map entry with
        // its last listener.
        ListenerVector listeners = *found->second;
        for (EventListener* listener : listeners) {
            removeEventListener(listener);
        }
    }
    // Additions still waiting for this node are cancelled too. They are released after the walk: a
    // release can destroy a listener, and this way nothing its destructor sets off meets toAdd_
    // half walked.
    ListenerVector waiting;
    for (auto it = toAdd_.begin(); it != toAdd_.end();) {
        if ((*it)->getNode() == node) {
            (*it)->setNode(nullptr);
            (*it)->setRegistered(false);
            waiting.push_back(*it);
            it = toAdd_.erase(it);
        } else {
            ++it;
        }
    }
    for (EventListener* listener : waiting) {
        listener->release();
    }
    if (recursive) {
        for (Node* child : node->getChildren()) {
            removeListenersOfNode(child, true);
        }
    }
}

void EventDispatcher::removeListenersOfId(const std::string& listenerId) {
    auto entry = listenerTable_.find(listenerId);
    if (entry != listenerTable_.end()) {
        // Filled outside a dispatch only. Released after the table entry is gone, so a destructor
        // that runs then finds no list with a dying listener in it.
        ListenerVector released;
        for (ListenerVector* list : {entry->second->sceneGraph(), entry->second->fixed()}) {
            if (list == nullptr) {
                continue;
            }
            for (auto it = list->begin(); it != list->end();) {
                EventListener* listener = *it;
                listener->setRegistered(false);
                if (Node* node = listener->getNode()) {
                    detachListenerFromNode(node, listener);
                    listener->setNode(nullptr);
                }
                // During a dispatch it stays in place, waiting with the
                // listeners removed one by one: so it is skipped even when
                // added again before the dispatch ends, and that new
                // registration is filed once, after the old one is gone.
                if (dispatchDepth_ == 0) {
                    released.push_back(listener);
                    it = list->erase(it);
                } else {
                    // removeEventListener may have queued it already; a second entry would release
                    // one reference twice.
                    if (std::find(toRemove_.begin(), toRemove_.end(), listener) == toRemove_.end()) {
                        toRemove_.push_back(listener);
                    }
                    ++it;
                }
            }
        }
        dirtyFlags_.erase(listenerId);
        // A running dispatch may hold a pointer to these lists, so the entry stays; the flush
        // erases it once it is empty.
        if (dispatchDepth_ == 0) {
            listenerTable_.erase(entry);
        }
        for (EventListener* listener : released) {
            listener->release();
        }
    }
    ListenerVector waiting;
    for (auto it = toAdd_.begin(); it != toAdd_.end();) {
        if ((*it)->getListenerId() == listenerId) {
            (*it)->setRegistered(false);
            waiting.push_back(*it);
            it = toAdd_.erase(it);
        } else {
            ++it;
        }
    }
    for (EventListener* listener : waiting) {
        listener->release();
    }
}

void EventDispatcher::removeAllEventListeners() {
    bool cleanTable = true;
    // Ids are gathered first because removeListenersOfId erases table entries, which would break
    // the loop over the table.
    std::vector<std::string> listenerIds;
    for (const auto& [listenerId, lists] : listenerTable_) {
        if (internalIds_.count(listenerId) != 0) {
            cleanTable = false;
        } else {
            listenerIds.push_back(listenerId);
        }
    }
    for (const std::string& listenerId : listenerIds) {
        removeListenersOfId(listenerId);
    }
    if (dispatchDepth_ == 0 && cleanTable) {
        listenerTable_.clear();
    }
}

// ---- pausing and dirty marks -----------------------------------------------

void EventDispatcher::pauseListenersOfNode(Node* node, bool recursive) {
    auto found = nodeListeners_.find(node);
    if (found != nodeListeners_.end()) {
        for (EventListener* listener : *found->second) {
            listener->setPaused(true);
        }
    }
    // Waiting listeners are flagged too. registerListener never clears the flag, so the pause
    // still holds when they are filed.
    for (EventListener* listener : toAdd_) {
        if (listener->getNode() == node) {
            listener->setPaused(true);
        }
    }
    if (recursive) {
        for (Node* child : node->getChildren()) {
            pauseListenersOfNode(child, true);
        }
    }
}

void EventDispatcher::resumeListenersOfNode(Node* node, bool recursive) {
    auto found = nodeListeners_.find(node);
    if (found != nodeListeners_.end()) {
        for (EventListener* listener : *found->second) {
            listener->setPaused(false);
        }
    }
    for (EventListener* listener : toAdd_) {
        if (listener->getNode() == node) {
            listener->setPaused(false);
        }
    }
    markNodeDirty(node);
    if (recursive) {
        for (Node* child : node->getChildren()) {
            resumeListenersOfNode(child, true);
        }
    }
}

void EventDispatcher::markNodeDirty(Node* node) {
    // Moving a node changes the drawing order of what is below it, so the walk covers the whole
    // subtree; nodes without listeners have no rank and are left out. The cost of sorting waits
    // until the next dispatch.
    if (hasNodeListeners(node)) {
        dirtyNodes_.insert(node);
    }
    for (Node* child : node->getChildren()) {
        markNodeDirty(child);
    }
}

void EventDispatcher::markListenersDirty(const std::string& listenerId, std::int32_t flags) {
    dirtyFlags_[listenerId] |= flags;
}

// Turns dirty nodes into dirty listener ids, so that a node's move re-sorts just the ids it
// listens to. A node whose listeners are gone by now is passed over; its pointer serves as a key
// and is not followed.
void EventDispatcher::markDirtyNodeListeners() {
    for (Node* node : dirtyNodes_) {
        auto found = nodeListeners_.find(node);
        if (found == nodeListeners_.end()) {
            continue;
        }
        for (EventListener* listener : *found->second) {
            markListenersDirty(listener->getListenerId(), DIRTY_SCENE_GRAPH_PRIORITY);
        }
    }
    dirtyNodes_.clear();
}

// ---- sorting ---------------------------------------------------------------

void EventDispatcher::sortListeners(const std::string& listenerId) {
    auto found = dirtyFlags_.find(listenerId);
    if (found == dirtyFlags_.end() || found->second == DIRTY_NONE) {
        return;
    }
    std::int32_t flags = found->second;
    // Cleared before sorting, so the retry mark set below when no scene runs is not wiped.
    found->second = DIRTY_NONE;
    if ((flags & DIRTY_FIXED_PRIORITY) != 0) {
        sortFixedListeners(listenerId);
    }
    if ((flags & DIRTY_SCENE_GRAPH_PRIORITY) != 0) {
        if (Scene* scene = Director::getInstance()->getRunningScene()) {
            sortSceneGraphListeners(listenerId, scene);
        } else {
            // Retried at the id's next dispatch, once a scene runs.
            dirtyFlags_[listenerId] = DIRTY_SCENE_GRAPH_PRIORITY;
        }
    }
}

void EventDispatcher::sortFixedListeners(const std::string& listenerId) {
    ListenerLists* lists = findListenerLists(listenerId);
    if (lists == nullptr || lists->fixed() == nullptr) {
        return;
    }
    ListenerVector& fixed = *lists->fixed();
    // Stable, so equal priorities keep the order in which they were filed. Priorities 5, -2, 3, -1
    // become -2, -1, 3, 5, and negativeCount becomes 2: the delivery serves two, then the scene
    // graph, then the rest.
    std::stable_sort(fixed.begin(), fixed.end(), [](const EventListener* a, const EventListener* b) {
        return a->getFixedPriority() < b->getFixedPriority();
    });
    auto firstNonNegative =
        std::find_if(fixed.begin(), fixed.end(), [](const EventListener* l) { return l->getFixedPriority() >= 0; });
    lists->negativeCount = static_cast<std::size_t>(firstNonNegative - fixed.begin());
}

// Ranks every node of the running scene by global z-order first and drawing
// order second; the node drawn last ranks highest and is served first. Nodes
// outside the scene rank 0 and come last.
void EventDispatcher::sortSceneGraphListeners(const std::string& listenerId, Node* root) {
    ListenerLists* lists = findListenerLists(listenerId);
    if (lists == nullptr || lists->sceneGraph() == nullptr) {
        return;
    }
    nodePriorityCounter_ = 0;
    nodePriorities_.clear();
    collectNodePriorities(root, true);
    // Given ranks start at 1, so 0 puts a node outside the scene behind the ranked ones; among
    // themselves such listeners keep their order.
    auto rankOf = [this](const EventListener* listener) {
        auto found = nodePriorities_.find(listener->getNode());
        return found == nodePriorities_.end() ? 0 : found->second;
    };
    ListenerVector& sceneGraph = *lists->sceneGraph();
    std::stable_sort(sceneGraph.begin(), sceneGraph.end(),
                     [&](const EventListener* a, const EventListener* b) { return rankOf(a) > rankOf(b); });
}

// Walks the tree in drawing order: children with a negative local z-order,
// the node itself, then the other children.
void EventDispatcher::collectNodePriorities(Node* node, bool isRoot) {
    // The split below needs the children ordered by local z: the first loop stops at the first
    // child that is not negative and the second takes the rest.
    node->sortAllChildren();
    const auto& children = node->getChildren();
    std::size_t index = 0;
    for (; index < children.size(); ++index) {
        Node* child = children.at(index);
        if (child == nullptr || child->getLocalZOrder() >= 0) {
            break;
        }
        collectNodePriorities(child, false);
    }
    appendToGlobalZBucket(node);
    for (; index < children.size(); ++index) {
        if (Node* child = children.at(index)) {
            collectNodePriorities(child, false);
        }
    }
    // Ranks are handed out once, by the root call, after the recursion has put the whole tree into
    // the buckets.
    if (!isRoot) {
        return;
    }
    // Say A, B and C are drawn in that order, with global z 0, 1 and 0. Bucket 0 holds A and C,
    // bucket 1 holds B, so the ranks are A 1, C 2, B 3, and B's listeners are served first.
    for (const auto& [globalZ, nodes] : globalZBuckets_) {
        for (Node* ranked : nodes) {
            nodePriorities_[ranked] = ++nodePriorityCounter_;
        }
    }
    globalZBuckets_.clear();
}

void EventDispatcher::appendToGlobalZBucket(Node* node) {
    if (hasNodeListeners(node)) {
        globalZBuckets_[node->getGlobalZOrder()].push_back(node);
    }
}

// ---- dispatch and delivery -------------------------------------------------

void EventDispatcher::dispatchEvent(Event* event) {
    // A disabled dispatcher drops the event; it is not kept for later.
    if (!enabled_) {
        return;
    }
    // Must precede the sorting, which looks just at dirty ids and knows nothing of moved nodes.
    markDirtyNodeListeners();
    DispatchDepthGuard depth(dispatchDepth_);
    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouches(static_cast<EventTouch*>(event));
        return;
    }
    dispatchToId(event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    // The event lives on this stack frame, so a listener must not keep a pointer to it past its
    // callback. userData goes through as a bare pointer and is not freed here.
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchToId(Event* event) {
    const std::string& listenerId = listenerIdOfEvent(event);
    sortListeners(listenerId);
    if (ListenerLists* lists = findListenerLists(listenerId)) {
        // Returning true ends the walk, so a listener that stops the event keeps it from the ones
        // after it.
        DeliverCall call = [event](EventListener* listener) {
            event->setCurrentTarget(listener->getNode());
            listener->onEvent(event);
            return event->isStopped();
        };
        if (event->getType() == Event::Type::MOUSE) {
            deliverToListenersByCamera(lists, call);
        } else {
            deliverToListeners(lists, call);
        }
    }
    flushPendingChanges(event);
}

// The fixed listeners with a negative priority. Lists are walked by index: a
// nested dispatch may sort them again, but nothing is added to or erased from
// them while a dispatch runs.
void EventDispatcher::deliverFixedNegative(ListenerLists* lists, const DeliverCall& call, std::size_t& fixedIndex,
                                           bool& stopped) {
    ListenerVector* fixed = lists->fixed();
    if (fixed == nullptr || fixed->empty()) {
        return;
    }
    // fixedIndex is left at the first listener not served, where deliverFixedRest takes over. Both
    // bounds are checked because negativeCount dates from the last sort.
    for (; fixedIndex < lists->negativeCount && fixedIndex < fixed->size(); ++fixedIndex) {
        EventListener* listener = (*fixed)[fixedIndex];
        if (isEligible(listener) && call(listener)) {
            stopped = true;
            return;
        }
    }
}

void EventDispatcher::deliverFixedRest(ListenerLists* lists, const DeliverCall& call, std::size_t fixedIndex) {
    ListenerVector* fixed = lists->fixed();
    if (fixed == nullptr) {
        return;
    }
    for (; fixedIndex < fixed->size(); ++fixedIndex) {
        EventListener* listener = (*fixed)[fixedIndex];
        if (isEligible(listener) && call(listener)) {
            return;
        }
    }
}

// With fixed priorities -2, -1, 3 and 5, this calls -2 and -1, then the scene-graph listeners,
// then 3 and 5. A call that returns true ends all three stages.
void EventDispatcher::deliverToListeners(ListenerLists* lists, const DeliverCall& call) {
    std::size_t fixedIndex = 0;
    bool stopped = false;
    deliverFixedNegative(lists, call, fixedIndex, stopped);
    if (stopped) {
        return;
    }
    if (ListenerVector* sceneGraph = lists->sceneGraph()) {
        for (std::size_t i = 0; i < sceneGraph->size(); ++i) {
            EventListener* listener = (*sceneGraph)[i];
            if (isEligible(listener) && call(listener)) {
                return;
            }
        }
    }
    deliverFixedRest(lists, call, fixedIndex);
}

// Scene-graph listeners are offered the event once per visible camera that
// sees their node, the last camera of the scene first, with that camera as the
// visiting camera so that hit tests use its view.
void EventDispatcher::deliverToListenersByCamera(ListenerLists* lists, const DeliverCall& call) {
    std::size_t fixedIndex = 0;
    bool stopped = false;
    deliverFixedNegative(lists, call, fixedIndex, stopped);
    if (stopped) {
        return;
    }
    Scene* scene = Director::getInstance()->getRunningScene();
    if (scene != nullptr && lists->sceneGraph() != nullptr) {
        // Eligibility is settled once, before the first camera, and a nested dispatch that
        // re-sorts the list does not disturb the copy. Removed listeners can still be read through
        // it, as toRemove_ holds a reference until the flush.
        ListenerVector eligible;
        std::copy_if(lists->sceneGraph()->begin(), lists->sceneGraph()->end(), std::back_inserter(eligible),
                     [this](const EventListener* listener) { return isEligible(listener); });
        std::vector<Camera*> cameras = scene->getCameras();
        VisitingCameraGuard visiting;
        for (auto camera = cameras.rbegin(); camera != cameras.rend(); ++camera) {
            if (!(*camera)->isVisible()) {
                continue;
            }
            Camera::setVisitingCamera(*camera);
            const std::uint16_t flag = (*camera)->getCameraFlag();
            for (EventListener* listener : eligible) {
                // A listener removed meanwhile has lost its node.
                Node* node = listener->getNode();
                // A node with mask 1 is skipped by a camera with flag 2. A node with mask 3
                // matches cameras with flags 1 and 2, and its listener is called for both unless a
                // call returns true.
                if (node != nullptr && (node->getCameraMask() & flag) != 0 && call(listener)) {
                    return;
                }
            }
        }
    }
    deliverFixedRest(lists, call, fixedIndex);
}

// ---- touches ---------------------------------------------------------------

void EventDispatcher::dispatchTouches(EventTouch* event) {
    // Runs in two stages: each touch goes to the one-by-one listeners on its own, then the touches
    // left over go to the all-at-once listeners together.
    const std::string oneByOneId(EventListenerTouchOneByOne::kListenerId);
    const std::string allAtOnceId(EventListenerTouchAllAtOnce::kListenerId);
    sortListeners(oneByOneId);
    sortListeners(allAtOnceId);
    ListenerLists* oneByOne = findListenerLists(oneByOneId);
    ListenerLists* allAtOnce = findListenerLists(allAtOnceId);
    if (oneByOne == nullptr && allAtOnce == nullptr) {
        return;
    }
    // What the all-at-once listeners receive: the touches that no one-by-one
    // listener swallowed. Only edited when both kinds listen.
    const bool editTouches = oneByOne != nullptr && allAtOnce != nullptr;
    std::vector<Touch*> workingTouches = event->getTouches();
    // Index of the current touch in workingTouches. It advances only past touches that stay: with
    // A, B, C and B swallowed, A moves it to 1, erasing B leaves it there, and C is found at 1.
    std::size_t position = 0;
    if (oneByOne != nullptr) {
        const std::vector<Touch*> touches = event->getTouches();
        for (Touch* touch : touches) {
            bool swallowed = false;
            deliverToListenersByCamera(oneByOne, [&](EventListener* listener) {
                return deliverTouchOneByOne(listener, event, touch, workingTouches, position, editTouches, swallowed);
            });
            // When a callback stops the event, deliverTouchOneByOne has flushed already, and the
            // flush can erase the lists, so nothing after this may use oneByOne or allAtOnce.
            if (event->isStopped()) {
                return;
            }
            if (!swallowed) {
                ++position;
            }
        }
    }
    if (allAtOnce != nullptr && !workingTouches.empty()) {
        deliverToListenersByCamera(allAtOnce, [&](EventListener* listener) {
            return deliverTouchesAllAtOnce(listener, event, workingTouches);
        });
        if (event->isStopped()) {
            return;
        }
    }
    flushPendingChanges(event);
}

bool EventDispatcher::deliverTouchOneByOne(EventListener* listener, EventTouch* event, Touch* touch,
                                           std::vector<Touch*>& workingTouches, std::size_t position, bool editTouches,
                                           bool& swallowed) {
    // An earlier callback in the same pass may have removed it, after the eligible list was made.
    if (!listener->isRegistered()) {
        return false;
    }
    auto* touchListener = static_cast<EventListenerTouchOneByOne*>(listener);
    std::vector<Touch*>& claimed = touchListener->claimedTouches_;
    event->setCurrentTarget(listener->getNode());
    bool isClaimed = false;
    const EventTouch::EventCode code = event->getEventCode();
    if (code == EventTouch::EventCode::BEGAN) {
        if (touchListener->onTouchBegan) {
            // The result decides who owns the touch: later phases go just to listeners that
            // claimed it here. A listener removed by its own callback gets no claim recorded.
            isClaimed = touchListener->onTouchBegan(touch, event);
            if (isClaimed && listener->isRegistered()) {
                claimed.push_back(touch);
            }
        }
    } else if (std::find(claimed.begin(), claimed.end(), touch) != claimed.end()) {
        isClaimed = true;
        if (code == EventTouch::EventCode::MOVED) {
            if (touchListener->onTouchMoved) {
                touchListener->onTouchMoved(touch, event);
            }
        } else if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
            const auto& callback =
                code == EventTouch::EventCode::ENDED ? touchListener->onTouchEnded : touchListener->onTouchCancelled;
            if (callback) {
                callback(touch, event);
            }
            // Searched again because the callback may have changed the claimed list, for example
            // through a nested touch dispatch; the earlier position could be stale.
            auto stillClaimed = std::find(claimed.begin(), claimed.end(), touch);
            if (listener->isRegistered() && stillClaimed != claimed.end()) {
                claimed.erase(stillClaimed);
            }
        }
    }
    if (event->isStopped()) {
        // Flushed here because dispatchTouches returns at once on a stopped event. Inside a nested
        // dispatch the call does nothing.
        flushPendingChanges(event);
        return true;
    }
    // A claim alone lets the touch go on to further listeners; claiming and swallowing ends its
    // walk. workingTouches is edited just when all-at-once listeners exist to receive it.
    if (isClaimed && listener->isRegistered() && touchListener->isSwallowTouches()) {
        if (editTouches && position < workingTouches.size()) {
            workingTouches.erase(workingTouches.begin() + static_cast<std::ptrdiff_t>(position));
            swallowed = true;
        }
        return true;
    }
    return false;
}

bool EventDispatcher::deliverTouchesAllAtOnce(EventListener* listener, EventTouch* event,
                                              const std::vector<Touch*>& touches) {
    if (!listener->isRegistered()) {
        return false;
    }
    auto* touchListener = static_cast<EventListenerTouchAllAtOnce*>(listener);
    event->setCurrentTarget(listener->getNode());
    const std::function<void(const std::vector<Touch*>&, Event*)>* callback = nullptr;
    switch (event->getEventCode()) {
    case EventTouch::EventCode::BEGAN:
        callback = &touchListener->onTouchesBegan;
        break;
    case EventTouch::EventCode::MOVED:
        callback = &touchListener->onTouchesMoved;
        break;
    case EventTouch::EventCode::ENDED:
        callback = &touchListener->onTouchesEnded;
        break;
    case EventTouch::EventCode::CANCELLED:
        callback = &touchListener->onTouchesCancelled;
        break;
    }
    if (callback != nullptr && *callback) {
        (*callback)(touches, event);
    }
    if (event->isStopped()) {
        flushPendingChanges(event);
        return true;
    }
    return false;
}

// ---- pending changes -------------------------------------------------------

// Only the outermost dispatch applies what callbacks changed. Removals are
// released before additions are filed, so that a listener removed and added
// again during the dispatch ends up filed once.
void EventDispatcher::flushPendingChanges(Event* event) {
    // An outer dispatch may still be walking the lists, so a nested one leaves everything to it.
    // The depth guard is still alive at this point, hence 1 for the outermost.
    if (dispatchDepth_ > 1) {
        return;
    }
    if (event->getType() == Event::Type::TOUCH) {
        purgeUnregistered(std::string(EventListenerTouchOneByOne::kListenerId));
        purgeUnregistered(std::string(EventListenerTouchAllAtOnce::kListenerId));
    } else {
        purgeUnregistered(listenerIdOfEvent(event));
    }
    for (auto entry = listenerTable_.begin(); entry != listenerTable_.end();) {
        if (entry->second->empty()) {
            dirtyFlags_.erase(entry->first);
            entry = listenerTable_.erase(entry);
        } else {
            ++entry;
        }
    }
    if (!toRemove_.empty()) {
        releasePendingRemovals();
    }
    ListenerVector adding;
    // The swap leaves toAdd_ empty before filing starts. No retain is needed, as each listener
    // brings the reference from addEventListener.
    adding.swap(toAdd_);
    for (EventListener* listener : adding) {
        registerListener(listener);
    }
}

void EventDispatcher::purgeUnregistered(const std::string& listenerId) {
    ListenerLists* lists = findListenerLists(listenerId);
    if (lists == nullptr) {
        return;
    }
    ListenerVector purged;
    for (ListenerVector* list : {lists->sceneGraph(), lists->fixed()}) {
        if (list == nullptr) {
            continue;
        }
        // Keeps the remaining listeners in their sorted order, so the purge does not disturb it.
        auto unregistered =
            std::stable_partition(list->begin(), list->end(), [](const EventListener* l) { return l->isRegistered(); });
        purged.insert(purged.end(), unregistered, list->end());
        list->erase(unregistered, list->end());
    }
    lists->dropEmptyLists();
    for (EventListener* listener : purged) {
        // Taken out of toRemove_ so releasePendingRemovals does not release the same reference
        // again.
        eraseFirst(toRemove_, listener);
        listener->release();
    }
}

// Deals with the removals purgeUnregistered did not reach: listeners of other ids, and those added
// again meanwhile, whose registered flag is set although their old place must go. Their new
// registration is still in toAdd_ and is filed afterwards.
void EventDispatcher::releasePendingRemovals() {
    ListenerVector removing;
    removing.swap(toRemove_);
    for (EventListener* listener : removing) {
        ListenerLists* lists = findListenerLists(listener->getListenerId());
        // Each place in a list stands for one reference, and the to-remove entry replaces the
        // first. Erasing one place or none leads to one release, erasing two to two.
        int erased = 0;
        if (lists != nullptr) {
            for (ListenerVector* list : {lists->sceneGraph(), lists->fixed()}) {
                if (list == nullptr) {
                    continue;
                }
                auto kept = std::remove(list->begin(), list->end(), listener);
                erased += static_cast<int>(list->end() - kept);
                list->erase(kept, list->end());
            }
            lists->dropEmptyLists();
        }
        for (int i = 1; i < erased; ++i) {
            listener->release();
        }
        listener->release();
    }
}

} // namespace engine
