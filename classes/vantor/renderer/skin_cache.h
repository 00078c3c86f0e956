#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The skinned-vertex cache: the skinned positions, normals and tangents of a
// surface at one pose, kept in GL buffers so that every entity showing that
// model at that pose key draws from them without skinning again. Entries
// live while they are used within the purge age; the whole cache stays
// within a byte budget tied to the free video memory when that is known.
// Main thread only.

// Which surface an entry belongs to. The model's handle, level and surface
// index are kept apart rather than folded into one sum, so that two surfaces
// never share an entry.
struct SkinCacheKey {
    std::int32_t handle = 0;
    std::int32_t level = 0;
    std::int32_t surface = 0;

    bool operator==(const SkinCacheKey&) const = default;
};

struct SkinCacheKeyHash {
    std::size_t operator()(const SkinCacheKey& key) const noexcept;
};

struct SkinCacheEntry {
    std::int32_t vertexCount = 0; // must match on a look-up
    std::int32_t byteSize = 0;
    // GL buffer names; 0 for none.
    std::uint32_t positions = 0;
    std::uint32_t normals = 0;
    std::uint32_t tangents = 0;
    std::int32_t lastUse = 0; // client clock, milliseconds
};

// --- limits ---

// The budget until the free video memory says otherwise, and once the cache
// nears it.
constexpr std::uint64_t kSkinCacheStartBudget = 64ull << 20;
constexpr std::uint64_t kSkinCacheRaisedBudget = 96ull << 20;
constexpr std::int32_t kSkinCachePurgeAgeMs = 20000;
// The purge age once the cache came near or over its budget, and the grace
// after the window is restored.
constexpr std::int32_t kSkinCacheShortAgeMs = 5000;
constexpr std::int32_t kSkinCachePurgeIntervalMs = 1000;

// --- the cache ---

// The entry of the keys with the given vertex count and buffers, or null. A
// hit is counted and marks the entry used now.
SkinCacheEntry* r_FindSkinCacheEntry(const SkinCacheKey& key, std::int32_t poseKey, std::int32_t vertexCount);
// Room for `byteSize` bytes under the keys: a new entry without buffers, or
// null when the budget has no room (the purge then runs with the short age).
SkinCacheEntry* r_AddSkinCacheEntry(const SkinCacheKey& key, std::int32_t poseKey, std::int32_t vertexCount,
                                    std::int32_t byteSize);
// Takes the entry of the keys out, as the purge would.
void r_DropSkinCacheEntry(const SkinCacheKey& key, std::int32_t poseKey);
// Deletes the entry's buffers and zeroes their names; the entry stays.
void r_FreeSkinCacheEntry(SkinCacheEntry& entry);
// Once a frame: every second, entries unused for the purge age go, the
// statistics text is written and the budget is worked out again.
void r_PurgeSkinCache();
// The window came back from being minimised: nothing ages for 5 s more.
void r_OnWindowRestored();
// The model flush: every entry goes; the cached bytes, the entry count, the
// hits and the purge age start again (the budget stays).
void r_FreeSkinCache();
// Everything back to the start of the process, hooks and budget too.
void r_ResetSkinCache();

// What the statistics overlay shows of the cache, as the last purge wrote it.
const std::string& r_SkinCacheStatistics();

struct SkinCacheFigures {
    std::uint64_t cachedBytes = 0;
    std::int32_t entries = 0;
    std::int32_t hits = 0; // since the last purge
    std::uint64_t budget = kSkinCacheStartBudget;
    std::int32_t purgeAge = kSkinCachePurgeAgeMs;
    std::int32_t lastPurge = 0;
};
SkinCacheFigures r_SkinCacheFigures();

// --- video memory ---

// True when the platform or the driver tells how much video memory there is.
// Worked out at the first question.
bool r_HasGpuMemoryInfo();
// Kilobytes: the platform's total, the free memory and the dedicated memory
// as far as the driver tells them; 0 for a figure not known.
void r_GetGpuMemoryInfo(std::int32_t& total, std::int32_t& free, std::int32_t& dedicated);

// --- seams ---

// Where the cache reads its clock, the window state and the video memory,
// and how it makes buffers. Empty members keep the defaults: the client's
// stepped world time, the minimised flag and "Render:CahedMemoryGPUMax2" of
// the render client state, the platform's video memory, the two memory
// extensions of the driver, and GL buffers (none without a GL context).
struct SkinCacheHooks {
    std::function<std::int32_t()> clockMs;
    std::function<bool()> windowMinimized;
    std::function<bool()> gpuMemoryLimitOn;
    std::function<std::int32_t()> platformVideoMemoryKb;
    std::function<bool()> hasNvxMemoryInfo; // GL_NVX_gpu_memory_info
    std::function<bool()> hasAtiMemInfo;    // GL_ATI_meminfo
    // One GL integer (the first of a vector query).
    std::function<std::int32_t(std::uint32_t name)> getInteger;
    // A static-draw array buffer of the bytes; 0 when none could be made.
    std::function<std::uint32_t(const void* data, std::size_t bytes)> createBuffer;
    std::function<void(std::uint32_t buffer)> deleteBuffer;
};
// Installs the hooks and forgets the video-memory answer worked out so far.
void r_SetSkinCacheHooks(SkinCacheHooks hooks);

// The client clock of the cache (for the skinning's own entries).
std::int32_t r_SkinCacheClock();
// A buffer through the hooks; 0 when none could be made.
std::uint32_t r_CreateSkinBuffer(const void* data, std::size_t bytes);
