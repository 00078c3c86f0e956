#pragma once

#include "engine/core/ref.h"

namespace engine {

// Runs the actions of every node. The director creates one and schedules its
// update first of all per-frame updates.
class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    // Advances every running action by dt seconds.
    void update(float dt);
};

} // namespace engine
