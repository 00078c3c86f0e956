/*
 * Maps a library id to its identifier text, a string literal that the caller must not free.
 */
#include "net/message_ids.h"

namespace net {

const char* LibraryMessageName(std::uint8_t id) {
    switch (id) {
    case kConnectionRequestAccepted:
        return "ID_CONNECTION_REQUEST_ACCEPTED";
    case kConnectionAttemptFailed:
        return "ID_CONNECTION_ATTEMPT_FAILED";
    case kAlreadyConnected:
        return "ID_ALREADY_CONNECTED";
    case kNewIncomingConnection:
        return "ID_NEW_INCOMING_CONNECTION";
    case kNoFreeIncomingConnections:
        return "ID_NO_FREE_INCOMING_CONNECTIONS";
    case kDisconnectionNotification:
        return "ID_DISCONNECTION_NOTIFICATION";
    case kConnectionLost:
        return "ID_CONNECTION_LOST";
    case kModifiedPacket:
        return "ID_MODIFIED_PACKET";
    // Null also covers ids from kFirstUserMessageId up, so callers test the result before printing
    // it, as BaseIdToString does.
    default:
        return nullptr;
    }
}

} // namespace net
