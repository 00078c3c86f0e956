// The server's attack confirmation, script questions, party list, trade
// opening, robot-upgrade offer and clan member and relation updates.
//
// Sections: attack and script; party, trade and upgrade; clans.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/workfunctions/trade/menu_trade.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_upgrade_robot.h"
#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"
#include "classes/client/dispatch_helpers.h"
#include "classes/common/log_helper.h"
#include "classes/common/make_or_fail.h"
#include "classes/common/runtime_assert.h"
#include "classes/entities/active.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/item.h"

#include "net/peer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace {

constexpr const char* kDispatchLog = "logs/clientlog.txt";
// Weapon ids of the attack confirmation that stand for the player's robot's
// two weapon slots.
constexpr std::int32_t kLastWeaponSlotId = 1;
// The reload time of a weapon item, in milliseconds.
constexpr std::int32_t kReloadTimeStat = 51;
// Pings the reload countdown takes off: 1 to 999 ms.
constexpr std::int64_t kMaxCorrectedPingMs = 999;
// One second is 25 steps; ReloadCountdownSteps divides by this.
constexpr std::int64_t kWorldStepMs = 40;
// The sky choice whose every fifth entry doubles the reload countdown.
constexpr std::uint32_t kDoublingSkyPeriod = 5;
// Kinds of message box whose text is shown as sent.
constexpr std::int32_t kNamedDialogKind = 3;
// Compared with the first number after the dialog name. Together with the kind above it leaves the
// message text unexpanded.
constexpr std::int32_t kRawTextMarker = -1;
// The least bits of the party list's entries of the first form (sign byte,
// a uint16 or an empty name and a byte, two int32) and the second form (an
// empty name, uint16, two int32, byte).
constexpr std::size_t kMinFirstPartyEntryBits = 8 + 16 + 2 * 32;
// This makes 96 bits, so 960 unread bits admit a count of at most 10. A larger minimum than a real
// entry needs would reject valid lists.
constexpr std::size_t kMinSecondPartyEntryBits = 8 + 16 + 2 * 32 + 8;
// Party list entries that name no person are of this kind.
constexpr std::int32_t kPrototypeEntryKind = 1;
// The prototype flag of containers that may trade.
constexpr std::uint32_t kContainerFlag = 0x100;
// The robot parameter that holds its clan id.
constexpr std::uint32_t kClanParam = 0x10000000u;
// Clan relations: none, the first list, the second list.
constexpr std::uint8_t kFirstRelation = 1;
// Any relation byte other than these two leaves the other clan in neither list.
constexpr std::uint8_t kSecondRelation = 2;
// Events the hero's observers get of clan changes.
constexpr std::int32_t kEventClanMemberAdded = 30;
// The extra word is made from the address of a string local to the handler, so an observer may use
// it only during the call. For the three other member events it is made from the address of a
// member in the clan's list.
constexpr std::int32_t kEventClanMemberDeleted = 31;
constexpr std::int32_t kEventClanMemberChanged = 32;
constexpr std::int32_t kEventClanMemberRenamed = 33;
constexpr std::int32_t kEventClanRelationChanged = 35;

// Covers the whole packet, not the unread rest, and drops a partial byte: 17 bits count as 2. Used
// for log lines only.
std::int32_t SizeOf(const QueuedPacket& packet) {
    return static_cast<std::int32_t>(packet.stream.GetNumberOfBitsUsed() / 8);
}

// A count of entries the rest of the stream can hold at `bitsEach` bits
// each; false (nothing to read) for a negative or larger count.
bool FitsInStream(const NetBitStream& stream, std::int64_t count, std::size_t bitsEach) {
    // Dividing the unread bits, instead of multiplying the count, cannot overflow. The sign is
    // tested before the conversion to unsigned. Passing this check doesn't promise complete
    // entries, as names may be longer than the minimum, so each entry read is still checked.
    return count >= 0 && static_cast<std::uint64_t>(count) <= stream.GetNumberOfUnreadBits() / bitsEach;
}

// Accepts null, so lookup results can be passed in directly; true also tells the caller that the
// pointer is not null.
bool IsTradeContainer(const Entity* entity) {
    if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kActive)) {
        return false;
    }
    const EntityPrototype* prototype = entity->GetPrototype();
    return prototype != nullptr && prototype->HasFlag(kContainerFlag);
}

void RemoveId(std::vector<std::int32_t>& list, std::int32_t id) {
    // Removes every copy of the id and does nothing when it is absent.
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

void AddIdOnce(std::vector<std::int32_t>& list, std::int32_t id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) {
        list.push_back(id);
    }
}

// Without an entity the event is simply dropped; the handlers have changed their data before they
// call this.
void NotifyIfAny(Entity* entity, std::int32_t event, NotifyWord object, NotifyWord extra) {
    if (entity != nullptr) {
        entity->Notify(event, object, extra);
    }
}

NotifyWord ClanWord(std::int32_t clanId) {
    // The step through unsigned keeps a negative id from being sign-extended in a wider word: -1
    // becomes 0xFFFFFFFF.
    return static_cast<NotifyWord>(static_cast<std::uint32_t>(clanId));
}

// The reload countdown in world steps of a reload time and the average ping
// (both ms), doubled where the sky says so; computed wide and clamped to
// the item's 16-bit field.
std::uint16_t ReloadCountdownSteps(std::int64_t reloadMs, std::int64_t pingMs, bool doubled) {
    // A negative reload time counts as 0. Example: 1500 ms with a ping of 100 leaves 1400 ms,
    // which is 35 steps, or 70 when doubled.
    std::int64_t t = std::max<std::int64_t>(reloadMs, 0);
    // A ping of 0, which also stands for no connection, or one of 1000 ms and more leaves the time
    // uncorrected. A ping longer than the reload ends at 0 instead of going negative.
    if (pingMs >= 1 && pingMs <= kMaxCorrectedPingMs) {
        t = t < pingMs ? 0 : t - pingMs;
    }
    // Division rounds down, but a rest shorter than one step still counts as one: 30 ms gives 1
    // step, 79 ms also gives 1, and only 0 ms gives none.
    std::int64_t steps = t == 0 ? 0 : (t < kWorldStepMs ? 1 : t / kWorldStepMs);
    if (doubled) {
        steps *= 2;
    }
    // Without the limit, 70000 steps would wrap to 4464 in 16 bits and end the countdown far too
    // early.
    return static_cast<std::uint16_t>(std::min<std::int64_t>(steps, std::numeric_limits<std::uint16_t>::max()));
}

} // namespace

// ----- attack and script -----

std::int32_t Client::GetAveragePingMs() const {
    const net::Peer* current = GetPeer();
    if (current == nullptr) {
        return 0;
    }
    // Takes the connection at index 0. A negative average is raised to 0, which
    // ReloadCountdownSteps treats as nothing to correct.
    return std::max(current->GetAveragePing(current->GetSystemAddressFromIndex(0)), 0);
}

bool Client::ReceiveUpdateAttackConfirm(QueuedPacket& packet) {
    std::int32_t id = 0;
    if (!packet.stream.ReadInt32(id)) {
        return false;
    }
    Entity* entity =
        id >= 0 && id <= kLastWeaponSlotId ? gameInterface.GetPlayerWeapon(id) : worldManager->GetEntityByNetworkId(id);
    Item* item = dispatch_helpers::AsItemObject(entity);
    // False is returned only for a message without its id. An id that leads to no item is a
    // complete message with nothing to update, so the sent flag stays as it is too.
    if (item == nullptr) {
        return true;
    }
    LogToFile(kDispatchLog, "<< Update: AttackConfirm, size %4d\n", SizeOf(packet));
    const auto reloadMs = static_cast<std::int64_t>(item->GetStat(kReloadTimeStat, 0.0f, true));
    // While listFlag is clear, the indices 0, 5, 10 and so on double the countdown.
    const bool doubled = !gameInterface.sky.listFlag && gameInterface.sky.index % kDoublingSkyPeriod == 0;
    item->SetCooldown(ReloadCountdownSteps(reloadMs, GetAveragePingMs(), doubled));
    gameInterface.ClearSentFlag();
    return true;
}

bool Client::ReceiveUpdateScriptQuestion(QueuedPacket& packet) {
    NetBitStream& stream = packet.stream;
    std::uint8_t kind = 0;
    MessageBoxRequest request;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    // The reading order is not the order in which the values are kept: the number before the text
    // ends up last, in values[2].
    if (!stream.ReadByte(kind) || !stream.ReadInt32(a) || !stream.ReadString(request.text) ||
        !stream.ReadString(request.dialogName) || !stream.ReadInt32(b) || !stream.ReadInt32(c)) {
        return false;
    }
    LogToFile(kDispatchLog, "<< Update: ScriptQuestion, size %4d\n", SizeOf(packet));
    VarMap variables;
    // The variables come last in the message but are needed for both texts, so neither can be
    // expanded before this has succeeded.
    variables.ReadBits(stream);
    if (stream.IsFailed()) {
        return false;
    }
    request.kind = kind;
    // Both conditions are needed to keep the text as sent. The dialog name is expanded regardless.
    if (!(request.kind == kNamedDialogKind && b == kRawTextMarker)) {
        ExpandText(request.text, &variables);
    }
    ExpandText(request.dialogName, &variables);
    request.values[0] = b;
    request.values[1] = c;
    request.values[2] = a;
    MessageBoxRequest::Show(*dialogSystem, request);
    return true;
}

// ----- party, trade and upgrade -----

namespace {

// One entry of the party list's first form; false when cut short.
bool ReadFirstPartyEntry(Client& client, NetBitStream& stream, PartyMember& member) {
    std::uint8_t signByte = 0;
    if (!stream.ReadByte(signByte)) {
        return false;
    }
    // The byte's sign picks the layout: 0 and above is followed by a name and a kind, below 0 by a
    // prototype id. Its size is the position either way, so 0xFD is -3 and means a prototype at
    // position 3. Negating in 32 bits also handles -128, which becomes 128.
    std::int32_t s = static_cast<std::int8_t>(signByte);
    if (s >= 0) {
        std::uint8_t kind = 0;
        if (!stream.ReadString(member.name) || !stream.ReadByte(kind)) {
            return false;
        }
        client.ExpandText(member.name);
        member.kindValue = kind;
    } else {
        s = -s;
        std::uint16_t prototypeId = 0;
        if (!stream.ReadUInt16(prototypeId)) {
            return false;
        }
        member.prototypeId = prototypeId;
        member.kindValue = kPrototypeEntryKind;
    }
    member.position = s;
    // Both layouts end with the same two numbers.
    return stream.ReadInt32(member.firstValue) && stream.ReadInt32(member.secondValue);
}

bool ReadSecondPartyEntry(Client& client, NetBitStream& stream, PartyMember& member) {
    std::uint16_t prototypeId = 0;
    std::uint8_t position = 0;
    // Unlike the first form, this one has a single layout with both a name and a prototype id, and
    // the position byte comes last. Its sign picks nothing and is kept: 0xFD is stored as -3.
    if (!stream.ReadString(member.name) || !stream.ReadUInt16(prototypeId) || !stream.ReadInt32(member.firstValue) ||
        !stream.ReadInt32(member.secondValue) || !stream.ReadByte(position)) {
        return false;
    }
    client.ExpandText(member.name);
    member.prototypeId = prototypeId;
    member.position = static_cast<std::int8_t>(position);
    member.kindValue = kPrototypeEntryKind;
    return true;
}

} // namespace

bool Client::ReceiveUpdatePositionInParty(QueuedPacket& packet) {
    NetBitStream& stream = packet.stream;
    std::vector<PartyMember>& party = gameInterface.partyList;
    // Each message replaces the whole list. Clearing comes before any reading, so a message cut
    // short leaves the entries read up to then, and one with an impossible first count leaves the
    // list empty. The result is true in all these cases.
    party.clear();
    std::int32_t firstCount = 0;
    // The count is checked against the remaining data before the loop, so a huge number can't
    // drive it.
    if (!stream.ReadInt32(firstCount) || !FitsInStream(stream, firstCount, kMinFirstPartyEntryBits)) {
        return true;
    }
    for (std::int32_t i = 0; i < firstCount; ++i) {
        PartyMember member;
        // The entry is built aside and added only when complete.
        if (!ReadFirstPartyEntry(*this, stream, member)) {
            return true;
        }
        party.push_back(std::move(member));
    }
    std::uint16_t secondCount = 0;
    if (!stream.ReadUInt16(secondCount) || !FitsInStream(stream, secondCount, kMinSecondPartyEntryBits)) {
        return true;
    }
    for (std::uint16_t i = 0; i < secondCount; ++i) {
        PartyMember member;
        if (!ReadSecondPartyEntry(*this, stream, member)) {
            return true;
        }
        party.push_back(std::move(member));
    }
    return true;
}

bool Client::ReceiveUpdateAttachTradeContainers(QueuedPacket& packet) {
    std::int32_t firstId = 0;
    std::int32_t secondId = 0;
    std::int32_t mode = TradeState::kMissingPartnerPrototype;
    if (!packet.stream.ReadInt32(firstId) || !packet.stream.ReadInt32(secondId)) {
        return false;
    }
    // The third number is optional: a message that ends before it still opens the trade. The
    // default is set again so that nothing depends on what the failed read left in the variable.
    if (!packet.stream.ReadInt32(mode)) {
        mode = TradeState::kMissingPartnerPrototype;
    }
    Entity* first = worldManager->GetEntityByNetworkId(firstId);
    Entity* second = worldManager->GetEntityByNetworkId(secondId);
    // Both sides must qualify. From here on neither pointer is null, which the lines below rely
    // on.
    if (!IsTradeContainer(first) || !IsTradeContainer(second)) {
        return true;
    }
    // The state is given the entities' GetId values, not the network ids from the message.
    std::unique_ptr<TradeState> state =
        MakeOrFail<TradeState>(__FILE__, "Client::ReceiveUpdateAttachTradeContainers", __LINE__, mode,
                               static_cast<std::int32_t>(first->GetId()), static_cast<std::int32_t>(second->GetId()));
    OpenTradeWindow(*dialogSystem, std::move(state));
    if (FileLogOn()) {
        LogToFile(kDispatchLog, "<< Update: AttachTradeContainer %s,  size %4d\n", first->DebugString(),
                  SizeOf(packet));
    }
    if (FileLogOn()) {
        LogToFile(kDispatchLog, "<< Update: AttachTradeContainer %s,  size %4d\n", second->DebugString(),
                  SizeOf(packet));
    }
    return true;
}

bool Client::ReceiveUpdateUpgradeRobot(QueuedPacket& packet) {
    NetBitStream& stream = packet.stream;
    // The answer is read aside and kept only whole: half an answer would
    // show wrong prices. It names no target; the kept one stays.
    UpgradeRequirements read;
    // Copied before the answer is read, because the move below replaces the whole stored object,
    // target included.
    read.target = gameInterface.upgradeRequirements.target;
    if (!ReadUpgradeAnswer(stream, read)) {
        engine::log("robot-upgrade requirements of %d bytes are cut short and are dropped", SizeOf(packet));
        return true;
    }
    gameInterface.upgradeRequirements = std::move(read);
    const DialogInfo* dialog = dialogSystem != nullptr ? dialogSystem->GetDialogInfo(kUpgradeRobotDialog) : nullptr;
    // The dialog may not exist yet. The answer is stored by then, so only the direct call to the
    // dialog is left out.
    if (dialog != nullptr && dialog->rootItem != nullptr) {
        // The worker gets the address of the stored object, not of the local one, which has been
        // moved from and ends with this method.
        dialogSystem->CallWorker(dialog->rootItem->Id, DialogMessage::Command, kUpgradeRobotShowCommand,
                                 reinterpret_cast<std::intptr_t>(&gameInterface.upgradeRequirements));
    }
    return true;
}

// ----- clans -----

bool Client::ReceiveUpdateClanAddMember(QueuedPacket& packet) {
    std::int32_t clanId = 0;
    if (!packet.stream.ReadInt32(clanId)) {
        return false;
    }
    std::unique_ptr<ClanMember> member =
        MakeOrFail<ClanMember>(__FILE__, "Client::ReceiveUpdateClanAddMember", __LINE__);
    // Read even before the clan is known to exist. The result stays aside until both the stream
    // and the clan have been checked.
    member->ReadBits(packet.stream);
    Clan* clan = worldManager->clans.GetClan(clanId);
    if (packet.stream.IsFailed() || clan == nullptr) {
        return true;
    }
    // Names are unique within a clan's list here: for a name already present, the existing member
    // stays unchanged, the received one is discarded, and the event is sent all the same with the
    // existing one.
    ClanMember* kept = clan->FindMember(member->name);
    if (kept == nullptr) {
        // The plain pointer is taken before the move. It stays valid, since moving the unique_ptr
        // into the list does not move the member itself.
        kept = member.get();
        clan->members.push_back(std::move(member));
    }
    NotifyIfAny(gameInterface.GetPlayerEntity(), kEventClanMemberAdded, ClanWord(clanId), ToNotifyWord(kept));
    LogToFile(kDispatchLog, "<< Update: ClanAddMember member: %s size %4d\n", kept->name.c_str(), SizeOf(packet));
    return true;
}

bool Client::ReceiveUpdateClanDeleteMember(QueuedPacket& packet) {
    std::int32_t clanId = 0;
    std::string name;
    if (!packet.stream.ReadInt32(clanId) || !packet.stream.ReadString(name)) {
        return false;
    }
    ExpandText(name);
    Clan* clan = worldManager->clans.GetClan(clanId);
    if (clan == nullptr || clan->FindMember(name) == nullptr) {
        return true;
    }
    auto& members = clan->members;
    // The lookup above has to succeed first, because erasing the end iterator is undefined.
    members.erase(std::find_if(members.begin(), members.end(),
                               [&name](const std::unique_ptr<ClanMember>& member) { return member->name == name; }));
    NotifyIfAny(gameInterface.GetPlayerEntity(), kEventClanMemberDeleted, ClanWord(clanId), ToNotifyWord(&name));
    return true;
}

bool Client::ReceiveUpdateClanChangeMember(QueuedPacket& packet) {
    NetBitStream& stream = packet.stream;
    std::int32_t clanId = 0;
    ClanMember read;
    if (!stream.ReadInt32(clanId)) {
        return false;
    }
    // Read into a local member whose values are then copied, so the member in the list keeps its
    // address.
    read.ReadBits(stream);
    Clan* clan = worldManager->clans.GetClan(clanId);
    if (stream.IsFailed() || clan == nullptr) {
        return true;
    }
    // A known name means a plain change of values; whatever follows in the message is left unread.
    if (ClanMember* member = clan->FindMember(read.name)) {
        member->memberValue = read.memberValue;
        member->isLeader = read.isLeader;
        member->isOnline = read.isOnline;
        NotifyIfAny(gameInterface.GetPlayerEntity(), kEventClanMemberChanged, ClanWord(clanId), ToNotifyWord(member));
        return true;
    }
    // Reached only when the name is not in the list. A set bit then announces the old name: if
    // "Ann" became "Bea", the search for "Bea" fails and "Ann" is read here and found. Without the
    // bit the message changes nothing and no member is added.
    const bool renamed = stream.ReadBit();
    std::string oldName;
    if (stream.IsFailed() || !renamed || !stream.ReadString(oldName)) {
        return true;
    }
    ExpandText(oldName);
    ClanMember* member = clan->FindMember(oldName);
    if (member == nullptr) {
        return true;
    }
    // The member is renamed in place, keeping its position in the list.
    member->name = read.name;
    member->memberValue = read.memberValue;
    member->isLeader = read.isLeader;
    member->isOnline = read.isOnline;
    NotifyIfAny(gameInterface.GetPlayerEntity(), kEventClanMemberRenamed, ClanWord(clanId), ToNotifyWord(member));
    return true;
}

bool Client::ReceiveUpdateClanChangeRelation(QueuedPacket& packet) {
    std::int32_t otherClanId = 0;
    std::uint8_t relation = 0;
    if (!packet.stream.ReadInt32(otherClanId) || !packet.stream.ReadByte(relation)) {
        return false;
    }
    const Entity* robot = gameInterface.GetHolder();
    // The server's number: one past the 32-bit range names no clan.
    const float clanParam = robot != nullptr ? robot->GetParam(kClanParam) : 0.0f;
    // Converting a float outside the 32-bit range to an integer is undefined, so the limits are
    // tested first. NaN fails both comparisons and gives 0 as well, which the next line takes as
    // no clan.
    const std::int32_t ownClanId =
        clanParam > -2147483648.0f && clanParam < 2147483648.0f ? static_cast<std::int32_t>(clanParam) : 0;
    Clan* own = ownClanId != 0 ? worldManager->clans.GetClan(ownClanId) : nullptr;
    if (own != nullptr) {
        // Taking the id out of both lists first keeps it in at most one of them. If clan 7 is in
        // the first list and relation 2 arrives, it moves to the second; with relation 0 it ends
        // up in neither.
        RemoveId(own->firstRelations, otherClanId);
        RemoveId(own->secondRelations, otherClanId);
        if (relation == kFirstRelation) {
            AddIdOnce(own->firstRelations, otherClanId);
        } else if (relation == kSecondRelation) {
            AddIdOnce(own->secondRelations, otherClanId);
        }
    }
    // Sent even if the own clan was not found. The first word names the other clan here, while the
    // member events name the clan whose member list is concerned.
    NotifyIfAny(gameInterface.GetPlayerEntity(), kEventClanRelationChanged, ClanWord(otherClanId), relation);
    return true;
}
