#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class Ref;

// A plain array of retained objects for the scheduler's timers and the action
// lists: appending retains, removing releases. The capacity doubles until one
// more element fits.
class RefArray {
public:
    explicit RefArray(std::int32_t capacity);
    ~RefArray();
    RefArray(const RefArray&) = delete;
    RefArray& operator=(const RefArray&) = delete;

    std::int32_t getCount() const { return count_; }
    std::int32_t getCapacity() const { return capacity_; }
    // index must be below getCount().
    Ref* getObjectAtIndex(std::int32_t index) const { return items_[index]; }
    // -1 when the object is not in the array.
    std::int32_t getIndexOfObject(const Ref* object) const;
    bool containsObject(const Ref* object) const { return getIndexOfObject(object) >= 0; }

    void appendObject(Ref* object);
    // Releases the element and moves the later ones down by one; an index
    // outside the array does nothing.
    void removeObjectAtIndex(std::int32_t index);
    // Releases every element, from the last to the first.
    void removeAllObjects();

private:
    void ensureExtraCapacity(std::int32_t extra);

    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
    std::unique_ptr<Ref*[]> items_;
};

} // namespace engine
