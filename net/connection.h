#pragma once

#include "net/limits.h"
#include "net/plugin.h"
#include "net/system_address.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

// What a peer keeps of one transport connection.
struct Connection {
    using Clock = std::chrono::steady_clock;

    enum class Phase {
        Unused,
        Connecting,         // ours: the transport is still shaking hands
        AwaitingAcceptance, // ours: the password went out, no answer yet
        AwaitingPassword,   // theirs: connected, their password not yet seen
        Accepted,           // messages flow both ways
        Closing,            // closed or refused here; the transport finishes
    };

    // A message that the remote side sent after accepting us but that
    // overtook its acceptance on the way (they travel on different channels).
    struct EarlyMessage {
        std::vector<std::uint8_t> bytes;
        std::uint8_t channel;
        Reliability reliability;
    };

    Phase phase = Phase::Unused;
    bool outgoing = false;
    bool outcomeReported = false; // the application already knows how the attempt ended
    SystemAddress address;
    std::string password; // ours, sent with the request
    std::uint32_t timeoutMs = 0;
    Clock::time_point deadline;
    Clock::time_point acceptedAt;
    std::vector<EarlyMessage> early;

    std::uint64_t messagesSent = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t messagesReceived = 0;
    std::uint64_t bytesReceived = 0;
    std::uint32_t reliableSent = 0;
    std::uint32_t reliableReceived = 0;
    std::array<std::uint32_t, kOrderingChannelCount> orderingSent{};
    std::array<std::uint32_t, kOrderingChannelCount> orderingReceived{};

    bool InAttempt() const { return phase == Phase::Connecting || phase == Phase::AwaitingAcceptance; }
};

} // namespace net
