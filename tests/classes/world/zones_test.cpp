/*
 * Parses small XML texts into a zone list and checks what the list makes of them. One group of
 * tests covers loading: types, ids, flags, the enabled state and replacement by a later load. The
 * other asks which zone holds a point, where overlapping, disabled and unnamed zones decide the
 * answer. The fixture keeps one document and one list, and each Load call refills both.
 */
#include "classes/world/zones.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace {

class ZonesTest : public ::testing::Test {
protected:
    // Loads the zones of a "Zones" element given as text.
    void Load(const std::string& zonesXml) {
        // A failed assertion leaves only this helper, not the calling test. Parsing again discards
        // the document's earlier content, so a test may load several times.
        ASSERT_EQ(document_.Parse(zonesXml.c_str()), tinyxml2::XML_SUCCESS) << zonesXml;
        list.Load(document_.FirstChildElement("Zones"));
    }
    // Uses the checked at(), so a wrong index throws instead of reading past the end.
    const Zone& At(std::size_t index) const { return *list.GetZones().at(index); }

    ZoneList list;

private:
    tinyxml2::XMLDocument document_;
};

TEST_F(ZonesTest, ReadsPlainAndInfluenceZones) {
    Load(R"(<Zones>
        <Zone Type="None" Id="7" Name="Harbour" X1="-100" Y1="-200" X2="300" Y2="400"/>
        <Zone Type="Influence" Id="3" Enable="0"><Damage Impact="2.5" Energy="-1.25"/></Zone>
        <Zone Type="Influence" Id="4"/>
    </Zones>)");
    ASSERT_EQ(list.GetZones().size(), 3u);
    // The highest id belongs to the first zone, which shows that the list takes the maximum and
    // not the last id.
    EXPECT_EQ(list.GetHighestId(), 7);

    EXPECT_EQ(At(0).type, Zone::kTypePlain);
    EXPECT_EQ(At(0).id, 7);
    EXPECT_EQ(At(0).name, "Harbour");
    EXPECT_EQ(At(0).flags, 0);
    EXPECT_TRUE(At(0).enabled);
    EXPECT_EQ(At(0).x1, -100);
    EXPECT_EQ(At(0).y1, -200);
    EXPECT_EQ(At(0).x2, 300);
    EXPECT_EQ(At(0).y2, 400);

    // A cast to a reference throws when the zone is not an InfluenceZone, so the class is tested
    // here as well.
    const auto& damaging = dynamic_cast<const InfluenceZone&>(At(1));
    EXPECT_EQ(damaging.type, Zone::kTypeInfluence);
    // The zone has no flag attribute; its Damage child alone sets this flag.
    EXPECT_EQ(damaging.flags, zone_flag::kDamage);
    EXPECT_FALSE(damaging.enabled);
    EXPECT_EQ(damaging.impact, 2.5f);
    EXPECT_EQ(damaging.energy, -1.25f);
    EXPECT_TRUE(damaging.name.empty());

    const auto& harmless = dynamic_cast<const InfluenceZone&>(At(2));
    // Without a Damage child the zone keeps its type but has no flag and no effect values.
    EXPECT_EQ(harmless.flags, 0);
    EXPECT_EQ(harmless.impact, 0.0f);
    EXPECT_EQ(harmless.energy, 0.0f);
}

TEST_F(ZonesTest, EachAttributeSetsItsFlagWhenItReadsAsANonZeroInteger) {
    struct Case {
        const char* attribute;
        const char* value;
        std::int32_t flags;
    };
    // The value is read as a leading decimal integer: " 5x" gives 5 and sets the flag, while
    // "0x10" stops at the x, gives 0 and does not. Text without a number leaves the flag unset.
    const Case cases[] = {
        {"Safe", "1", zone_flag::kSafe},
        {"Safe", "2", zone_flag::kSafe},
        {"Safe", "-3", zone_flag::kSafe},
        {"Safe", " 5x", zone_flag::kSafe},
        {"Safe", "yes", 0},
        {"Safe", "true", 0},
        {"Safe", "0", 0},
        {"Safe", "0x10", 0},
        {"Safe", "", 0},
        {"Pvp", "1", zone_flag::kPvp},
        {"NoTeleport", "1", zone_flag::kNoTeleport},
        {"NoEnterGame", "1", zone_flag::kNoEnterGame},
        {"ConstCrime", "1", zone_flag::kConstCrime},
        {"NoRecharge", "1", zone_flag::kNoRecharge},
        {"FutBox", "1", zone_flag::kFutBox},
        {"NoUseTeleportator", "1", zone_flag::kNoUseTeleportator},
        {"NoInitMonster", "1", zone_flag::kNoInitMonster},
        {"Damage", "1", 0}, // only a child element sets the damage flag
    };
    for (const Case& c : cases) {
        Load(std::string("<Zones><Zone Type=\"None\" ") + c.attribute + "=\"" + c.value + "\"/></Zones>");
        ASSERT_EQ(list.GetZones().size(), 1u);
        EXPECT_EQ(At(0).flags, c.flags) << c.attribute << "=" << c.value;
    }
}

TEST_F(ZonesTest, OnlyEnableReadingAsZeroDisables) {
    // The default is the reverse of the flags: a missing or unreadable value leaves the zone
    // enabled, and only a number equal to 0 turns it off.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {R"(Enable="0")", false},
        {R"(Enable="1")", true},
        {R"(Enable="off")", true},
        {R"(Enable="")", true},
    };
    for (const auto& [attribute, enabled] : cases) {
        Load(std::string("<Zones><Zone Type=\"None\" ") + attribute + "/></Zones>");
        EXPECT_EQ(At(0).enabled, enabled) << attribute;
    }
}

TEST_F(ZonesTest, ZonesOfUnknownOrMissingTypeAreSkipped) {
    Load(R"(<Zones>
        <Zone Type="none" Id="50"/>
        <Zone Id="60"/>
        <Zone Type="Influence " Id="70"/>
        <Area Type="None" Id="80"/>
        <Zone Type="None" Id="-4"/>
        <Zone Type="None" Id="5"/>
    </Zones>)");
    // Types match exactly, so a small letter or a trailing blank is enough to skip a zone, and so
    // is another element name. Skipped zones do not raise the highest id, while a negative id is
    // accepted.
    ASSERT_EQ(list.GetZones().size(), 2u);
    EXPECT_EQ(At(0).id, -4);
    EXPECT_EQ(list.GetHighestId(), 5);
}

TEST_F(ZonesTest, LoadingAgainReplacesTheList) {
    Load(R"(<Zones><Zone Type="None" Id="9"/><Zone Type="None" Id="2"/></Zones>)");
    Load(R"(<Zones><Zone Type="None" Id="-1"/></Zones>)");
    ASSERT_EQ(list.GetZones().size(), 1u);
    // The maximum starts again from 0 on each load, so the earlier 9 is forgotten and -1 does not
    // lower it.
    EXPECT_EQ(list.GetHighestId(), 0);
    // A missing element counts as an empty list and clears the old zones.
    list.Load(nullptr);
    EXPECT_TRUE(list.GetZones().empty());
}

TEST_F(ZonesTest, ZonesAreHalfOpen) {
    Load(R"(<Zones><Zone Type="None" Name="A" X1="0" Y1="0" X2="10" Y2="20"/></Zones>)");
    // The lower edges belong to the zone and the upper ones do not: x = 9 is inside, x = 10 is
    // outside. The zone has a name because the lookup below ignores unnamed ones.
    const struct {
        std::int32_t x;
        std::int32_t y;
        bool inside;
    } cases[] = {
        {0, 0, true}, {9, 19, true}, {10, 5, false}, {5, 20, false}, {-1, 5, false}, {5, -1, false}, {10, 20, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(At(0).Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(list.FindNamedZoneAt(c.x, c.y) != nullptr, c.inside) << c.x << "," << c.y;
    }
}

TEST_F(ZonesTest, NamedZoneLookupTakesTheLastEnabledNamedZone) {
    Load(R"(<Zones>
        <Zone Type="None" Id="1" Name="Wide" X1="0" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="2" Name="Inner" X1="10" Y1="10" X2="50" Y2="50"/>
        <Zone Type="None" Id="3" X1="20" Y1="20" X2="30" Y2="30"/>
        <Zone Type="Influence" Id="4" Name="Off" Enable="0" X1="40" Y1="40" X2="45" Y2="45"/>
    </Zones>)");
    // At (25, 25) the unnamed zone 3 is passed over and at (42, 42) the disabled zone 4, so both
    // give 2. The point (100, 100) lies on the open upper edge of zone 1.
    const struct {
        std::int32_t x;
        std::int32_t y;
        std::int32_t id; // 0: none
    } cases[] = {
        {5, 5, 1}, {15, 15, 2}, {25, 25, 2}, {42, 42, 2}, {60, 60, 1}, {100, 100, 0},
    };
    for (const auto& c : cases) {
        const Zone* zone = list.FindNamedZoneAt(c.x, c.y);
        EXPECT_EQ(zone != nullptr ? zone->id : 0, c.id) << c.x << "," << c.y;
    }
}

TEST_F(ZonesTest, PvpLookupPrefersTheLastEnabledZoneThenTheEarliestDisabledOne) {
    Load(R"(<Zones>
        <Zone Type="None" Id="1" Pvp="1" Enable="0" X1="0" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="2" Pvp="1" Enable="0" X1="0" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="3" Pvp="1" X1="50" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="4" Pvp="1" Enable="0" X1="50" Y1="0" X2="100" Y2="100"/>
        <Zone Type="None" Id="5" Pvp="1" Enable="0" X1="200" Y1="0" X2="300" Y2="100"/>
        <Zone Type="None" Id="6" Name="Open" X1="0" Y1="0" X2="400" Y2="100"/>
    </Zones>)");
    // At x = 60 zones 1 to 4 all hold the point; 3 wins as the only enabled one, although 4 comes
    // later.
    const struct {
        std::int32_t x;
        std::int32_t id; // 0: none
    } cases[] = {
        {10, 1},  // only disabled ones: the earliest
        {60, 3},  // an enabled one before a disabled later one
        {250, 5}, // a single disabled one
        {350, 0}, // no pvp zone, though a named zone holds the point
    };
    for (const auto& c : cases) {
        const Zone* zone = list.FindPvpZoneAt(c.x, 50);
        EXPECT_EQ(zone != nullptr ? zone->id : 0, c.id) << c.x;
    }
    // The named lookup at the same place finds zone 6, so the two lookups choose independently.
    EXPECT_EQ(list.FindNamedZoneAt(10, 50)->id, 6);
}

} // namespace
