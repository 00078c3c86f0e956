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

void KeyedObjectList::SortByKey() {
    std::stable_sort(entries_.begin(), entries_.end(), KeyBefore{});
}

void KeyedObjectList::EraseObject(const Object* object) {
    std::erase_if(entries_, [object](const Entry& entry) { return entry.second == object; });
}
