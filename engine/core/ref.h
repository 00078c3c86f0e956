#pragma once

#include <cstdint>

namespace engine {

// Base of every engine object that outlives a call. The count starts at 1 for
// the creator; an object handed over autoreleased gives that reference to the
// current pool, which drops it at the end of the frame. Counting is main-thread
// only: the count is a plain integer, neither atomic nor locked.
class Ref {
public:
    virtual ~Ref();

    void retain();
    // Destroys the object when the count was 1. Releasing an object whose
    // count is already 0 is the caller's error.
    void release();
    // Puts the object into the pool on top of the pool stack and returns it;
    // the pool takes over the creator's reference, the count is unchanged.
    Ref* autorelease();

    std::int32_t getReferenceCount() const { return referenceCount_; }

protected:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

private:
    std::int32_t referenceCount_ = 1;
};

} // namespace engine
