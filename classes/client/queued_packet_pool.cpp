#include "classes/client/queued_packet_pool.h"

namespace {

// Makes a spare record (its stream emptied by Give) what QueuedPacket::Make
// gives for `packet`. A copy that fits inline is written into the stream: a
// new stream would zero its whole inline buffer first, and that was the
// larger part of the copy.
void refill(QueuedPacket& record, const net::Packet& packet) {
    if (packet.data.size() >= net::BitStream::kInlineBytes) {
        record = QueuedPacket(packet);
        return;
    }
    record.stream.WriteBytes(packet.data.data(), packet.data.size());
    record.attempts = 0;
    record.handlerValue = 0;
    record.queuedAtMs = 0;
}

} // namespace

std::unique_ptr<QueuedPacket> QueuedPacketPool::Take(const net::Packet& packet) {
    if (spare_.empty()) {
        return QueuedPacket::Make(packet);
    }
    std::unique_ptr<QueuedPacket> record = std::move(spare_.back());
    spare_.pop_back();
    refill(*record, packet);
    if (record->stream.IsFailed()) {
        return nullptr; // the heap copy could not be made
    }
    return record;
}

void QueuedPacketPool::Give(std::unique_ptr<QueuedPacket> record) {
    if (record == nullptr || spare_.size() >= kMaxSpareRecords) {
        return;
    }
    record->stream.Reset();
    spare_.push_back(std::move(record));
}
