#pragma once

#include "engine/core/ref.h"
#include "engine/renderer/render_command.h"

#include <unordered_map>
#include <vector>

namespace engine {

class Renderer;

// Hands out render-queue ids of one renderer. A released id is reused before
// a new queue is made; queues are never given back to the renderer.
class GroupCommandManager : public Ref {
public:
    explicit GroupCommandManager(Renderer* renderer);
    ~GroupCommandManager() override;

    int allocateGroupId();
    void releaseGroupId(int groupId);

private:
    Renderer* renderer_;
    std::unordered_map<int, bool> groupMapping_;
    std::vector<int> unusedIds_;
};

// Opens a render queue of its own: commands queued while its id is pushed on
// the renderer go into that queue, which is drawn where this command is
// executed. The id comes from the director's renderer at construction and
// goes back at destruction.
class GroupCommand : public RenderCommand {
public:
    GroupCommand();
    ~GroupCommand() override;
    GroupCommand(const GroupCommand&) = delete;
    GroupCommand& operator=(const GroupCommand&) = delete;

    int getRenderQueueId() const { return renderQueueId_; }

private:
    int renderQueueId_;
};

} // namespace engine
