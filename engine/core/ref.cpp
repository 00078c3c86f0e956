/*
 * Counts references to heap objects: release deletes the object when its count reaches zero, while
 * autorelease registers it with the current pool for later.
 */
#include "engine/core/ref.h"

#include "engine/core/autorelease_pool.h"

#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    ++referenceCount_;
}

void Ref::release() {
    assert(referenceCount_ > 0 && "release of an object that is already gone");
    --referenceCount_;
    if (referenceCount_ == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    AutoreleasePoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

} // namespace engine
