#pragma once

// The test side's writer of the server's entity-update messages (101 to
// 119, 149 and 103), field by field in the protocol's kinds; the created
// entity's head and the walk are the scripted world's writers. Its output
// is checked once against hand-written bytes; the tests then build their
// messages with it.

#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"
#include "tests/classes/client/message_bytes.h"
#include "tools/scripted_world/server_messages.h"

#include <cstdint>
#include <optional>
#include <string>

namespace update_messages {

using message_bytes::Bytes;
using message_bytes::Of;

inline Bytes Created(std::int32_t serverId, std::uint16_t prototype, std::uint8_t mask = 0) {
    return Of(server_messages::Created(serverId, prototype, mask));
}

inline Bytes VariableChanged(std::int32_t serverId, std::uint32_t variable, std::int32_t value) {
    NetBitStream s;
    s.WriteUInt8(MsgVariableChanged);
    s.WriteInt32(serverId);
    s.WriteInt32(static_cast<std::int32_t>(variable));
    s.WriteInt32(value);
    return Of(s);
}

inline Bytes ObjectMoved(std::int32_t serverId, std::uint16_t column, std::uint16_t row) {
    NetBitStream s;
    s.WriteUInt8(MsgObjectMoved);
    s.WriteInt32(serverId);
    s.WriteUInt16(column);
    s.WriteUInt16(row);
    return Of(s);
}

inline Bytes RobotWalk(std::int32_t serverId, std::uint8_t direction, std::uint8_t units, std::uint8_t fraction) {
    return server_messages::RobotWalk(serverId, direction, units, fraction);
}

// The hand byte goes out only with a shooter.
inline Bytes WeaponUsed(std::int32_t shooter, std::uint8_t hand, std::int16_t x, std::int16_t y, std::int16_t z,
                        std::uint16_t weapon) {
    NetBitStream s;
    s.WriteUInt8(MsgWeaponUsed);
    s.WriteInt32(shooter);
    if (shooter != 0) {
        s.WriteUInt8(hand);
    }
    s.WriteUInt16(static_cast<std::uint16_t>(x));
    s.WriteUInt16(static_cast<std::uint16_t>(y));
    s.WriteUInt16(static_cast<std::uint16_t>(z));
    s.WriteUInt16(weapon);
    return Of(s);
}

struct SlotPlace {
    std::uint8_t kind = 0;
    std::int32_t value = 0;
    std::uint16_t slot = 0;
};

// The slot fields go out only with a holder.
inline Bytes EntityReplaced(std::int32_t serverId, std::int32_t holder, SlotPlace place = {}) {
    NetBitStream s;
    s.WriteUInt8(MsgEntityReplaced);
    s.WriteInt32(serverId);
    s.WriteInt32(holder);
    if (holder != 0) {
        s.WriteUInt8(place.kind);
        s.WriteInt32(place.value);
        s.WriteUInt16(place.slot);
    }
    return Of(s);
}

inline Bytes ContainerAttached(std::int32_t serverId) {
    NetBitStream s;
    s.WriteUInt8(MsgContainerAttached);
    s.WriteInt32(serverId);
    return Of(s);
}

// The hero's login data of a teleportation: no environments, no preloads.
inline Bytes Teleportation(const std::string& world, std::uint32_t worldId, std::uint32_t hero, std::uint32_t robot,
                           float x, float y) {
    NetBitStream s;
    s.WriteUInt8(MsgRobotTeleport);
    s.WriteString(world);
    s.WriteUInt32(worldId);
    s.WriteUInt32(hero);
    s.WriteUInt32(robot);
    s.WriteFloat32(x);
    s.WriteFloat32(y);
    s.WriteUInt32(0);
    s.WriteUInt32(0);
    return Of(s);
}

// Message 103 up to its fields: flags and the masks the flags announce;
// the fields follow through the stream the caller continues.
inline NetBitStream Changed(std::int32_t serverId, std::uint8_t flags, std::int32_t first = 0,
                            std::int32_t second = 0) {
    NetBitStream s;
    s.WriteUInt8(MsgEntityChanged);
    s.WriteInt32(serverId);
    s.WriteUInt8(flags);
    if (flags & 0x01) {
        s.WriteInt32(first);
    }
    if (flags & 0x02) {
        s.WriteInt32(second);
    }
    return s;
}

} // namespace update_messages
