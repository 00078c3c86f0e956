#pragma once

#include "engine/renderer/render_command.h"

#include <functional>

namespace engine {

// A command that runs its own GL calls: the renderer draws everything queued
// before it, then calls func (when set). The callback counts its own draws.
class CustomCommand : public RenderCommand {
public:
    CustomCommand();
    ~CustomCommand() override;

    std::function<void()> func;
};

} // namespace engine
