#include "classes/world/keyed_object_list.h"

#include <algorithm>

namespace {

// A type of its own, not a function pointer, so that the sort inlines it.
struct KeyBefore {
    bool operator()(const KeyedObjectList::Entry& a, const KeyedObjectList::Entry& b) const {
        return a.first < b.first;
    }
};

} // namespace

void KeyedObjectList::emplace(std::int32_t key, Object* object) {
    const Entry entry(key, object);
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), entry, KeyBefore{}), entry);
}

// A stable merge sort: short runs ordered by insertion, then merged in pairs
// back and forth between the list and the scratch vector.
void KeyedObjectList::SortByKey() {
    constexpr std::size_t kRun = 16;
    const std::size_t count = entries_.size();
    if (count < 2) {
        return;
    }
    const KeyBefore before;
    for (std::size_t start = 0; start < count; start += kRun) {
        const std::size_t end = std::min(start + kRun, count);
        for (std::size_t i = start + 1; i < end; ++i) {
            const Entry entry = entries_[i];
            std::size_t place = i;
            for (; place > start && before(entry, entries_[place - 1]); --place) {
                entries_[place] = entries_[place - 1];
            }
            entries_[place] = entry;
        }
    }
    if (count <= kRun) {
        return;
    }
    scratch_.resize(count);
    Entry* from = entries_.data();
    Entry* to = scratch_.data();
    for (std::size_t width = kRun; width < count; width *= 2) {
        for (std::size_t left = 0; left < count; left += 2 * width) {
            const std::size_t middle = std::min(left + width, count);
            const std::size_t right = std::min(left + 2 * width, count);
            // On equal keys std::merge takes the first range's entry first.
            std::merge(from + left, from + middle, from + middle, from + right, to + left, before);
        }
        std::swap(from, to);
    }
    if (from != entries_.data()) {
        std::copy(from, from + count, entries_.data());
    }
}

void KeyedObjectList::EraseObject(const Object* object) {
    std::erase_if(entries_, [object](const Entry& entry) { return entry.second == object; });
}
