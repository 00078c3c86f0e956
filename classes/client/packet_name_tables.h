#pragma once

#include <array>
#include <cstdint>
#include <string>

// The labels of message ids for the packet log and the traffic statistics:
// one table for what the client receives, one for what it sends. An id
// without a label in a table shows as its decimal number.
class PacketNameTables {
public:
    static constexpr std::size_t kIdCount = 256;

    PacketNameTables();

    const std::string& ReceivedName(std::uint8_t id) const { return received_[id]; }
    const std::string& SentName(std::uint8_t id) const { return sent_[id]; }

private:
    std::array<std::string, kIdCount> received_;
    std::array<std::string, kIdCount> sent_;
};
