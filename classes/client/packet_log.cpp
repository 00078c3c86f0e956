/*
 * Names message ids for the packet log, writes its lines to the game's text log and, when the log
 * switch is given, attaches the process's one logger to a peer.
 */
#include "classes/client/packet_log.h"

#include "classes/common/log_helper.h"
#include "net/message_ids.h"
#include "net/peer.h"

ClientPacketLogger& ClientPacketLogger::Instance() {
    static ClientPacketLogger logger;
    return logger;
}

const char* ClientPacketLogger::UserIdToString(std::uint8_t id) const {
    if (id < net::kFirstUserMessageId || id > kLastGameMessageId) {
        return net::PacketLogger::UserIdToString(id);
    }
    return names_.ReceivedName(id).c_str();
}

void ClientPacketLogger::WriteLog(const char* line) {
    // Passed through "%s" so that a percent sign in the line is not read as a format.
    LogToFile(kFileName, "%s", line);
}

void PreparePacketLog(net::Peer& peer) {
    if (sys_FindLogParm() == 0) {
        return;
    }
    ClientPacketLogger& logger = ClientPacketLogger::Instance();
    logger.LogHeader();
    logger.SetSuffix("\n");
    logger.SetPrefix("");
    peer.AttachPlugin(&logger);
}
