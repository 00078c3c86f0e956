/*
 * Keeps a node's components in a name-keyed table that holds one reference to each. Adding
 * retains, sets the owner and then runs onAdd; removing unlinks first and runs onRemove while the
 * owner is still set. Enter, exit and update go through forEachComponent, whose snapshot lets
 * hooks edit the table.
 */
#include "engine/scene/component_container.h"

#include "engine/scene/component.h"

#include <vector>

namespace engine {

ComponentContainer::ComponentContainer(Node* owner) : owner_(owner) {
    components_.max_load_factor(kMaxLoadFactor);
    components_.rehash(kInitialBuckets);
}

ComponentContainer::~ComponentContainer() {
    for (auto& [name, component] : components_) {
        component->release();
    }
}

bool ComponentContainer::add(Component* component) {
    auto [entry, inserted] = components_.try_emplace(component->getName(), component);
    if (!inserted) {
        return false;
    }
    component->retain();
    component->setOwner(owner_);
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(const std::string& name) {
    auto found = components_.find(name);
    if (found == components_.end()) {
        return false;
    }
    Component* component = found->second;
    // Erased before the hook runs, so onRemove no longer finds the component under its name and
    // may add another there. name can refer to the erased key, as it does from removeAll, so it
    // must not be read after this line.
    components_.erase(found);
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
    return true;
}

void ComponentContainer::removeAll() {
    while (!components_.empty()) {
        remove(components_.begin()->first);
    }
}

Component* ComponentContainer::get(const std::string& name) const {
    auto found = components_.find(name);
    return found == components_.end() ? nullptr : found->second;
}

// A hook may add or remove components, which would invalidate a walk over
// the table itself; the hooks therefore run over a retained snapshot, and a
// component removed meanwhile is skipped.
template <typename Call>
void ComponentContainer::forEachComponent(Call call) {
    std::vector<Component*> snapshot;
    snapshot.reserve(components_.size());
    for (auto& [name, component] : components_) {
        component->retain();
        snapshot.push_back(component);
    }
    for (Component* component : snapshot) {
        // The lookup compares pointers, so a different component added under the same name does
        // not count as this one.
        if (get(component->getName()) == component) {
            call(component);
        }
        component->release();
    }
}

void ComponentContainer::onEnter() {
    forEachComponent([](Component* component) { component->onEnter(); });
}

void ComponentContainer::onExit() {
    forEachComponent([](Component* component) { component->onExit(); });
}

void ComponentContainer::update(float dt) {
    forEachComponent([dt](Component* component) { component->update(dt); });
}

} // namespace engine
