/*
 * Checks the catalogue of game message ids and the two label tables, one for received and one for
 * sent packets. The catalogue has to ascend by id and give a direction that fits the id's range.
 * The tables are compared over all 256 byte values with id sets written out here, and some labels
 * are compared character by character.
 */
#include "classes/client/game_messages.h"
#include "classes/client/packet_name_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Both ends belong to the set, so Range(48, 50) gives 48, 49 and 50.
std::set<int> Range(int first, int last) {
    std::set<int> ids;
    for (int id = first; id <= last; ++id) {
        ids.insert(id);
    }
    return ids;
}

std::set<int> Union(std::initializer_list<std::set<int>> parts) {
    std::set<int> all;
    for (const auto& part : parts) {
        all.insert(part.begin(), part.end());
    }
    return all;
}

TEST(GameMessageCatalogue, IsSortedWithoutDuplicates) {
    int previous = -1;
    for (const GameMessageInfo& message : GameMessageCatalogue()) {
        // The strict comparison rejects a repeated id as well as a wrong order.
        EXPECT_GT(message.id, previous);
        previous = message.id;
        // Addresses are compared, so the lookup has to return the catalogue's own entry and not an
        // equal copy.
        EXPECT_EQ(FindGameMessage(message.id), &message);
    }
    EXPECT_EQ(FindGameMessage(125), nullptr);
    EXPECT_EQ(FindGameMessage(0), nullptr);
}

TEST(GameMessageCatalogue, DirectionsFollowTheIdRanges) {
    for (const GameMessageInfo& message : GameMessageCatalogue()) {
        const int id = message.id;
        // Ids outside both ranges, such as 247, are not checked here.
        if ((id >= 48 && id <= 51) || (id >= 100 && id <= 149) || id >= 250) {
            EXPECT_EQ(message.direction, MessageDirection::ServerToClient) << id;
        } else if (id >= 150 && id <= 246 && id != 235) {
            EXPECT_EQ(message.direction, MessageDirection::ClientToServer) << id;
        }
    }
    EXPECT_EQ(FindGameMessage(19)->direction, MessageDirection::None);
    EXPECT_EQ(FindGameMessage(235)->direction, MessageDirection::None);
}

TEST(PacketNameTables, LabelExactlyTheCataloguedIds) {
    // Id 20 stands in both sets, because the sent range 19 to 23 contains it too.
    const std::set<int> received =
        Union({{16, 18, 20}, Range(48, 50), Range(100, 124), Range(126, 145), {147, 149}, Range(250, 252)});
    const std::set<int> sent =
        Union({Range(19, 23), Range(150, 152), Range(197, 219), Range(221, 235), {239, 241, 242, 246}});
    const PacketNameTables tables;
    for (int id = 0; id < 256; ++id) {
        const auto key = static_cast<std::uint8_t>(id);
        // A name other than the decimal number counts as a label, so a missing label and a surplus
        // one both fail.
        EXPECT_EQ(tables.ReceivedName(key) != std::to_string(id), received.count(id) == 1) << "received " << id;
        EXPECT_EQ(tables.SentName(key) != std::to_string(id), sent.count(id) == 1) << "sent " << id;
    }
}

TEST(PacketNameTables, KeepTheLabelsWithTheirBlanks) {
    const PacketNameTables tables;
    EXPECT_EQ(tables.ReceivedName(MsgRobotWalk), "robot walk  ");
    EXPECT_EQ(tables.ReceivedName(MsgClan), "get clan        ");
    EXPECT_EQ(tables.ReceivedName(MsgConnectionRequestAccepted), "conn req accept ");
    EXPECT_EQ(tables.SentName(MsgRequestLogin), "rqst lgn    ");
    EXPECT_EQ(tables.SentName(MsgRequestGameEnter), "game enter  ");
    EXPECT_EQ(tables.SentName(MsgDisconnectionNotification), "disconn notific ");
    EXPECT_EQ(tables.SentName(235), "empty");
    EXPECT_EQ(tables.ReceivedName(MsgNoFreeIncomingConnections), "no free inc conn");
    EXPECT_EQ(tables.SentName(MsgNoFreeIncomingConnections), "no free inc conn");
    // Ids without a label show as their number.
    EXPECT_EQ(tables.ReceivedName(125), "125");
    EXPECT_EQ(tables.SentName(MsgRobotInteract), "240");
    EXPECT_EQ(tables.ReceivedName(MsgRequestGameEnter), "200");
    EXPECT_EQ(tables.ReceivedName(MsgLoginReady), "51");
}

} // namespace
