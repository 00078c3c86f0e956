#pragma once

// The game protocol's message ids, with the direction each travels and the
// label that the packet log and the traffic statistics show for it.
//
// Every message is one bit stream whose first byte is its id. Ids below 48
// are the network library's connection events; the server sends 48 to 51,
// 100 to 149 and 250 to 252; the client sends 150 to 246.

#include "net/message_ids.h"

#include <cstdint>
#include <span>

enum GameMessageId : std::uint8_t {
    // The network library's connection events.
    MsgConnectionRequestAccepted = net::kConnectionRequestAccepted,
    MsgConnectionAttemptFailed = net::kConnectionAttemptFailed,
    MsgAlreadyConnected = net::kAlreadyConnected,
    MsgNewIncomingConnection = net::kNewIncomingConnection,
    MsgNoFreeIncomingConnections = net::kNoFreeIncomingConnections,
    MsgDisconnectionNotification = net::kDisconnectionNotification,
    MsgConnectionLost = net::kConnectionLost,
    MsgModifiedPacket = net::kModifiedPacket,

    // Server to client: login.
    MsgLoginResponse = 48,
    MsgCreateHeroResponse = 49,
    MsgConnectionInfo = 50,
    MsgLoginReady = 51,

    // Server to client: the game.
    MsgGameEntered = 100,
    MsgEntityCreated = 101,
    MsgEntityDeleted = 102,
    MsgEntityChanged = 103,
    MsgRobotWalk = 104,
    MsgWeaponUsed = 105,
    MsgChatMessage = 106,
    MsgActiveDeath = 107,
    MsgEntityReplaced = 108,
    MsgContainerAttached = 109,
    MsgContainerDetached = 110,
    MsgAttachRejected = 111,
    MsgDetachRejected = 112,
    MsgScriptQuestion = 113,
    MsgItemReplaced = 114,
    MsgMoveConfirmed = 115,
    MsgMoveRejected = 116,
    MsgObjectMoved = 117,
    MsgWeaponReloaded = 118,
    MsgRobotTeleport = 119,
    MsgRobotTeleportNotice = 120,
    MsgRobotTeleportHome = 121,
    MsgAttackConfirmed = 122,
    MsgAttackRejected = 123,
    MsgPartyPositions = 124,
    MsgUpgradeRequirements = 126,
    MsgTradeAttached = 127,
    MsgTradeDetached = 128,
    MsgModifierInserted = 129,
    MsgModifierErased = 130,
    MsgEnvironment = 131,
    MsgTeleportLocations = 132,
    MsgRobotStateChanged = 133,
    MsgClan = 134,
    MsgClanInner = 135,
    MsgClanMemberAdded = 136,
    MsgClanMemberDeleted = 137,
    MsgClanMemberChanged = 138,
    MsgClanIconSet = 139,
    MsgRobotUpgradeOffer = 140,
    MsgCraftComponentList = 141,
    MsgClanRelationChanged = 142,
    MsgClanDeleted = 143,
    MsgInsuranceData = 144,
    MsgItemDestructed = 145,
    MsgServerHeartbeat = 146,
    MsgClanRelationList = 147,
    MsgQuestList = 148,
    MsgVariableChanged = 149,
    MsgPoll = 250,
    MsgCreateEffect = 251,
    MsgWorldVariableChanged = 252,

    // Client to server.
    MsgRequestLogin = 150,
    MsgRequestCreateHero = 151,
    MsgRequestLoginPassword = 152,
    MsgRequestSetAuto = 197,
    MsgRequestChangeWeapons34 = 198,
    MsgRequestChangeWeapons56 = 199,
    MsgRequestGameEnter = 200,
    MsgRequestRobotWalk = 201,
    MsgRequestUseWeapon = 202,
    MsgRequestChatMessage = 203,
    MsgRequestEnterLocation = 204,
    MsgRequestAttachContainer = 205,
    MsgRequestDetachContainer = 206,
    MsgRequestDropItem = 207,
    MsgRequestApplyParams = 208,
    MsgRequestBuyBody = 209,
    MsgRequestUseItem = 210,
    MsgRequestExtract = 211,
    MsgRequestRepair = 212,
    MsgRequestInsure = 213,
    MsgRequestRespawn = 214,
    MsgRequestGetQuest = 215,
    MsgRequestTeleport = 216,
    MsgRequestChangeBody = 217,
    MsgRequestReplaceItem = 218,
    MsgRequestScriptAnswer = 219,
    MsgStorehouseRobot = 220,
    MsgRequestSettingQuest = 221,
    MsgRequestPartyPosition = 222,
    MsgRequestUpgradeItem = 223,
    MsgRequestUpgradeRequirements = 224,
    MsgRequestMoneyTrade = 225,
    MsgRequestConvertJets = 226,
    MsgRequestTeleportLocations = 227,
    MsgRequestTeleportToLocation = 228,
    MsgRequestSetClanIcon = 229,
    MsgRequestUpgradeRobot = 230,
    MsgRequestRobotUpgradeOffer = 231,
    MsgRequestOfferRobotTrade = 232,
    MsgRequestCraft = 233,
    MsgRequestCraftComponentList = 234,
    MsgHudRobotAction = 236,
    MsgClientHeartbeat = 238,
    MsgRequestClanRelationList = 239,
    MsgRobotInteract = 240,
    MsgRequestQuestList = 241,
    MsgRequestDescriptionUpdate = 242,
    MsgPollAnswer = 243,
    MsgApplyColors = 244,
    MsgClientStats = 245,
    MsgRequestChangeWeapons78 = 246,
};

enum class MessageDirection : std::uint8_t {
    None, // listed for its name only
    ServerToClient,
    ClientToServer,
};

// Which of the two name tables shows an id's label.
enum class NameTable : std::uint8_t {
    None, // the id has no label: it shows as its number
    Received,
    Sent,
    Both,
};

struct GameMessageInfo {
    std::uint8_t id;
    MessageDirection direction;
    NameTable table;
    const char* name; // the label, padded with blanks as it stands; empty without one
};

// Every catalogued id, in ascending order.
std::span<const GameMessageInfo> GameMessageCatalogue();
// The catalogue entry of an id, or null.
const GameMessageInfo* FindGameMessage(std::uint8_t id);
