// The per-frame dispatch of received messages.
//
// Sections: the pass; entity lookups for queued messages; connection
// events; login-ready and game entry; entity messages; interface and dialog
// messages; world messages.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_clan_politic.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_game.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_get_quest.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_poll.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_insurance.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_teleport_before_location.h"
#include "classes/client/dialogsystem/workfunctions/login/login_answers.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_craft.h"
#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"
#include "classes/client/dispatch_helpers.h"
#include "classes/client/game_messages.h"
#include "classes/client/queued_packet.h"
#include "classes/common/client_services.h"
#include "classes/common/log_helper.h"
#include "classes/entities/active.h"
#include "classes/entities/environment.h"
#include "classes/entities/item.h"

#include "engine/core/log.h"

#include <cstdio>

namespace {

// Each pass empties the packet queue, reads the id at the front of each message and lets Handle
// pick the method that applies it to the world, the player record, the clans, the interface or a
// dialog. A handler answers true when it is done with a message and false to have it offered again
// in the next pass, which starts reading from the front again. The attempt count and handlerValue
// in the packet carry an entity lookup from one pass to the next. Messages that stay unconsumed
// leave the queue when their stream fails or their waiting time is up.
constexpr const char* kDispatchLog = "logs/clientlog.txt";
constexpr std::int32_t kEventMessageConsumed = 41;
constexpr std::int32_t kEventClanIconChanged = 34;
// The effect of a robot's teleport home.
constexpr std::int32_t kTeleportHomeEffect = 1360;
// Weapon ids of the reload message that stand for the robot's two weapon
// slots.
constexpr std::int32_t kLastWeaponSlotId = 1;
constexpr std::uint32_t kDestructedFlag = entity_flag::kDestroyed;
// Least bits of one teleport-location entry (an empty name, three int32)
// and of one craft component pair.
constexpr std::size_t kMinTeleportEntryBits = 8 + 3 * 32;
constexpr std::size_t kComponentPairBits = 2 * 32;
// Reasons the interface is told on the connection's end.
constexpr std::int32_t kReasonLostConnection = 1;
constexpr std::int32_t kReasonConnectFailed = 5;
// Room for the robot message of an effect that could not be placed.
constexpr std::size_t kRobotMessageBytes = 256;

using dispatch_helpers::AsItemObject;
using dispatch_helpers::IsActive;
using dispatch_helpers::IsRobot;
using dispatch_helpers::SizeOf;

// The gate of the handlers that must not touch an entity while it is watched: they return false,
// so the message stays queued until the flag is gone or the waiting limit drops it.
bool IsWatched(const Entity& entity) {
    return entity.HasFlag(entity_flag::kWatched);
}

// Goes up one level only, and gives null for anything that is not an Active, so calls can be
// chained: ReceiveGameEntered goes from hero to robot and from robot to place this way.
Entity* HolderOf(const Entity* entity) {
    return IsActive(entity) ? static_cast<const Active*>(entity)->GetSlot().GetHolder() : nullptr;
}

// The id from the start of the stream, as ReadByte would read it there: in
// place when it is whole, which spares the dispatch a call per message.
std::uint8_t ReadMessageId(NetBitStream& stream) {
    constexpr std::size_t kIdBits = 8;
    if (stream.GetNumberOfBitsUsed() >= kIdBits) {
        // The offset must land just behind the id, since handlers go on reading from there. It is
        // also what rewinds a kept message that an earlier pass has read partly or to its end.
        stream.SetReadOffset(kIdBits);
        return stream.GetData()[0];
    }
    stream.ResetReadPointer();
    std::uint8_t id = 0;
    stream.ReadByte(id);
    return id;
}

} // namespace

// ----- the pass -----

std::int32_t Client::WaitedMs(const QueuedPacket& packet) const {
    // Unsigned, so that a clock past the int32 range still gives the span.
    const std::uint32_t now = static_cast<std::uint32_t>(GetWorldClock().clientTimeMs);
    // The subtraction wraps modulo 2^32. With queuedAtMs 2147483640 and a clock that has wrapped
    // to -2147483646, the unsigned values are 2147483640 and 2147483650, and the result is 10 ms.
    return static_cast<std::int32_t>(now - static_cast<std::uint32_t>(packet.queuedAtMs));
}

// Messages are handled in queue order, and those kept stay in that order for the next pass. With
// A, B and C queued and only B consumed, the next queue is A, C, followed by whatever was queued
// while the pass ran.
void Client::DispatchPackets() {
    // Kept records move to the front of `pending`, which then becomes the
    // queue again: its room serves the next frame's receipt.
    std::vector<std::unique_ptr<QueuedPacket>> pending = std::move(packetQueue);
    packetQueue.clear();
    std::size_t keptCount = 0;
    for (std::unique_ptr<QueuedPacket>& packet : pending) {
        // Raised before Handle, so handlers see 1 on the first offer; LookUpQueuedEntity and the
        // handlers that act only once depend on that.
        ++packet->attempts;
        // Cleared before the id is read, so that the IsFailed test below speaks of this pass
        // alone.
        packet->stream.ClearFailure();
        const std::uint8_t id = ReadMessageId(packet->stream);
        bool consumed = Handle(id, *packet);
        // A message that ran out of bits would run out again at every offer, so keeping it is
        // pointless. Only unconsumed messages are tested: a handler that returned true after a
        // short read has already settled the matter.
        if (!consumed && packet->stream.IsFailed()) {
            engine::log("message %d is cut short and is dropped", id);
            consumed = true;
        }
        // This limit ends the wait for an entity that stays watched or an item that does not turn
        // up; without it such a message would be offered in every pass for good.
        if (!consumed && WaitedMs(*packet) >= kKeptMessageLimitMs) {
            engine::log("message %d waited %d ms and is dropped", id, WaitedMs(*packet));
            consumed = true;
        }
        if (consumed) {
            // Counted only when the message leaves the queue, so one that is kept for many frames
            // is not counted once per frame.
            GetTrafficStatistics().CountReceived(id, packet->stream.GetNumberOfBitsUsed());
        }
        // Loaded first: an exchange is a locked write for every message.
        if (receivePaused.load() && receivePaused.exchange(false)) {
            DropPackets();
            return; // `pending` frees the rest
        }
        if (consumed) {
            Notify(kEventMessageConsumed, id, 0);
            // The record goes back for reuse only after its last use here; the event above needs
            // just the id.
            packetRecords.Give(std::move(packet));
        } else {
            // keptCount never runs ahead of the loop, so the slot written is either already
            // emptied or the packet's own. The second case is a self-move, which unique_ptr
            // survives because it releases the pointer before it resets to it.
            pending[keptCount++] = std::move(packet);
        }
    }
    pending.resize(keptCount);
    // Anything put into packetQueue during the pass goes behind the kept messages and is first
    // offered in the next pass. Moving `pending` over the queue without this loop would lose it.
    for (std::unique_ptr<QueuedPacket>& later : packetQueue) {
        pending.push_back(std::move(later));
    }
    packetQueue = std::move(pending);
}

// Replaces the earlier handler for the id; an empty one removes it. Handle asks this table only
// for ids without a case of their own, and ReceiveEntityChanged calls its entry as an extra step.
// A handler set for another id in the switch is not reached from there.
void Client::SetMessageHandler(std::uint8_t id, MessageHandler handler) {
    messageHandlers_[id] = std::move(handler);
}

void Client::SetSeams(ClientSeams* seams) {
    // Null brings back the built-in seams, so seams_ is not left null by this call. Only the
    // pointer is stored: the object must outlive its use by the client.
    seams_ = seams != nullptr ? seams : &defaultSeams_;
}

// The result decides the message's fate in DispatchPackets: true consumes it, false keeps it for
// another pass. Ids that share a case go to one method, which gets the id to tell them apart.
bool Client::Handle(std::uint8_t id, QueuedPacket& packet) {
    switch (id) {
    case MsgConnectionRequestAccepted:
    case MsgConnectionAttemptFailed:
    case MsgNoFreeIncomingConnections:
    case MsgDisconnectionNotification:
    case MsgConnectionLost:
    case MsgModifiedPacket:
        return ReceiveConnectionEvent(id, packet);
    case MsgLoginResponse:
        return ReceiveUpdateLoginAnswer(packet);
    case MsgCreateHeroResponse:
        return ReceiveUpdateCreateHeroAnswer(packet);
    case MsgConnectionInfo:
        return ReceiveUpdateConnectionInfo(packet);
    case MsgLoginReady:
        return ReceiveLoginReady(packet);
    case MsgGameEntered:
        return ReceiveGameEntered(packet);
    case MsgEntityDeleted:
        return ReceiveEntityDeleted(packet);
    case MsgEntityChanged:
        return ReceiveEntityChanged(packet);
    case MsgActiveDeath:
        return ReceiveActiveDeath(packet);
    case MsgContainerDetached:
    case MsgAttachRejected:
    case MsgDetachRejected:
        return ReceiveContainerAnswer(id, packet);
    case MsgItemReplaced:
    case MsgMoveConfirmed:
    case MsgMoveRejected:
    case MsgAttackRejected:
    case MsgTradeDetached:
        return ReceiveInterfaceAnswer(id, packet);
    case MsgWeaponReloaded:
        return ReceiveWeaponReloaded(packet);
    case MsgRobotTeleportNotice:
    case MsgRobotTeleportHome:
        return ReceiveTeleportNotice(id, packet);
    case MsgModifierInserted:
    case MsgModifierErased:
        return ReceiveModifier(id, packet);
    case MsgEnvironment:
        return ReceiveEnvironment(packet);
    case MsgTeleportLocations:
        return ReceiveTeleportLocations(packet);
    case MsgRobotStateChanged:
        return ReceiveRobotStateChanged(packet);
    case MsgClan:
    case MsgClanInner:
    case MsgClanIconSet:
    case MsgClanDeleted:
        return ReceiveClanMessage(id, packet);
    case MsgCraftComponentList:
        return ReceiveCraftComponents(packet);
    case MsgChatMessage:
        return ReceiveUpdateChatMessage(packet);
    case MsgAttackConfirmed:
        return ReceiveUpdateAttackConfirm(packet);
    case MsgScriptQuestion:
        return ReceiveUpdateScriptQuestion(packet);
    case MsgPartyPositions:
        return ReceiveUpdatePositionInParty(packet);
    case MsgTradeAttached:
        return ReceiveUpdateAttachTradeContainers(packet);
    case MsgRobotUpgradeOffer:
        return ReceiveUpdateUpgradeRobot(packet);
    case MsgClanMemberAdded:
        return ReceiveUpdateClanAddMember(packet);
    case MsgClanMemberDeleted:
        return ReceiveUpdateClanDeleteMember(packet);
    case MsgClanMemberChanged:
        return ReceiveUpdateClanChangeMember(packet);
    case MsgClanRelationChanged:
        return ReceiveUpdateClanChangeRelation(packet);
    case MsgClanRelationList:
        return ClanPoliticReceiveRelations(packet.stream);
    case MsgItemDestructed:
        return ReceiveItemDestructed(packet);
    case MsgServerHeartbeat:
        MenuGameHeartbeat(*this, GetWorldClock().steppedTimeMs);
        return true;
    case MsgCreateEffect:
        return ReceiveCreateEffect(packet);
    case MsgWorldVariableChanged:
        return ReceiveWorldVariable(packet);
    case MsgQuestList:
        return GetQuestReceiveList(packet.stream);
    case MsgPoll:
        return PollReceive(packet.stream);
    case MsgInsuranceData:
        return InsuranceReceiveData(packet.stream);
    case MsgUpgradeRequirements:
        return ResearchReceiveRequirements(*this, packet.stream);
    default:
        // An id that nobody handles counts as consumed; false would keep it in the queue until the
        // waiting limit.
        return messageHandlers_[id] ? messageHandlers_[id](*this, packet) : true;
    }
}

// ----- entity lookups for queued messages -----

Entity* Client::LookUpQueuedEntity(QueuedPacket& packet, std::int32_t serverId) {
    // The server id is resolved on the first offer only, and the local id is kept in handlerValue.
    // Later passes go by the local id, because the server id may by then be forgotten, as
    // ReceiveEntityDeleted does, or belong to another entity. An entity unknown at first is stored
    // as 0 and stays null in later passes, even if it has arrived since.
    if (packet.attempts == 1) {
        Entity* entity = worldManager->GetEntityByNetworkId(serverId);
        packet.handlerValue = entity != nullptr ? static_cast<std::int32_t>(entity->GetId()) : 0;
        return entity;
    }
    return packet.handlerValue != 0 ? worldManager->GetEntityById(packet.handlerValue) : nullptr;
}

// For messages that begin with the server id. It leaves the stream just behind that id, so the
// caller can read the remaining fields.
Entity* Client::ReadQueuedEntity(QueuedPacket& packet) {
    std::int32_t serverId = 0;
    packet.stream.ReadInt32(serverId);
    return LookUpQueuedEntity(packet, serverId);
}

// ----- connection events -----

bool Client::ReceiveConnectionEvent(std::uint8_t id, QueuedPacket& packet) {
    // All these events are consumed at once. The connection state is set before the login code or
    // the interface is called, so both find the new state if they look at it.
    switch (id) {
    case MsgConnectionRequestAccepted:
        LogToFile(kDispatchLog, "Connection request accepted.\n");
        connectionState = kConnectionAccepted;
        LoginOnConnected(*this);
        break;
    case MsgConnectionAttemptFailed:
        LogToFile(kDispatchLog, "A client attempt failed.\n");
        connectionState = kNotConnected;
        gameInterface.OnDisconnect(kReasonConnectFailed);
        break;
    case MsgNoFreeIncomingConnections:
        // Only logged: the connection state stays as it is and the interface gets no OnDisconnect,
        // unlike for a failed attempt.
        LogToFile(kDispatchLog, "The server is full.\n");
        break;
    case MsgDisconnectionNotification: {
        std::uint8_t reason = 0;
        packet.stream.ReadByte(reason);
        LogToFile(kDispatchLog, "A client has disconnected %d.\n", reason);
        connectionState = kNotConnected;
        // Here the reason comes from the message itself, while the other two endings pass the
        // fixed reasons defined above.
        gameInterface.OnDisconnect(reason);
        break;
    }
    case MsgConnectionLost:
        LogToFile(kDispatchLog, "A client lost the connection.\n");
        connectionState = kNotConnected;
        gameInterface.OnDisconnect(kReasonLostConnection);
        break;
    default:
        LogToFile(kDispatchLog, "ID_MODIFIED_PACKET\n");
        break;
    }
    return true;
}

// ----- login-ready and game entry -----

bool Client::ReceiveLoginReady(QueuedPacket& packet) {
    std::string text;
    packet.stream.ReadString(text);
    ClientExpandText(text);
    SetLoginReadyText(std::move(text));
    return true;
}

bool Client::ReceiveGameEntered(QueuedPacket& packet) {
    std::int32_t heroServerId = 0;
    packet.stream.ReadInt32(heroServerId);
    LogToFile(kDispatchLog, "<< Update: EnteredGame HeroId %d, size %4d\n", heroServerId, SizeOf(packet));
    connectionState = kInGame;
    // The rules stand between the hero's id and the vision range in the stream, so they must be
    // read at this point for the range to be found.
    worldManager->rules.ReadBits(packet.stream);
    float vision = 0.0f;
    // If the message ends before this value, the vision range set earlier stays in force.
    if (packet.stream.ReadFloat32(vision)) {
        SetVisionRange(vision + kVisionRangeMargin);
    }
    player.heroServerId = heroServerId;
    Entity* hero = worldManager->GetEntityByNetworkId(heroServerId);
    // Both ids are stored before OnEnterGame, so the interface can already find the hero. The
    // local id is 0 when the hero is not known yet.
    player.heroEntityId = hero != nullptr ? hero->GetId() : 0;
    gameInterface.OnEnterGame();
    Entity* robot = HolderOf(hero);
    Entity* place = robot != nullptr ? HolderOf(robot) : nullptr;
    // The state changes only when the chain hero, robot, location is complete. With a missing
    // link, or a robot held by something else, inGameState is left alone.
    if (place != nullptr && IsLocation(place)) {
        player.inGameState = PlayerRecord::kInLocation;
    }
    return true;
}

// ----- entity messages -----

bool Client::ReceiveEntityDeleted(QueuedPacket& packet) {
    std::int32_t serverId = 0;
    packet.stream.ReadInt32(serverId);
    Entity* entity = LookUpQueuedEntity(packet, serverId);
    if (entity == nullptr) {
        return true;
    }
    if (packet.attempts == 1) {
        // Done on the first offer even when removal has to wait: later messages with this server
        // id must not find the dying entity. The waiting message itself finds it again by the
        // local id in handlerValue.
        worldManager->ForgetEntityNetworkId(serverId);
    }
    if (IsWatched(*entity)) {
        return false;
    }
    // DebugString is an argument and would be built even with the log off, hence the test before
    // the call; other handlers that log an entity do the same.
    if (FileLogOn()) {
        // Logged before the removal, since the pointer must not be relied on after RemoveEntity.
        LogToFile(kDispatchLog, "<< Update: DeletedEntity %s, size %4d\n", entity->DebugString(), SizeOf(packet));
    }
    if (World* world = worldManager->GetCurrentWorld()) {
        world->RemoveEntity(*entity);
    }
    return true;
}

bool Client::ReceiveEntityChanged(QueuedPacket& packet) {
    Entity* entity = ReadQueuedEntity(packet);
    if (entity == nullptr) {
        return true;
    }
    // The added handler finds the stream just behind the server id. Its result is ignored, so it
    // cannot keep the message for another pass.
    if (messageHandlers_[MsgEntityChanged]) {
        messageHandlers_[MsgEntityChanged](*this, packet);
    }
    if (FileLogOn()) {
        LogToFile(kDispatchLog, "<< Update: ChangedEntity %s, size %4d\n", entity->DebugString(), SizeOf(packet));
    }
    return true;
}

bool Client::ReceiveActiveDeath(QueuedPacket& packet) {
    Entity* entity = ReadQueuedEntity(packet);
    // ReadQueuedEntity may give null, and the lines below use the entity without another test, so
    // they rely on IsActive being false for null.
    if (!IsActive(entity)) {
        return true;
    }
    if (IsWatched(*entity)) {
        return false;
    }
    entity->Die();
    // Asked after Die, so what counts is the motion the entity has once it is dead; without one
    // there is nothing for the interface to watch.
    if (static_cast<Active*>(entity)->GetMotionKind() != kMotionNone) {
        gameInterface.WatchEntity(*entity);
    }
    if (FileLogOn()) {
        LogToFile(kDispatchLog, "<< Update: DeathEntity   %s, size %4d\n", entity->DebugString(), SizeOf(packet));
    }
    return true;
}

bool Client::ReceiveWeaponReloaded(QueuedPacket& packet) {
    std::int32_t id = 0;
    packet.stream.ReadInt32(id);
    Entity* entity = nullptr;
    // Ids 0 and 1 are taken as slots and not as server ids: id 1 asks the interface for weapon 1,
    // while id 2 is looked up as an entity. The found weapon's local id goes into handlerValue,
    // just as LookUpQueuedEntity would store it.
    if (packet.attempts == 1 && id >= 0 && id <= kLastWeaponSlotId) {
        entity = gameInterface.GetPlayerWeapon(id);
        packet.handlerValue = entity != nullptr ? static_cast<std::int32_t>(entity->GetId()) : 0;
    } else {
        entity = LookUpQueuedEntity(packet, id);
    }
    Item* item = AsItemObject(entity);
    if (item == nullptr) {
        return true;
    }
    item->SetCooldown(0);
    LogToFile(kDispatchLog, "<< Update: WeaponReloaded,  size %4d\n", SizeOf(packet));
    return true;
}

bool Client::ReceiveTeleportNotice(std::uint8_t id, QueuedPacket& packet) {
    Entity* robot = ReadQueuedEntity(packet);
    if (!IsRobot(robot)) {
        return true;
    }
    if (IsWatched(*robot)) {
        return false;
    }
    const bool home = id == MsgRobotTeleportHome;
    // Teleporting home has a fixed effect, while for other teleports the seams choose one by
    // robot. An answer of 0 means no effect.
    const std::int32_t effect = home ? kTeleportHomeEffect : Seams().RobotTeleportEffect(*robot);
    if (effect != 0) {
        const engine::Vec3& at = static_cast<Object*>(robot)->GetStoredPosition();
        bool placed = false;
        // The effect is put at the robot's x and y but at height 0, whatever the robot's own
        // height is.
        Entity* created = CreateEffect(effect, engine::Vec3(at.x, at.y, 0.0f), placed);
        if (created != nullptr && !placed) {
            // CreateEffect hands over an entity even if it found no place for it, and the caller
            // has to remove it. The current world is not null here, because without one nothing
            // would have been created.
            worldManager->GetCurrentWorld()->RemoveEntity(*created);
        }
    }
    if (FileLogOn()) {
        LogToFile(kDispatchLog,
                  home ? "<< Update: TeleportHomeNotify %s, size %4d\n"
                       : "<< Update: TeleportationNotify %s, size %4d\n",
                  robot->DebugString(), SizeOf(packet));
    }
    return true;
}

bool Client::ReceiveModifier(std::uint8_t id, QueuedPacket& packet) {
    std::uint16_t modifier = 0;
    std::uint8_t level = 0;
    std::int32_t serverId = 0;
    packet.stream.ReadUInt16(modifier);
    packet.stream.ReadByte(level);
    packet.stream.ReadInt32(serverId);
    // An unknown item (a message kept for it is offered every frame) asks
    // no more of the entity.
    Entity* entity = worldManager->GetEntityByNetworkId(serverId);
    Item* item = entity != nullptr ? AsItemObject(entity) : nullptr;
    if (item == nullptr) {
        // An erased modifier waits for its item; an inserted one is lost.
        return id == MsgModifierInserted;
    }
    if (id == MsgModifierInserted) {
        item->AddModifier(modifier, level);
        gameInterface.NotifyListenerDialogs(item, 8, modifier);
    } else {
        item->RemoveModifier(modifier, level);
        gameInterface.NotifyListenerDialogs(item, 9, modifier);
    }
    return true;
}

bool Client::ReceiveRobotStateChanged(QueuedPacket& packet) {
    Entity* robot = ReadQueuedEntity(packet);
    std::int32_t a = 0;
    std::int32_t b = 0;
    // Both values are read before any test, and a kept message reads them again in the next pass,
    // so nothing has to be stored in the packet.
    packet.stream.ReadInt32(a);
    packet.stream.ReadInt32(b);
    if (!IsRobot(robot)) {
        return true;
    }
    if (IsWatched(*robot)) {
        return false;
    }
    Seams().RobotSetState(*robot, a, b);
    if (FileLogOn()) {
        LogToFile(kDispatchLog, "<< Update: RobotStateChanged   %s, size %4d\n", robot->DebugString(), SizeOf(packet));
    }
    return true;
}

bool Client::ReceiveItemDestructed(QueuedPacket& packet) {
    Entity* entity = ReadQueuedEntity(packet);
    if (entity == nullptr) {
        return true;
    }
    // The flag byte is read only for items; for other entities the message is consumed without any
    // change. The byte works both ways: nonzero sets the flag, 0 takes it off again.
    if (IsItem(entity)) {
        std::uint8_t flag = 0;
        packet.stream.ReadByte(flag);
        if (flag != 0) {
            entity->AddFlags(kDestructedFlag);
        } else {
            entity->ClearFlags(kDestructedFlag);
        }
    }
    if (FileLogOn()) {
        LogToFile(kDispatchLog, "<< Update: ItemDestructed %s, size %4d\n", entity->DebugString(), SizeOf(packet));
    }
    return true;
}

// ----- interface and dialog messages -----

bool Client::ReceiveContainerAnswer(std::uint8_t id, QueuedPacket& packet) {
    if (id == MsgContainerDetached) {
        Entity* entity = ReadQueuedEntity(packet);
        // The container is told only if the entity was found and is an Active; otherwise the
        // message is consumed without effect. The two rejections below carry no entity and always
        // reach the container.
        if (IsActive(entity)) {
            gameInterface.container.NotifyDetached();
            if (FileLogOn()) {
                LogToFile(kDispatchLog, "<< Update: AttachContainer %s,  size %4d\n", entity->DebugString(),
                          SizeOf(packet));
            }
        }
    } else if (id == MsgAttachRejected) {
        gameInterface.container.OnAttachRejected();
        LogToFile(kDispatchLog, "<< Update: AttachReject,  size %4d\n", SizeOf(packet));
    } else {
        gameInterface.container.OnDetachRejected();
        LogToFile(kDispatchLog, "<< Update: DetachReject,  size %4d\n", SizeOf(packet));
    }
    return true;
}

bool Client::ReceiveInterfaceAnswer(std::uint8_t id, QueuedPacket& packet) {
    switch (id) {
    case MsgItemReplaced: {
        std::uint8_t code = 0;
        packet.stream.ReadByte(code);
        LogToFile(kDispatchLog, "<< Update: replace item with code(%d), size %d\n", code, SizeOf(packet));
        // Only codes 0 and 2 redraw the inventory menus; any other code is just logged.
        if (code == 0 || code == 2) {
            gameInterface.RefreshInventoryMenus();
        }
        break;
    }
    case MsgMoveConfirmed:
    case MsgMoveRejected: {
        std::uint16_t column = 0;
        std::uint16_t row = 0;
        std::uint8_t stop = 0;
        packet.stream.ReadUInt16(column);
        packet.stream.ReadUInt16(row);
        packet.stream.ReadByte(stop);
        const bool confirmed = id == MsgMoveConfirmed;
        // Confirmation and rejection have the same layout, column, row and a stop byte, so one
        // call serves both and `confirmed` tells them apart.
        gameInterface.OnMoveAnswer(confirmed, column, row, stop != 0);
        LogToFile(kDispatchLog,
                  confirmed ? "<< Update: MoveConfirm,  size %4d\n" : "<< Update: MoveReject,  size %4d\n",
                  SizeOf(packet));
        break;
    }
    case MsgAttackRejected:
        gameInterface.ClearSentFlag();
        LogToFile(kDispatchLog, "<< Update: AttackReject, size %4d\n", SizeOf(packet));
        break;
    default:
        // Handle sends five ids here and four have their own case, so this branch is
        // MsgTradeDetached.
        dialogSystem->CloseDialog("Trade");
        break;
    }
    return true;
}

bool Client::ReceiveTeleportLocations(QueuedPacket& packet) {
    std::uint8_t count = 0;
    packet.stream.ReadByte(count);
    // The count is not enough to go by: the loop also stops when fewer bits are left than the
    // smallest entry needs. With a count of 5 and 208 bits left, at most two entries of 104 bits
    // are read.
    for (std::uint8_t i = 0; i < count && packet.stream.GetNumberOfUnreadBits() >= kMinTeleportEntryBits; ++i) {
        TeleportDestination destination;
        packet.stream.ReadString(destination.name);
        packet.stream.ReadInt32(destination.destinationId);
        packet.stream.ReadInt32(destination.priceMoney);
        packet.stream.ReadInt32(destination.priceRegls);
        // A longer name can use up the bits the loop test found, so the entry is checked again
        // before it is passed on. Entries already delivered stay in the dialog.
        if (packet.stream.IsFailed()) {
            break;
        }
        ClientExpandText(destination.name);
        TeleportBeforeLocationReceive(*dialogSystem, destination);
    }
    return true;
}

bool Client::ReceiveClanMessage(std::uint8_t id, QueuedPacket& packet) {
    ClanDispatcher& clans = worldManager->clans;
    if (id == MsgClan) {
        LogToFile(kDispatchLog, "<< Update: ClanOuter start read\n");
        // This message is handed over straight behind the message id; the clan id read below
        // belongs to the other three messages only.
        clans.ReadClanOuter(packet.stream);
        LogToFile(kDispatchLog, "<< Update: ClanOuter size %4d\n", SizeOf(packet));
        return true;
    }
    std::int32_t clanId = 0;
    packet.stream.ReadInt32(clanId);
    Clan* clan = clans.GetClan(clanId);
    if (id == MsgClanInner) {
        if (clan != nullptr) {
            clan->ReadInner(packet.stream);
        }
        LogToFile(kDispatchLog, "<< Update: ClanInner size %4d\n", SizeOf(packet));
    } else if (id == MsgClanIconSet) {
        if (clan != nullptr) {
            clan->LoadIcon();
        }
        // The hero is notified even if the clan is unknown here, and is found by local id, which
        // is 0 and may give null before the hero is known.
        if (Entity* hero = worldManager->GetEntityById(player.heroEntityId)) {
            hero->Notify(kEventClanIconChanged, 0, 0);
        }
    } else if (clan != nullptr) {
        // Listeners are told first, while the clan still has its id; the id is set to 0 only
        // afterwards.
        clan->Notify(kEventDestroyed, ToNotifyWord(clan), 0);
        clan->id = 0;
    }
    return true;
}

bool Client::ReceiveCraftComponents(QueuedPacket& packet) {
    std::int32_t values[3] = {};
    std::int32_t count = 0;
    for (std::int32_t& value : values) {
        packet.stream.ReadInt32(value);
    }
    packet.stream.ReadInt32(count);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    // Bounds the list by what the stream can hold, so a huge count cannot make it grow. With 192
    // bits left the limit is 3 pairs, even if the count says 1000; a negative count gives none.
    const std::size_t limit = packet.stream.GetNumberOfUnreadBits() / kComponentPairBits;
    for (std::int32_t i = 0; i < count && pairs.size() < limit; ++i) {
        std::pair<std::int32_t, std::int32_t> pair;
        if (!packet.stream.ReadInt32(pair.first) || !packet.stream.ReadInt32(pair.second)) {
            break;
        }
        pairs.push_back(pair);
    }
    // The list is passed on only while the craft dialog is open; otherwise it is dropped and not
    // saved for a later opening.
    if (dialogSystem->IsDialogOpen(kCraftDialog)) {
        CraftReceiveComponents(values[0], values[1], values[2], pairs);
    }
    return true;
}

// ----- world messages -----

bool Client::ReceiveEnvironment(QueuedPacket& packet) {
    std::int32_t index = -1;
    std::uint8_t unused = 0;
    packet.stream.ReadInt32(index);
    // The value is not used, but the byte must be read so that the environment's own bits start at
    // the right place.
    packet.stream.ReadByte(unused);
    std::vector<std::unique_ptr<Environment>>& environments = worldManager->environments;
    // The index comes from the message, so both ends are checked, and an empty slot is skipped as
    // well. The sign test must come first, since a negative index turns into a huge size_t.
    if (index >= 0 && static_cast<std::size_t>(index) < environments.size() && environments[index] != nullptr) {
        environments[index]->ReadBits(packet.stream);
    }
    return true;
}

// A null result means nothing was created. Otherwise the entity is in the caller's hands, and
// `placed` tells whether it has entered the world; if not, the caller must remove it, as both
// callers do.
Entity* Client::CreateEffect(std::int32_t prototypeIndex, const engine::Vec3& position, bool& placed) {
    placed = false;
    World* world = worldManager->GetCurrentWorld();
    Entity* effect = world != nullptr ? world->CreateEntityFromPrototypeIndex(prototypeIndex) : nullptr;
    if (effect == nullptr) {
        return nullptr;
    }
    // Only an Object has a position to set. An entity of another kind is returned with `placed`
    // false and so ends up removed by the caller.
    if (class_code::IsKindOf(effect->GetType(), class_code::kObject)) {
        placed = static_cast<Object*>(effect)->SetPosition(position, true);
    }
    if (placed) {
        // Entered only after the position is accepted, so an effect without a valid place never
        // becomes active in the world.
        effect->EnterWorld();
    }
    return effect;
}

bool Client::ReceiveCreateEffect(QueuedPacket& packet) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t z = 0;
    std::int32_t prototypeIndex = 0;
    packet.stream.ReadInt32(x);
    packet.stream.ReadInt32(y);
    packet.stream.ReadUInt16(z);
    packet.stream.ReadInt32(prototypeIndex);
    World* world = worldManager->GetCurrentWorld();
    // The height travels as 16 unsigned bits but is meant as signed: 65526 becomes -10. Converting
    // it to float directly would put the effect far above the ground.
    const engine::Vec3 at(static_cast<float>(x), static_cast<float>(y),
                          static_cast<float>(static_cast<std::int16_t>(z)));
    // Nothing is created for index 0, without a world, with effects turned off in the options or
    // for a place out of view. The world test must stand before IsInView, which is called on it.
    if (prototypeIndex == 0 || world == nullptr || !options.CanShowEffect() || !world->IsInView(prototypeIndex, at)) {
        return true;
    }
    bool placed = false;
    Entity* effect = CreateEffect(prototypeIndex, at, placed);
    if (effect == nullptr || placed) {
        return true;
    }
    const EntityPrototype* prototype = effect->GetPrototype();
    char text[kRobotMessageBytes];
    // Built while the effect still exists, since its prototype and id are part of the text; it is
    // removed only below. A long prototype name is cut to fit the buffer.
    std::snprintf(text, sizeof text, "CreateEffect bad position x:%d y:%d prot:%s index:%d", x, y,
                  prototype != nullptr ? prototype->GetName().c_str() : "", static_cast<std::int32_t>(effect->GetId()));
    // The text goes in as an argument and not as the format, so a percent sign in a prototype name
    // does no harm.
    gameInterface.AddRobotMessage("%s", text);
    world->RemoveEntity(*effect);
    return true;
}

bool Client::ReceiveWorldVariable(QueuedPacket& packet) {
    std::int32_t variable = 0;
    std::int32_t value = 0;
    packet.stream.ReadInt32(variable);
    packet.stream.ReadInt32(value);
    // Without a current world the value is lost: the message is consumed all the same and does not
    // wait for a world.
    if (World* world = worldManager->GetCurrentWorld()) {
        world->SetVariable(static_cast<std::uint32_t>(variable), value);
    }
    LogToFile(kDispatchLog, "<< Update: WorldVariableChanged size %4d\n", SizeOf(packet));
    return true;
}
