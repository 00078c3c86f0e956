#pragma once

#include <cstddef>

namespace os {

// Keeps up to `bytes` of freed memory at the top of the process heap instead
// of handing it back to the kernel at each free, for a process that frees
// and takes back a large amount every frame: every page given back was
// faulted in and cleared again on its next use. False where the C library
// does not offer the setting (as under a sanitiser's allocator).
bool keepFreedHeapMemory(std::size_t bytes);

} // namespace os
