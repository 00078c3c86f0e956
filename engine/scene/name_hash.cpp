/*
 * Folds a name byte by byte into a 32-bit hash.
 */
#include "engine/scene/name_hash.h"

namespace engine {

namespace {
constexpr std::uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr std::uint32_t kFnvPrime = 16777619u;
} // namespace

std::uint32_t nameHash(std::string_view name) {
    std::uint32_t hash = kFnvOffsetBasis;
    for (char byte : name) {
        // Unsigned, so that bytes above 127 do not sign-extend into the upper bits.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= kFnvPrime;
    }
    return hash;
}

} // namespace engine
