#pragma once

#include <string>

namespace engine {

// Where log lines go besides the terminal: the director's console, while a
// client has asked it to forward debug messages. Called from any thread.
class DebugMessageSink {
public:
    virtual bool isForwardingDebugMessages() const = 0;
    virtual void queueDebugMessage(std::string message) = 0;

protected:
    ~DebugMessageSink() = default;
};

} // namespace engine
