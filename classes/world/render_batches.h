#pragma once

#include "classes/entities/render_entity.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

// What makes two render entities one instanced draw: the same model, shader
// resource and level of detail, the same fog and feature bytes, and the same
// set of colour overrides on their own instances (whether each is set, not
// its value). Compared field by field, so no two different keys can meet.
struct RenderBatchKey {
    std::int32_t modelHandle = 0;
    std::int32_t shaderIndex = 0;
    std::int8_t lodStep = 0;
    bool fog = false;
    bool feature = false;
    bool mainColour = false;
    bool emissionColour = false;
    bool pbrColour = false;
    bool objectColours = false; // any of the four

    bool operator==(const RenderBatchKey&) const = default;
};

struct RenderBatchKeyHash {
    std::size_t operator()(const RenderBatchKey& key) const;
};

RenderBatchKey MakeRenderBatchKey(const RenderEntity& entity);

// The instanced batches of one frame: each is a copy of the frame's first
// render entity of its key, whose instance list gathers the instances of
// every entity of that key. Emptied every frame; the batches themselves are
// dropped at most once a second, so that the storage of keys that no longer
// occur is given back.
class RenderBatches {
public:
    static constexpr std::int32_t kFullResetIntervalMs = 1000;
    static constexpr std::size_t kInitialBuckets = 8;

    RenderBatches();

    // Appends the entity's instances to its key's batch; the first entity of
    // a key in a frame becomes the batch.
    void Add(const RenderEntity& entity);
    // Hands every batch that holds instances to `submit`.
    void Submit(const std::function<void(RenderEntity& batch)>& submit);
    // Drops every batch when more than a second has passed since the last
    // time it did; otherwise empties their instance lists.
    void Reset(std::int32_t nowMs);

    std::size_t BatchCount() const { return batches_.size(); }
    // The batch of a key, null when there is none.
    const RenderEntity* Find(const RenderBatchKey& key) const;

private:
    std::unordered_map<RenderBatchKey, RenderEntity, RenderBatchKeyHash> batches_;
    std::int32_t lastFullResetMs_ = 0;
};
