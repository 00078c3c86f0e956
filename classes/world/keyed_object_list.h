#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Object;

// Objects ordered by an integer key (their distance from the eye):
// ascending, and entries of equal key in the order they were added. Held in
// one vector that keeps its capacity from frame to frame, so that a frame's
// collection allocates nothing per object once the list has grown to a
// frame's size: the collection appends every object it keeps and orders
// the list once at the end.
class KeyedObjectList {
public:
    using Entry = std::pair<std::int32_t, Object*>;
    using value_type = Entry;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;
    using reverse_iterator = std::vector<Entry>::reverse_iterator;
    using const_reverse_iterator = std::vector<Entry>::const_reverse_iterator;

    // Adds the object in its place: after every entry whose key is not
    // greater.
    void emplace(std::int32_t key, Object* object);
    // Adds the object at the end; the list is out of order until SortByKey.
    void Append(std::int32_t key, Object* object) { entries_.emplace_back(key, object); }
    // Orders what Append added by key; entries of equal key keep the order
    // they were added in.
    void SortByKey();
    // Takes out every entry naming the object; the others keep their order.
    void EraseObject(const Object* object);

    // Empties the list and keeps its capacity.
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    std::size_t capacity() const { return entries_.capacity(); }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    reverse_iterator rbegin() { return entries_.rbegin(); }
    reverse_iterator rend() { return entries_.rend(); }
    const_reverse_iterator rbegin() const { return entries_.rbegin(); }
    const_reverse_iterator rend() const { return entries_.rend(); }

    // Lists are equal when their entries are; the sort's scratch is no part
    // of what a list holds.
    friend bool operator==(const KeyedObjectList& a, const KeyedObjectList& b) { return a.entries_ == b.entries_; }

private:
    std::vector<Entry> entries_;
    // The merge sort's other half, kept with its capacity so that a frame's
    // sort allocates nothing (std::stable_sort takes a new buffer each call).
    std::vector<Entry> scratch_;
};
