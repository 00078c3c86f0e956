#include "classes/client/queued_packet.h"

#include <new>

std::unique_ptr<QueuedPacket> QueuedPacket::Make(const net::Packet& packet) {
    std::unique_ptr<QueuedPacket> record(new (std::nothrow) QueuedPacket(packet));
    if (record != nullptr && record->stream.IsFailed()) {
        return nullptr; // the heap copy could not be made
    }
    return record;
}
