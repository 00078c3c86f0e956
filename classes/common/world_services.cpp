#include "classes/common/world_services.h"

#include <mutex>

namespace {

struct OverrideSource {
    std::mutex mutex;
    WorldFileOverrideSource source;
};

OverrideSource& overrideSource() {
    static OverrideSource source;
    return source;
}

} // namespace

void SetWorldFileOverrideSource(WorldFileOverrideSource source) {
    std::lock_guard<std::mutex> lock(overrideSource().mutex);
    overrideSource().source = std::move(source);
}

bool FindWorldFileOverride(const std::string& name, std::string& replacement) {
    WorldFileOverrideSource source;
    {
        std::lock_guard<std::mutex> lock(overrideSource().mutex);
        source = overrideSource().source;
    }
    const WorldFileOverrides* overrides = source ? source() : nullptr;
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
