/*
 * Guards a deque of packets with one mutex and signals a condition variable after each addition,
 * so one thread can fill it while others take or wait. The signal comes after unlocking, so a
 * woken reader need not wait for the writer's lock.
 */
#include "net/receive_queue.h"

namespace net {

void ReceiveQueue::PushBack(PacketPtr packet) {
    {
        std::lock_guard lock(mutex_);
        packets_.push_back(std::move(packet));
    }
    changed_.notify_all();
}

void ReceiveQueue::PushBackAll(std::vector<PacketPtr>& packets) {
    if (packets.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        for (PacketPtr& packet : packets) {
            packets_.push_back(std::move(packet));
        }
    }
    packets.clear();
    changed_.notify_all();
}

void ReceiveQueue::PushFront(PacketPtr packet) {
    {
        std::lock_guard lock(mutex_);
        packets_.push_front(std::move(packet));
    }
    changed_.notify_all();
}

PacketPtr ReceiveQueue::PopFront() {
    std::lock_guard lock(mutex_);
    if (packets_.empty()) {
        // Returns null at once when empty. Even after a successful WaitFor this can happen if
        // another reader was quicker.
        return nullptr;
    }
    PacketPtr packet = std::move(packets_.front());
    packets_.pop_front();
    return packet;
}

bool ReceiveQueue::WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return packets_.size() >= count; });
}

std::size_t ReceiveQueue::Size() const {
    std::lock_guard lock(mutex_);
    return packets_.size();
}

void ReceiveQueue::Clear() {
    std::lock_guard lock(mutex_);
    packets_.clear();
}

} // namespace net
