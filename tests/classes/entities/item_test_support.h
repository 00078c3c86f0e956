/*
 * Builds prototype records and live entities for tests. A block builder turns field values into
 * raw bytes, ItemSpec wraps those bytes in a prototype spec, and once a test has a prototype made
 * from that spec, MakeItem creates an item from it and enters it in the recording world.
 * ModifierSpec plays the same part for modifiers, whose record carries effects in place of a class
 * block. The blocks hold no names or tags, so a value is known only by its position.
 */
#pragma once

#include "classes/entities/item.h"
#include "classes/entities/modifier.h"
#include "tests/classes/entities/entity_test_support.h"

#include <cstdint>
#include <memory>
#include <vector>

// The effects an item or a modifier lists.
using Effects = std::vector<EffectRecord>;

// Prototype records of items and modifiers, laid out field by field as the
// prototype table holds them.

struct WeaponFields {
    std::int32_t impactMin = 10;
    std::int32_t impactMax = 20;
    std::int32_t energyMin = 0;
    std::int32_t energyMax = 0;
    std::int32_t shotCost = 3;
    std::int32_t rangeMin = 100;
    std::int32_t rangeMax = 900;
    std::int32_t weaponKind = 0;
    std::int32_t magazine = 0;
    float damageArea = 0.0f;
    std::int32_t fireTimeMs = 1000;
};

inline std::vector<std::uint8_t> WeaponBlock(const WeaponFields& w) {
    entity_fixtures::ByteWriter b;
    b.I32(w.impactMin);
    b.I32(w.impactMax);
    b.I32(w.energyMin);
    b.I32(w.energyMax);
    b.I32(w.shotCost);
    // The literals stand for fields no test varies through `w`, but they must still be written:
    // leaving one out, or changing its width, would shift every field after it.
    b.U8(1);
    b.U8(2);
    b.U8(3);
    b.I32(w.rangeMin);
    b.I32(w.rangeMax);
    b.U8(4);
    b.U8(5);
    b.I32(w.weaponKind);
    b.I32(6);
    b.I32(7);
    b.I32(w.magazine);
    b.I32(2);    // trail count
    b.F32(0.5f); // trail spread
    b.I32(301);  // shot effect
    b.I32(302);  // hit effect
    b.I32(303);  // trail effect
    b.F32(w.damageArea);
    b.I32(w.fireTimeMs);
    b.U8(8);
    b.I32(9);
    b.I32(10);
    b.U8(11);
    return b.Bytes();
}

// Int32 fields, then optional trailing bytes: the blocks of the plain
// classes.
inline std::vector<std::uint8_t> IntBlock(const std::vector<std::int32_t>& ints,
                                          const std::vector<std::uint8_t>& bytes = {}) {
    entity_fixtures::ByteWriter b;
    // All integers come before the first byte, so a block that mixes the two widths midway, as a
    // weapon's does, can't be built this way.
    for (std::int32_t v : ints) {
        b.I32(v);
    }
    for (std::uint8_t v : bytes) {
        b.U8(v);
    }
    return b.Bytes();
}

inline std::vector<std::uint8_t> AmmunitionBlock(std::int32_t weaponKind, std::int32_t capacity, float impactBonus,
                                                 float energyBonus) {
    entity_fixtures::ByteWriter b;
    b.I32(weaponKind);
    b.I32(capacity);
    b.F32(impactBonus);
    b.F32(energyBonus);
    return b.Bytes();
}

// The caller must pair `itemClass` with a block laid out for that class, since the two are passed
// on here without being compared.
inline entity_fixtures::PrototypeSpec ItemSpec(std::int32_t id, std::int32_t itemClass,
                                               std::vector<std::uint8_t> block) {
    entity_fixtures::PrototypeSpec spec;
    spec.classCode = 0x11140000u;
    spec.id = id;
    spec.name = "item" + std::to_string(id);
    spec.maxHitPoints = 100;
    spec.itemClass = itemClass;
    spec.category = 1;
    spec.unitWeight = 12;
    spec.price = 400;
    spec.jetPrice = 7;
    spec.robotCase = 4;
    spec.itemClassBlock = std::move(block);
    return spec;
}

inline entity_fixtures::PrototypeSpec ModifierSpec(std::int32_t id, std::vector<entity_fixtures::EffectSpec> effects) {
    entity_fixtures::PrototypeSpec spec;
    spec.classCode = 0x12000000u;
    spec.id = id;
    spec.name = "modifier" + std::to_string(id);
    spec.effects = std::move(effects);
    return spec;
}

// A new item of a stored prototype, initialised and registered under `id`.
inline std::unique_ptr<Item> MakeItem(RecordingEntityWorld& world, EntityPrototype* prototype, std::uint32_t id) {
    // CreateEntity returns a raw pointer, which the unique_ptr takes over. The cast is unchecked,
    // so the prototype must be one that creates an Item.
    std::unique_ptr<Item> item(static_cast<Item*>(prototype->CreateEntity()));
    item->SetWorld(&world);
    prototype->InitEntity(*item, 0);
    item->SetId(id);
    // The world keeps only a plain pointer; the caller owns the item and must keep it alive for as
    // long as the world may look up `id`.
    world.entitiesById.emplace_back(id, item.get());
    return item;
}
