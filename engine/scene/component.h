#pragma once

#include "engine/core/ref.h"

#include <string>

namespace engine {

class Node;

// Behaviour attached to a node under a name. While attached, the component
// follows its owner: it is told when it is added and removed, when the owner
// enters and leaves the running scene, and receives the owner's per-frame
// update. The engine itself defines no kind of component; game features
// derive their own.
class Component : public Ref {
public:
    ~Component() override;

    const std::string& getName() const { return name_; }
    // Set the name before the component is added: the owner's table keys it.
    void setName(const std::string& name) { name_ = name; }

    Node* getOwner() const { return owner_; }
    // The owner is not retained; the container clears it on removal.
    virtual void setOwner(Node* owner);

    virtual void onAdd();
    virtual void onRemove();
    virtual void onEnter();
    virtual void onExit();
    virtual void update(float dt);

protected:
    Component() = default;

private:
    std::string name_;
    Node* owner_ = nullptr;
};

} // namespace engine
