/*
 * Keeps a growable array in which each stored pointer owns one reference. Appending makes room
 * first and then retains, and removal takes the element out of the count before releasing it.
 */
#include "engine/core/ref_array.h"

#include "engine/core/ref.h"

#include <algorithm>

namespace engine {

// At least 1, because doubling a capacity of 0 would never end.
RefArray::RefArray(std::int32_t capacity)
    : capacity_(std::max<std::int32_t>(capacity, 1)), items_(std::make_unique<Ref*[]>(capacity_)) {}

RefArray::~RefArray() {
    removeAllObjects();
}

std::int32_t RefArray::getIndexOfObject(const Ref* object) const {
    for (std::int32_t index = 0; index < count_; ++index) {
        if (items_[index] == object) {
            return index;
        }
    }
    return -1;
}

void RefArray::appendObject(Ref* object) {
    // Growing comes before retain, so a failed allocation leaves the object's count unchanged.
    ensureExtraCapacity(1);
    object->retain();
    items_[count_] = object;
    ++count_;
}

void RefArray::removeObjectAtIndex(std::int32_t index) {
    if (index < 0 || index >= count_) {
        return;
    }
    Ref* removed = items_[index];
    std::copy(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
    --count_;
    // Released last, so that a destructor it triggers sees a consistent array.
    removed->release();
}

void RefArray::removeAllObjects() {
    while (count_ > 0) {
        // Lowered before the release, so a destructor that looks at this array no longer finds the
        // element.
        --count_;
        items_[count_]->release();
    }
}

void RefArray::ensureExtraCapacity(std::int32_t extra) {
    if (count_ + extra <= capacity_) {
        return;
    }
    std::int32_t capacity = capacity_;
    while (count_ + extra > capacity) {
        capacity *= 2;
    }
    auto grown = std::make_unique<Ref*[]>(capacity);
    std::copy(items_.get(), items_.get() + count_, grown.get());
    items_ = std::move(grown);
    capacity_ = capacity;
}

} // namespace engine
