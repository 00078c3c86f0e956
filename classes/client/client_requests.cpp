/*
 * Builds the client's outgoing request messages and hands them to the connection. A message is a
 * bit stream that starts with an 8-bit id, followed by fields whose order and width form the wire
 * layout, so reordering writes changes the protocol. The free Build functions only assemble bytes,
 * while the Client methods check the preconditions, turn local entity ids into server ids through
 * worldManager, and pass the stream to SendRequest. Two builders return an empty stream to mean
 * there is nothing to send, and SendRequest drops it. Where a required entity cannot be resolved,
 * the request is silently skipped.
 */
#include "classes/client/client_requests.h"

#include "classes/client/client.h"
#include "classes/entities/active.h"

#include <cstdio>

namespace {

// Prototype flag of robots that cannot move on their own.
constexpr std::uint32_t kImmobilePrototypeFlag = 0x400;
// Room for the play-motion command with its two numbers.
constexpr std::size_t kPlayMotionTextBytes = 64;

// The result is either a complete message, for requests without fields, or the start of one to
// which the caller appends its fields.
NetBitStream IdOnly(std::uint8_t id) {
    NetBitStream stream;
    stream.WriteUInt8(id);
    return stream;
}

// Writes the mask first and then only the non-zero values in index order, so the mask tells a
// reader which values follow. With 5 at index 1, 2 at index 3 and zeros elsewhere, the output is
// kMaskBits[1] | kMaskBits[3], then 5, then 2.
void WriteIncrements(NetBitStream& stream, const ParamIncrements& increments) {
    stream.WriteUInt32(ParamMask(increments));
    for (const std::uint16_t value : increments.values) {
        // This test must match the one in ParamMask; otherwise the mask would announce a different
        // set of values than the stream holds.
        if (value != 0) {
            stream.WriteUInt16(value);
        }
    }
}

// Accepts null, so lookup results can be passed in directly. The casts to Active below depend on
// this check.
bool IsActiveFamily(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive);
}

bool IsServerQuest(const Entity* entity) {
    return entity != nullptr && entity->HasServerId() && class_code::IsKindOf(entity->GetType(), class_code::kQuest);
}

// Callers establish that the entity has a server id before calling; nothing is checked here.
std::uint32_t ServerIdOf(const Entity& entity) {
    return static_cast<std::uint32_t>(entity.GetServerId());
}

// The holder of an active entity, or null when it is held by nothing.
Entity* HolderOf(const Entity& entity) {
    // The slot belongs to Active, so the type has to be confirmed before the static_cast.
    if (!IsActiveFamily(&entity)) {
        return nullptr;
    }
    return static_cast<const Active&>(entity).GetSlot().GetHolder();
}

bool IsHeldByAnything(const Entity& entity) {
    return IsActiveFamily(&entity) && static_cast<const Active&>(entity).GetSlot().HasHolder();
}

} // namespace

// Combines the kMaskBits entry of every non-zero increment. A result of 0 means there is nothing
// to apply, which BuildApplyParamsMessage uses as its test.
std::uint32_t ParamMask(const ParamIncrements& increments) {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < increments.values.size(); ++i) {
        if (increments.values[i] != 0) {
            mask |= ParamIncrements::kMaskBits[i];
        }
    }
    return mask;
}

// Shares id 201 with the direction message. The move code that follows the id tells them apart,
// and only this form carries a column and row.
NetBitStream BuildRobotWalkToMessage(std::uint16_t column, std::uint16_t row) {
    NetBitStream stream = IdOnly(201);
    stream.WriteUInt8(kMoveCodeWalkTo);
    stream.WriteUInt16(column);
    stream.WriteUInt16(row);
    return stream;
}

NetBitStream BuildRobotWalkDirectionMessage(std::uint8_t moveCode) {
    NetBitStream stream = IdOnly(201);
    stream.WriteUInt8(moveCode);
    return stream;
}

// Empty text yields a stream with no bits, not even the id. The addressee is optional on the wire:
// one bit says whether a 32-bit server id follows.
NetBitStream BuildChatMessage(std::string_view text, std::uint8_t channel, std::optional<std::uint32_t> addressee) {
    NetBitStream stream;
    if (text.empty()) {
        return stream;
    }
    stream.WriteUInt8(203);
    stream.WriteString(text);
    stream.WriteUInt8(channel);
    stream.WriteBit(addressee.has_value());
    if (addressee) {
        stream.WriteUInt32(*addressee);
    }
    return stream;
}

NetBitStream BuildApplyParamsMessage(const ParamIncrements& first, const ParamIncrements& second) {
    NetBitStream stream;
    // Only when both sets are empty is the message dropped. If just one is, its zero mask is still
    // written, which keeps the first and second blocks distinguishable.
    if (ParamMask(first) == 0 && ParamMask(second) == 0) {
        return stream;
    }
    stream.WriteUInt8(208);
    WriteIncrements(stream, first);
    WriteIncrements(stream, second);
    return stream;
}

NetBitStream BuildReplaceItemMessage(std::uint32_t targetHolderServerId, std::uint8_t slotKind, std::uint16_t slotIndex,
                                     std::uint32_t itemServerId, std::uint32_t amount) {
    NetBitStream stream = IdOnly(218);
    stream.WriteUInt32(targetHolderServerId);
    stream.WriteUInt8(slotKind);
    // Slot indices count from 0 here and from 1 in the message, so index 0 is sent as 1. The
    // addition is done in int, hence the cast back to 16 bits.
    stream.WriteUInt16(static_cast<std::uint16_t>(slotIndex + 1));
    stream.WriteUInt32(itemServerId);
    stream.WriteUInt32(amount);
    return stream;
}

// ----- the client's request operations -----

void Client::SendRequest(NetBitStream& stream) {
    // Zero bits is the builders' signal for nothing to send.
    if (stream.GetNumberOfBitsUsed() != 0) {
        Send(stream);
    }
}

// Goes from the hero entity to whatever holds it, and returns that holder only if it is a robot
// able to walk. Null covers every other case: no hero, a deleted hero, a hero held by nothing or
// by a non-robot.
Entity* Client::GetWalkingRobot() const {
    Entity* hero = worldManager->GetEntityById(player.heroEntityId);
    if (hero == nullptr || hero->IsDeleted()) {
        return nullptr;
    }
    Entity* robot = HolderOf(*hero);
    // A robot that is itself held by something does not count as walking.
    if (robot == nullptr || !class_code::IsKindOf(robot->GetType(), class_code::kRobot) || IsHeldByAnything(*robot)) {
        return nullptr;
    }
    const EntityPrototype* prototype = robot->GetPrototype();
    // A robot without a prototype is treated as mobile.
    if (prototype != nullptr && prototype->HasFlag(kImmobilePrototypeFlag)) {
        return nullptr;
    }
    return robot;
}

void Client::SendSetAuto(std::uint8_t kind, std::uint8_t value) {
    NetBitStream stream = IdOnly(197);
    stream.WriteUInt8(kind);
    stream.WriteUInt8(value);
    SendRequest(stream);
}

void Client::SendChangeWeapon34() {
    NetBitStream stream = IdOnly(198);
    SendRequest(stream);
}

void Client::SendChangeWeapon56() {
    NetBitStream stream = IdOnly(199);
    SendRequest(stream);
}

void Client::SendChangeWeapon78() {
    NetBitStream stream = IdOnly(246);
    SendRequest(stream);
}

void Client::SendGameEnter() {
    NetBitStream stream = IdOnly(200);
    SendRequest(stream);
}

// Returns the NowMs() time of the request, or 0 when there is no walking robot and nothing was
// sent.
std::int32_t Client::SendRobotWalkTo(std::uint16_t column, std::uint16_t row) {
    if (GetWalkingRobot() == nullptr) {
        return 0;
    }
    NetBitStream stream = BuildRobotWalkToMessage(column, row);
    SendRequest(stream);
    return NowMs();
}

std::int32_t Client::SendRobotWalkDirection(std::uint8_t moveCode) {
    if (GetWalkingRobot() == nullptr) {
        return 0;
    }
    NetBitStream stream = BuildRobotWalkDirectionMessage(moveCode);
    SendRequest(stream);
    return NowMs();
}

// Picks the addressee in three ways. A non-zero server id is used as given, without a lookup;
// another non-zero value is a local id to resolve; 0 falls back to the selected object, even if
// addresseeIsServerId is set. Anything that does not resolve to a server robot gives no addressee.
std::optional<std::uint32_t> Client::GetChatAddressee(std::int32_t addressee, bool addresseeIsServerId) {
    if (addressee != 0 && addresseeIsServerId) {
        return static_cast<std::uint32_t>(addressee);
    }
    const std::int32_t localId =
        addressee != 0 ? addressee : static_cast<std::int32_t>(gameInterface.GetSelectedObjectId());
    // -1 stands for no object and skips the lookup, so a caller can pass it to bypass the
    // selection.
    const Entity* robot = localId != -1 ? worldManager->GetEntityById(localId) : nullptr;
    if (!IsServerRobot(robot)) {
        return std::nullopt;
    }
    return ServerIdOf(*robot);
}

void Client::SendChatMessage(const std::string& text, std::uint8_t channel, std::int32_t addressee,
                             bool addresseeIsServerId) {
    NetBitStream stream = BuildChatMessage(text, channel, GetChatAddressee(addressee, addresseeIsServerId));
    SendRequest(stream);
}

void Client::SendChatString(const char* text) {
    // std::string cannot be built from a null pointer, so null is replaced first. Addressee 0
    // directs the text to the selected robot, if there is one.
    SendChatMessage(text != nullptr ? text : "", kCommandChatChannel, 0, false);
}

// Checks the connection itself and reports whether the request was issued, so the caller can tell
// a refused shot from a sent one. The target is already a server id and is not looked up.
bool Client::SendUseWeapon(std::uint32_t targetServerId, bool firstSlot) {
    if (GetConnectionState() != kInGame || GetPeer() == nullptr) {
        return false;
    }
    NetBitStream stream = IdOnly(202);
    stream.WriteUInt32(targetServerId);
    stream.WriteBit(firstSlot);
    SendRequest(stream);
    return true;
}

// Travels as a chat command, not as a message of its own. Motion 5 with second 1 becomes
// "/playmotion 5 0 0 1". Two ints of at most 11 characters each make 39 characters plus the
// terminator, which fits the buffer.
void Client::SendPlayMotion(std::int32_t motion, std::int32_t second) {
    char text[kPlayMotionTextBytes];
    std::snprintf(text, sizeof text, "/playmotion %d 0 0 %d", motion, second);
    // Passing -1 rather than 0 keeps the selected robot from becoming the addressee.
    SendChatMessage(text, kCommandChatChannel, -1, false);
}

// Any entity with a server id is accepted; its class is not checked.
void Client::SendDropItem(std::int32_t entityId, std::uint32_t amount) {
    const Entity* entity = worldManager->GetEntityById(entityId);
    if (entity == nullptr || !entity->HasServerId()) {
        return;
    }
    NetBitStream stream = IdOnly(207);
    stream.WriteUInt32(ServerIdOf(*entity));
    stream.WriteUInt32(amount);
    SendRequest(stream);
}

void Client::SendApplyParams(const ParamIncrements& first, const ParamIncrements& second) {
    NetBitStream stream = BuildApplyParamsMessage(first, second);
    SendRequest(stream);
}

void Client::SendUseItem(std::int32_t itemId) {
    const Entity* item = worldManager->GetEntityById(itemId);
    if (!IsServerItem(item)) {
        return;
    }
    NetBitStream stream = IdOnly(210);
    stream.WriteUInt32(ServerIdOf(*item));
    SendRequest(stream);
}

void Client::SendRepair(std::uint8_t kind, const std::vector<std::uint32_t>& ids) {
    NetBitStream stream = IdOnly(212);
    stream.WriteUInt8(kind);
    // The count precedes the ids so the reader knows how many to take. An empty list is still
    // sent, with count 0.
    stream.WriteUInt32(static_cast<std::uint32_t>(ids.size()));
    for (const std::uint32_t id : ids) {
        stream.WriteUInt32(id);
    }
    SendRequest(stream);
}

void Client::SendInsure(std::uint8_t choice) {
    NetBitStream stream = IdOnly(213);
    stream.WriteUInt8(choice);
    SendRequest(stream);
}

void Client::SendRespawn() {
    NetBitStream stream = IdOnly(214);
    SendRequest(stream);
}

// Both holders must be active entities with server ids, yet the source serves only as a
// precondition: the message names the target holder, its slot, the item and the amount.
void Client::SendReplaceItem(const ItemSlot& source, const ItemSlot& target, std::int32_t itemId,
                             std::uint32_t amount) {
    const Entity* item = worldManager->GetEntityById(itemId);
    const Entity* sourceHolder = worldManager->GetEntityById(source.holderId);
    const Entity* targetHolder = worldManager->GetEntityById(target.holderId);
    if (!IsServerItem(item) || !IsActiveFamily(sourceHolder) || !sourceHolder->HasServerId() ||
        !IsActiveFamily(targetHolder) || !targetHolder->HasServerId()) {
        return;
    }
    NetBitStream stream =
        BuildReplaceItemMessage(ServerIdOf(*targetHolder), target.kind, target.index, ServerIdOf(*item), amount);
    SendRequest(stream);
}

void Client::SendScriptAnswer(std::uint32_t idA, std::uint32_t idB, std::uint32_t value, std::uint32_t answer) {
    NetBitStream stream = IdOnly(219);
    stream.WriteUInt32(idA);
    stream.WriteUInt32(idB);
    stream.WriteUInt32(value);
    stream.WriteUInt32(answer);
    SendRequest(stream);
}

void Client::SendSettingQuest(std::int32_t questId, std::uint32_t action) {
    const Entity* quest = worldManager->GetEntityById(questId);
    if (!IsServerQuest(quest)) {
        return;
    }
    NetBitStream stream = IdOnly(221);
    stream.WriteUInt32(ServerIdOf(*quest));
    stream.WriteUInt32(action);
    SendRequest(stream);
}

// The first item is required, the second optional. An id of 0 means no item and is not looked up.
void Client::SendUpgradeItem(std::int32_t itemId, std::uint32_t kind, std::int32_t secondItemId) {
    const Entity* item = itemId != 0 ? worldManager->GetEntityById(itemId) : nullptr;
    if (!IsServerItem(item)) {
        return;
    }
    const Entity* second = secondItemId != 0 ? worldManager->GetEntityById(secondItemId) : nullptr;
    NetBitStream stream = IdOnly(223);
    stream.WriteUInt32(ServerIdOf(*item));
    stream.WriteUInt32(kind);
    // A missing or unsuitable second item is sent as 0 instead of cancelling the request, so the
    // field is present in every message.
    stream.WriteUInt32(IsServerItem(second) ? ServerIdOf(*second) : 0u);
    SendRequest(stream);
}

void Client::SendRequireUpgrade(std::int32_t itemId, std::uint32_t kind) {
    const Entity* item = itemId != 0 ? worldManager->GetEntityById(itemId) : nullptr;
    if (!IsServerItem(item)) {
        return;
    }
    NetBitStream stream = IdOnly(224);
    stream.WriteUInt32(ServerIdOf(*item));
    stream.WriteUInt32(kind);
    SendRequest(stream);
}

void Client::SendMoneyTrade(std::uint32_t amount, bool secondField) {
    NetBitStream stream = IdOnly(225);
    stream.WriteUInt32(amount);
    stream.WriteBit(secondField);
    SendRequest(stream);
}

void Client::SendCraft(std::int32_t itemId, std::int32_t count) {
    const Entity* item = itemId != 0 ? worldManager->GetEntityById(itemId) : nullptr;
    if (!IsServerItem(item)) {
        return;
    }
    NetBitStream stream = IdOnly(233);
    stream.WriteUInt32(ServerIdOf(*item));
    // Counts below 1 are raised to 1, which also keeps a negative value from turning into a huge
    // unsigned one: -3 is sent as 1, 5 as 5.
    stream.WriteUInt32(count > 0 ? static_cast<std::uint32_t>(count) : 1u);
    SendRequest(stream);
}

void Client::SendRobotInteract(std::int32_t robotId) {
    const Entity* robot = worldManager->GetEntityById(robotId);
    if (!IsServerRobot(robot)) {
        return;
    }
    NetBitStream stream = IdOnly(240);
    stream.WriteUInt32(ServerIdOf(*robot));
    SendRequest(stream);
}

void Client::SendGetQuestList() {
    NetBitStream stream = IdOnly(241);
    SendRequest(stream);
}

// Both poll answers use id 243, and the byte after it selects the form: 0 here for a bare value, 3
// for the one with text and a flag.
void Client::SendPollAnswer(std::uint32_t value) {
    NetBitStream stream = IdOnly(243);
    stream.WriteUInt8(0);
    stream.WriteUInt32(value);
    SendRequest(stream);
}

void Client::SendPollTextAnswer(std::uint32_t value, const std::string& text, bool flag) {
    NetBitStream stream = IdOnly(243);
    stream.WriteUInt8(3);
    stream.WriteUInt32(value);
    stream.WriteString(text);
    stream.WriteBit(flag);
    SendRequest(stream);
}
