#pragma once

#include "classes/world/terrain.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace world_testing {

// Waits for the loader's hand-over with a bounded deadline; the loader
// answers a request within microseconds, so the deadline only ends a hang.
inline bool waitForLoader(const Terrain& terrain, std::int32_t state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (terrain.loaderState.load(std::memory_order_acquire) != state) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace world_testing
