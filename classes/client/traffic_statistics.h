#pragma once

#include <array>
#include <cstdint>

class PacketNameTables;

// How many messages of each id went each way and how many bits they held,
// since the start and since the last dump. The dump goes to the traffic
// file through the "-log" text log; the counters are kept either way.
class TrafficStatistics {
public:
    static constexpr const char* kFileName = "logs/client_traffic.txt";
    static constexpr std::size_t kIdCount = 256;

    struct Counters {
        std::uint32_t messagesTotal = 0;
        std::uint32_t messagesSinceDump = 0;
        // Bits in 64 bits: 32 would wrap after 512 MiB of one session's
        // traffic and print a wrong byte count.
        std::uint64_t bitsTotal = 0;
        std::uint64_t bitsSinceDump = 0;

        void Add(std::uint64_t bits);
    };

    // One message of `id` holding `bits`; sets the changed flag.
    void CountReceived(std::uint8_t id, std::uint64_t bits);
    void CountSent(std::uint8_t id, std::uint64_t bits);

    // Appends the tables to the traffic file when anything was counted since
    // the last dump (the process's first dump replaces an older file), then
    // clears the since-dump counters and the changed flag.
    void Dump(const PacketNameTables& names);

    const Counters& Received(std::uint8_t id) const { return received_[id]; }
    const Counters& Sent(std::uint8_t id) const { return sent_[id]; }
    const Counters& ReceivedTotal() const { return receivedTotal_; }
    const Counters& SentTotal() const { return sentTotal_; }
    bool IsChanged() const { return changed_; }

private:
    using Table = std::array<Counters, kIdCount>;

    // `sent` picks the name table.
    static void DumpDirection(const char* title, const Table& table, const Counters& total,
                              const PacketNameTables& names, bool sent);
    static void ClearSinceDump(Table& table, Counters& total);

    Table received_{};
    Table sent_{};
    Counters receivedTotal_;
    Counters sentTotal_;
    bool changed_ = false;
};
