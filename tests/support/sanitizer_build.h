#pragma once

// Whether this build runs under AddressSanitizer or ThreadSanitizer: GCC says
// so with __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, clang only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TARNHOLD_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNHOLD_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TARNHOLD_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNHOLD_THREAD_SANITIZER 1
#endif
#endif
