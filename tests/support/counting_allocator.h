#pragma once

#include <cstdint>

// A program that links the `test_support_counting_allocator` object library
// has its operator new and delete replaced: every form goes through the C
// allocator, so that any new and delete pair matches, and each allocation is
// counted and shown to an observer when one is set. The GL driver's own
// allocations are not the program's and are not seen.
namespace counting_allocator {

// Allocations since the program started.
std::int64_t Count();

// Called on every allocation, on the allocating thread; null for none. An
// observer must not allocate through operator new itself.
using Observer = void (*)();
void SetObserver(Observer observer);

} // namespace counting_allocator
