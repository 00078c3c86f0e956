#pragma once

#include "engine/core/ref.h"

#include <cstdint>
#include <string>

namespace engine {

class Node;

// Objects that can hand out a copy of themselves.
class Clonable {
public:
    // A new object equal to this one, autoreleased.
    virtual Clonable* clone() const = 0;
    virtual ~Clonable();
};

// A change of a node over time. A node runs an action through its action
// manager, which starts it on the node and steps it once a frame until it is
// done (Node::runAction).
class Action : public Ref, public Clonable {
public:
    static constexpr std::int32_t kInvalidTag = -1;

    ~Action() override;

    virtual std::string getDescription() const;
    // The action that undoes this one, autoreleased; null when there is none.
    virtual Action* reverse() const = 0;
    virtual bool isDone() const;
    // Binds the action to the node it is to change.
    virtual void startWithTarget(Node* target);
    // Detaches the action from its target; the manager calls it when the
    // action has finished by itself, never on removal.
    virtual void stop();
    // Advances by dt seconds of frame time.
    virtual void step(float dt);
    // Applies the state at the fraction t of the way, 0 to 1.
    virtual void update(float t);

    Action* clone() const override = 0;

    // The node the action was started on; it stays set after the action stops.
    Node* getOwner() const { return owner_; }
    // The node being changed; null while the action does not run.
    Node* getTarget() const { return target_; }
    void setTarget(Node* target) { target_ = target; }
    std::int32_t getTag() const { return tag_; }
    void setTag(std::int32_t tag) { tag_ = tag; }
    std::uint32_t getFlags() const { return flags_; }
    void setFlags(std::uint32_t flags) { flags_ = flags; }

protected:
    Action() = default;

private:
    Node* owner_ = nullptr;
    Node* target_ = nullptr;
    std::int32_t tag_ = kInvalidTag;
    std::uint32_t flags_ = 0;
};

// An action that lasts a known time.
class FiniteTimeAction : public Action {
public:
    ~FiniteTimeAction() override;

    FiniteTimeAction* reverse() const override = 0;
    FiniteTimeAction* clone() const override = 0;

    float getDuration() const { return duration_; }
    void setDuration(float duration) { duration_ = duration; }

protected:
    FiniteTimeAction() = default;

private:
    float duration_ = 0.0f;
};

} // namespace engine
