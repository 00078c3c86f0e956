#pragma once

#include "classes/entities/render_entity.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The hardware occlusion queries of the scene: a pool of GL queries issued
// while a frame draws and read back at the start of the next, each tagged
// with the instance and surface it asked for, and the box drawn for hidden
// instances. Main thread only.

constexpr std::size_t kOcclusionQueryCount = 8192;
// Edge of the query box, centred on the origin, in box units (the box
// matrix scales it by the owner's size / 100).
constexpr float kQueryBoxHalfEdge = 50.0f;
constexpr std::int32_t kQueryBoxIndexCount = 36;

// Who asked a query: compared only, never followed. The pair, not an address
// plus an index, so that one instance's box query can never stand for
// another instance's surface.
struct OcclusionOwnerKey {
    const RenderInstance* instance = nullptr;
    std::int32_t surfaceIndex = 0;
    friend bool operator==(const OcclusionOwnerKey&, const OcclusionOwnerKey&) = default;
};

// Read-back modes.
namespace occlusion_read {
constexpr std::int32_t kNothing = 0;
constexpr std::int32_t kAtOnce = 1;
constexpr std::int32_t kWhenAvailable = 2;
} // namespace occlusion_read

// The GL calls of the pool; tests install their own.
struct OcclusionQueryGl {
    std::function<void(std::size_t count, std::uint32_t* names)> generate;
    std::function<void(std::uint32_t name)> begin;
    std::function<void()> end;
    std::function<bool(std::uint32_t name)> resultAvailable;
    std::function<std::uint32_t(std::uint32_t name)> result;
};
OcclusionQueryGl DefaultOcclusionQueryGl();

class OcclusionQueryPool {
public:
    explicit OcclusionQueryPool(OcclusionQueryGl gl);

    // Names the 8192 queries, clears the results and opens the pool.
    void Create();
    bool created() const { return created_; }
    bool open() const { return open_; }
    std::int32_t readMode() const { return readMode_; }
    std::uint32_t issued() const { return issued_; }

    // The next free query's 1-based index (its GL name in `name`), 0 when
    // the pool is closed or full.
    std::int32_t Alloc(const OcclusionOwnerKey& owner, std::uint32_t* name = nullptr);
    // Allocates and begins a query; 0 when none is free.
    std::int32_t Begin(const OcclusionOwnerKey& owner);
    void End();
    // True only while open, for an index in range whose stored owner is
    // this one; `result` is the sample count read back.
    bool GetResult(std::int32_t index, const OcclusionOwnerKey& owner, std::uint32_t& result) const;
    // Reads the frame's queries back, see the read modes.
    void Read();
    // After the scene: closes the pool when queries were issued; reads at
    // once next time only when `readAtOnce`.
    void Close(bool readAtOnce);

private:
    struct Result {
        std::uint32_t samples = 0;
        OcclusionOwnerKey owner;
    };

    OcclusionQueryGl gl_;
    std::uint32_t issued_ = 0;
    std::unique_ptr<std::array<std::uint32_t, kOcclusionQueryCount>> names_;
    std::unique_ptr<std::array<Result, kOcclusionQueryCount>> results_;
    std::unique_ptr<std::array<OcclusionOwnerKey, kOcclusionQueryCount>> issuedOwners_;
    bool open_ = false;
    bool created_ = false;
    std::int32_t readMode_ = occlusion_read::kNothing;
};

// The box's 14 positions and 36 indices (12 triangles, outward-facing
// counter-clockwise), every coordinate -50 or 50.
const std::array<float, 14 * 3>& QueryBoxPositions();
const std::array<std::uint16_t, kQueryBoxIndexCount>& QueryBoxIndices();

// The GL box: a vertex array with its two static buffers, positions on
// attribute 0. False when GL cannot make it.
class QueryBox {
public:
    // The vertex array only where the engine supports them; the buffers
    // always.
    bool Create();
    void Release();
    // Makes the box the vertex source: its vertex array, or its buffers with
    // attribute 0; Unbind puts vertex array and buffers back to none.
    void Bind() const;
    void Unbind() const;
    // Draws the 36 indices as triangles with the bound program.
    void Draw() const;

private:
    void bindBuffers() const;

    std::uint32_t vertexArray_ = 0;
    std::uint32_t vertexBuffer_ = 0;
    std::uint32_t indexBuffer_ = 0;
};
