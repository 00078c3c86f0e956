/*
 * One shared pointer, guarded by a mutex, holds the current map. Publishing swaps the pointer and
 * reading copies it, so the lock is held briefly and lookups in the map run without it.
 */
#include "classes/common/world_services.h"

#include <mutex>
#include <utility>

namespace {

struct PublishedOverrides {
    std::mutex mutex;
    std::shared_ptr<const WorldFileOverrides> overrides;
};

PublishedOverrides& published() {
    static PublishedOverrides state;
    return state;
}

} // namespace

void PublishWorldFileOverrides(std::shared_ptr<const WorldFileOverrides> overrides) {
    std::shared_ptr<const WorldFileOverrides> previous;
    {
        std::lock_guard<std::mutex> lock(published().mutex);
        // The old pointer moves to a variable declared outside the locked block, which puts off
        // its release until the mutex is free.
        previous = std::exchange(published().overrides, std::move(overrides));
    }
    // The old map goes outside the lock, or with the last reader that holds it.
}

std::shared_ptr<const WorldFileOverrides> GetWorldFileOverrides() {
    std::lock_guard<std::mutex> lock(published().mutex);
    return published().overrides;
}

bool FindWorldFileOverride(const std::string& name, std::string& replacement) {
    // This copy keeps the map alive until the replacement has been copied out.
    const std::shared_ptr<const WorldFileOverrides> overrides = GetWorldFileOverrides();
    if (overrides == nullptr || overrides->empty()) {
        return false;
    }
    auto found = overrides->find(name);
    if (found == overrides->end()) {
        return false;
    }
    replacement = found->second;
    return true;
}
