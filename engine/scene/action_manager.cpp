/*
 * Keeps one record per target node with its actions, and on each update steps those of the targets
 * that are not paused. An action may remove itself, other actions or whole targets while being
 * stepped, so nothing in use is freed on the spot: the running action gets an extra reference, and
 * the record being walked is only flagged in currentTargetSalvaged_ for update to delete. Every
 * record holds one reference to its node from addAction until deleteElement.
 */
#include "engine/scene/action_manager.h"

#include "engine/core/ref_array.h"
#include "engine/scene/action.h"
#include "engine/scene/node.h"

#include <uthash.h>

namespace engine {

// The records form a uthash table keyed by the whole target pointer and
// iterated in the order the records were created.
struct ActionManager::Element {
    Element(Node* node, bool isPaused) : target(node), paused(isPaused) {}

    RefArray actions{kActionsReservedPerTarget};
    // Also the hash key, so it must not change while the record is in the table.
    Node* target;
    // The position being stepped; removals before it move it back.
    std::int32_t actionIndex = 0;
    Action* currentAction = nullptr;
    // The current action was removed during its step and holds an extra
    // reference until the step has returned.
    bool currentActionSalvaged = false;
    // Read once per update, before the target's actions are stepped, so pausing from inside a step
    // takes effect on the next update.
    bool paused;
    UT_hash_handle hh;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Element* ActionManager::findElement(const Node* target) const {
    Element* element = nullptr;
    // The key is the pointer itself, so its address is passed. A null target finds nothing, as
    // addAction refuses one.
    HASH_FIND_PTR(targets_, &target, element);
    return element;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (action == nullptr || target == nullptr) {
        return;
    }
    Element* element = findElement(target);
    if (element == nullptr) {
        // The paused argument counts only here: adding to a target that already has a record
        // leaves its state as it is.
        element = new Element(target, paused);
        target->retain();
        HASH_ADD_PTR(targets_, target, element);
    }
    element->actions.appendObject(action);
    action->startWithTarget(target);
}

// Removal gives up the array's reference while the action's own step is still running; the extra
// one is given back in stepActions.
void ActionManager::salvageCurrentAction(Element* element) {
    element->currentAction->retain();
    element->currentActionSalvaged = true;
}

void ActionManager::removeActionAtIndex(std::int32_t index, Element* element) {
    if (element->actions.getObjectAtIndex(index) == element->currentAction && !element->currentActionSalvaged) {
        salvageCurrentAction(element);
    }
    element->actions.removeObjectAtIndex(index);
    // Keeps stepActions from skipping an action. With A, B, C and B running at index 1, removing A
    // or B moves C to index 1; the index drops to 0 and the loop's increment brings it to C.
    // Removing C leaves the index alone.
    if (element->actionIndex >= index) {
        --element->actionIndex;
    }
    if (element->actions.getCount() > 0) {
        return;
    }
    // The update loop still reads this record after the step, so deleting it is left to that loop.
    if (currentTarget_ == element) {
        currentTargetSalvaged_ = true;
    } else {
        deleteElement(element);
    }
}

// Unlinked before the target goes, so that a node destroyed by this release
// finds no record of itself.
void ActionManager::deleteElement(Element* element) {
    element->actions.removeAllObjects();
    HASH_DEL(targets_, element);
    element->target->release();
    delete element;
}

void ActionManager::removeAllActions() {
    for (Element* element = targets_; element != nullptr;) {
        // Read before the removal, which may delete the record.
        auto* next = static_cast<Element*>(element->hh.next);
        removeAllActionsFromTarget(element->target);
        element = next;
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (target == nullptr) {
        return;
    }
    Element* element = findElement(target);
    if (element == nullptr) {
        return;
    }
    if (element->currentAction != nullptr && !element->currentActionSalvaged &&
        element->actions.containsObject(element->currentAction)) {
        salvageCurrentAction(element);
    }
    element->actions.removeAllObjects();
    if (currentTarget_ == element) {
        currentTargetSalvaged_ = true;
    } else {
        deleteElement(element);
    }
}

void ActionManager::removeAction(Action* action) {
    if (action == nullptr) {
        return;
    }
    // Looked up by owner, since stop has already cleared the target of a finished action. One
    // never started has no owner and finds no record.
    Element* element = findElement(action->getOwner());
    if (element == nullptr) {
        return;
    }
    std::int32_t index = element->actions.getIndexOfObject(action);
    if (index >= 0) {
        removeActionAtIndex(index, element);
    }
}

void ActionManager::removeActionByTag(std::int32_t tag, Node* target) {
    Element* element = findElement(target);
    if (element == nullptr) {
        return;
    }
    for (std::int32_t i = 0; i < element->actions.getCount(); ++i) {
        auto* action = static_cast<Action*>(element->actions.getObjectAtIndex(i));
        if (action->getTag() == tag && action->getOwner() == target) {
            // Only the first match goes, and the walk must end here: this call may delete the
            // record.
            removeActionAtIndex(i, element);
            return;
        }
    }
}

// Removes every action of the target that matches, without skipping the one
// that moves into a removed one's place. Removing the last action may delete
// the record, so the walk ends there.
template <typename Matches>
void ActionManager::removeAllMatching(Node* target, Matches matches) {
    Element* element = findElement(target);
    if (element == nullptr) {
        return;
    }
    // Removing tag 5 from tags 5, 5, 7 looks at index 0 three times: two removals, then 7 is kept
    // and i moves to 1, the end.
    std::int32_t i = 0;
    while (i < element->actions.getCount()) {
        auto* action = static_cast<Action*>(element->actions.getObjectAtIndex(i));
        if (!matches(action)) {
            ++i;
            continue;
        }
        const bool last = element->actions.getCount() == 1;
        removeActionAtIndex(i, element);
        if (last) {
            return;
        }
    }
}

void ActionManager::removeAllActionsByTag(std::int32_t tag, Node* target) {
    removeAllMatching(target, [tag, target](const Action* action) {
        return action->getTag() == tag && action->getOwner() == target;
    });
}

void ActionManager::removeActionsByFlags(std::uint32_t flags, Node* target) {
    if (flags == 0) {
        return;
    }
    removeAllMatching(target, [flags, target](const Action* action) {
        // One shared bit is enough: flags of 6 match an action with 2 but not one with 1.
        return (action->getFlags() & flags) != 0 && action->getOwner() == target;
    });
}

// Gives the first match without adding a reference: a caller that keeps it past its removal must
// retain it.
Action* ActionManager::getActionByTag(std::int32_t tag, const Node* target) const {
    Element* element = findElement(target);
    if (element == nullptr) {
        return nullptr;
    }
    for (std::int32_t i = 0; i < element->actions.getCount(); ++i) {
        auto* action = static_cast<Action*>(element->actions.getObjectAtIndex(i));
        if (action->getTag() == tag) {
            return action;
        }
    }
    return nullptr;
}

std::int32_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* element = findElement(target);
    return element == nullptr ? 0 : element->actions.getCount();
}

std::int32_t ActionManager::getNumberOfRunningActions() const {
    std::int32_t count = 0;
    for (Element* element = targets_; element != nullptr; element = static_cast<Element*>(element->hh.next)) {
        count += element->actions.getCount();
    }
    return count;
}

std::int32_t ActionManager::getNumberOfRunningActionsInTargetByTag(const Node* target, std::int32_t tag) const {
    Element* element = findElement(target);
    if (element == nullptr) {
        return 0;
    }
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < element->actions.getCount(); ++i) {
        if (static_cast<Action*>(element->actions.getObjectAtIndex(i))->getTag() == tag) {
            ++count;
        }
    }
    return count;
}

// A target without a record is not remembered as paused; a later addAction sets the state from its
// own argument.
void ActionManager::pauseTarget(Node* target) {
    if (Element* element = findElement(target)) {
        element->paused = true;
    }
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* element = findElement(target)) {
        element->paused = false;
    }
}

// Returns only the targets this call paused, so that handing the list to resumeTargets leaves
// those paused earlier alone.
RefVector<Node> ActionManager::pauseAllRunningActions() {
    RefVector<Node> paused;
    for (Element* element = targets_; element != nullptr; element = static_cast<Element*>(element->hh.next)) {
        if (!element->paused) {
            element->paused = true;
            paused.pushBack(element->target);
        }
    }
    return paused;
}

void ActionManager::resumeTargets(const RefVector<Node>& targets) {
    for (Node* target : targets) {
        resumeTarget(target);
    }
}

void ActionManager::update(float dt) {
    for (Element* element = targets_; element != nullptr;) {
        currentTarget_ = element;
        currentTargetSalvaged_ = false;
        if (!element->paused) {
            stepActions(element, dt);
        }
        // Taken now: the record may go below.
        auto* next = static_cast<Element*>(element->hh.next);
        // A count of 1 means only the record still holds the node.
        if ((currentTargetSalvaged_ && element->actions.getCount() == 0) || element->target->getReferenceCount() == 1) {
            // A record that was emptied but given a new action in the same step is kept, unless
            // the node is held by nothing else.
            deleteElement(element);
        }
        element = next;
    }
    // From here on, a removal deletes an emptied record directly.
    currentTarget_ = nullptr;
}

// The count is read again before every step: a step may add or remove
// actions of its own target.
void ActionManager::stepActions(Element* element, float dt) {
    for (element->actionIndex = 0; element->actionIndex < element->actions.getCount(); ++element->actionIndex) {
        auto* action = static_cast<Action*>(element->actions.getObjectAtIndex(element->actionIndex));
        element->currentAction = action;
        if (action == nullptr) {
            continue;
        }
        element->currentActionSalvaged = false;
        action->step(dt);
        if (element->currentActionSalvaged) {
            // May destroy the action, so it is neither asked whether it is done nor stopped.
            action->release();
        } else if (action->isDone()) {
            action->stop();
            // Cleared before the removal so that removeActionAtIndex does not salvage a finished
            // action: the release above is not reached for it, and the extra reference would
            // remain.
            element->currentAction = nullptr;
            removeAction(action);
        }
        element->currentAction = nullptr;
    }
}

} // namespace engine
