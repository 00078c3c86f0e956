#pragma once

#include <cstdint>
#include <string>

namespace net {

// Traffic of one connection since it was made.
struct Statistics {
    std::uint64_t messagesSent = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t messagesReceived = 0;
    std::uint64_t bytesReceived = 0;
    std::uint32_t bytesInFlight = 0; // reliable bytes sent but not yet acknowledged
    // The send queue: messages handed to Send that have not gone out yet
    // (those the transport took back to send again included), and their
    // bytes. Send never refuses for a long queue; a sender that must not
    // fall behind watches these and waits.
    std::uint64_t messagesWaiting = 0;
    std::uint64_t bytesWaiting = 0;
    double packetLoss = 0.0; // share of reliable datagrams lost lately, 0..1
    std::uint32_t lastPingMs = 0;
    std::uint32_t averagePingMs = 0;
    std::uint64_t connectedForMs = 0;
};

// The statistics as text: verbosity 0 gives the message counts, 1 adds the
// bytes and pings, 2 everything; one "name: value" line each.
std::string StatisticsToString(const Statistics& statistics, int verbosity);

} // namespace net
