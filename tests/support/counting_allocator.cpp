/*
 * Replaces the global new and delete with versions on top of malloc and free that count
 * allocations and report them to an observer. The throwing and the nothrow scalar forms do the
 * counting; the array forms forward to them, so one allocation counts once. Freeing leaves the
 * count alone, so callers compare two readings of Count.
 */
#include "tests/support/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Initialised at compile time, so allocations made while other static objects are being
// constructed are counted too.
std::atomic<std::int64_t> allocations{0};
std::atomic<counting_allocator::Observer> observer{nullptr};

void countAllocation() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // Read once into a local: a second read for the call could find null if another thread clears
    // the observer in between.
    if (counting_allocator::Observer seen = observer.load(std::memory_order_relaxed)) {
        seen();
    }
}

} // namespace

namespace counting_allocator {

std::int64_t Count() {
    return allocations.load(std::memory_order_relaxed);
}

void SetObserver(Observer newObserver) {
    observer.store(newObserver, std::memory_order_relaxed);
}

} // namespace counting_allocator

// All forms of new and delete go through the C allocator so that any pair
// matches, which the compiler cannot see inside the replacements themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    countAllocation();
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

// Counted before the attempt, so a request that fails and returns null is included.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    countAllocation();
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop
