/*
 * Gives actions their defaults: done at once, with empty step and update, which timed subclasses
 * replace.
 */
#include "engine/scene/action.h"

#include "engine/core/string_utils.h"

namespace engine {

Clonable::~Clonable() = default;

Action::~Action() = default;

std::string Action::getDescription() const {
    return formatString("<Action | Tag = %d", tag_);
}

bool Action::isDone() const {
    return true;
}

void Action::startWithTarget(Node* target) {
    owner_ = target;
    target_ = target;
}

void Action::stop() {
    // The owner stays, because the manager looks the record up by it after stop.
    target_ = nullptr;
}

void Action::step(float /*dt*/) {}

void Action::update(float /*t*/) {}

FiniteTimeAction::~FiniteTimeAction() = default;

} // namespace engine
