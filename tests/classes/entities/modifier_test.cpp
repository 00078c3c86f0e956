#include "classes/entities/modifier.h"

#include "tests/classes/entities/item_test_support.h"

#include <gtest/gtest.h>

namespace {

class ModifierTest : public EntityTest {};

TEST_F(ModifierTest, RecordReadsEffectsInFileOrderAndCapsForgedCounts) {
    auto prototype = LoadPrototype(ModifierSpec(5, {{27, 1, 5.0f}, {2, 2, -10.0f}, {34, 0, 250.0f}}));
    auto* modifier = dynamic_cast<ModifierPrototype*>(prototype.get());
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(modifier->GetType(), 0x12000000u);
    EXPECT_EQ(modifier->effects, (Effects{{27, 1, 5.0f}, {2, 2, -10.0f}, {34, 0, 250.0f}}));

    std::unique_ptr<Entity> entity(modifier->CreateEntity());
    EXPECT_EQ(entity->GetType(), 0x22000000u);

    // A record cut inside the second effect keeps the complete first one:
    // the count is cut to the records that fit.
    entity_fixtures::ByteWriter head;
    entity_fixtures::WritePrototypeRecord(head, ModifierSpec(5, {}));
    const std::size_t effectsStart = head.Size();
    auto cut = LoadPrototype(ModifierSpec(5, {{27, 1, 5.0f}, {2, 2, -10.0f}}), effectsStart + 12 + 6);
    EXPECT_EQ(static_cast<ModifierPrototype*>(cut.get())->effects, (Effects{{27, 1, 5.0f}}));

    // A count far beyond the bytes neither allocates it nor reads on.
    entity_fixtures::ByteWriter forged;
    entity_fixtures::WritePrototypeRecord(forged, ModifierSpec(5, {}));
    std::vector<std::uint8_t> bytes = forged.Bytes();
    bytes.resize(bytes.size() - 4);
    for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0x7F}) {
        bytes.push_back(b);
    }
    FileReader reader;
    SetReaderBytes(reader, bytes);
    ModifierPrototype loaded;
    loaded.effects = {{1, 1, 1.0f}};
    loaded.Load(reader);
    EXPECT_TRUE(loaded.effects.empty());
}

TEST_F(ModifierTest, AppendEffectsByLevel) {
    ModifierPrototype modifier;
    modifier.effects = {{27, 1, 5.0f}, {2, 0, 1.0f}};
    const Effects existing = {{2, 2, 10.0f}, {27, 1, 1.0f}, {40, 1, 1.0f}};
    struct Case {
        std::int32_t level;
        Effects expected;
    };
    const Case cases[] = {
        // Level 1 goes to the end as it stands.
        {1, {{2, 2, 10.0f}, {27, 1, 1.0f}, {40, 1, 1.0f}, {27, 1, 5.0f}, {2, 0, 1.0f}}},
        // Level 0 adds nothing.
        {0, existing},
        // Other levels insert that many copies where the record sorts:
        // (27, add) before the existing (27, add), (2, set) after (2, multiply).
        {2, {{2, 2, 10.0f}, {2, 0, 1.0f}, {2, 0, 1.0f}, {27, 1, 5.0f}, {27, 1, 5.0f}, {27, 1, 1.0f}, {40, 1, 1.0f}}},
        // A level past the cap counts as the cap.
        {200, {}},
    };
    for (const Case& c : cases) {
        Effects list = existing;
        modifier.AppendEffects(list, c.level);
        if (c.level == 200) {
            EXPECT_EQ(list.size(), existing.size() + 2u * kMaxModifierLevel);
        } else {
            EXPECT_EQ(list, c.expected) << c.level;
        }
    }
}

TEST_F(ModifierTest, SortOrderWithinAStatIsOtherKindsMultiplyAddSet) {
    ModifierPrototype modifier;
    modifier.effects = {{7, 0, 1.0f}, {7, 1, 2.0f}, {7, 2, 3.0f}, {7, 9, 4.0f}, {6, 0, 5.0f}};
    Effects list;
    modifier.AppendEffects(list, 2);
    Effects expected = {{6, 0, 5.0f}, {6, 0, 5.0f}, {7, 9, 4.0f}, {7, 9, 4.0f}, {7, 2, 3.0f},
                        {7, 2, 3.0f}, {7, 1, 2.0f}, {7, 1, 2.0f}, {7, 0, 1.0f}, {7, 0, 1.0f}};
    EXPECT_EQ(list, expected);
}

TEST(EffectRecordTest, ApplyAndFormat) {
    struct Case {
        EffectRecord record;
        float applied; // to 200
        const char* text;
    };
    const Case cases[] = {
        {{27, 0, 50.0f}, 50.0f, "=+50"},
        {{27, 1, -5.0f}, 195.0f, "-5"},
        {{27, 2, 10.0f}, 220.0f, "+10^"},
        {{27, 2, 2.5f}, 205.0f, "+2.50^"},
        {{27, 7, 10.0f}, 200.0f, ""},
        // Fire time: shorter is better, so adds and multipliers show negated.
        {{51, 1, 0.25f}, 200.25f, "-0.25"},
        {{51, 0, 0.25f}, 0.25f, "=+0.25"},
        {{51, 2, -20.0f}, 160.0f, "+20^"},
        // Too large for an int: shown with decimals rather than wrapped.
        {{27, 1, 3.0e9f}, 3.0e9f + 200.0f, "+3000000000.00"},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ApplyEffectRecord(c.record, 200.0f), c.applied) << c.text;
        EXPECT_EQ(FormatEffectValue(c.record), c.text);
    }
}

} // namespace

namespace {

// A list built by level 1 keeps the order of its records, so it need not be
// sorted; a record of another level goes before the first record that does
// not sort before it.
TEST(ModifierInsertTest, RecordsGoInFrontOfTheFirstThatDoesNotSortBeforeThem) {
    ModifierPrototype modifier;
    modifier.effects = {{30, 1, 1.0f}};
    const struct {
        std::vector<EffectRecord> list;
        std::size_t at;
    } cases[] = {
        {{{50, 1, 0.0f}, {10, 1, 0.0f}}, 0},
        {{{10, 1, 0.0f}, {50, 1, 0.0f}, {20, 1, 0.0f}}, 1},
        {{{10, 1, 0.0f}, {20, 1, 0.0f}, {5, 1, 0.0f}, {7, 1, 0.0f}}, 4},
        {{}, 0},
    };
    for (const auto& c : cases) {
        std::vector<EffectRecord> list = c.list;
        modifier.AppendEffects(list, 2);
        std::vector<EffectRecord> expected = c.list;
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(c.at), 2, EffectRecord{30, 1, 1.0f});
        EXPECT_EQ(list, expected) << c.at;
    }
}

} // namespace
