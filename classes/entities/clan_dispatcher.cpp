/*
 * Parses clan messages from a bit stream into a table where the clan of id N stands at position N
 * - 1. ReadClanOuter takes a header and creates or replaces an entry; a clan found through GetClan
 * then gets its members, flags and relation lists from ReadInner. Names are expanded right after
 * they are read, and counts are checked against the bits left. Fields are read strictly one after
 * another, so a failed read ends the parse and the later fields keep what they held.
 */
#include "classes/entities/clan_dispatcher.h"

#include "classes/common/client_services.h"
#include "classes/common/log_helper.h"
#include "classes/common/make_or_fail.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/runtime_assert.h"

#include "engine/scene/sprite_frame_cache.h"

#include <new>

namespace {

constexpr const char* kClanLog = "logs/clientlog.txt";
// The least bits of one member record (an empty name, int32, two bits) and
// of one relation id.
constexpr std::size_t kMinMemberBits = 8 + 32 + 2;
constexpr std::size_t kRelationBits = 32;

bool ReadExpandedString(NetBitStream& stream, std::string& text) {
    if (!stream.ReadString(text)) {
        return false;
    }
    ClientExpandText(text);
    return true;
}

bool ReadFlag(NetBitStream& stream, bool& flag) {
    // ReadBit returns the bit itself, so a missing bit shows only in IsFailed; flag then keeps its
    // old value.
    const bool bit = stream.ReadBit();
    if (stream.IsFailed()) {
        return false;
    }
    flag = bit;
    return true;
}

// A count the rest of the stream can hold at `bitsEach` bits an entry.
bool ReadBoundedCount(NetBitStream& stream, std::size_t bitsEach, std::int32_t& count) {
    if (!stream.ReadInt32(count)) {
        return false;
    }
    // With 84 unread bits and 42 bits a member, a count of 2 passes and 3 is refused. This bounds
    // what the callers reserve or loop over by the size of the message.
    if (count < 0 || static_cast<std::size_t>(count) > stream.GetNumberOfUnreadBits() / bitsEach) {
        count = 0;
        return false;
    }
    return true;
}

bool ReadRelations(NetBitStream& stream, std::vector<std::int32_t>& relations) {
    std::int32_t count = 0;
    if (!ReadBoundedCount(stream, kRelationBits, count)) {
        return false;
    }
    relations.clear();
    relations.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t clanId = 0;
        if (!stream.ReadInt32(clanId)) {
            return false;
        }
        relations.push_back(clanId);
    }
    return true;
}

} // namespace

void ClanMember::ReadBits(NetBitStream& stream) {
    bool leader = false;
    bool online = false;
    if (ReadExpandedString(stream, name) && stream.ReadInt32(memberValue) && ReadFlag(stream, leader) &&
        ReadFlag(stream, online)) {
        // Both flags are stored together: when the online bit is missing, the leader bit already
        // read is dropped too.
        isLeader = leader;
        isOnline = online;
    }
}

ClanMember* Clan::FindMember(const std::string& memberName) {
    for (const std::unique_ptr<ClanMember>& member : members) {
        if (member->name == memberName) {
            return member.get();
        }
    }
    return nullptr;
}

std::string Clan::IconFrameName() const {
    return "clan/" + std::to_string(id);
}

void Clan::LoadIcon() {
    const std::string frameName = IconFrameName();
    if (engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName) != nullptr) {
        icon.Load(frameName);
    }
}

// What the icon was loaded with, not what the frame cache holds now: a frame
// that arrives later shows only after the next LoadIcon.
std::string Clan::GetIconName() const {
    return icon.GetFrameCount() > 0 ? IconFrameName() : std::string();
}

void Clan::ReadInner(NetBitStream& stream) {
    std::int32_t count = 0;
    if (!ReadBoundedCount(stream, kMinMemberBits, count)) {
        return;
    }
    // The old members go only once the count is accepted, so a refused count leaves the clan
    // unchanged. Pointers that FindMember gave out dangle after this.
    members.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<ClanMember> member = MakeOrFail<ClanMember>(__FILE__, "Clan::ReadInner", __LINE__);
        member->ReadBits(stream);
        // The half-read member is dropped, those before it stay, and the flags and relations keep
        // their earlier values.
        if (stream.IsFailed()) {
            return;
        }
        members.push_back(std::move(member));
    }
    if (stream.ReadInt32(clanFlags) && ReadRelations(stream, firstRelations)) {
        ReadRelations(stream, secondRelations);
    }
}

void ClanDispatcher::ReadClanOuter(NetBitStream& stream) {
    std::int32_t clanId = 0;
    if (!stream.ReadInt32(clanId) || clanId < 1 || clanId > kMaxClanId) {
        return;
    }
    // Built apart from the table, so a header cut short drops this object and leaves the table
    // untouched.
    std::unique_ptr<Clan> clan = MakeOrFail<Clan>(__FILE__, "ClanDispatcher::ReadClanOuter", __LINE__, clanId);
    std::int32_t flags = 0;
    if (!ReadExpandedString(stream, clan->name)) {
        return;
    }
    clan->LoadIcon();
    if (!stream.ReadInt32(flags)) {
        return;
    }
    clan->clanFlags = flags;
    LogToFile(kClanLog, "<< ReadClanOuter %s \n", clan->name.c_str());
    const auto position = static_cast<std::size_t>(clanId - 1);
    // A repeated header must not replace the clan, or the members and relations ReadInner stored
    // in it would be lost.
    if (position < clans_.size() && clans_[position] != nullptr && clans_[position]->name == clan->name) {
        return;
    }
    // Id 5 on a table of 2 gives position 4 and a new size of 5; positions 2 and 3 are null, which
    // GetClan passes on.
    if (clans_.size() <= position) {
        clans_.resize(position + 1);
    }
    // This destroys a clan that stood here, so pointers GetClan gave out for it end with it.
    clans_[position] = std::move(clan);
}

Clan* ClanDispatcher::GetClan(std::int32_t clanId) const {
    if (clanId < 1 || static_cast<std::size_t>(clanId) > clans_.size()) {
        return nullptr;
    }
    return clans_[static_cast<std::size_t>(clanId - 1)].get();
}
