#pragma once

#include "classes/client/packet_name_tables.h"
#include "net/packet_logger.h"

#include <cstdint>

// The packet log of "-log" runs: the network library's logger writing each
// line to the packet-log file through the game's text log, with the
// received-name table naming the game's ids. One for the process; every
// peer made with "-log" gets it attached.
class ClientPacketLogger : public net::PacketLogger {
public:
    static constexpr const char* kFileName = "logs/client_raknet.txt";
    // Ids above this are none of the game's.
    static constexpr std::uint8_t kLastGameMessageId = 251;

    static ClientPacketLogger& Instance();

    // Ids from the first user id to kLastGameMessageId show their
    // received-table name (most sent ids are numbers there).
    const char* UserIdToString(std::uint8_t id) const override;

protected:
    void WriteLog(const char* line) override;

private:
    PacketNameTables names_;
};

// With "-log": writes the header, sets an empty prefix and a line-break
// suffix, and attaches the process's logger to `peer` (once). Nothing
// without the switch.
void PreparePacketLog(net::Peer& peer);
