#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// The 32-bit FNV-1a hash under which nodes, components and animations keep
// their names, so that a lookup compares one integer before the text.
std::uint32_t nameHash(std::string_view name);

// Hashes names for the name-keyed tables.
struct NameHasher {
    std::size_t operator()(std::string_view name) const { return nameHash(name); }
};

} // namespace engine
