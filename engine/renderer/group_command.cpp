#include "engine/renderer/group_command.h"

#include "engine/frame/director.h"
#include "engine/renderer/renderer.h"

namespace engine {

GroupCommandManager::GroupCommandManager(Renderer* renderer) : renderer_(renderer) {}

GroupCommandManager::~GroupCommandManager() = default;

int GroupCommandManager::allocateGroupId() {
    int groupId = 0;
    if (!unusedIds_.empty()) {
        groupId = unusedIds_.back();
        unusedIds_.pop_back();
    } else {
        groupId = renderer_->createRenderQueue();
    }
    groupMapping_[groupId] = true;
    return groupId;
}

// An id that is not in use is ignored: releasing it twice would hand one
// queue to two groups, and an id never handed out may have no queue.
void GroupCommandManager::releaseGroupId(int groupId) {
    auto found = groupMapping_.find(groupId);
    if (found == groupMapping_.end() || !found->second) {
        return;
    }
    found->second = false;
    unusedIds_.push_back(groupId);
}

GroupCommand::GroupCommand()
    : RenderCommand(Kind::GROUP),
      renderQueueId_(Director::getInstance()->getRenderer()->getGroupCommandManager()->allocateGroupId()) {}

GroupCommand::~GroupCommand() {
    if (Director* director = Director::getInstanceIfExists()) {
        director->getRenderer()->getGroupCommandManager()->releaseGroupId(renderQueueId_);
    }
}

} // namespace engine
