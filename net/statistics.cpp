/*
 * Formats one connection's figures as text, with each verbosity level adding lines to those of the
 * level below.
 */
#include "net/statistics.h"

#include <cinttypes>
#include <cstdio>

namespace net {

namespace {

void AppendLine(std::string& text, const char* name, std::uint64_t value) {
    // Ample for the names used here with a 20-digit value; snprintf would cut a longer line
    // instead of overrunning the buffer.
    char line[96];
    std::snprintf(line, sizeof line, "%s: %" PRIu64 "\n", name, value);
    text += line;
}

} // namespace

std::string StatisticsToString(const Statistics& s, int verbosity) {
    std::string text;
    AppendLine(text, "Messages sent", s.messagesSent);
    AppendLine(text, "Messages received", s.messagesReceived);
    if (verbosity >= 1) {
        AppendLine(text, "Bytes sent", s.bytesSent);
        AppendLine(text, "Bytes received", s.bytesReceived);
        AppendLine(text, "Last ping (ms)", s.lastPingMs);
        AppendLine(text, "Average ping (ms)", s.averagePingMs);
    }
    if (verbosity >= 2) {
        AppendLine(text, "Bytes in flight", s.bytesInFlight);
        AppendLine(text, "Messages waiting", s.messagesWaiting);
        AppendLine(text, "Bytes waiting", s.bytesWaiting);
        char line[64];
        // The share becomes a percentage with one decimal: 0.025 prints as 2.5%.
        std::snprintf(line, sizeof line, "Packet loss: %.1f%%\n", s.packetLoss * 100.0);
        text += line;
        AppendLine(text, "Connected for (ms)", s.connectedForMs);
    }
    return text;
}

} // namespace net
