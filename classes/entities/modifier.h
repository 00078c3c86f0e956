#pragma once

#include "classes/entities/entity.h"

#include <cstdint>
#include <string>
#include <vector>

// One change to a stat: 12 bytes in the prototype table, in this order.
struct EffectRecord {
    enum Kind : std::int32_t { kSet = 0, kAdd = 1, kMultiply = 2 };

    std::int32_t stat = 0;
    std::int32_t kind = 0;
    float value = 0.0f;
    bool operator==(const EffectRecord&) const = default;
};

inline constexpr std::int32_t kEffectRecordBytes = 12;
// A modifier's level never goes above this; a level outside 0..22 counts as
// this.
inline constexpr std::int32_t kMaxModifierLevel = 22;

// The order effect lists are kept in: by stat, and within one stat multiply
// before add before set (unknown kinds first), so a stat's value is scaled
// before it is raised and a set has the last word.
bool EffectOrdersBefore(const EffectRecord& a, const EffectRecord& b);
// Applies one record to a value; kinds other than set, add and multiply
// leave it unchanged.
float ApplyEffectRecord(const EffectRecord& record, float value);

// The text of one record as the tooltips show it: "=" before a set value,
// "^" (shown as a percent sign) after a multiplier, a sign always, two
// decimals unless the value is whole; fire time (stat 51) runs the other way,
// so its added and multiplied values show negated. Unknown kinds give "".
std::string FormatEffectValue(const EffectRecord& record);

// A named bundle of effects that items refer to by id.
class ModifierPrototype : public EntityPrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kModifier); }
    // The entity record, then int32 count and that many effect records.
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;

    // Level 1 appends the records at the end in their order; any other
    // level inserts `level` copies of each record at its sorted place.
    void AppendEffects(std::vector<EffectRecord>& list, std::int32_t level) const;

    std::vector<EffectRecord> effects;
};

// Exists so that every class code can be made; adds nothing to Entity.
class Modifier : public Entity {
public:
    std::uint32_t GetType() const override { return class_code::kModifier; }
};

// The modifier prototype of an id (0 stands for the default prototype); null
// when the table holds none of that class there.
const ModifierPrototype* FindModifierPrototype(std::int32_t id);
