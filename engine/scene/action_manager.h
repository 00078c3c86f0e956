#pragma once

#include "engine/core/ref.h"
#include "engine/core/ref_vector.h"

#include <cstdint>

namespace engine {

class Action;
class Node;

// Runs the actions of every node. The director creates one and schedules its
// update first of all per-frame updates; each node takes it at construction.
//
// For every node with actions the manager keeps a record that retains the
// node and lists its actions in the order they were added; the records are
// stepped in the order they were created. Actions may add and remove actions
// (their own included) while they are stepped: a removed action stays alive
// until its step has returned, and a record emptied meanwhile goes after its
// turn. Main thread only.
class ActionManager : public Ref {
public:
    // Room for this many actions in a new record; it doubles when full.
    static constexpr std::int32_t kActionsReservedPerTarget = 4;

    ActionManager();
    // Removes every action.
    ~ActionManager() override;

    // Starts the action on the target. A target without a record gets one,
    // paused as asked; an existing record keeps its paused state. Nothing for
    // a null action or target.
    virtual void addAction(Action* action, Node* target, bool paused);
    virtual void removeAllActions();
    virtual void removeAllActionsFromTarget(Node* target);
    // Nothing for null or for an action that does not run.
    virtual void removeAction(Action* action);
    // The first action of the target with the tag, started on the target.
    virtual void removeActionByTag(std::int32_t tag, Node* target);
    virtual void removeAllActionsByTag(std::int32_t tag, Node* target);
    // Every action of the target sharing a bit with flags; 0 removes nothing.
    virtual void removeActionsByFlags(std::uint32_t flags, Node* target);
    // The first action of the target with the tag; null when there is none.
    virtual Action* getActionByTag(std::int32_t tag, const Node* target) const;
    virtual std::int32_t getNumberOfRunningActionsInTarget(const Node* target) const;
    virtual std::int32_t getNumberOfRunningActions() const;
    virtual std::int32_t getNumberOfRunningActionsInTargetByTag(const Node* target, std::int32_t tag) const;
    virtual void pauseTarget(Node* target);
    virtual void resumeTarget(Node* target);
    // Pauses every target that runs and returns them, for resumeTargets.
    virtual RefVector<Node> pauseAllRunningActions();
    virtual void resumeTargets(const RefVector<Node>& targets);
    // Steps every action of every target that is not paused by dt seconds;
    // an action that is done is stopped and removed.
    virtual void update(float dt);

private:
    struct Element;

    Element* findElement(const Node* target) const;
    void removeActionAtIndex(std::int32_t index, Element* element);
    void deleteElement(Element* element);
    void salvageCurrentAction(Element* element);
    template <typename Matches>
    void removeAllMatching(Node* target, Matches matches);
    void stepActions(Element* element, float dt);

    Element* targets_ = nullptr;
    Element* currentTarget_ = nullptr;
    bool currentTargetSalvaged_ = false;
};

} // namespace engine
