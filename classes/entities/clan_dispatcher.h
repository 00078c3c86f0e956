#pragma once

#include "classes/common/sprite_shader.h"
#include "classes/entities/observers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetBitStream;

// Clans as the server describes them: one record per clan, kept in the
// world manager's clan table by id (the clan of id N at position N - 1).
// Main thread only.

// One member of a clan.
class ClanMember {
public:
    // string name, int32 value, then two bits: leader, online. A member cut
    // short keeps what it held for the fields not read.
    void ReadBits(NetBitStream& stream);

    std::string name;
    std::int32_t memberValue = 0;
    bool isLeader = false;
    bool isOnline = false;
};

class Clan : public Observers {
public:
    static constexpr std::int32_t kInitialFlags = 1;

    explicit Clan(std::int32_t clanId) : id(clanId) {}

    // The first member whose name equals `name` byte for byte; null for
    // none.
    ClanMember* FindMember(const std::string& name);
    // Shows the sprite frame "clan/<id>" when the sprite frames hold one;
    // the icon stays as it was otherwise.
    void LoadIcon();
    // That frame's name while the icon holds a frame; empty otherwise.
    std::string GetIconName() const;
    // Message 135 after its clan id: int32 n and n members (replacing the
    // old ones), int32 flags, then the two relation lists, each an int32
    // count and that many int32 clan ids. Counts are bounded by the bits
    // left; reading stops at the first field that is not there.
    void ReadInner(NetBitStream& stream);

    // 0 once the server deleted the clan.
    std::int32_t id = 0;
    std::string name;
    std::int32_t clanFlags = kInitialFlags;
    std::vector<std::unique_ptr<ClanMember>> members;
    // Clan ids this clan is at war (first) or in union (second) with.
    std::vector<std::int32_t> firstRelations;
    std::vector<std::int32_t> secondRelations;
    SpriteShader icon;

private:
    std::string IconFrameName() const;
};

class ClanDispatcher {
public:
    // Room the world manager keeps for clans from the start.
    static constexpr std::size_t kReservedClans = 1024;
    // The largest clan id a header may bring; a larger one would make the
    // table grow without bound.
    static constexpr std::int32_t kMaxClanId = 1 << 20;

    ClanDispatcher() { clans_.reserve(kReservedClans); }

    // Message 134: int32 id, string name, int32 flags. A header for a known
    // clan with the same name leaves it as it is; otherwise the new clan
    // replaces whatever stood at its position. A header cut short or with
    // an id outside 1..kMaxClanId stores nothing.
    void ReadClanOuter(NetBitStream& stream);
    // The clan of an id; null for 0, an id beyond the table or an empty
    // position.
    Clan* GetClan(std::int32_t clanId) const;
    std::size_t Size() const { return clans_.size(); }
    void Clear() { clans_.clear(); }

private:
    std::vector<std::unique_ptr<Clan>> clans_;
};
