/*
 * Fills both label tables with decimal numbers and then writes the catalogue's names over them, so
 * an unnamed id 7 stays "7" and, of two names for one id in a table, the later wins.
 */
#include "classes/client/packet_name_tables.h"

#include "classes/client/game_messages.h"

PacketNameTables::PacketNameTables() {
    for (std::size_t id = 0; id < kIdCount; ++id) {
        received_[id] = std::to_string(id);
        sent_[id] = std::to_string(id);
    }
    for (const GameMessageInfo& message : GameMessageCatalogue()) {
        if (message.table == NameTable::Received || message.table == NameTable::Both) {
            received_[message.id] = message.name;
        }
        if (message.table == NameTable::Sent || message.table == NameTable::Both) {
            sent_[message.id] = message.name;
        }
    }
}
