/*
 * Merges render entities with equal keys into one batch each, so that a batch can be drawn once
 * with all its instances. A frame runs Add for each entity, then Submit, then Reset, which must
 * come before the next frame's first Add. An empty instance list marks a batch as left over from
 * earlier.
 */
#include "classes/world/render_batches.h"

namespace {

bool AnySet(const std::uint32_t (&colours)[4]) {
    for (std::uint32_t colour : colours) {
        if (colour != 0) {
            return true;
        }
    }
    return false;
}

// The shifted seed makes the order of the fields count, so equal values in different fields hash
// differently.
std::size_t Mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

} // namespace

std::size_t RenderBatchKeyHash::operator()(const RenderBatchKey& key) const {
    const std::size_t flags = (key.fog ? 1u : 0u) | (key.feature ? 2u : 0u) | (key.mainColour ? 4u : 0u) |
                              (key.emissionColour ? 8u : 0u) | (key.pbrColour ? 16u : 0u) |
                              (key.objectColours ? 32u : 0u);
    std::size_t seed = std::hash<std::int32_t>{}(key.modelHandle);
    seed = Mix(seed, std::hash<std::int32_t>{}(key.shaderIndex));
    // Through uint8_t a step of -1 enters as 255 rather than sign-extended.
    seed = Mix(seed, static_cast<std::size_t>(static_cast<std::uint8_t>(key.lodStep)));
    return Mix(seed, flags);
}

RenderBatchKey MakeRenderBatchKey(const RenderEntity& entity) {
    RenderBatchKey key;
    key.modelHandle = entity.modelHandle;
    key.shaderIndex = entity.shaderIndex;
    key.lodStep = static_cast<std::int8_t>(entity.lodStep);
    // Any non-zero value gives the same key; the batch keeps the value of its first entity.
    key.fog = entity.fog != 0;
    key.feature = entity.featureFlag != 0;
    if (const RenderInstance* own = entity.OwnInstance()) {
        key.mainColour = own->mainColour != 0;
        key.emissionColour = own->emissionColour != 0;
        key.pbrColour = own->pbrColour != 0;
        key.objectColours = AnySet(own->objectColours);
    }
    return key;
}

RenderBatches::RenderBatches() : batches_(kInitialBuckets) {}

void RenderBatches::Add(const RenderEntity& entity) {
    const RenderBatchKey key = MakeRenderBatchKey(entity);
    auto found = batches_.find(key);
    if (found == batches_.end()) {
        batches_.emplace(key, entity);
        return;
    }
    if (found->second.instances.empty()) {
        // The batch's first entity of an earlier frame may be gone by now:
        // this frame's first one stands for the batch instead.
        found->second = entity;
        return;
    }
    std::vector<RenderInstance*>& instances = found->second.instances;
    instances.insert(instances.end(), entity.instances.begin(), entity.instances.end());
}

// `submit` must not call Add or Reset, which can invalidate this iteration. The order of batches
// is unspecified.
void RenderBatches::Submit(const std::function<void(RenderEntity& batch)>& submit) {
    for (auto& [key, batch] : batches_) {
        if (!batch.instances.empty()) {
            submit(batch);
        }
    }
}

void RenderBatches::Reset(std::int32_t nowMs) {
    // Unsigned difference, so a clock that wrapped still counts forward.
    const std::uint32_t elapsed = static_cast<std::uint32_t>(nowMs) - static_cast<std::uint32_t>(lastFullResetMs_);
    if (elapsed > static_cast<std::uint32_t>(kFullResetIntervalMs)) {
        lastFullResetMs_ = nowMs;
        // A new map also gives back the bucket array, which clear() would keep.
        batches_ = decltype(batches_)(kInitialBuckets);
        return;
    }
    for (auto& [key, batch] : batches_) {
        // clear() keeps each list's capacity for the next frame.
        batch.instances.clear();
    }
}

// After Reset a batch found here may have no instances, and a full reset invalidates the pointer.
const RenderEntity* RenderBatches::Find(const RenderBatchKey& key) const {
    auto found = batches_.find(key);
    return found != batches_.end() ? &found->second : nullptr;
}
