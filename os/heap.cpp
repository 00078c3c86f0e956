/*
 * Raises glibc's trim threshold through mallopt, which takes an int, so larger sizes are clamped
 * to INT_MAX.
 */
#include "os/heap.h"

#include <malloc.h>

#include <climits>

namespace os {

bool keepFreedHeapMemory(std::size_t bytes) {
    const int threshold = bytes > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
    return mallopt(M_TRIM_THRESHOLD, threshold) == 1;
}

} // namespace os
