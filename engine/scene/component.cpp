/*
 * Supplies empty lifecycle hooks and a plain owner pointer, so subclasses override just what they
 * need.
 */
#include "engine/scene/component.h"

namespace engine {

Component::~Component() = default;

void Component::setOwner(Node* owner) {
    owner_ = owner;
}

void Component::onAdd() {}

void Component::onRemove() {}

void Component::onEnter() {}

void Component::onExit() {}

void Component::update(float /*dt*/) {}

} // namespace engine
