/*
 * Builds clan messages by hand in a NetBitStream, feeds them to the clan table and to a single
 * clan, and checks what is kept. Outer headers (id, name, flags) decide which places of the table
 * hold a clan; inner messages fill one clan with members, flags and two relation lists. The two
 * writers fix the field order the readers expect, so a change of the wire format has to be made
 * here as well.
 */
#include "classes/entities/clan_dispatcher.h"

#include "classes/common/net_bit_stream.h"

#include <gtest/gtest.h>

namespace {

NetBitStream Header(std::int32_t id, const char* name, std::int32_t flags) {
    NetBitStream s;
    s.WriteInt32(id);
    s.WriteString(name);
    s.WriteInt32(flags);
    return s;
}

void WriteMember(NetBitStream& s, const char* name, std::int32_t value, bool leader, bool online) {
    s.WriteString(name);
    s.WriteInt32(value);
    s.WriteBit(leader);
    s.WriteBit(online);
}

TEST(ClanDispatcherTest, HeadersGrowTheTableAndReplaceOnlyARenamedClan) {
    ClanDispatcher clans;
    // Ids count from 1: a header for clan 3 makes the table three places long and leaves places 1
    // and 2 null.
    NetBitStream first = Header(3, "Wolves", 2);
    clans.ReadClanOuter(first);
    ASSERT_EQ(clans.Size(), 3u);
    EXPECT_EQ(clans.GetClan(1), nullptr);
    EXPECT_EQ(clans.GetClan(4), nullptr);
    EXPECT_EQ(clans.GetClan(0), nullptr);
    Clan* wolves = clans.GetClan(3);
    ASSERT_NE(wolves, nullptr);
    EXPECT_EQ(wolves->clanFlags, 2);
    // Leaves a mark on the stored clan, so that a later replacement shows up as an empty list.
    wolves->firstRelations.push_back(7);

    NetBitStream same = Header(3, "Wolves", 5);
    clans.ReadClanOuter(same);
    EXPECT_EQ(clans.GetClan(3), wolves);
    // A header with an unchanged name is ignored as a whole, so the flags stay 2 and do not become
    // 5.
    EXPECT_EQ(wolves->clanFlags, 2);

    NetBitStream renamed = Header(3, "Bears", 5);
    clans.ReadClanOuter(renamed);
    ASSERT_NE(clans.GetClan(3), nullptr);
    EXPECT_EQ(clans.GetClan(3)->name, "Bears");
    EXPECT_TRUE(clans.GetClan(3)->firstRelations.empty());
}

TEST(ClanDispatcherTest, BadOrCutHeadersStoreNothing) {
    ClanDispatcher clans;
    for (const std::int32_t id : {0, -1, ClanDispatcher::kMaxClanId + 1}) {
        NetBitStream s = Header(id, "X", 1);
        clans.ReadClanOuter(s);
    }
    NetBitStream full = Header(2, "Cut", 1);
    // Two bytes short, the flags field is half there: id and name are complete, yet they must not
    // be enough to store a clan.
    NetBitStream cut(full.GetData(), full.GetNumberOfBytesUsed() - 2, true);
    clans.ReadClanOuter(cut);
    EXPECT_EQ(clans.Size(), 0u);
}

TEST(ClanDispatcherTest, InnerDetailsReplaceMembersAndRelations) {
    Clan clan(1);
    clan.members.push_back(std::make_unique<ClanMember>());
    NetBitStream s;
    s.WriteInt32(3);
    WriteMember(s, "Ann", 4, true, false);
    WriteMember(s, "ann", 5, false, true);
    WriteMember(s, "Ann", 6, false, false);
    s.WriteInt32(9);
    s.WriteInt32(1);
    s.WriteInt32(12);
    s.WriteInt32(2);
    s.WriteInt32(13);
    s.WriteInt32(14);
    clan.ReadInner(s);
    ASSERT_EQ(clan.members.size(), 3u);
    EXPECT_TRUE(clan.members[0]->isLeader);
    EXPECT_TRUE(clan.members[1]->isOnline);
    EXPECT_EQ(clan.clanFlags, 9);
    EXPECT_EQ(clan.firstRelations, std::vector<std::int32_t>{12});
    EXPECT_EQ(clan.secondRelations, (std::vector<std::int32_t>{13, 14}));
    // Exact bytes, and the first of two equal names.
    EXPECT_EQ(clan.FindMember("Ann"), clan.members[0].get());
    EXPECT_EQ(clan.FindMember("ann"), clan.members[1].get());
    EXPECT_EQ(clan.FindMember("AN"), nullptr);

    NetBitStream empty;
    empty.WriteInt32(0);
    clan.ReadInner(empty);
    EXPECT_TRUE(clan.members.empty());
}

TEST(ClanDispatcherTest, CountsBeyondTheMessageReadNothing) {
    Clan clan(1);
    clan.members.push_back(std::make_unique<ClanMember>());
    NetBitStream s;
    // The count claims 2147483647 members while one follows; the read has to give up before it
    // clears the member already in place.
    s.WriteInt32(0x7FFFFFFF);
    WriteMember(s, "Ann", 4, true, false);
    clan.ReadInner(s);
    EXPECT_EQ(clan.members.size(), 1u);
}

} // namespace
