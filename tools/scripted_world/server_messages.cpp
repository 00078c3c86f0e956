/*
 * Builds the messages that a scripted server sends to the game client, one function per message,
 * and returns each as a block of bytes. A builder opens a bit stream, writes the message id,
 * appends its fields in a fixed order and hands the stream to Of. The fields carry no names or
 * tags, so the order and width of the writes are the format itself, and a changed line shifts what
 * a reader finds after it. Optional parts are announced by a mask, a flag bit or a count, or
 * depend on what the entity is. Helpers that return an open stream write a shared head, which the
 * caller must continue before it calls Of. The functions share no state, so calls do not depend on
 * one another.
 */
#include "tools/scripted_world/server_messages.h"

#include "classes/client/game_messages.h"
#include "classes/common/login_records.h"

#include <bit>
#include <limits>

namespace server_messages {

namespace {

// Update mask bits of message 101.
constexpr std::uint8_t kMaskName = 0x01;
// Column and row follow the name as two 16-bit values. A location that sits in a holder drops this
// bit and sets the slot bit instead.
constexpr std::uint8_t kMaskPosition = 0x02;
// Announces the slot block, written after the hit points: a flags byte, the holder's server id and
// a one-byte index.
constexpr std::uint8_t kMaskSlot = 0x04;
// Selects the width of the hit points and not their presence: with this bit they take 16 bits, as
// for robots, and without it 32 bits, as for heroes, items, locations and quests.
constexpr std::uint8_t kMaskShortHitPoints = 0x08;
// Announces a one-byte count and that many id and value pairs, placed after the slot block.
constexpr std::uint8_t kMaskVariables = 0x10;
constexpr std::int32_t kQuestHitPoints = 1;
constexpr std::int32_t kLocationHitPoints = 1000;
// Message 103: the flag of a first mask, and that mask's name, clan, hit
// points and amount bits.
constexpr std::uint8_t kChangeFirstMask = 0x01;
// The two bits are combined in RobotNameAndClan, where the name is written before the clan.
constexpr std::uint32_t kChangeName = 0x1;
constexpr std::uint32_t kChangeClan = 0x10000000;
constexpr std::uint32_t kChangeHitPoints = 0x2;
constexpr std::uint32_t kChangeAmount = 0x800000;
// The slot block's flags: kind 0 (0x08) and a byte-sized index (0x80),
// the holder given by its server id.
constexpr std::uint8_t kSlotOfHolderKindZeroByteIndex = 0x88;
// Kind 1 (0x10) and a byte-sized index.
constexpr std::uint8_t kSlotOfHolderKindOneByteIndex = 0x90;
// Kind 3 (0x20, with no key: the common storehouse) and a byte-sized index.
constexpr std::uint8_t kSlotOfHolderKindThreeByteIndex = 0xA0;
// The item block's flags of an amount in one byte and in four, and the
// charge of a weapon.
constexpr std::uint8_t kItemAmount8 = 0x08;
constexpr std::uint8_t kItemAmount32 = 0x20;
constexpr std::uint16_t kItemCharge = 30;
// The hit points of an active without a state of its own.
constexpr std::int32_t kItemHitPoints = 100;
constexpr std::uint8_t kNation = 2; // the sample world's nation
constexpr std::uint8_t kPilotLevel = 1;
constexpr std::int32_t kHeroHitPoints = 100;
constexpr float kNextLevelExperience = 1000.0f;
// The hero record's stat block: its byte and word values, then no extras.
constexpr int kStatBytes = 4;
constexpr int kStatWords = 5;

} // namespace

// Takes the range from the start of the buffer to the used byte count, so it must be called after
// the last write. Anything written to the stream later is not part of the result.
Bytes Of(const NetBitStream& stream) {
    return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

Bytes LoginReady(const std::string& challenge) {
    NetBitStream stream;
    stream.WriteUInt8(MsgLoginReady);
    stream.WriteString(challenge);
    return Of(stream);
}

namespace {

// The head of message 50: the result and the protocol version the server speaks.
NetBitStream ConnectionInfo(std::uint8_t result) {
    // The stream is returned open because the answer is not complete yet: AccountAccepted and
    // LoginRefused both go on with a bit that says whether the hero list follows.
    NetBitStream stream;
    stream.WriteUInt8(MsgConnectionInfo);
    stream.WriteUInt8(result);
    stream.WriteUInt8(4);
    stream.WriteUInt16(10);
    return stream;
}

} // namespace

// The list has no count. Each hero is preceded by a set bit and a clear bit ends the list, so two
// heroes give 1, hero, 1, hero, 0, and an empty list gives just the closing 0 after the empty
// string.
Bytes AccountAccepted(const std::vector<OfferedHero>& heroes) {
    NetBitStream stream = ConnectionInfo(login_result::kHeroExist);
    stream.WriteBit(true);
    stream.WriteString("");
    for (const OfferedHero& hero : heroes) {
        stream.WriteBit(true);
        stream.WriteUInt8(0); // a hero of kind 0 carries its id
        stream.WriteUInt32(hero.id);
        stream.WriteString(hero.name);
        stream.WriteString(hero.text);
    }
    stream.WriteBit(false);
    return Of(stream);
}

// The clear bit takes the place of the set bit in AccountAccepted and ends the message: neither
// the string nor a hero list follows.
Bytes LoginRefused(std::uint8_t result) {
    NetBitStream stream = ConnectionInfo(result);
    stream.WriteBit(false);
    return Of(stream);
}

namespace {

// The part that a login answer and a teleport have in common. It writes no message id, so the
// caller must have written its own head first; a field added here changes both messages.
void WriteHeroLogin(NetBitStream& stream, const HeroLogin& login) {
    stream.WriteString(login.world);
    stream.WriteUInt32(login.worldId);
    stream.WriteUInt32(login.hero);
    stream.WriteUInt32(login.robot);
    stream.WriteFloat32(login.startX);
    stream.WriteFloat32(login.startY);
    stream.WriteUInt32(0); // no environments
    // The count comes before the prototypes and is written even for an empty list, where it is 0
    // and ends the message.
    stream.WriteUInt32(static_cast<std::uint32_t>(login.preload.size()));
    for (std::uint32_t prototype : login.preload) {
        stream.WriteUInt32(prototype);
    }
}

} // namespace

Bytes HeroAccepted(const HeroLogin& login) {
    NetBitStream stream;
    stream.WriteUInt8(MsgLoginResponse);
    stream.WriteUInt8(login_result::kLoginOk);
    WriteHeroLogin(stream, login);
    return Of(stream);
}

// Differs from HeroAccepted in its head: here the login block follows the message id directly,
// with no result byte between them.
Bytes RobotTeleported(const HeroLogin& login) {
    NetBitStream stream;
    stream.WriteUInt8(MsgRobotTeleport);
    WriteHeroLogin(stream, login);
    return Of(stream);
}

Bytes TeleportDestinations(const std::vector<TeleportDestinationEntry>& destinations) {
    NetBitStream stream;
    stream.WriteUInt8(MsgTeleportLocations);
    // The count travels in one byte, so the caller must keep the list to at most 255 destinations
    // for the count to match the entries written below.
    stream.WriteUInt8(static_cast<std::uint8_t>(destinations.size()));
    for (const TeleportDestinationEntry& destination : destinations) {
        stream.WriteString(destination.name);
        stream.WriteInt32(destination.id);
        stream.WriteInt32(destination.money);
        stream.WriteInt32(destination.regls);
    }
    return Of(stream);
}

Bytes GameEntered(std::int32_t heroServerId, const LeadingRuleValues& leading, float vision,
                  const InvitationLifetimes& lifetimes) {
    NetBitStream stream;
    stream.WriteUInt8(MsgGameEntered);
    stream.WriteInt32(heroServerId);
    stream.WriteUInt8(3);
    stream.WriteUInt8(0);
    // The values go out without a count, so the number of elements in LeadingRuleValues is part of
    // the layout and has to match what a reader expects.
    for (std::uint16_t value : leading) {
        stream.WriteUInt16(value);
    }
    stream.WriteInt32(0);
    stream.WriteInt32(10);
    stream.WriteUInt8(70);
    for (int i = 0; i < 3; ++i) {
        stream.WriteInt32(0);
    }
    stream.WriteUInt8(80);
    stream.WriteUInt8(90);
    stream.WriteUInt8(100);
    stream.WriteInt32(lifetimes.tradePartyMs);
    stream.WriteInt32(lifetimes.nationClanMs);
    stream.WriteUInt8(0);
    stream.WriteBit(false);
    stream.WriteFloat32(vision);
    return Of(stream);
}

// Starts a creation message and leaves the stream open. The caller must then write the parts in
// this order: name, position, nation, hit points, slot block, variables, and last the fields of
// its own kind of entity. Nation and hit points have no presence bit and are always due. The mask
// is already written here, so it has to agree with what the caller appends; a set bit without its
// part would make a reader take the next field for it.
NetBitStream Created(std::int32_t serverId, std::uint16_t prototype, std::uint8_t mask) {
    NetBitStream stream;
    stream.WriteUInt8(MsgEntityCreated);
    stream.WriteInt32(serverId);
    stream.WriteUInt16(prototype);
    stream.WriteUInt8(mask);
    return stream;
}

Bytes RobotCreated(const RobotState& robot) {
    // The mask is 0x01 + 0x02 + 0x08 = 0x0B: a name, a position and 16-bit hit points, with no
    // slot block.
    NetBitStream stream = Created(robot.serverId, robot.prototype, kMaskName | kMaskPosition | kMaskShortHitPoints);
    stream.WriteShortString(robot.name);
    stream.WriteUInt16(robot.column);
    stream.WriteUInt16(robot.row);
    stream.WriteUInt8(kNation);
    stream.WriteUInt16(robot.hitPoints);
    stream.WriteUInt8(0); // no optional robot fields
    // No flag in the message tells whether these four fields are there, and the byte before them
    // is 0 in both cases. The caller must therefore set pilotable to suit the prototype, or the
    // level and the two bytes after it are read from the wrong place.
    if (robot.pilotable) {
        stream.WriteUInt16(0); // value 8
        stream.WriteUInt8(0);  // speed factor
        stream.WriteUInt16(robot.clan);
        stream.WriteUInt8(0); // value 864
    }
    stream.WriteUInt8(kPilotLevel);
    // The casts keep the low eight bits, so a value of -1 goes out as 255 and a reader has to take
    // the byte as signed to get it back.
    stream.WriteUInt8(static_cast<std::uint8_t>(robot.dx));
    stream.WriteUInt8(static_cast<std::uint8_t>(robot.dy));
    return Of(stream);
}

Bytes ClanOuter(std::int32_t clanId, const std::string& name, std::int32_t flags) {
    NetBitStream stream;
    stream.WriteUInt8(MsgClan);
    stream.WriteInt32(clanId);
    stream.WriteString(name);
    stream.WriteInt32(flags);
    return Of(stream);
}

// Three counted lists with the flags between the first and the second: members, flags, war ids,
// union ids. An empty list still writes its count of 0, so the fields behind it stay in place.
Bytes ClanInner(std::int32_t clanId, const std::vector<ClanMemberState>& members, std::int32_t flags,
                const std::vector<std::int32_t>& war, const std::vector<std::int32_t>& unions) {
    NetBitStream stream;
    stream.WriteUInt8(MsgClanInner);
    stream.WriteInt32(clanId);
    stream.WriteInt32(static_cast<std::int32_t>(members.size()));
    for (const ClanMemberState& member : members) {
        stream.WriteString(member.name);
        stream.WriteInt32(member.number);
        stream.WriteBit(member.leader);
        stream.WriteBit(member.online);
    }
    stream.WriteInt32(flags);
    // The loop runs over addresses because a braced list of the vectors themselves would copy
    // both. The order in the braces is the order on the wire.
    for (const std::vector<std::int32_t>* ids : {&war, &unions}) {
        stream.WriteInt32(static_cast<std::int32_t>(ids->size()));
        for (std::int32_t id : *ids) {
            stream.WriteInt32(id);
        }
    }
    return Of(stream);
}

Bytes ClanRelationList(const std::vector<std::pair<std::string, std::int32_t>>& clans) {
    NetBitStream stream;
    stream.WriteUInt8(MsgClanRelationList);
    stream.WriteInt32(static_cast<std::int32_t>(clans.size()));
    for (const auto& [name, id] : clans) {
        stream.WriteString(name);
        stream.WriteInt32(id);
    }
    return Of(stream);
}

Bytes RobotNameAndClan(std::int32_t serverId, const std::string& name, std::int32_t clanId) {
    NetBitStream stream;
    stream.WriteUInt8(MsgEntityChanged);
    stream.WriteInt32(serverId);
    stream.WriteUInt8(kChangeFirstMask);
    // Both bits go into one mask, 0x10000000 | 0x1 = 0x10000001, and the values follow in the
    // order name, clan. OneChange cannot serve here, as it carries a single 32-bit value.
    stream.WriteInt32(static_cast<std::int32_t>(kChangeName | kChangeClan));
    stream.WriteString(name);
    stream.WriteInt32(clanId);
    return Of(stream);
}

Bytes HeroCreated(std::int32_t serverId, std::uint16_t prototype, const std::string& name, std::int32_t robot) {
    // The mask is 0x01 + 0x04 = 0x05. The short hit points bit is absent, so the hit points below
    // take 32 bits.
    NetBitStream stream = Created(serverId, prototype, kMaskName | kMaskSlot);
    stream.WriteShortString(name);
    stream.WriteUInt8(kNation);
    stream.WriteInt32(kHeroHitPoints);
    stream.WriteUInt8(kSlotOfHolderKindZeroByteIndex);
    // The robot is the hero's holder in the slot block, so its server id goes where an item has
    // the id of its owner.
    stream.WriteInt32(robot);
    stream.WriteUInt8(0);                                   // index 0: no numbered slot
    stream.WriteUInt32(std::bit_cast<std::uint32_t>(0.0f)); // experience
    // The bit cast sends the float's own pattern in a 32-bit field: 1000.0f goes out as
    // 0x447A0000, whereas a plain conversion would send the integer 1000.
    stream.WriteUInt32(std::bit_cast<std::uint32_t>(kNextLevelExperience));
    for (int i = 0; i < 4; ++i) {
        stream.WriteUInt32(0); // second experience, grade, money, paid amount
    }
    stream.WriteUInt16(0); // free points
    stream.WriteUInt8(0);  // percent
    stream.WriteUInt32(0); // extra word
    stream.WriteUInt8(0);  // extra flag
    for (int i = 0; i < kStatBytes; ++i) {
        stream.WriteUInt8(0);
    }
    for (int i = 0; i < kStatWords; ++i) {
        stream.WriteUInt16(0);
    }
    stream.WriteUInt8(0);  // no extra stats
    stream.WriteUInt32(0); // premium minutes
    stream.WriteUInt8(0);  // premium kind
    return Of(stream);
}

// Writes the head, nation, hit points and slot block, then an amount block whose flag gives the
// width of the amount, and at the end the charge for charged items.
Bytes ItemCreated(const ItemState& item) {
    NetBitStream stream = Created(item.serverId, item.prototype, kMaskSlot);
    stream.WriteUInt8(kNation);
    stream.WriteInt32(item.hitPoints);
    // Place kinds 0 and 3 have flags of their own, and any other value is sent as kind 1. The
    // holder's id is written in all three cases.
    stream.WriteUInt8(item.placeKind == 0   ? kSlotOfHolderKindZeroByteIndex
                      : item.placeKind == 3 ? kSlotOfHolderKindThreeByteIndex
                                            : kSlotOfHolderKindOneByteIndex);
    stream.WriteInt32(item.holder);
    // Indexes are sent one higher, since 0 stands for no numbered slot, as in HeroCreated. Index 0
    // goes out as 1 and index 254 as 255, the highest the byte can hold; -1 gives 0.
    stream.WriteUInt8(static_cast<std::uint8_t>(item.index + 1));
    // The smallest fitting width is chosen: 255 is sent as flag 0x08 and one byte, 256 as flag
    // 0x20 and four bytes. An amount of 0 still writes its flag and a zero byte.
    if (item.amount <= std::numeric_limits<std::uint8_t>::max()) {
        stream.WriteUInt8(kItemAmount8);
        stream.WriteUInt8(static_cast<std::uint8_t>(item.amount));
    } else {
        stream.WriteUInt8(kItemAmount32);
        stream.WriteUInt32(item.amount);
    }
    // The amount flags do not announce the charge, so charged has to suit the prototype, and the
    // two bytes are simply left out for other items.
    if (item.charged) {
        stream.WriteUInt16(kItemCharge);
    }
    return Of(stream);
}

// Has the same start as ItemCreated with place kind 0, but ends after the slot index: neither an
// amount block nor a charge follows.
Bytes HeldActiveCreated(std::int32_t serverId, std::uint16_t prototype, std::int32_t holder, std::int32_t index) {
    NetBitStream stream = Created(serverId, prototype, kMaskSlot);
    stream.WriteUInt8(kNation);
    stream.WriteInt32(kItemHitPoints);
    stream.WriteUInt8(kSlotOfHolderKindZeroByteIndex);
    stream.WriteInt32(holder);
    stream.WriteUInt8(static_cast<std::uint8_t>(index + 1));
    return Of(stream);
}

namespace {

// Writes a change of one field. The mask must have exactly one bit set, and that bit must stand
// for a 32-bit value, because just one such value follows. Hit points of 50 are sent as first mask
// flag 0x01, mask 0x2 and value 50.
Bytes OneChange(std::int32_t serverId, std::uint32_t mask, std::uint32_t value) {
    NetBitStream stream;
    stream.WriteUInt8(MsgEntityChanged);
    stream.WriteInt32(serverId);
    stream.WriteUInt8(kChangeFirstMask);
    stream.WriteInt32(static_cast<std::int32_t>(mask));
    stream.WriteUInt32(value);
    return Of(stream);
}

} // namespace

Bytes HitPointsChanged(std::int32_t serverId, std::uint32_t hitPoints) {
    return OneChange(serverId, kChangeHitPoints, hitPoints);
}

Bytes AmountChanged(std::int32_t serverId, std::uint32_t amount) {
    return OneChange(serverId, kChangeAmount, amount);
}

Bytes TradeAttached(std::int32_t ownContainer, std::int32_t partnerContainer, std::int32_t partnerPrototype) {
    NetBitStream stream;
    stream.WriteUInt8(MsgTradeAttached);
    stream.WriteInt32(ownContainer);
    stream.WriteInt32(partnerContainer);
    stream.WriteInt32(partnerPrototype);
    return Of(stream);
}

Bytes TradeDetached() {
    NetBitStream stream;
    stream.WriteUInt8(MsgTradeDetached);
    return Of(stream);
}

// Moves an entity to a place in a holder. The holder must not be 0, because EntityReleased uses
// the same message id with a zero holder to say that the message ends there.
Bytes EntityReplaced(std::int32_t serverId, std::int32_t holder, std::uint8_t placeKind, std::int32_t index) {
    NetBitStream stream;
    stream.WriteUInt8(MsgEntityReplaced);
    stream.WriteInt32(serverId);
    stream.WriteInt32(holder);
    // The kind goes out as the plain number here, not as the flag bits that the slot blocks of the
    // creation messages use.
    stream.WriteUInt8(placeKind);
    stream.WriteInt32(0); // the place's value
    // The index is one higher than the caller's, as in the slot blocks, but takes 16 bits instead
    // of 8.
    stream.WriteUInt16(static_cast<std::uint16_t>(index + 1));
    return Of(stream);
}

Bytes EntityReleased(std::int32_t serverId) {
    NetBitStream stream;
    stream.WriteUInt8(MsgEntityReplaced);
    stream.WriteInt32(serverId);
    stream.WriteInt32(0); // no holder: nothing of a place follows
    return Of(stream);
}

Bytes LocationCreated(const LocationState& location) {
    // A location is either held or on the map, and a holder of 0 means the map. The mask becomes
    // 0x01 | 0x04 = 0x05 when held and 0x01 | 0x02 = 0x03 otherwise, and the two branches below
    // must follow the same choice.
    const bool held = location.holder != 0;
    NetBitStream stream = Created(location.serverId, location.prototype,
                                  static_cast<std::uint8_t>(kMaskName | (held ? kMaskSlot : kMaskPosition)));
    stream.WriteShortString(location.name);
    if (!held) {
        stream.WriteUInt16(location.column);
        stream.WriteUInt16(location.row);
    }
    stream.WriteUInt8(kNation);
    stream.WriteInt32(kLocationHitPoints);
    // Position and slot block do not share one spot: the position comes before the nation and the
    // hit points, the slot block after them.
    if (held) {
        stream.WriteUInt8(kSlotOfHolderKindZeroByteIndex);
        stream.WriteInt32(location.holder);
        stream.WriteUInt8(static_cast<std::uint8_t>(location.index + 1));
    }
    // No mask bit covers the salutation, so city must suit the prototype. A city without a
    // salutation still sends an empty string.
    if (location.city) {
        stream.WriteString(location.salutation);
    }
    stream.WriteInt32(0); // the values 512 and 0x80000000
    stream.WriteInt32(0);
    stream.WriteUInt32(location.buildings);
    return Of(stream);
}

Bytes ItemReplaced(std::uint8_t code) {
    NetBitStream stream;
    stream.WriteUInt8(MsgItemReplaced);
    stream.WriteUInt8(code);
    return Of(stream);
}

Bytes ContainerAttached(std::int32_t serverId) {
    NetBitStream stream;
    stream.WriteUInt8(MsgContainerAttached);
    stream.WriteInt32(serverId);
    return Of(stream);
}

Bytes ContainerDetached(std::int32_t serverId) {
    NetBitStream stream;
    stream.WriteUInt8(MsgContainerDetached);
    stream.WriteInt32(serverId);
    return Of(stream);
}

Bytes ContainerRefused() {
    NetBitStream stream;
    stream.WriteUInt8(MsgAttachRejected);
    return Of(stream);
}

Bytes RobotWalk(std::int32_t serverId, std::uint8_t direction, std::uint8_t units, std::uint8_t fraction) {
    NetBitStream stream;
    stream.WriteUInt8(MsgRobotWalk);
    stream.WriteInt32(serverId);
    stream.WriteUInt8(direction);
    stream.WriteUInt8(units);
    stream.WriteUInt8(fraction);
    return Of(stream);
}

Bytes MoveAnswer(bool confirmed, std::uint16_t column, std::uint16_t row, bool stop) {
    NetBitStream stream;
    // The answer is told by the message id alone; the fields after it are laid out alike for both
    // outcomes.
    stream.WriteUInt8(confirmed ? MsgMoveConfirmed : MsgMoveRejected);
    stream.WriteUInt16(column);
    stream.WriteUInt16(row);
    stream.WriteUInt8(stop ? 1 : 0);
    return Of(stream);
}

// The byte after the sender selects the form of the rest: 0 here, 1 in ResultNotice and 2 in
// PrivateLine. The three share the channel byte and the variables bit that follow it, so a change
// to that head has to be made in all of them.
Bytes ChatLine(std::int32_t sender, std::uint8_t channel, const std::string& text) {
    NetBitStream stream;
    stream.WriteUInt8(MsgChatMessage);
    stream.WriteInt32(sender);
    stream.WriteUInt8(0); // a plain line
    stream.WriteUInt8(channel);
    stream.WriteBit(false); // no variables
    stream.WriteString(text);
    return Of(stream);
}

// Extends the plain line with a name and a direction byte after the text, which is 1 for a
// received line and 0 otherwise.
Bytes PrivateLine(std::int32_t sender, std::uint8_t channel, const std::string& text, const std::string& name,
                  bool received) {
    NetBitStream stream;
    stream.WriteUInt8(MsgChatMessage);
    stream.WriteInt32(sender);
    stream.WriteUInt8(2); // a private line
    stream.WriteUInt8(channel);
    stream.WriteBit(false); // no variables
    stream.WriteString(text);
    stream.WriteString(name);
    stream.WriteUInt8(received ? 1 : 0);
    return Of(stream);
}

Bytes ResultNotice(std::int32_t sender, std::uint8_t code, std::int32_t a, const std::string& name) {
    NetBitStream stream;
    stream.WriteUInt8(MsgChatMessage);
    stream.WriteInt32(sender);
    stream.WriteUInt8(1); // a result notice
    stream.WriteUInt8(0);
    stream.WriteBit(false); // no variables
    // A notice carries a code where the other two forms have their text, and the channel byte
    // before it is fixed at 0.
    stream.WriteUInt8(code);
    stream.WriteUInt8(0);
    stream.WriteInt32(a);
    stream.WriteInt32(0);
    stream.WriteString(name);
    return Of(stream);
}

Bytes PollList(const std::vector<PollEntry>& entries, std::int32_t version) {
    NetBitStream stream;
    stream.WriteUInt8(MsgPoll);
    // Poll messages share one id, and this byte tells them apart: 0 for the list, 1 for the
    // details of one poll.
    stream.WriteUInt8(0);
    for (const PollEntry& entry : entries) {
        stream.WriteBit(true);
        stream.WriteString(entry.title);
        stream.WriteString(entry.category);
    }
    // Ends the entries, each of which began with a set bit. It is needed for an empty list too,
    // because the version is read right after it.
    stream.WriteBit(false);
    stream.WriteInt32(version);
    return Of(stream);
}

// Mixes three ways to mark a list: the variables have a presence bit and then a count, names and
// answers have a count alone, and the owners have a bit before each entry.
Bytes PollDetailsMessage(const PollDetails& details) {
    NetBitStream stream;
    stream.WriteUInt8(MsgPoll);
    stream.WriteUInt8(1);
    stream.WriteString(details.title);
    stream.WriteString(details.description);
    stream.WriteString(details.text3);
    stream.WriteString(details.text4);
    stream.WriteInt32(details.value);
    stream.WriteUInt8(details.mode);
    // When there are no variables, the clear bit stands alone and no count of 0 follows it.
    stream.WriteBit(!details.variables.empty());
    if (!details.variables.empty()) {
        stream.WriteInt32(static_cast<std::int32_t>(details.variables.size()));
        for (const auto& [id, value] : details.variables) {
            stream.WriteInt32(id);
            stream.WriteInt32(value);
        }
    }
    stream.WriteInt32(static_cast<std::int32_t>(details.names.size()));
    for (const auto& [id, name] : details.names) {
        stream.WriteInt32(id);
        stream.WriteString(name);
    }
    stream.WriteInt32(static_cast<std::int32_t>(details.answers.size()));
    for (const PollAnswer& answer : details.answers) {
        stream.WriteString(answer.text);
        stream.WriteInt32(answer.id);
        stream.WriteInt32(answer.countA);
        stream.WriteInt32(answer.countB);
        stream.WriteBit(answer.markA);
        stream.WriteBit(answer.markB);
    }
    stream.WriteBit(details.ownersFlag);
    // The flag decides whether owners are sent at all: names in the list are left out when it is
    // false. When it is true and the list is empty, the bits are 1 for the flag and 0 for the end
    // of the list.
    if (details.ownersFlag) {
        for (const std::string& owner : details.owners) {
            stream.WriteBit(true);
            stream.WriteString(owner);
        }
        stream.WriteBit(false);
    }
    stream.WriteInt32(details.version);
    return Of(stream);
}

Bytes QuestOffers(const std::vector<QuestOffer>& offers) {
    NetBitStream stream;
    stream.WriteUInt8(MsgQuestList);
    for (const QuestOffer& offer : offers) {
        stream.WriteInt32(offer.id);
        stream.WriteString(offer.title);
        stream.WriteString(offer.description);
    }
    // An id of 0 ends the list, as there is no count, so no offer may have the id 0: a reader
    // would stop at it and miss the offers after it.
    stream.WriteInt32(0);
    return Of(stream);
}

Bytes RobotUpgradeRequirements(const RobotUpgradeAnswer& answer) {
    NetBitStream stream;
    stream.WriteUInt8(MsgRobotUpgradeOffer);
    stream.WriteInt32(answer.type);
    stream.WriteUInt8(answer.flags);
    stream.WriteUInt16(answer.moneyShare);
    stream.WriteUInt16(answer.regls);
    // Both lists must be of the same type for this loop to compile. The requirements go first,
    // each list with its own count, so an empty one is sent as a single 0.
    for (const auto* pairs : {&answer.requirements, &answer.modifiers}) {
        stream.WriteInt32(static_cast<std::int32_t>(pairs->size()));
        for (const auto& [first, second] : *pairs) {
            stream.WriteInt32(first);
            stream.WriteInt32(second);
        }
    }
    return Of(stream);
}

Bytes CraftComponents(std::int32_t design, std::int32_t money, std::int32_t regls,
                      const std::vector<std::pair<std::int32_t, std::int32_t>>& components) {
    NetBitStream stream;
    stream.WriteUInt8(MsgCraftComponentList);
    stream.WriteInt32(design);
    stream.WriteInt32(money);
    stream.WriteInt32(regls);
    stream.WriteInt32(static_cast<std::int32_t>(components.size()));
    for (const auto& [prototype, amount] : components) {
        stream.WriteInt32(prototype);
        stream.WriteInt32(amount);
    }
    return Of(stream);
}

Bytes UpgradeRequirements(const UpgradeRequirementsAnswer& answer) {
    NetBitStream stream;
    stream.WriteUInt8(MsgUpgradeRequirements);
    stream.WriteInt32(answer.item);
    stream.WriteInt32(answer.kind);
    stream.WriteUInt8(answer.flags);
    stream.WriteUInt16(answer.moneyShare);
    stream.WriteUInt16(answer.regls);
    // The lists are laid out as in RobotUpgradeRequirements, but the head differs: an item and a
    // kind stand here in place of the one type value.
    for (const auto* list : {&answer.requirements, &answer.modifiers}) {
        stream.WriteInt32(static_cast<std::int32_t>(list->size()));
        for (const auto& [first, second] : *list) {
            stream.WriteInt32(first);
            stream.WriteInt32(second);
        }
    }
    return Of(stream);
}

Bytes ModifierInserted(std::uint16_t modifier, std::uint8_t level, std::int32_t item) {
    NetBitStream stream;
    stream.WriteUInt8(MsgModifierInserted);
    stream.WriteUInt16(modifier);
    stream.WriteUInt8(level);
    stream.WriteInt32(item);
    return Of(stream);
}

Bytes QuestCreated(const QuestState& quest) {
    // Decides both the mask bit and the block below, so that the two cannot disagree. The mask is
    // 0x04 | 0x10 = 0x14 with variables and 0x04 without.
    const bool withVariables = !quest.variables.empty();
    NetBitStream stream = Created(quest.serverId, quest.prototype,
                                  static_cast<std::uint8_t>(kMaskSlot | (withVariables ? kMaskVariables : 0)));
    stream.WriteUInt8(kNation);
    stream.WriteInt32(kQuestHitPoints);
    stream.WriteUInt8(kSlotOfHolderKindZeroByteIndex);
    stream.WriteInt32(quest.hero);
    stream.WriteUInt8(static_cast<std::uint8_t>(quest.index + 1));
    if (withVariables) {
        // The count is a single byte, so a quest can announce at most 255 variables. The block
        // stands between the slot index and the title, and is left out completely when there are
        // none.
        stream.WriteUInt8(static_cast<std::uint8_t>(quest.variables.size()));
        for (const auto& [id, value] : quest.variables) {
            stream.WriteInt32(id);
            stream.WriteInt32(value);
        }
    }
    stream.WriteString(quest.title);
    stream.WriteString(quest.text);
    return Of(stream);
}

Bytes ScriptQuestion(std::uint8_t kind, std::int32_t a, const std::string& text, const std::string& title,
                     std::int32_t b, std::int32_t c) {
    NetBitStream stream;
    stream.WriteUInt8(MsgScriptQuestion);
    stream.WriteUInt8(kind);
    stream.WriteInt32(a);
    stream.WriteString(text);
    stream.WriteString(title);
    stream.WriteInt32(b);
    stream.WriteInt32(c);
    stream.WriteBit(false); // no variables
    return Of(stream);
}

Bytes EntityDeleted(std::int32_t serverId) {
    NetBitStream stream;
    stream.WriteUInt8(MsgEntityDeleted);
    stream.WriteInt32(serverId);
    return Of(stream);
}

} // namespace server_messages
