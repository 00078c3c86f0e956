/*
 * Orders, applies and prints single effect records, and lets a modifier prototype load its records
 * and add them to a caller's list according to a level. The order is by stat and then by kind,
 * with multiply before add before set, which matters because applying the same records in another
 * order gives another result. AppendEffects uses this order to place records for levels other than
 * 1.
 */
#include "classes/entities/modifier.h"

#include "classes/entities/file_read.h"
#include "classes/entities/prototypes_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr float kPercent = 0.01f;
constexpr std::int32_t kStatFireTime = 51;

// A whole value that an int holds; anything else is shown with decimals.
bool IsWholeInt(float value) {
    // The upper bound is exclusive because 2147483648 is the first float past the int range;
    // infinity and NaN fail the test too, so the later cast to int is always defined.
    return value == std::trunc(value) && value >= -2147483648.0f && value < 2147483648.0f;
}

// Rank of a kind within one stat: lower ranks come first.
std::int32_t KindRank(std::int32_t kind) {
    switch (kind) {
    case EffectRecord::kMultiply:
        return 1;
    case EffectRecord::kAdd:
        return 2;
    case EffectRecord::kSet:
        return 3;
    default:
        return 0;
    }
}

} // namespace

// Taken in this order, 100 with a multiply of 10 and an add of 5 becomes 110 and then 115; adding
// first would give 115.5. The value is not compared, so records of the same stat and kind rank
// equal.
bool EffectOrdersBefore(const EffectRecord& a, const EffectRecord& b) {
    if (a.stat != b.stat) {
        return a.stat < b.stat;
    }
    return KindRank(a.kind) < KindRank(b.kind);
}

float ApplyEffectRecord(const EffectRecord& record, float value) {
    switch (record.kind) {
    case EffectRecord::kSet:
        return record.value;
    case EffectRecord::kAdd:
        return value + record.value;
    case EffectRecord::kMultiply:
        // The value is a percentage of change: 25 turns 100 into 125, and -100 gives 0.
        return value * (1.0f + record.value * kPercent);
    default:
        return value;
    }
}

std::string FormatEffectValue(const EffectRecord& record) {
    const char* prefix = "";
    const char* suffix = "";
    if (record.kind == EffectRecord::kSet) {
        prefix = "=";
    } else if (record.kind == EffectRecord::kMultiply) {
        suffix = "^";
    } else if (record.kind != EffectRecord::kAdd) {
        return {};
    }
    float value = record.value;
    // Relative changes of this stat are shown with the opposite sign, so an add of -10 prints as
    // "+10"; a set value keeps its sign.
    if (record.stat == kStatFireTime && record.kind != EffectRecord::kSet) {
        value = -value;
    }
    char buffer[64];
    if (IsWholeInt(value)) {
        // The sign is always printed: a multiply of 15 gives "+15^", a set of 15 gives "=+15" and,
        // by the branch below, an add of 2.5 gives "+2.50". Even the largest float, with 39 digits
        // before the point, fits the buffer.
        std::snprintf(buffer, sizeof(buffer), "%s%+d%s", prefix, static_cast<int>(value), suffix);
    } else {
        std::snprintf(buffer, sizeof(buffer), "%s%+.2f%s", prefix, static_cast<double>(value), suffix);
    }
    return buffer;
}

void ModifierPrototype::Load(FileReader& reader) {
    EntityPrototype::Load(reader);
    effects.clear();
    std::int32_t count = 0;
    ReadLe(reader, count);
    // The count is capped against the bytes left before it sizes the reserve, so a count too large
    // for the file does not ask for that much memory.
    count = CapCountByRemaining(reader, count, kEffectRecordBytes);
    effects.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        EffectRecord record;
        ReadLe(reader, record.stat);
        ReadLe(reader, record.kind);
        ReadLe(reader, record.value);
        effects.push_back(record);
    }
}

Entity* ModifierPrototype::CreateEntity() {
    return new (std::nothrow) Modifier();
}

void ModifierPrototype::AppendEffects(std::vector<EffectRecord>& list, std::int32_t level) const {
    if (level == 1) {
        list.insert(list.end(), effects.begin(), effects.end());
        return;
    }
    // A negative level or one above the maximum counts as the maximum, while level 0 inserts no
    // copies at all.
    if (level < 0 || level > kMaxModifierLevel) {
        level = kMaxModifierLevel;
    }
    for (const EffectRecord& record : effects) {
        // A linear search: lists built by level 1 keep their own order and
        // need not be sorted, where a binary search has no defined answer.
        const auto at = std::find_if(list.begin(), list.end(),
                                     [&](const EffectRecord& present) { return !EffectOrdersBefore(present, record); });
        // Level 3 puts in three copies of the record, ahead of the first one that does not order
        // before it, so new copies precede equal ones; with no such record they go to the end.
        list.insert(at, static_cast<std::size_t>(level), record);
    }
}

const ModifierPrototype* FindModifierPrototype(std::int32_t id) {
    const EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeForRecord(id);
    // The lookup may find a prototype of another kind under this id, which is answered with null
    // as if there were none.
    if (prototype == nullptr ||
        !class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kModifier))) {
        return nullptr;
    }
    return static_cast<const ModifierPrototype*>(prototype);
}
