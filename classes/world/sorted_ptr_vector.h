#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

// A set of pointers kept as a vector sorted by address: insert and erase are
// binary searches, and walking it is walking a plain array. The cells of the
// spatial indexes hold their objects in these.
template <typename T>
class SortedPtrVector {
public:
    using const_iterator = typename std::vector<T*>::const_iterator;

    // False when the pointer is already there.
    bool Insert(T* pointer) {
        const auto place = LowerBound(pointer);
        if (place != items_.end() && *place == pointer) {
            return false;
        }
        items_.insert(place, pointer);
        return true;
    }

    // False when the pointer is not there.
    bool Erase(T* pointer) {
        const auto place = LowerBound(pointer);
        if (place == items_.end() || *place != pointer) {
            return false;
        }
        items_.erase(place);
        return true;
    }

    bool Contains(T* pointer) const {
        const auto place = std::lower_bound(items_.begin(), items_.end(), pointer, std::less<T*>());
        return place != items_.end() && *place == pointer;
    }

    std::size_t Size() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    void Clear() { items_.clear(); }
    const std::vector<T*>& Items() const { return items_; }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    typename std::vector<T*>::iterator LowerBound(T* pointer) {
        return std::lower_bound(items_.begin(), items_.end(), pointer, std::less<T*>());
    }

    std::vector<T*> items_;
};
