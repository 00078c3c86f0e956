#pragma once

#include "engine/core/ref.h"

namespace engine {

class EventDispatcher;
class Scene;
class Scheduler;

// The engine's singleton that owns the frame. This first form holds what the
// scheduler, the event dispatcher and the nodes reach through it: the
// scheduler, the event dispatcher and the running scene. The frame itself
// (main loop, scene switch, GL view, renderer, pause) comes with it later.
class Director : public Ref {
public:
    // Built, with its scheduler and (disabled) event dispatcher, on first use.
    static Director* getInstance();

    Scheduler* getScheduler() const { return scheduler_; }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_; }
    Scene* getRunningScene() const { return runningScene_; }

    // The running scene, retained; the scene switch of the frame goes through
    // here. Tests that need a running scene without a frame set it directly.
    void setRunningScene(Scene* scene);

private:
    Director();
    ~Director() override;
    bool init();

    Scheduler* scheduler_ = nullptr;
    EventDispatcher* eventDispatcher_ = nullptr;
    Scene* runningScene_ = nullptr;
};

} // namespace engine
