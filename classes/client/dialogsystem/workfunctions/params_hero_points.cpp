/*
 * Decides whether one more point may be added to or taken from an attribute, and cuts the skill
 * table into pages. A pending change in the opposite direction is undone before a new one is
 * booked. The counter spent moves with the sum of added, and used with the sum of removed, so
 * these four must change together, as the methods here do. The hero itself is not touched: its
 * value, free points and budget come in with the call.
 */
#include "classes/client/dialogsystem/workfunctions/params_hero_points.h"

#include <cstdint>
#include <iterator>

namespace params_hero {

std::int32_t SumOfValues(const PointValues& values) {
    std::int32_t sum = 0;
    for (const std::uint16_t value : values.words) {
        sum += value;
    }
    return sum;
}

bool PendingPoints::AddPoint(Attribute attribute, std::int32_t value, std::int32_t freePoints) {
    const auto index = static_cast<std::size_t>(attribute);
    if (SumOfValues(added) >= kMaxAddedTotal) {
        return false;
    }
    if (removed.words[index] > 0) {
        --removed.words[index];
        used = used > 0 ? used - 1 : 0;
        return true;
    }
    if (spent >= freePoints) {
        return false;
    }
    // With a value of 290 and 9 points added one more is taken, which makes 300; with 10 added it
    // is refused.
    if (added.words[index] + value >= kMaxAttributeValue) {
        return false;
    }
    ++added.words[index];
    ++spent;
    return true;
}

bool PendingPoints::UndoAddition(std::size_t index) {
    if (added.words[index] == 0 || spent == 0) {
        return false;
    }
    --added.words[index];
    --spent;
    return true;
}

RemoveResult PendingPoints::RemovePoint(Attribute attribute, std::int32_t value, const RemovalBudget& budget) {
    const auto index = static_cast<std::size_t>(attribute);
    // The limit of 50 also keeps used within its 8 bits.
    if (SumOfValues(removed) >= kMaxRemovedTotal) {
        return RemoveResult::Unchanged;
    }
    if (added.words[index] > 0 && removed.words[index] == 0) {
        return UndoAddition(index) ? RemoveResult::Changed : RemoveResult::Unchanged;
    }
    // The attribute is a 16-bit value of the hero.
    if (static_cast<std::uint16_t>(value) - removed.words[index] <= 0) {
        return UndoAddition(index) ? RemoveResult::Changed : RemoveResult::Unchanged;
    }
    // Free re-spec points, when there are any, are the only limit, and regls are not looked at.
    // Otherwise earlier removals are charged first: at price 100 with 250 regls, two removals pass
    // and the third finds 50 left.
    if (budget.freeReSpecPoints != 0) {
        if (used >= budget.freeReSpecPoints) {
            return RemoveResult::Unchanged;
        }
    } else if (budget.price > static_cast<std::int64_t>(budget.regls) - std::int64_t{used} * budget.price) {
        // (The server's price and regls, in 64 bits so that the removals'
        // sum never wraps.)
        return RemoveResult::NotEnoughRegls;
    }
    ++removed.words[index];
    ++used;
    return RemoveResult::Changed;
}

void PendingPoints::Clear() {
    added = PointValues{};
    removed = PointValues{};
    spent = 0;
    used = 0;
}

std::vector<SkillRow> SkillTable::Page(std::int32_t page, std::int32_t rowsPerPage) const {
    std::vector<SkillRow> shown;
    const std::int64_t skipped = static_cast<std::int64_t>(page) * rowsPerPage;
    if (page < 0 || rowsPerPage <= 0 || skipped >= static_cast<std::int64_t>(rows_.size())) {
        return shown;
    }
    auto at = rows_.rbegin();
    std::advance(at, skipped);
    for (std::int32_t i = 0; i < rowsPerPage && at != rows_.rend(); ++i, ++at) {
        shown.push_back(at->second);
    }
    return shown;
}

std::int32_t SkillTable::NextPage(std::int32_t page, std::int32_t rowsPerPage) const {
    const std::int32_t next = page + 1;
    // With 6 rows and 3 per page, page 1 is followed by page 0, since 2 × 3 reaches the row count;
    // a seventh row would make page 2 valid.
    return static_cast<std::int64_t>(next) * rowsPerPage >= static_cast<std::int64_t>(rows_.size()) ? 0 : next;
}

} // namespace params_hero
