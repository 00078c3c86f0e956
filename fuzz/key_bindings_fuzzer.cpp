// Feeds arbitrary bytes to the key-binding reader as the 32 stored key names
// (one a line, as the settings file hands them over) and checks what it
// promises: either every binding keeps its default, or no binding sits on a
// reserved key or on another binding's key.

#include "classes/client/client_options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

std::array<std::string, kKeyBindingCount> namesFrom(const std::uint8_t* data, std::size_t size) {
    std::array<std::string, kKeyBindingCount> names;
    std::size_t binding = 0;
    for (std::size_t i = 0; i < size && binding < kKeyBindingCount; ++i) {
        if (data[i] == '\n') {
            ++binding;
        } else {
            names[binding] += static_cast<char>(data[i]);
        }
    }
    return names;
}

bool valid(const std::array<std::int32_t, kKeyBindingCount>& codes) {
    std::set<std::int32_t> taken(kReservedKeyCodes.begin(), kReservedKeyCodes.end());
    return std::all_of(codes.begin(), codes.end(), [&taken](std::int32_t code) { return taken.insert(code).second; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::int32_t, kKeyBindingCount> defaults{};
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        defaults[i] = kKeyBindings[i].defaultCode;
    }
    const std::array<std::int32_t, kKeyBindingCount> codes = ResolveKeyBindings(defaults, namesFrom(data, size));
    if (codes != defaults && !valid(codes)) {
        std::abort();
    }
    return 0;
}
