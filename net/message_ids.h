#pragma once

#include <cstdint>

namespace net {

// The library's own messages. Connection events reach the application as
// received packets whose first byte is one of these ids; ids from
// kFirstUserMessageId up belong to the application.
enum MessageId : std::uint8_t {
    kConnectionRequestAccepted = 16, // our connection attempt was accepted
    kConnectionAttemptFailed = 17,   // no answer, or the password was refused
    kAlreadyConnected = 18,
    kNewIncomingConnection = 19,     // a remote system connected to us
    kNoFreeIncomingConnections = 20, // the remote system is full
    kDisconnectionNotification = 21, // the remote system closed; one reason byte follows
    kConnectionLost = 22,            // the remote system stopped answering
    kModifiedPacket = 23,            // a remote system sent something malformed
    kFirstUserMessageId = 48,
};

// The identifier name of a library id ("ID_CONNECTION_LOST"), or null for
// an id the library does not use.
const char* LibraryMessageName(std::uint8_t id);

} // namespace net
