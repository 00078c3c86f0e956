/*
 * Drives Active entities and their prototypes through loading, motions, dying, server variables,
 * network updates and changes of holder. Records are built as bytes from a spec, shortened or
 * altered where a test needs it, and read back through FileReader. Entities come from the
 * fixture's Make, and the fixture's world logs the calls they make, so tests can count them. Many
 * expected frames and hit points follow from WalkerSpec, so its numbers and those expectations
 * have to change together. Random draws come from one shared generator, which set-up seeds again
 * for each test.
 */
#include "classes/entities/active.h"

#include "classes/common/game_random.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/var_id.h"
#include "tests/classes/entities/entity_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using entity_fixtures::EntitySpec;
using entity_fixtures::PrototypeSpec;

// Builds the prototype that the fixture registers as walker. Two entries are there to be rejected:
// "stay", which differs from a known motion only in case, and "Bogus", whose false marks an action
// written without the words after its name. The frame ranges, the speeds and the 250 hit points
// reappear as expected values further down.
PrototypeSpec WalkerSpec(std::int32_t id) {
    PrototypeSpec spec;
    spec.classCode = 0x11100000u;
    spec.id = id;
    spec.name = "walker";
    spec.flags = prototype_flag::kGlobal | prototype_flag::kObject;
    spec.size[2] = 100.0f;
    spec.maxHitPoints = 250;
    spec.extraText = "extra";
    spec.motions = {{"Stay", 0, 10, 1.0f, 0}, {"stay", 90, 99, 1.0f, 0},  {"Walk", 11, 20, 1.0f, 0},
                    {"Run", 21, 30, 2.0f, 0}, {"Shoot", 31, 33, 1.0f, 0}, {"Death", 40, 44, 1.0f, 0},
                    {"Hit", 50, 52, 1.0f, 0}, {"Open", 60, 70, 0.5f, 0}};
    spec.actions = {{"Death", 3, 0}, {"Bogus", 0, 0, false}, {"Idle", 4, 1}};
    spec.deathPrototype = 0;
    spec.icon = 17;
    spec.defaultNation = 4;
    spec.altCellBit = 1;
    return spec;
}

class ActiveTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        walker = static_cast<ActivePrototype*>(AddPrototype(WalkerSpec(30)));
        GameRandom::Shared().Seed(1);
    }
    // Returns an entity owned by the caller, with its world set before InitEntity copies the
    // prototype's defaults into it. Make does not call EnterWorld or list the entity in
    // world.entitiesById; tests that look entities up by id do that themselves. Pass different ids
    // when a test needs more than one entity, since the default is the same each time.
    std::unique_ptr<Active> Make(ActivePrototype* prototype, std::uint32_t id = 0x80000001u) {
        std::unique_ptr<Active> active(static_cast<Active*>(prototype->CreateEntity()));
        active->SetWorld(&world);
        prototype->InitEntity(*active, 0);
        active->SetId(id);
        return active;
    }

    ActivePrototype* walker = nullptr;
};

TEST_F(ActiveTest, PrototypeRecordKeepsKnownNamesOnly) {
    EXPECT_EQ(ActivePrototype().GetFlags(), prototype_flag::kGlobal | prototype_flag::kObject);
    EXPECT_EQ(walker->GetFlags(), prototype_flag::kGlobal | prototype_flag::kObject);
    EXPECT_EQ(walker->maxHitPoints, 250);
    EXPECT_EQ(walker->extraText, "extra");
    ASSERT_EQ(walker->motions.size(), 7u) << "\"stay\" is not a motion name";
    // The rejected "stay" leaves no gap: Walk is third in the spec but lands at index 1.
    EXPECT_EQ(walker->motions[1], (MotionRecord{kMotionWalk, 11, 20, 1.0f, 0}));
    EXPECT_EQ(walker->motions[2], (MotionRecord{kMotionRun, 21, 30, 2.0f, 0}));
    ASSERT_EQ(walker->actions.size(), 2u);
    EXPECT_EQ(walker->actions[1], (ActionRecord{kActionIdle, 4, 1}));
    EXPECT_EQ(walker->icon, 17);
    EXPECT_EQ(walker->defaultNation, 4);
    EXPECT_EQ(walker->altCellBit, 1);
}

TEST_F(ActiveTest, AnUnknownActionNameEndsItsEntryAtTheName) {
    // "Bogus" is followed directly by "Idle": had two words been read after
    // it, the list would be out of step and the fields after it wrong.
    EXPECT_EQ(walker->actions[0], (ActionRecord{kActionDeath, 3, 0}));
    EXPECT_EQ(walker->deathPrototype, 0);
    EXPECT_EQ(walker->defaultNation, 4);
}

TEST_F(ActiveTest, ForgedListCountsStopAtTheData) {
    entity_fixtures::ByteWriter writer;
    PrototypeSpec spec = WalkerSpec(31);
    spec.motions.clear();
    spec.actions.clear();
    entity_fixtures::WritePrototypeRecord(writer, spec);
    std::vector<std::uint8_t> bytes = writer.Bytes();
    // The motion count sits 21 bytes before the end: count, action count,
    // death, icon, nation (4 each) and the cell byte.
    const std::size_t at = bytes.size() - 21;
    // Written low byte first, these four bytes make the count 0x7FFFFFFF, or 2147483647, with only
    // 17 bytes left behind it. Load must stop at the end of the data and not trust the count for a
    // loop or an allocation.
    bytes[at] = 0xFF;
    bytes[at + 1] = 0xFF;
    bytes[at + 2] = 0xFF;
    bytes[at + 3] = 0x7F;
    FileReader reader;
    SetReaderBytes(reader, bytes);
    ActivePrototype prototype;
    prototype.Load(reader);
    EXPECT_TRUE(prototype.motions.empty());
    EXPECT_EQ(reader.GetPosition(), reader.GetSize());
}

TEST_F(ActiveTest, AShortWordKeepsThePreviousEntrysValue) {
    PrototypeSpec spec = WalkerSpec(32);
    spec.motions = {{"Walk", 1, 2, 3.0f, 4}, {"Stay", 5, 6, 7.0f, 8}};
    spec.actions.clear();
    entity_fixtures::ByteWriter writer;
    entity_fixtures::WritePrototypeRecord(writer, spec);
    std::vector<std::uint8_t> bytes = writer.Bytes();
    // Cut inside the second entry's end word: its start is read, the words
    // after it keep the first entry's values. After the start come end,
    // speed and weight (4 each), then the action count, death, icon and
    // nation (4 each) and the cell byte.
    const std::size_t fromEndWord = 4 + 4 + 4 + 4 + 4 + 4 + 4 + 1;
    // Two of the end word's four bytes remain. A word that is only partly there counts as missing,
    // so the end stays 2 from Walk and does not become 6 or a mix of both.
    bytes.resize(bytes.size() - fromEndWord + 2);
    FileReader reader;
    SetReaderBytes(reader, bytes);
    ActivePrototype prototype;
    prototype.Load(reader);
    ASSERT_EQ(prototype.motions.size(), 2u);
    EXPECT_EQ(prototype.motions[1].kind, kMotionStay);
    EXPECT_EQ(prototype.motions[1].start, 5);
    EXPECT_EQ(prototype.motions[1].end, 2);
    EXPECT_EQ(prototype.motions[1].speed, 3.0f);
    EXPECT_EQ(prototype.motions[1].weight, 4);
}

TEST_F(ActiveTest, InitialisationTakesThePrototypesDefaults) {
    std::unique_ptr<Active> active = Make(walker);
    EXPECT_EQ(active->GetHitPoints(), 250);
    EXPECT_EQ(active->GetNation(), 4);
    EXPECT_EQ(active->GetMotionKind(), kMotionStay);
    EXPECT_EQ(active->GetSlot(), (SlotRecord{0, -1, 0, SlotRecord::kNotPlaced}));
    // The result is the 10 passed in plus the prototype's maximum of 250.
    EXPECT_FLOAT_EQ(active->GetStat(kStatMaxHitPoints, 10.0f, true), 260.0f);
    EXPECT_EQ(active->GetChanged(), 0u);
}

TEST_F(ActiveTest, RecordReadsEveryField) {
    EntitySpec spec;
    spec.classCode = class_code::kActive;
    spec.prototypeIndex = 30;
    spec.nation = 3;
    spec.hitPoints = 42;
    spec.text = "dropped";
    spec.stepCount = 9;
    spec.holder = 0x80000005;
    spec.slotKind = 1;
    spec.slotIndex = 8;
    spec.slotExtra = 6;
    spec.children = {0x80000002u, 0, 0x80000003u};
    entity_fixtures::ByteWriter writer;
    entity_fixtures::WriteEntityRecord(writer, spec);
    struct Case {
        std::size_t cut; // bytes cut from the end
        std::size_t children;
        std::int32_t extra;
    };
    // The record ends with the extra word, the child count and three children, 4 bytes each.
    // Cutting 4 bytes loses the last child, 12 all three, 16 the count as well, and 20 also the
    // extra word, which then reads as 0. The zero among the children is an empty place and still
    // counts towards the size.
    const Case cases[] = {{0, 3, 6}, {4, 2, 6}, {12, 0, 6}, {16, 0, 6}, {20, 0, 0}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = writer.Bytes();
        bytes.resize(bytes.size() - c.cut);
        FileReader reader;
        SetReaderBytes(reader, bytes);
        Active active;
        active.Load(reader);
        EXPECT_EQ(active.GetNation(), 3);
        EXPECT_EQ(active.GetHitPoints(), 42);
        EXPECT_EQ(active.GetStepCount(), 9);
        EXPECT_EQ(active.GetSlot().holder, 0x80000005u);
        EXPECT_EQ(active.GetSlot().index, 8);
        EXPECT_EQ(active.GetSlot().extra, c.extra) << c.cut;
        EXPECT_EQ(active.GetChildren().size(), c.children) << c.cut;
        EXPECT_TRUE(active.IsHeld());
    }
}

TEST_F(ActiveTest, MotionPriorities) {
    struct Case {
        const char* what;
        std::int32_t current;
        std::int32_t requested;
        bool result;
        std::int32_t kind;
    };
    // Result and kind are separate columns because true does not mean that the requested motion
    // plays: asking for Walk during Run reports true and keeps Run. Dance is refused because the
    // walker has no record for it.
    const Case cases[] = {
        {"Walk while Run plays keeps Run", kMotionRun, kMotionWalk, true, kMotionRun},
        {"Stay during Death is refused", kMotionDeath, kMotionStay, false, kMotionDeath},
        {"Hit interrupts Shoot", kMotionShoot, kMotionHit, true, kMotionHit},
        {"Shoot does not interrupt Hit", kMotionHit, kMotionShoot, false, kMotionHit},
        {"the same kind changes nothing", kMotionWalk, kMotionWalk, true, kMotionWalk},
        {"none always stops", kMotionDeath, kMotionNone, true, kMotionNone},
        {"a kind without a record is refused", kMotionStay, kMotionDance, false, kMotionStay},
        {"equal priorities switch", kMotionShoot, kMotionDeath, true, kMotionDeath},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Active> active = Make(walker);
        // Make leaves Stay playing. Stopping it first, which succeeds whatever plays, lets the
        // row's current motion start without being weighed against Stay.
        ASSERT_TRUE(active->SetMotion(kMotionNone, 1));
        ASSERT_TRUE(active->SetMotion(c.current, 1)) << c.what;
        EXPECT_EQ(active->SetMotion(c.requested, 1), c.result) << c.what;
        EXPECT_EQ(active->GetMotionKind(), c.kind) << c.what;
    }
}

TEST_F(ActiveTest, ModeThreeShowsTheLastFrameAtOnce) {
    std::unique_ptr<Active> active = Make(walker);
    active->SetFrame(5.0f);
    ASSERT_TRUE(active->SetMotion(kMotionDeath, 3));
    EXPECT_FLOAT_EQ(active->GetFrame(), 44.0f);
    EXPECT_FLOAT_EQ(active->GetBlendWeight(), 0.0f);
    // Death has to be stopped before it is asked for again, since a request for the kind already
    // playing changes nothing. Mode 1 then starts at Death's first frame, 40, and blends from the
    // old frame 5 at full weight.
    active->SetMotion(kMotionNone, 1);
    active->SetFrame(5.0f);
    ASSERT_TRUE(active->SetMotion(kMotionDeath, 1));
    EXPECT_FLOAT_EQ(active->GetFrame(), 40.0f);
    EXPECT_FLOAT_EQ(active->GetBlendFrame(), 5.0f);
    EXPECT_FLOAT_EQ(active->GetBlendWeight(), 1.0f);
}

TEST_F(ActiveTest, FindMotionDrawsByWeightFromTheSharedSeed) {
    // Each Stay record counts as its weight plus one, 1 + 3 + 7 = 11, so a record of weight 0 can
    // still be drawn. The Walk record between them takes no share.
    const std::vector<MotionRecord> list = {{kMotionStay, 0, 1, 1.0f, 0},
                                            {kMotionStay, 2, 3, 1.0f, 2},
                                            {kMotionWalk, 9, 9, 1.0f, 0},
                                            {kMotionStay, 4, 5, 1.0f, 6}};
    struct Case {
        std::uint32_t seed;
        std::int32_t start; // of the record drawn
    };
    // Weights 0, 2, 6 make a total of 11; the draw r picks x = r * 11 / 32767.
    const Case cases[] = {{2, 0}, {14, 2}, {1, 4}};
    for (const Case& c : cases) {
        GameRandom::Shared().Seed(c.seed);
        const MotionRecord* record = ActivePrototype::FindMotion(list, kMotionStay);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->start, c.start) << c.seed;
    }
    GameRandom::Shared().Seed(5);
    EXPECT_EQ(ActivePrototype::FindMotion(list, kMotionWalk)->start, 9);
    EXPECT_EQ(GameRandom::Shared().GetSeed(), 5u) << "a single record draws nothing";
    // A kind without a record gives null, so callers must check the result before they read frames
    // from it.
    EXPECT_EQ(ActivePrototype::FindMotion(list, kMotionDeath), nullptr);
}

TEST_F(ActiveTest, MotionStepReturnsToStayAndLoops) {
    std::unique_ptr<Active> active = Make(walker);
    active->SetMotion(kMotionShoot, 1); // frames 31..33, speed 1
    active->Tick();
    EXPECT_FLOAT_EQ(active->GetFrame(), 32.0f);
    EXPECT_EQ(active->GetMotionKind(), kMotionShoot);
    active->Tick(); // (int)(32 + 1) >= 33: back to Stay, whose frame advances
    EXPECT_EQ(active->GetMotionKind(), kMotionStay);
    EXPECT_FLOAT_EQ(active->GetFrame(), 1.0f);
    // A blend starts at weight 1, and the one step taken in the new Stay has used up 0.2 of it.
    EXPECT_FLOAT_EQ(active->GetBlendWeight(), 0.8f);
    // Stay is at frame 1 here, so nine steps bring it to 10 and the tenth goes past the end.
    for (int i = 0; i < 10; ++i) {
        active->Tick();
    }
    // The tenth step passes the end frame 10: the motion starts over at its
    // start and blends again.
    EXPECT_EQ(active->GetMotionKind(), kMotionStay);
    EXPECT_FLOAT_EQ(active->GetFrame(), 0.0f);
    EXPECT_FLOAT_EQ(active->GetBlendFrame(), 1.0f);
    // Two ticks before the loop and ten inside it: the count goes on through changes of motion.
    EXPECT_EQ(active->GetStepCount(), 12);
    EXPECT_FLOAT_EQ(active->GetBlendWeight(), 0.8f);
}

TEST_F(ActiveTest, ADyingObjectWithoutServerIdSinksAndIsRemoved) {
    std::unique_ptr<Active> active = Make(walker);
    active->Die();
    EXPECT_EQ(active->GetLifeStage(), Active::kLifeDead);
    EXPECT_EQ(active->GetMotionKind(), kMotionDeath);
    int steps = 0;
    std::vector<float> heights;
    // The cap of 200 keeps a failing run from looping for ever. A drop of 100 units at 2 a step
    // takes 50 steps and the frames of Death add a few more, which gives the bounds of 50 and 60
    // below.
    while (world.CallsNamed("Remove").empty() && steps < 200) {
        active->Tick();
        heights.push_back(active->GetStoredPosition().z);
        ++steps;
    }
    // Frames 40..44 play first; then 2 units a step until below -100.
    ASSERT_GE(heights.size(), 10u);
    EXPECT_NEAR(heights[6] - heights[7], 2.0f, 1e-4);
    EXPECT_GE(steps, 50);
    EXPECT_LE(steps, 60);
    ASSERT_EQ(world.CallsNamed("Remove").size(), 1u);
    // The unique_ptr still owns the entity after the Remove call, so its address can be compared
    // here.
    EXPECT_EQ(world.CallsNamed("Remove")[0].entity, active.get());
}

TEST_F(ActiveTest, ADyingEntityWithServerIdForgetsItAndWaits) {
    std::unique_ptr<Active> active = Make(walker);
    active->SetServerId(555);
    active->Die();
    // 80 ticks are more than the 60 allowed for the sinking entity above, so an empty Remove list
    // means that this one was kept, not that its time had not come.
    for (int i = 0; i < 80; ++i) {
        active->Tick();
    }
    EXPECT_TRUE(world.CallsNamed("Remove").empty());
    EXPECT_EQ(active->GetMotionKind(), kMotionNone);
    ASSERT_FALSE(world.forgottenServerIds.empty());
    EXPECT_EQ(world.forgottenServerIds.front(), 555);
}

TEST_F(ActiveTest, ScaleVariable) {
    struct Case {
        std::uint32_t value;
        engine::Vec3 factors;
        bool applied;
    };
    // The low byte is a divisor and the next three are x, y and z. 0x04020102 therefore gives 1/2,
    // 2/2 and 4/2, which is 0.5, 1 and 2. A divisor of 0 must leave the scale at 1 and the flag
    // unset, as dividing by it would spread infinity or NaN into position and radius.
    const Case cases[] = {
        {0x02010101u, {1, 1, 2}, true},
        {0x04020102u, {0.5f, 1, 2}, true},
        {0x02010100u, {1, 1, 1}, false}, // divisor byte 0
    };
    for (const Case& c : cases) {
        std::unique_ptr<Active> active = Make(walker);
        active->SetPosition({10, 20, 30}, true);
        active->SetServerVar(vars::object_scale, static_cast<std::int32_t>(c.value), true);
        EXPECT_EQ(active->HasFlag(entity_flag::kOwnScale), c.applied) << std::hex << c.value;
        EXPECT_FLOAT_EQ(active->GetScale().x, c.factors.x);
        EXPECT_FLOAT_EQ(active->GetScale().z, c.factors.z);
        // The scale also applies to a position set earlier: with a z factor of 2, the 30 given
        // above is stored as 60.
        EXPECT_FLOAT_EQ(active->GetStoredPosition().z, 30.0f * c.factors.z);
        EXPECT_FALSE(std::isnan(active->GetRadius()));
    }
}

TEST_F(ActiveTest, PrototypeChangeCarriesTheMotionPhase) {
    PrototypeSpec other = WalkerSpec(33);
    other.motions = {{"Stay", 100, 120, 1.0f, 0}, {"Open", 7, 7, 1.0f, 0}};
    auto* otherPrototype = static_cast<ActivePrototype*>(AddPrototype(other));
    PrototypeSpec flat = WalkerSpec(34);
    flat.motions = {{"Stay", 5, 5, 1.0f, 0}};
    auto* flatPrototype = static_cast<ActivePrototype*>(AddPrototype(flat));

    std::unique_ptr<Active> active = Make(walker);
    active->SetFrame(5.0f); // half way through Stay 0..10
    // The phase is (5 - 0) / 10 = 0.5, so the new Stay goes on at 100 + 0.5 * 20 = 110.
    active->ChangePrototype(otherPrototype);
    EXPECT_FLOAT_EQ(active->GetFrame(), 110.0f);
    EXPECT_FLOAT_EQ(active->GetBlendWeight(), 1.0f);

    active->ChangePrototype(walker);
    active->ChangePrototype(flatPrototype);
    std::unique_ptr<Active> back = Make(flatPrototype);
    back->SetFrame(5.0f);
    // Start and end are both 5, so working out the phase would divide 0 by 0. The motion has to
    // begin at frame 0 of the walker's Stay instead, with no NaN in the blend frame.
    back->ChangePrototype(walker); // the old Stay spans no frames
    EXPECT_FLOAT_EQ(back->GetFrame(), 0.0f);
    EXPECT_FALSE(std::isnan(back->GetBlendFrame()));
}

TEST_F(ActiveTest, HitPointsFollowTheMaximumWithFlagTwo) {
    std::unique_ptr<Active> active = Make(walker);
    active->SetParam(param_id::kHitPoints, 10.0f, 1);
    EXPECT_EQ(active->GetHitPoints(), 10);
    EXPECT_EQ(active->GetChanged(), param_id::kHitPoints);
    active->AddFlags(entity_flag::kHitPointsFollowMax);
    // With the flag set, mode 1 ignores the 3 and stores the maximum of 250. Mode 0 below stores
    // the 3 as given, although the flag is still on.
    active->SetParam(param_id::kHitPoints, 3.0f, 1);
    EXPECT_EQ(active->GetHitPoints(), 250);
    active->SetParam(param_id::kHitPoints, 3.0f, 0);
    EXPECT_EQ(active->GetHitPoints(), 3);
    // Converting NaN to an integer is undefined in C++, so it must be caught first; it counts as
    // 0.
    active->SetParam(param_id::kHitPoints, std::nanf(""), 0);
    EXPECT_EQ(active->GetHitPoints(), 0);
}

// Hit points come from the server as raw numbers: a jump across the whole
// int32 range must neither overflow the change nor lose the new value.
TEST_F(ActiveTest, HitPointsTakeExtremeServerValues) {
    std::unique_ptr<Active> active = Make(walker);
    active->SetParam(param_id::kHitPoints, 100.0f, 1);
    // -3.0e9 lies below the int32 minimum of -2147483648, so it has to be clamped before the
    // conversion. The step from there to the maximum is a change of 4294967295, which does not fit
    // in int32 either.
    active->SetParam(param_id::kHitPoints, -3.0e9f, 1);
    EXPECT_EQ(active->GetHitPoints(), std::numeric_limits<std::int32_t>::min());
    active->SetParam(param_id::kHitPoints, 3.0e9f, 1);
    EXPECT_EQ(active->GetHitPoints(), std::numeric_limits<std::int32_t>::max());
}

// Writes an update in the order in which ReadUpdate takes it: name, cell, nation, hit points,
// slot, variables. The stream holds no field tags, so the same mask must be passed to ReadUpdate,
// and a change of order or width has to be made on both sides. Nation and hit points are present
// whatever the mask; bit 0x8 only selects unsigned 16-bit hit points over signed 32-bit ones.
NetBitStream FullUpdate(std::uint8_t mask) {
    NetBitStream stream;
    if (mask & 0x1) {
        stream.WriteShortString("Scout");
    }
    if (mask & 0x2) {
        stream.WriteUInt16(1);
        stream.WriteUInt16(2);
    }
    stream.WriteUInt8(7); // nation
    if (mask & 0x8) {
        stream.WriteUInt16(300);
    } else {
        stream.WriteInt32(-5);
    }
    if (mask & 0x4) {
        stream.WriteUInt8(0x04 | 0x10 | 0x80); // extra follows, kind 1, byte index
        stream.WriteInt32(900);                // holder server id
        stream.WriteInt32(12);                 // extra
        stream.WriteUInt8(9);                  // index + 1
    }
    if (mask & 0x10) {
        stream.WriteUInt8(3);
        stream.WriteInt32(static_cast<std::int32_t>(vars::active_change_motion1.value));
        stream.WriteInt32(0x7F302001); // kind 1, frames 0x20..0x30, speed 1
        stream.WriteInt32(77);
        stream.WriteInt32(0);
        stream.WriteInt32(78);
        stream.WriteInt32(8);
    }
    return stream;
}

TEST_F(ActiveTest, ReadUpdateReadsEachMaskedField) {
    world.hasGrid = true;
    world.grid.cellSize = 10;
    world.grid.columns = 4;
    world.grid.rows = 4;
    world.grid.cells.assign(16, 0);
    Active holder;
    holder.SetId(0x80000009u);
    // Updates name holders by server id. This entry lets 900 resolve to the holder, so the pending
    // slot ends up with the entity id 0x80000009.
    world.entitiesByServerId.push_back({900, &holder});

    std::unique_ptr<Active> active = Make(walker);
    active->SetServerVar(77, 1, false);
    NetBitStream stream = FullUpdate(0x1 | 0x2 | 0x4 | 0x8 | 0x10);
    active->ReadUpdate(stream, 0x1 | 0x2 | 0x4 | 0x8 | 0x10);
    EXPECT_FALSE(stream.IsFailed());
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    EXPECT_EQ(active->GetName(), "Scout");
    EXPECT_EQ(active->GetChanged(), param_id::kName) << "parameters from updates are not notified";
    // Cell 1 in a grid of 10-unit cells becomes the middle of that cell, 1 * 10 + 5 = 15, and cell
    // 2 becomes 25.
    EXPECT_FLOAT_EQ(active->GetStoredPosition().x, 15.0f);
    EXPECT_FLOAT_EQ(active->GetStoredPosition().y, 25.0f);
    EXPECT_EQ(active->GetNation(), 7);
    EXPECT_EQ(active->GetHitPoints(), 300);
    EXPECT_EQ(active->GetPendingSlot(), (SlotRecord{1, 8, 12, 0x80000009u}));
    EXPECT_EQ(active->GetServerVars().Get(77), 1) << "a zero value leaves the variable";
    EXPECT_EQ(active->GetServerVars().Get(78), 8);
    ASSERT_NE(active->GetMotionOverrides(), nullptr);
    ASSERT_EQ(active->GetMotionOverrides()->size(), 1u);
    EXPECT_EQ(active->GetMotionOverrides()->front(), (MotionRecord{1, 0x20, 0x30, 1.0f, 0}));
    EXPECT_EQ(active->GetMotionKind(), kMotionNone);

    NetBitStream plain = FullUpdate(0);
    active->ReadUpdate(plain, 0);
    EXPECT_EQ(active->GetHitPoints(), -5);
    // Without bit 0x4 the kind, index and holder go back to 0, -1 and 0, while the extra value
    // keeps the 12 from the update before.
    EXPECT_EQ(active->GetPendingSlot(), (SlotRecord{0, -1, 12, 0}));
}

TEST_F(ActiveTest, ReadUpdateHolderFromThePlayerAndUnknownServerIds) {
    InstallServices([](EntityServices& services) {
        services.getInterfaceView = [] {
            EntityInterfaceView view;
            view.playerServerId = 41;
            view.holderServerId = 42;
            return view;
        };
    });
    struct Case {
        std::uint8_t f;
        std::uint32_t holder;
        std::int32_t kind;
    };
    // With bit 0x01 the holder is the player's server id, and with 0x02 it is the interface's
    // holder id, so the stream carries no holder word. The index is sent plus one, so the 0 byte
    // written below means -1. As neither id belongs to an entity, the server id itself is kept as
    // the holder.
    const Case cases[] = {{0x01 | 0x08 | 0x80, 41, 0}, {0x02 | 0x20 | 0x80, 42, 3}, {0x02 | 0x40 | 0x80, 42, 4}};
    for (const Case& c : cases) {
        std::unique_ptr<Active> active = Make(walker);
        NetBitStream stream;
        stream.WriteUInt8(1);
        stream.WriteInt32(10);
        stream.WriteUInt8(c.f);
        stream.WriteUInt8(0);
        active->ReadUpdate(stream, 0x4);
        EXPECT_FALSE(stream.IsFailed());
        EXPECT_EQ(active->GetPendingSlot().holder, c.holder) << "no entity has that server id";
        EXPECT_EQ(active->GetPendingSlot().kind, c.kind);
        EXPECT_EQ(active->GetPendingSlot().index, -1);
    }
}

TEST_F(ActiveTest, RefreshMovesBetweenHolderAndWorld) {
    std::unique_ptr<Active> box = Make(walker, 0x80000002u);
    std::unique_ptr<Active> item = Make(walker, 0x80000003u);
    // Slots and child lists store ids, not pointers, so both entities must be found by id before
    // either can hold the other.
    world.entitiesById = {{box->GetId(), box.get()}, {item->GetId(), item.get()}};
    item->EnterWorld();
    // Drops the calls logged by EnterWorld, so that the counts below cover only the moves between
    // holder and world.
    world.calls.clear();

    item->ApplySlotRecord({0, -1, 0, box->GetId()});
    EXPECT_EQ(box->GetChildren(), std::vector<std::uint32_t>({item->GetId()}));
    EXPECT_EQ(item->GetSlot(), (SlotRecord{0, 0, 0, box->GetId()}));
    EXPECT_TRUE(item->IsHeld());
    EXPECT_EQ(world.CallsNamed("RemoveIndex").size(), 1u);

    // The list grows to reach place 3, with zeros for the empty places, and the item's old place 0
    // is cleared so that it is not listed twice.
    item->ApplySlotRecord({0, 3, 0, box->GetId()});
    EXPECT_EQ(box->GetChildren(), std::vector<std::uint32_t>({0, 0, 0, item->GetId()}));

    item->ApplySlotRecord({0, -1, 0, 0});
    // Leaving the holder zeroes the place but does not shorten the list, so the other indexes keep
    // their meaning.
    EXPECT_EQ(box->GetChildren(), std::vector<std::uint32_t>({0, 0, 0, 0}));
    EXPECT_FALSE(item->IsHeld());
    EXPECT_EQ(item->GetSlot(), (SlotRecord{0, -1, 0, 0}));
    EXPECT_EQ(world.CallsNamed("AddIndex").size(), 1u);

    item->ApplySlotRecord({0, -7, 0, box->GetId()}); // a negative index other than -1 takes the first free place
    EXPECT_EQ(box->GetChildren()[0], item->GetId());
    item->ApplySlotRecord({0, -1, 0, 0x80000099u}); // a holder that does not exist: the world
    EXPECT_FALSE(item->IsHeld());
}

TEST_F(ActiveTest, PlayMotionAsStayBuildsAStayOverride) {
    std::unique_ptr<Active> active = Make(walker);
    // The top byte is the number of plays, 3, and the low byte names the motion. The record of
    // Open is copied under the kind Stay, the count moves to its own variable and the request
    // itself goes back to 0.
    active->SetServerVar(vars::active_play_motion_as_stay, 0x03000000 | kMotionOpen, true);
    EXPECT_EQ(active->GetServerVars().Get(vars::active_play_motion_as_stay), 0);
    EXPECT_EQ(active->GetServerVars().Get(vars::active_play_motion_as_stay_count), 3);
    ASSERT_NE(active->GetMotionOverrides(), nullptr);
    ASSERT_EQ(active->GetMotionOverrides()->size(), 1u);
    EXPECT_EQ(active->GetMotionOverrides()->front(), (MotionRecord{kMotionStay, 60, 70, 0.5f, 0}));
    ASSERT_TRUE(active->SetMotion(kMotionStay, 1));
    // Frame 60 shows that the override wins over the walker's own Stay, which starts at 0.
    EXPECT_EQ(active->GetMotion()->start, 60);

    // A low byte of 0 names no motion, so the two middle bytes give the frames themselves: start
    // 0x05 and end 0x10, or 5 and 16, at speed 1. A top byte of 0 counts as one play.
    active->SetServerVar(vars::active_play_motion_as_stay, 0x00100500, true);
    EXPECT_EQ(active->GetMotionOverrides()->front(), (MotionRecord{kMotionStay, 5, 16, 1.0f, 0}));
    EXPECT_EQ(active->GetServerVars().Get(vars::active_play_motion_as_stay_count), 1);
    active->SetMotion(kMotionStay, 1);
    // The played count runs out at the end of the Stay: the overrides go,
    // while the record playing stays valid.
    for (int i = 0; i < 12; ++i) {
        active->Tick();
    }
    EXPECT_TRUE(active->GetMotionOverrides()->empty());
    EXPECT_EQ(active->GetServerVars().Get(vars::active_play_motion_as_stay_count), 0);
    EXPECT_EQ(active->GetMotionKind(), kMotionStay);
}

TEST_F(ActiveTest, ShelterMarksSpiralRoundTheCell) {
    world.hasGrid = true;
    world.grid.cellSize = 10;
    world.grid.columns = 3;
    world.grid.rows = 3;
    world.grid.cells.assign(9, 0);
    PrototypeSpec spec = WalkerSpec(35);
    // The spiral has to stop once it has covered the grid; walking 2147483647 cells would write
    // outside the nine that exist or take far too long.
    spec.vars = {{vars::active_set_shelter, 0x7FFFFFFF}}; // more cells than the grid has
    auto* shelter = static_cast<ActivePrototype*>(AddPrototype(spec));
    std::unique_ptr<Active> active = Make(shelter);
    // Position 15, 15 falls in the middle cell of the 3 by 3 grid. It is set before EnterWorld,
    // which places the marks.
    active->SetPosition({15, 15, 0}, true);
    active->EnterWorld();
    for (std::uint16_t cell : world.grid.cells) {
        EXPECT_EQ(cell, 0x8000);
    }
    // Leaving has to undo the same cells that entering marked, or the grid would stay blocked out
    // by an entity that is gone.
    active->LeaveWorld();
    for (std::uint16_t cell : world.grid.cells) {
        EXPECT_EQ(cell, 0);
    }
}

} // namespace
