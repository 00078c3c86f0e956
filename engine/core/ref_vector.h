#pragma once

#include "engine/core/ref.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace engine {

// A vector of reference-counted objects that retains what it takes in and
// releases what it lets go, and everything when it is destroyed. Reordering
// through the iterators changes no count.
template <typename T>
class RefVector {
public:
    using iterator = typename std::vector<T*>::iterator;
    using const_iterator = typename std::vector<T*>::const_iterator;

    RefVector() = default;
    ~RefVector() { clear(); }
    RefVector(const RefVector&) = delete;
    RefVector& operator=(const RefVector&) = delete;
    // Moving hands the references over; the source is left empty.
    RefVector(RefVector&& other) noexcept { items_.swap(other.items_); }
    RefVector& operator=(RefVector&& other) noexcept {
        if (this != &other) {
            clear();
            items_.swap(other.items_);
        }
        return *this;
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    std::size_t capacity() const { return items_.capacity(); }
    void reserve(std::size_t capacity) { items_.reserve(capacity); }
    T* at(std::size_t index) const { return items_.at(index); }
    // Unchecked, for loops that test the index against size() themselves.
    T* operator[](std::size_t index) const { return items_[index]; }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    // The position of the first occurrence, or -1.
    std::ptrdiff_t getIndex(const T* object) const {
        auto found = std::find(items_.begin(), items_.end(), object);
        return found == items_.end() ? -1 : found - items_.begin();
    }

    void pushBack(T* object) {
        object->retain();
        items_.push_back(object);
    }

    // Releases the element at index after it has left the vector.
    void erase(std::size_t index) {
        T* object = items_.at(index);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        object->release();
    }

    // Releases every element after the vector has been emptied.
    void clear() {
        std::vector<T*> released;
        released.swap(items_);
        for (T* object : released) {
            object->release();
        }
    }

private:
    std::vector<T*> items_;
};

} // namespace engine
