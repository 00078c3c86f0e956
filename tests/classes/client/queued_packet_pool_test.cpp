/*
 * Checks that a pooled packet record, when it is reused, cannot be told from a new one. A record
 * that was read, failed and counted goes into the pool, is taken out for another packet and is
 * compared with a record made directly from that packet. A further test offers the pool more
 * records than it may keep.
 */
#include "classes/client/queued_packet_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <tuple>

namespace {

net::Packet packetOf(std::size_t length, std::uint8_t seed) {
    net::Packet packet;
    for (std::size_t i = 0; i < length; ++i) {
        // Each byte is 7 above the one before, wrapped to eight bits: seed 0x11 gives 0x11, 0x18,
        // 0x1F. Used records start from 0xA0 and so differ at every position, which makes leftover
        // bytes visible.
        packet.data.push_back(static_cast<std::uint8_t>(seed + i * 7));
    }
    packet.bitSize = static_cast<std::uint32_t>(length * 8);
    return packet;
}

// A record as a whole frame of dispatch leaves it: read, failed, counted.
std::unique_ptr<QueuedPacket> usedRecord(std::size_t length) {
    std::unique_ptr<QueuedPacket> record = QueuedPacket::Make(packetOf(length, 0xA0));
    record->attempts = 3;
    record->handlerValue = 77;
    record->queuedAtMs = 12345;
    std::uint8_t id = 0;
    // Moves the read offset away from the start, so a reuse that did not rewind the stream would
    // be noticed.
    record->stream.ReadByte(id);
    record->stream.SetFailed();
    return record;
}

void expectSameRecord(const QueuedPacket& reused, const QueuedPacket& fresh) {
    EXPECT_EQ(reused.attempts, fresh.attempts);
    EXPECT_EQ(reused.handlerValue, fresh.handlerValue);
    EXPECT_EQ(reused.queuedAtMs, fresh.queuedAtMs);
    const NetBitStream& a = reused.stream;
    const NetBitStream& b = fresh.stream;
    // The kind of buffer and its allocated size must match too: a record that held 4000 bytes may
    // not keep the larger buffer when it is reused for one byte.
    EXPECT_EQ(a.UsesInlineBuffer(), b.UsesInlineBuffer());
    EXPECT_EQ(a.GetNumberOfBitsUsed(), b.GetNumberOfBitsUsed());
    EXPECT_EQ(a.GetNumberOfBitsAllocated(), b.GetNumberOfBitsAllocated());
    EXPECT_EQ(a.GetReadOffset(), b.GetReadOffset());
    EXPECT_EQ(a.IsFailed(), b.IsFailed());
    for (std::size_t i = 0; i < b.GetNumberOfBytesUsed(); ++i) {
        ASSERT_EQ(a.GetData()[i], b.GetData()[i]) << i;
    }
}

// The length a record had before, and the length of the message it is
// reused for: inline and heap copies both ways, and the boundary between.
using ReuseCase = std::tuple<std::size_t, std::size_t>;

class QueuedPacketPoolReuseTest : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(QueuedPacketPoolReuseTest, AReusedRecordIsWhatANewOneWouldBe) {
    const auto [before, length] = GetParam();
    QueuedPacketPool pool;
    pool.Give(usedRecord(before));
    ASSERT_EQ(pool.SpareCount(), 1u);
    net::Packet packet = packetOf(length, 0x11);

    const std::unique_ptr<QueuedPacket> reused = pool.Take(packet);
    const std::unique_ptr<QueuedPacket> fresh = QueuedPacket::Make(packet);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(pool.SpareCount(), 0u);
    packet.data.assign(length, 0); // the record keeps its own copy
    expectSameRecord(*reused, *fresh);
}

INSTANTIATE_TEST_SUITE_P(Lengths, QueuedPacketPoolReuseTest,
                         ::testing::Combine(::testing::Values(std::size_t{5}, std::size_t{4000}),
                                            ::testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{255},
                                                              std::size_t{256}, std::size_t{4000})),
                         [](const ::testing::TestParamInfo<ReuseCase>& info) {
                             // Names each case by its lengths, such as From4000To256.
                             return "From" + std::to_string(std::get<0>(info.param)) + "To" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(QueuedPacketPoolTest, KeepsNoMoreThanItsLimitOfSpareRecords) {
    QueuedPacketPool pool;
    const net::Packet packet = packetOf(1, 0);
    // Runs up to and including the limit, so one record too many is offered. The null given
    // afterwards must not change the count either.
    for (std::size_t i = 0; i <= QueuedPacketPool::kMaxSpareRecords; ++i) {
        pool.Give(QueuedPacket::Make(packet));
    }
    pool.Give(nullptr);
    EXPECT_EQ(pool.SpareCount(), QueuedPacketPool::kMaxSpareRecords);
}

} // namespace
