#pragma once

#include "engine/scene/name_hash.h"

#include <cstddef>
#include <string>
#include <unordered_map>

namespace engine {

class Component;
class Node;

// The named components of one node, each retained once. The node creates its
// container on its first addComponent.
class ComponentContainer {
public:
    // The table starts with room for this many names, at most one per bucket.
    static constexpr std::size_t kInitialBuckets = 8;
    static constexpr float kMaxLoadFactor = 1.0f;

    explicit ComponentContainer(Node* owner);
    // Releases what is left without telling the components.
    ~ComponentContainer();
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    // False, and nothing retained, when a component of that name is present.
    bool add(Component* component);
    // Tells the component onRemove, clears its owner and releases it; false
    // when no component has that name.
    bool remove(const std::string& name);
    // remove for every component.
    void removeAll();
    Component* get(const std::string& name) const;

    bool isEmpty() const { return components_.empty(); }
    std::size_t size() const { return components_.size(); }

    // Forward the owner's enter, exit and per-frame update to every component.
    void onEnter();
    void onExit();
    void update(float dt);

private:
    template <typename Call>
    void forEachComponent(Call call);

    std::unordered_map<std::string, Component*, NameHasher> components_;
    Node* owner_;
};

} // namespace engine
