#pragma once

#include "net/packet.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace net {

// The packets a peer holds for its application, in arrival order. The
// network thread appends; the application takes from the front and may
// hand packets back at either end.
class ReceiveQueue {
public:
    void PushBack(PacketPtr packet);
    // Appends all of them in their order and wakes waiting readers once;
    // `packets` is left empty.
    void PushBackAll(std::vector<PacketPtr>& packets);
    void PushFront(PacketPtr packet);
    PacketPtr PopFront();
    // True once at least `count` packets are held; false when the time ran out.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout);
    std::size_t Size() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PacketPtr> packets_;
};

} // namespace net
