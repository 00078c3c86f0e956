/*
 * Tests heroes from the level tables up to parameters, stream updates, storage slots and premium
 * time. The fixture registers a hero prototype with id 600 and supplies the entry settings that a
 * new hero starts from. Setting experience also moves the level and the next threshold, and the
 * notify argument decides whether points are granted and changes marked. Several tests depend on
 * the order of calls, since pending changes reach the hero's holder when they are flushed.
 */
#include "classes/entities/hero.h"

#include "classes/common/net_bit_stream.h"
#include "classes/entities/game_entry_settings.h"
#include "classes/entities/hero_levels.h"
#include "tests/classes/entities/person_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using entity_fixtures::PrototypeSpec;

// The thresholds as the level tables list them, independently of the code.
constexpr double kThreshold1 = 42;
constexpr double kThreshold99 = 20719740928.0;
constexpr double kExtended100 = 21912561664.0;
constexpr double kExtended179 = 1341159505920.0;

// Gives the largest float under a positive value. The value is narrowed to float first, so the
// step is one float and not one double, which would vanish in the conversion.
float Below(double value) {
    return std::nextafter(static_cast<float>(value), 0.0f);
}

TEST(HeroLevelsTest, LevelsAtTheTableEdges) {
    // A threshold belongs to the level above it: 41.9 is still level 1 and 42 is level 2. Both
    // scales agree up to the 99th threshold; then the plain level stays at 100 until 1e16, while
    // the extended one climbs on to 180. Infinity and NaN end at the top level, and negative
    // experience at level 1.
    const struct {
        float experience;
        std::int32_t level;
        std::int32_t extended;
    } cases[] = {
        {-5.0f, 1, 1},
        {0.0f, 1, 1},
        {41.9f, 1, 1},
        {42.0f, 2, 2},
        {262.0f, 3, 3},
        {Below(kThreshold99), 99, 99},
        {static_cast<float>(kThreshold99), 100, 100},
        {Below(kExtended100), 100, 100},
        {static_cast<float>(kExtended100), 100, 101},
        {static_cast<float>(kExtended179), 100, 180},
        {Below(1e16), 100, 180},
        {1e16f, 101, 181},
        {std::numeric_limits<float>::infinity(), 101, 181},
        {std::numeric_limits<float>::quiet_NaN(), 101, 181},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LevelForExperience(c.experience), c.level) << c.experience;
        EXPECT_EQ(LevelForExperienceExtended(c.experience), c.extended) << c.experience;
    }
    // The threshold of level n is the experience that ends it, so level 1 ends at 42.
    EXPECT_EQ(HeroLevelThreshold(1), static_cast<float>(kThreshold1));
    EXPECT_EQ(HeroLevelThreshold(100), 1e16f);
    EXPECT_EQ(HeroLevelThresholdExtended(99), static_cast<float>(kThreshold99));
    EXPECT_EQ(HeroLevelThresholdExtended(180), 1e16f);
    // Both tables rise at every step.
    for (std::int32_t i = 1; i <= 180; ++i) {
        // The loop starts by comparing entry 0 with entry 1, so index 0 has to be a valid argument
        // too.
        EXPECT_LT(HeroLevelThresholdExtended(i - 1), HeroLevelThresholdExtended(i)) << i;
    }
}

class HeroTest : public PersonTest {
protected:
    void SetUp() override {
        PersonTest::SetUp();
        settings.startFreePoints = 12;
        settings.defaultPercent = 55;
        settings.pointsPerLevel = 5;
        InstallServices([this](EntityServices& services) {
            // Hands out the address of the fixture's own settings, so a test that changes them
            // affects heroes made later.
            services.getGameEntrySettings = [this] { return &settings; };
            services.refreshDialog = [this](const std::string& name) {
                interfaceCalls.push_back("Refresh " + name);
                return true;
            };
        });
        PrototypeSpec spec = PersonSpec(600);
        // The hero class code is what makes the static_cast in MakeHero valid.
        spec.classCode = 0x11111000u;
        spec.orderRecord = {0}; // the plain order's state
        spec.heroWord = 31;
        AddPrototype(spec);
    }
    Hero* MakeHero() { return static_cast<Hero*>(MakePerson(600)); }

    GameEntrySettings settings;
};

TEST_F(HeroTest, ANewHeroStartsFromTheRulesOfItsStay) {
    EXPECT_EQ(static_cast<HeroPrototype*>(GetPrototypeByIndex(600))->extraWord, 31);
    Hero* hero = MakeHero();
    EXPECT_EQ(hero->GetFreePoints(), 12);
    EXPECT_EQ(hero->GetPercent(), 55);
    EXPECT_EQ(hero->GetLevel(), 1);
    EXPECT_EQ(hero->GetNextLevelExperience(), 42.0f);
    EXPECT_EQ(hero->GetOrder()->GetKind(), kOrderPlain);
    // Without services there are no entry settings, so the hero built next has 0 points and 70
    // percent instead of 12 and 55.
    SetEntityServices({});
    Hero plain;
    EXPECT_EQ(plain.GetFreePoints(), 0) << "before any stay the defaults hold";
    EXPECT_EQ(plain.GetPercent(), 70);
}

TEST_F(HeroTest, ParametersAreClamped) {
    // Two rules are mixed here. Levels, skills and percent are pulled to the nearest limit, as 150
    // becomes level 101. Paid amount, money and experience outside their range are refused, so
    // 60000 leaves the initial 0 while 50000 is stored. Grade accepts negative numbers.
    const struct {
        std::uint32_t id;
        float value;
        float stored;
    } cases[] = {
        {hero_param::kLevel, 150, 101},
        {hero_param::kPrecision, 300, 255},
        {hero_param::kEngineering, -4, 0},
        {hero_param::kWeaponSkill, 400, 300},
        {hero_param::kEnergySkill, 299, 299},
        {hero_param::kPaidAmount, 60000, 0},
        {hero_param::kPaidAmount, 50000, 50000},
        {hero_param::kPercent, 150, 100},
        {hero_param::kPercent, -3, 0},
        {hero_param::kMoney, 1e9f, 1e9f},
        {hero_param::kMoney, 3e9f, 0},
        {hero_param::kMoney, -5, 0},
        {hero_param::kMoney, std::numeric_limits<float>::quiet_NaN(), 0},
        {hero_param::kMoney, std::numeric_limits<float>::infinity(), 0},
        {hero_param::kExperience, 2e16f, 0},
        {hero_param::kGrade, -7, -7},
    };
    for (const auto& c : cases) {
        // A new hero for each row, so that a refused value shows as the initial 0 and not as a
        // leftover from the row before.
        Hero* hero = MakeHero();
        hero->SetParam(c.id, c.value, 0);
        EXPECT_EQ(hero->GetParam(c.id), c.stored) << std::hex << c.id << " " << c.value;
    }
}

TEST_F(HeroTest, ExperienceRaisesTheLevelAndGrantsPointsWhenNotified) {
    Hero* hero = MakeHero();
    hero->SetParamEx(hero_param::kExFlag2, 1, 0);
    hero->SetParam(hero_param::kExperience, 300, 1); // past 42 and 262: level 3
    EXPECT_EQ(hero->GetLevel(), 3);
    EXPECT_EQ(hero->GetNextLevelExperience(), 934.0f);
    // Two levels gained, from 1 to 3, give 4 points each with the flag set above: 12 + 8 = 20.
    EXPECT_EQ(hero->GetFreePoints(), 12 + 2 * (5 - 1));
    // The mask leaves out other bits, so the check says that these four are marked, not that
    // nothing else is.
    EXPECT_EQ(hero->GetChanged() & (32 | 64 | 128 | 256), 32u | 64u | 128u | 256u);

    Hero* quiet = MakeHero();
    quiet->SetParam(hero_param::kExperience, 300, 0);
    // The level follows the experience even without notify; just the points and the change marks
    // depend on it.
    EXPECT_EQ(quiet->GetLevel(), 3);
    EXPECT_EQ(quiet->GetFreePoints(), 12) << "without notify no points are granted";
    EXPECT_EQ(quiet->GetChanged(), 0u);
}

TEST_F(HeroTest, ExtendedParameters) {
    Hero* hero = MakeHero();
    hero->SetParamEx(hero_param::kExLevel2, 300, 1);
    EXPECT_EQ(hero->GetLevel2(), 44) << "the low byte, 300 & 0xFF";
    hero->SetParamEx(hero_param::kExLevel2, 230, 1);
    // 230 fits in a byte, so it is not wrapped as 300 was, but it is then limited to 101.
    EXPECT_EQ(hero->GetLevel2(), 101);
    hero->SetParamEx(hero_param::kExExperience2, 1000, 1);
    // The second experience sets the second level from the table: 1000 is past 934, which gives 4
    // and replaces the 101.
    EXPECT_EQ(hero->GetLevel2(), 4);
    hero->SetParamEx(hero_param::kExExperience2, 2e11f, 1);
    // 2e11 is refused and the earlier 1000 stays.
    EXPECT_EQ(hero->GetExperience2(), 1000.0f);
    hero->SetParamEx(hero_param::kExFlag2, 7, 1);
    EXPECT_EQ(hero->GetFlag2(), 1);
    // Too large for a signed 32-bit integer but exact as a float, so a signed conversion on the
    // way would show.
    hero->SetParamEx(hero_param::kExWord, 4000000000.0f, 1);
    EXPECT_EQ(hero->GetExWord(), 4000000000u);
    hero->SetParamEx(0x20000, 77, 1);
    EXPECT_EQ(hero->GetParamEx(0x20000), 77.0f);
    // 0x20000 has index 10 in HeroStats::IndexOfParam, and the value is stored in the extras under
    // that key.
    EXPECT_EQ(hero->GetStats().extra.Find(10) != nullptr, true);
    hero->SetParamEx(0x20000, 2e16f, 1);
    EXPECT_EQ(hero->GetParamEx(0x20000), 77.0f);
    EXPECT_EQ(hero->GetChangedEx(), 1u | 2u | 4u | 8u | 0x20000u);
}

TEST_F(HeroTest, TheHolderHearsOfLevelGradeNationAndFlag) {
    RobotDouble* robot = MakeRobot(600);
    Hero* hero = MakeHero();
    // The last slot field is the id of the holder; it links the hero to the robot.
    hero->SetSlot({0, 0, 0, robot->GetId()});
    // Taken as a baseline, because earlier set-up may already have marked the robot.
    const std::int32_t flushes = robot->staleMarks;
    hero->SetParam(hero_param::kLevel, 7, 1);
    hero->SetParam(hero_param::kGrade, 3, 1);
    hero->SetParam(param_id::kNation, 4, 1);
    hero->SetParamEx(hero_param::kExFlag2, 1, 1);
    EXPECT_EQ(robot->GetNation(), 4);
    // Passing on level, grade, nation and flag must not by itself cause a rebuild of the stats.
    EXPECT_EQ(robot->staleMarks, flushes);
    hero->SetParam(hero_param::kArmourSkill, 20, 1);
    hero->FlushChanges();
    EXPECT_EQ(robot->staleMarks, flushes + 1) << "a skill change makes the robot rebuild its stats";
    hero->SetParam(hero_param::kFreePoints, 20, 1);
    hero->FlushChanges();
    // Free points do not affect the robot's stats, so this flush adds no mark.
    EXPECT_EQ(robot->staleMarks, flushes + 1);
}

// Writes a complete hero update. The order and width of the writes are the wire format that
// ReadUpdate expects, so a new field has to be added at the same place in both. Floats are sent as
// their raw 32 bits.
NetBitStream HeroUpdate(float experience, float next, std::uint8_t mask) {
    NetBitStream stream;
    stream.WriteUInt8(1);  // nation
    stream.WriteInt32(50); // hit points
    stream.WriteUInt32(std::bit_cast<std::uint32_t>(experience));
    stream.WriteUInt32(std::bit_cast<std::uint32_t>(next));
    stream.WriteUInt32(std::bit_cast<std::uint32_t>(1000.0f)); // second experience
    stream.WriteUInt32(9);                                     // grade
    stream.WriteUInt32(123456);                                // money
    stream.WriteUInt32(400);                                   // paid amount
    stream.WriteUInt16(33);                                    // free points
    stream.WriteUInt8(80);                                     // percent
    stream.WriteUInt32(0x4B3C6428u);                           // four progress bytes, not exact as a float
    stream.WriteUInt8(1);                                      // flag
    for (int i = 0; i < 4; ++i) {
        stream.WriteUInt8(static_cast<std::uint8_t>(10 + i));
    }
    for (int i = 0; i < 5; ++i) {
        stream.WriteUInt16(static_cast<std::uint16_t>(100 + i));
    }
    // One extra follows: key 3 with the value -8.
    stream.WriteUInt8(1);
    stream.WriteUInt8(3);
    stream.WriteInt32(-8);
    stream.WriteUInt32(240); // premium minutes
    stream.WriteUInt8(2);    // premium kind
    (void)mask;
    return stream;
}

TEST_F(HeroTest, UpdateReadsEveryFieldInOrder) {
    Hero* hero = MakeHero();
    // The mark sent, 262, is already behind the experience of 300, so the hero must take 934 from
    // the table.
    NetBitStream stream = HeroUpdate(300.0f, 262.0f, 0x20);
    hero->ReadUpdate(stream, 0x20);
    EXPECT_FALSE(stream.IsFailed());
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    EXPECT_EQ(hero->GetExperience(), 300.0f);
    EXPECT_EQ(hero->GetLevel(), 3);
    EXPECT_EQ(hero->GetNextLevelExperience(), 934.0f) << "an experience past the mark raises it from the table";
    EXPECT_EQ(hero->GetExperience2(), 1000.0f);
    EXPECT_EQ(hero->GetLevel2(), 4);
    EXPECT_EQ(hero->GetGrade(), 9);
    EXPECT_EQ(hero->GetMoney(), 123456);
    EXPECT_EQ(hero->GetPaidAmount(), 400);
    EXPECT_EQ(hero->GetFreePoints(), 33);
    EXPECT_EQ(hero->GetPercent(), 80);
    // Floats of this size are 128 apart, so passing the word through one would lose the low bits
    // of 0x28.
    EXPECT_EQ(hero->GetExWord(), 0x4B3C6428u) << "every byte as sent";
    EXPECT_EQ(hero->GetFlag2(), 1);
    EXPECT_EQ(hero->GetStats().bytes[3], 13);
    EXPECT_EQ(hero->GetStats().words[4], 104);
    EXPECT_EQ(*hero->GetStats().extra.Find(3), -8);
    // Comes from bit 0x20 of the mask, not from the stream; the second hero is read with mask 0
    // and has it cleared.
    EXPECT_TRUE(hero->GetUpdateFlag());
    EXPECT_EQ(hero->GetPremiumMinutes(), 240);
    EXPECT_EQ(hero->GetPremiumKind(), 2);
    EXPECT_EQ(hero->GetChanged(), 0u) << "update values are not notified";

    Hero* behind = MakeHero();
    // At 100 the table would give 262 as the next threshold, so keeping 934 shows that the sent
    // mark is used.
    NetBitStream below = HeroUpdate(100.0f, 934.0f, 0);
    behind->ReadUpdate(below, 0);
    EXPECT_EQ(behind->GetNextLevelExperience(), 934.0f) << "an experience below the mark leaves it as sent";
    EXPECT_FALSE(behind->GetUpdateFlag());

    Hero* cut = MakeHero();
    NetBitStream shortStream;
    shortStream.WriteUInt8(1);
    shortStream.WriteInt32(50);
    shortStream.WriteUInt32(std::bit_cast<std::uint32_t>(300.0f));
    cut->ReadUpdate(shortStream, 0);
    // The experience itself arrived complete, but nothing is stored because the fields after it
    // are missing.
    EXPECT_EQ(cut->GetExperience(), 0.0f) << "a cut record changes none of the hero's values";
}

TEST_F(HeroTest, StorageSlotsAndTheirMergedLists) {
    Hero* hero = MakeHero();
    Hero* other = MakeHero();
    Active a, b, c, d;
    a.SetId(11);
    b.SetId(12);
    c.SetId(13);
    d.SetId(14);
    // Index -1 asks for the first free place: the first active gets 0 and the second gets 1.
    hero->AttachToSlot({3, -1, 0, hero->GetId()}, a);
    hero->AttachToSlot({3, -1, 0, hero->GetId()}, b);
    EXPECT_EQ(*hero->GetChildList(3, 0), (std::vector<std::uint32_t>{11, 12}));
    EXPECT_EQ(b.GetSlot().index, 1);
    // Detaching leaves a gap and does not move the others, so the index of b stays valid.
    hero->DetachFromSlot(a);
    hero->AttachToSlot({3, -1, 0, hero->GetId()}, d);
    EXPECT_EQ(*hero->GetChildList(3, 0), (std::vector<std::uint32_t>{14, 12})) << "the first free entry is reused";
    hero->AttachToSlot({4, 2, 5, hero->GetId()}, c);
    // An explicit index 2 in an empty list fills places 0 and 1 with 0, which means a free entry.
    EXPECT_EQ(*hero->GetChildList(4, 5), (std::vector<std::uint32_t>{0, 0, 13}));
    // A list that has not been used is empty, not null.
    EXPECT_TRUE(hero->GetChildList(4, 6)->empty());
    EXPECT_TRUE(hero->GetChildList(3, 5)->empty());
    other->AttachToSlot({4, 0, 9, other->GetId()}, a);

    std::vector<std::uint32_t>* merged = hero->GetChildList(6, 0);
    ASSERT_NE(merged, nullptr);
    // Kind 6 gathers the ids held under kind 4 whatever their third slot field, and skips the free
    // entries, so {0, 0, 13} becomes {13}.
    EXPECT_EQ(*merged, (std::vector<std::uint32_t>{13}));
    EXPECT_EQ(*other->GetChildList(6, 0), (std::vector<std::uint32_t>{11}));
    EXPECT_EQ(*hero->GetChildList(5, 0), std::vector<std::uint32_t>{});
    // The pointer from the earlier call must still show its own result, so merged lists cannot
    // share one buffer between heroes or kinds.
    EXPECT_EQ(*merged, (std::vector<std::uint32_t>{13})) << "another hero's or kind's list leaves this one";
    EXPECT_EQ(*hero->GetChildList(6, 0), (std::vector<std::uint32_t>{13})) << "a second call does not empty it";
    EXPECT_EQ(hero->CollectStorage(6), (std::vector<std::uint32_t>{13}));

    Hero copy;
    hero->CopyTo(copy);
    EXPECT_EQ(*copy.GetChildList(4, 5), (std::vector<std::uint32_t>{0, 0, 13}));
    // Storage lists are copied, but the order is not.
    EXPECT_EQ(copy.GetOrder(), nullptr);
}

TEST_F(HeroTest, PremiumTime) {
    Hero* hero = MakeHero();
    // With no time left a deduction changes nothing, so the dialog is not refreshed either.
    hero->AddPremiumTime(-5);
    EXPECT_EQ(hero->GetPremiumMinutes(), 0);
    EXPECT_TRUE(interfaceCalls.empty());
    hero->AddPremiumTime(30);
    hero->AddPremiumTime(-5);
    EXPECT_EQ(hero->GetPremiumMinutes(), 25);
    // Both effective changes, 30 and then -5, refresh the dialog, which gives two entries.
    EXPECT_EQ(interfaceCalls, (std::vector<std::string>{"Refresh ParamsHero", "Refresh ParamsHero"}));
}

} // namespace
