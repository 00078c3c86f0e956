// The hero window's point rules and its weapon-skill pages, without a
// window: sequences of presses from a known start, each with what the
// pending record holds after it.

#include "classes/client/dialogsystem/workfunctions/params_hero_points.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using params_hero::Attribute;
using params_hero::PendingPoints;
using params_hero::RemovalBudget;
using params_hero::RemoveResult;

constexpr auto kWeapon = Attribute::Weapon;
constexpr auto kShield = Attribute::Shield;
constexpr auto kHold = Attribute::Hold;

std::uint16_t Added(const PendingPoints& points, Attribute attribute) {
    return points.added.words[static_cast<std::size_t>(attribute)];
}
std::uint16_t Removed(const PendingPoints& points, Attribute attribute) {
    return points.removed.words[static_cast<std::size_t>(attribute)];
}

// One press: Inc (add) or Dec (remove) on an attribute whose hero value is
// `value`, and what it answers.
struct Press {
    bool add;
    Attribute attribute;
    std::int32_t value;
    bool changed;
    RemoveResult removal = RemoveResult::Changed; // for Dec only
};

struct PointCase {
    const char* name;
    std::int32_t freePoints;
    RemovalBudget budget;
    std::vector<Press> presses;
    // What is pending afterwards.
    std::uint16_t spent;
    std::uint8_t used;
    std::uint16_t addedWeapon;
    std::uint16_t removedWeapon;
};

class PointRulesTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointRulesTest, PendsWhatTheRulesAllow) {
    const PointCase& c = GetParam();
    PendingPoints points;
    int step = 0;
    for (const Press& press : c.presses) {
        SCOPED_TRACE(step++);
        if (press.add) {
            EXPECT_EQ(points.AddPoint(press.attribute, press.value, c.freePoints), press.changed);
        } else {
            const RemoveResult result = points.RemovePoint(press.attribute, press.value, c.budget);
            EXPECT_EQ(result, press.changed ? RemoveResult::Changed : press.removal);
        }
    }
    EXPECT_EQ(points.spent, c.spent);
    EXPECT_EQ(points.used, c.used);
    EXPECT_EQ(Added(points, kWeapon), c.addedWeapon);
    EXPECT_EQ(Removed(points, kWeapon), c.removedWeapon);
    EXPECT_EQ(points.HasChanges(), c.spent != 0 || c.used != 0);
}

constexpr RemovalBudget kFreeReSpec{3, 100, 0};
constexpr RemovalBudget kRegls{0, 100, 250};
constexpr auto kUnchanged = RemoveResult::Unchanged;
constexpr auto kNoRegls = RemoveResult::NotEnoughRegls;

INSTANTIATE_TEST_SUITE_P(
    Presses, PointRulesTest,
    ::testing::Values(
        // An attribute stops at 300: from 298 two points go on, the third not.
        PointCase{"stops at the maximum",
                  5,
                  kFreeReSpec,
                  {{true, kWeapon, 298, true}, {true, kWeapon, 298, true}, {true, kWeapon, 298, false}},
                  2,
                  0,
                  2,
                  0},
        // Five free points: the sixth press on any attribute is refused.
        PointCase{"no more than the free points",
                  5,
                  kFreeReSpec,
                  {{true, kWeapon, 10, true},
                   {true, kWeapon, 10, true},
                   {true, kHold, 10, true},
                   {true, kHold, 10, true},
                   {true, kShield, 60, true},
                   {true, kShield, 60, false},
                   {true, kWeapon, 10, false}},
                  5,
                  0,
                  2,
                  0},
        // Dec on a pending addition undoes it: no re-spec point is used.
        PointCase{"Dec undoes an addition",
                  5,
                  kFreeReSpec,
                  {{true, kWeapon, 10, true}, {true, kWeapon, 10, true}, {false, kWeapon, 10, true}},
                  1,
                  0,
                  1,
                  0},
        // Inc on a pending removal undoes it and gives the re-spec point back.
        PointCase{"Inc undoes a removal",
                  0,
                  kFreeReSpec,
                  {{false, kWeapon, 10, true}, {false, kWeapon, 10, true}, {true, kWeapon, 10, true}},
                  0,
                  1,
                  0,
                  1},
        // Three free re-spec points allow three removals, not four.
        PointCase{"no more removals than re-spec points",
                  0,
                  kFreeReSpec,
                  {{false, kWeapon, 10, true},
                   {false, kHold, 10, true},
                   {false, kWeapon, 10, true},
                   {false, kWeapon, 10, false, kUnchanged}},
                  0,
                  3,
                  0,
                  2},
        // Paid with regls (price 100, 250 regls): 100 <= 250, 100 <= 150,
        // then 100 > 50 is refused with its message.
        PointCase{"removals paid with regls",
                  0,
                  kRegls,
                  {{false, kWeapon, 10, true}, {false, kWeapon, 10, true}, {false, kWeapon, 10, false, kNoRegls}},
                  0,
                  2,
                  0,
                  2},
        // The server's price is any number: removals at a price of -2e9
        // sum past the 32-bit range without wrapping (and cost nothing).
        PointCase{"a price beyond the integer range",
                  0,
                  RemovalBudget{0, -2000000000, 0},
                  {{false, kWeapon, 10, true}, {false, kWeapon, 10, true}, {false, kWeapon, 10, true}},
                  0,
                  3,
                  0,
                  3},
        // A price and regls near the top: the second removal is refused.
        PointCase{"a price near the top of the range",
                  0,
                  RemovalBudget{0, 2000000000, 2147483647},
                  {{false, kWeapon, 10, true}, {false, kWeapon, 10, false, kNoRegls}},
                  0,
                  1,
                  0,
                  1},
        // An attribute cannot go below 0.
        PointCase{"nothing left to remove",
                  0,
                  kFreeReSpec,
                  {{false, kWeapon, 1, true}, {false, kWeapon, 1, false, kUnchanged}},
                  0,
                  1,
                  0,
                  1},
        // The value is the hero's 16-bit attribute: 65536 is 0.
        PointCase{"the value as 16 bits", 0, kFreeReSpec, {{false, kWeapon, 65536, false, kUnchanged}}, 0, 0, 0, 0},
        // With nothing to remove and nothing added, Dec does nothing.
        PointCase{
            "Dec at zero without additions", 5, kFreeReSpec, {{false, kWeapon, 0, false, kUnchanged}}, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<PointCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(PointLimitsTest, AdditionsStopAtOneHundredAndRemovalsAtFifty) {
    PendingPoints points;
    for (int i = 0; i < 120; ++i) {
        points.AddPoint(static_cast<Attribute>(i % 5), 0, 1000);
    }
    EXPECT_EQ(params_hero::SumOfValues(points.added), params_hero::kMaxAddedTotal);
    EXPECT_EQ(points.spent, params_hero::kMaxAddedTotal);

    PendingPoints removals;
    const RemovalBudget budget{255, 0, 0};
    for (int i = 0; i < 60; ++i) {
        removals.RemovePoint(static_cast<Attribute>(i % 5), 200, budget);
    }
    EXPECT_EQ(params_hero::SumOfValues(removals.removed), params_hero::kMaxRemovedTotal);
    EXPECT_EQ(removals.used, params_hero::kMaxRemovedTotal);
    EXPECT_EQ(removals.RemovePoint(kWeapon, 200, budget), RemoveResult::Unchanged);
    // Undoing a removal is still allowed, and frees room again.
    EXPECT_TRUE(removals.AddPoint(kWeapon, 200, 0));
    EXPECT_EQ(removals.RemovePoint(kWeapon, 200, budget), RemoveResult::Changed);
}

// 14 rows, 7 a page: rows from the highest key down, an equal key's later
// row first; pages 0 and 1 only.
TEST(SkillTableTest, ListsFromTheHighestKeyAPageAtATime) {
    params_hero::SkillTable table;
    for (std::int32_t group = 7; group <= 13; ++group) {
        const std::int32_t key = group + (group == 9 ? 50 : 1);
        table.Insert(key, {group * 100, group});
        table.Insert(key, {group * 100 + 1, group});
    }
    ASSERT_EQ(table.Size(), 14u);
    const auto masks = [&](std::int32_t page) {
        std::vector<std::int32_t> out;
        for (const params_hero::SkillRow& row : table.Page(page, 7)) {
            out.push_back(row.mask);
        }
        return out;
    };
    EXPECT_EQ(masks(0), (std::vector<std::int32_t>{901, 900, 1301, 1300, 1201, 1200, 1101}));
    EXPECT_EQ(masks(1), (std::vector<std::int32_t>{1100, 1001, 1000, 801, 800, 701, 700}));
    EXPECT_TRUE(masks(2).empty());
    EXPECT_EQ(table.NextPage(0, 7), 1);
    EXPECT_EQ(table.NextPage(1, 7), 0);
    // A short last page: 14 rows, 5 a page, gives pages 0 to 2.
    EXPECT_EQ(table.Page(2, 5).size(), 4u);
    EXPECT_EQ(table.NextPage(2, 5), 0);
    EXPECT_TRUE(table.Page(0, 0).empty());
}

} // namespace
