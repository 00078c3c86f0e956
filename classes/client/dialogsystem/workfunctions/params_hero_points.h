#pragma once

// The hero window's pending point changes and its weapon-skill table, apart
// from the window so that their rules can be read and tested on their own.
// Sections: the pending changes and their rules; the weapon-skill table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace params_hero {

// The five attributes the player may change, in the order of the hero's
// 16-bit values (and of the 208 request's masks).
enum class Attribute : std::size_t { Weapon = 0, Shield = 1, Armour = 2, Hold = 3, Energy = 4 };
inline constexpr std::size_t kAttributeCount = 5;

// Points added to all attributes together before the window takes no more.
inline constexpr std::int32_t kMaxAddedTotal = 100;
// Points taken back from all attributes together before it takes no more.
inline constexpr std::int32_t kMaxRemovedTotal = 50;
// The highest value an attribute reaches with added points.
inline constexpr std::int32_t kMaxAttributeValue = 300;

// What a removal did.
enum class RemoveResult {
    Changed,
    Unchanged,
    // Paying with regls and the regls left do not cover one more removal.
    NotEnoughRegls,
};

// What a removal is checked against: the re-spec points the hero has free
// ("free_re_sp"; 0: removals cost regls), the price of one removal in
// regls, and the hero's regls.
struct RemovalBudget {
    std::int32_t freeReSpecPoints = 0;
    std::int32_t price = 0;
    std::int32_t regls = 0;
};

// The hero's 16-bit attribute values of a pending change, by Attribute.
// (Its four 8-bit ones, the trade and craft skills, no button changes.)
struct PointValues {
    std::array<std::uint16_t, kAttributeCount> words{};
};

// The pending changes: what is added and what is taken back per attribute,
// the free points spent and the re-spec points (or paid removals) used.
struct PendingPoints {
    PointValues added;
    PointValues removed;
    std::uint16_t spent = 0;
    std::uint8_t used = 0;

    // One point more on an attribute whose value is `value`: a pending
    // removal is undone first; else a free point is spent while any is
    // left (`freePoints`) and the attribute stays within its maximum.
    bool AddPoint(Attribute attribute, std::int32_t value, std::int32_t freePoints);
    // One point less on an attribute whose value is `value`: a pending
    // addition is undone first; else a point of the attribute is taken back
    // against a re-spec point or regls.
    RemoveResult RemovePoint(Attribute attribute, std::int32_t value, const RemovalBudget& budget);
    // Anything to send.
    bool HasChanges() const { return spent != 0 || used != 0; }
    void Clear();

private:
    bool UndoAddition(std::size_t index);
};

// The sum of the values of a record.
std::int32_t SumOfValues(const PointValues& values);

// ----- the weapon-skill table

// One weapon skill of the paged table: the larger level of its pair plus
// the pair's group sorts it; the two skills of a pair share their key.
struct SkillRow {
    std::int32_t mask = 0;
    std::int32_t group = 0;
};

// Rows by ascending key, a row of an equal key after those inserted
// before it; the window lists them from the highest key down, a page of
// rows at a time.
class SkillTable {
public:
    void Clear() { rows_.clear(); }
    void Insert(std::int32_t key, const SkillRow& row) { rows_.emplace(key, row); }
    std::size_t Size() const { return rows_.size(); }
    // The rows of a page, first row first: the table read backwards from
    // its end, `page` × `rowsPerPage` rows skipped.
    std::vector<SkillRow> Page(std::int32_t page, std::int32_t rowsPerPage) const;
    // The page after `page`, back to 0 once the rows run out.
    std::int32_t NextPage(std::int32_t page, std::int32_t rowsPerPage) const;

private:
    std::multimap<std::int32_t, SkillRow> rows_;
};

} // namespace params_hero
