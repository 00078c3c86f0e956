#pragma once

#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/surface_context.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace renderer_testing {

// A skinned surface of `vertices` vertices in a line along x, each weighed
// wholly to bone 0 at x = its index, for cases that only need many vertices.
struct OneBoneLine {
    explicit OneBoneLine(std::int32_t vertices)
        : weights(static_cast<std::size_t>(vertices)), counts(static_cast<std::size_t>(vertices), 1),
          vertexCount(vertices) {
        for (std::int32_t v = 0; v < vertices; ++v)
            weights[static_cast<std::size_t>(v)].offset = {static_cast<float>(v), 0, 0};
    }

    // A context of the surface; it points into this line, which must outlive it.
    SurfaceContext Context() const {
        SurfaceContext context;
        context.skinned = 1;
        context.vertexCount = vertexCount;
        context.weights = weights.data();
        context.weightCounts = counts.data();
        context.weightCount = vertexCount;
        return context;
    }

    std::vector<BoneWeight> weights;
    std::vector<std::uint8_t> counts;
    std::int32_t vertexCount;
};

} // namespace renderer_testing
