/*
 * Holds references to objects until a pool is cleared, then releases them together. A lazily built
 * manager owns the stack of pools, and clearing works on a detached array so that destructors may
 * add objects meanwhile.
 */
#include "engine/core/autorelease_pool.h"

#include "engine/core/ref.h"

namespace engine {

namespace {
AutoreleasePoolManager* s_poolManager = nullptr;
} // namespace

AutoreleasePool::AutoreleasePool(std::string name) : name_(std::move(name)) {
    managedObjects_.reserve(AutoreleasePoolManager::kPoolReservedObjects);
}

void AutoreleasePool::addObject(Ref* object) {
    managedObjects_.push_back(object);
}

void AutoreleasePool::clear() {
    std::vector<Ref*> releasing;
    releasing.swap(managedObjects_);
    for (Ref* object : releasing) {
        object->release();
    }
    // Keep the storage for the next frame unless the releases above have
    // autoreleased objects into the fresh array meanwhile.
    if (managedObjects_.empty()) {
        // clear keeps the capacity, which the swap hands back to the pool.
        releasing.clear();
        managedObjects_.swap(releasing);
    }
}

AutoreleasePoolManager* AutoreleasePoolManager::getInstance() {
    if (s_poolManager == nullptr) {
        s_poolManager = new AutoreleasePoolManager();
    }
    return s_poolManager;
}

void AutoreleasePoolManager::destroyInstance() {
    // The pointer is reset only afterwards, so a destructor that calls getInstance during the
    // delete still gets this manager.
    delete s_poolManager;
    s_poolManager = nullptr;
}

AutoreleasePoolManager::AutoreleasePoolManager() {
    pools_.reserve(kStackReservedPools);
    pools_.push_back(std::make_unique<AutoreleasePool>(kFirstPoolName));
}

AutoreleasePoolManager::~AutoreleasePoolManager() {
    while (!pools_.empty()) {
        pools_.back()->clear();
        pools_.pop_back();
    }
}

} // namespace engine
