/*
 * Skinned vertex buffers are kept in a two-level map, first by surface key and then by pose key,
 * beside running totals of bytes and entries. A caller looks an entry up, on a miss asks for room,
 * and then fills in the new entry's buffers itself. The periodic purge drops what has gone unused,
 * writes the statistics text and sets the byte budget that later additions are held to. A nearly
 * full cache shortens the age limit of the next purge, which ties the two paths together. Clock,
 * window state, memory queries and buffer calls go through replaceable hooks.
 */
#include "classes/vantor/renderer/skin_cache.h"

#include "classes/common/string_helper.h"
#include "classes/platforms/platform.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_state_helpers.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>

// Sections: state and hooks; clock differences; the entries; the purge and
// its statistics; video memory.

namespace {

// GL_NVX_gpu_memory_info and GL_ATI_meminfo query names.
constexpr std::uint32_t kNvxCurrentAvailableVidmem = 0x9049;
constexpr std::uint32_t kNvxDedicatedVidmem = 0x9047;
constexpr std::uint32_t kAtiTextureFreeMemory = 0x87FC;

// Only with more than this much free video memory does the budget follow it.
constexpr std::int32_t kBudgetFreeFloorKb = 65536;
// A fifth of the free memory may hold skinned vertices.
constexpr std::int32_t kBudgetFreeShareDivisor = 5;
constexpr std::uint64_t kBytesPerKb = 1024;
constexpr double kBytesPerMb = 1048576.0;
constexpr double kKbPerMb = 1024.0;
constexpr double kMbPerGb = 1024.0;
// An addition that leaves the cache above this share of the budget shortens the purge age; with a
// 64 MB budget that is above 57.6 MB.
constexpr double kNearBudgetShare = 0.9;
constexpr double kRaiseBudgetShare = 0.8;

using PoseMap = std::unordered_map<std::int32_t, SkinCacheEntry>;
using EntryMap = std::unordered_map<SkinCacheKey, PoseMap, SkinCacheKeyHash>;

// cachedBytes and entryCount are kept by hand beside the map, so code that adds or removes an
// entry must change them in the same step.
struct SkinCacheState {
    EntryMap entries;
    std::uint64_t cachedBytes = 0;
    std::int32_t entryCount = 0;
    std::int32_t hits = 0;
    std::uint64_t budget = kSkinCacheStartBudget;
    std::int32_t purgeAge = kSkinCachePurgeAgeMs;
    std::int32_t lastPurge = 0;
    std::string statistics;
    SkinCacheHooks hooks;
};

SkinCacheState& state() {
    static SkinCacheState cache;
    return cache;
}

// The video-memory answer, worked out once; a mutex because the client
// options may ask it from their loading as well.
struct GpuMemoryAnswer {
    std::mutex lock;
    std::optional<bool> known;
};

GpuMemoryAnswer& gpuAnswer() {
    static GpuMemoryAnswer answer;
    return answer;
}

std::int32_t platformVideoMemoryKb() {
    std::int32_t kilobytes = 0;
    Tarnhold::Platform::getInstance()->getVideoMemory(kilobytes);
    return kilobytes;
}

// Four slots, because the ATI query writes four integers; a single one would be overrun. The first
// is the figure used here.
std::int32_t glInteger(std::uint32_t name) {
    GLint value[4] = {0, 0, 0, 0};
    glGetIntegerv(name, value);
    return value[0];
}

// The helpers below test their hook at each call and fall back to the real source when it is
// empty, so newly installed hooks take effect at once.
const SkinCacheHooks& hooks() {
    return state().hooks;
}

bool windowMinimized() {
    return hooks().windowMinimized ? hooks().windowMinimized() : GetRenderClientState().windowMinimized;
}

bool gpuMemoryLimitOn() {
    return hooks().gpuMemoryLimitOn ? hooks().gpuMemoryLimitOn() : GetRenderClientState().gpuMemoryCacheLimit;
}

bool hasNvx() {
    return hooks().hasNvxMemoryInfo ? hooks().hasNvxMemoryInfo() : gl_HasNvxGpuMemoryInfo();
}

bool hasAti() {
    return hooks().hasAtiMemInfo ? hooks().hasAtiMemInfo() : gl_HasAtiMemInfo();
}

std::int32_t platformTotal() {
    return hooks().platformVideoMemoryKb ? hooks().platformVideoMemoryKb() : platformVideoMemoryKb();
}

std::int32_t queryInteger(std::uint32_t name) {
    return hooks().getInteger ? hooks().getInteger(name) : glInteger(name);
}

// Zeroing the name makes a second call do nothing, and a positions name of 0 is what makes a
// look-up treat the entry as a miss.
void deleteBuffer(std::uint32_t& buffer) {
    if (buffer == 0)
        return;
    if (hooks().deleteBuffer)
        hooks().deleteBuffer(buffer);
    else
        gl_DeleteBuffer(buffer);
    buffer = 0;
}

// --- clock differences ---

// The client clock is a wrapping int32 of milliseconds: how far `later` lies
// after `earlier`, negative when it lies before.
std::int32_t elapsed(std::int32_t later, std::int32_t earlier) {
    // Subtracting as unsigned keeps the result right across the wrap: from 2147483643 to
    // -2147483643 gives 10, where signed subtraction would overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}

// --- the entries ---

void releaseEntry(SkinCacheEntry& entry) {
    SkinCacheState& cache = state();
    // The subtraction is capped at the current total, so the unsigned count stops at 0 instead of
    // wrapping to a huge value that would refuse later additions.
    cache.cachedBytes -= std::min<std::uint64_t>(cache.cachedBytes, static_cast<std::uint64_t>(entry.byteSize));
    r_FreeSkinCacheEntry(entry);
    --cache.entryCount;
}

// An entry whose last use lies ahead of `now`, as after a window restore, has a negative age and
// stays.
void removeAgedEntries(std::int32_t now) {
    SkinCacheState& cache = state();
    for (auto surface = cache.entries.begin(); surface != cache.entries.end();) {
        PoseMap& poses = surface->second;
        for (auto pose = poses.begin(); pose != poses.end();) {
            if (elapsed(now, pose->second.lastUse) >= cache.purgeAge) {
                releaseEntry(pose->second);
                pose = poses.erase(pose);
            } else {
                ++pose;
            }
        }
        // A surface left without poses goes too, so keys of models no longer drawn do not pile up
        // in the outer map.
        surface = poses.empty() ? cache.entries.erase(surface) : std::next(surface);
    }
}

// --- the purge and its statistics ---

void appendMemoryFigure(std::string& text, const char* label, std::int32_t kilobytes) {
    if (kilobytes == 0)
        return;
    double value = static_cast<double>(kilobytes) / kKbPerMb;
    const char* unit = "MB";
    // Exactly 1024 MB still prints as MB; 8388608 KB becomes 8192 MB and prints as 8.00GB.
    if (value > kMbPerGb) {
        value /= kMbPerGb;
        unit = "GB";
    }
    StringAppendFormat(text, " %s:%3.2f%s", label, value, unit);
}

void writeStatistics() {
    SkinCacheState& cache = state();
    StringFormat(cache.statistics, "Cached SIZE: %3.1d  USE: %3.1d MemGPU:%3.2fMB", cache.entryCount, cache.hits,
                 static_cast<double>(cache.cachedBytes) / kBytesPerMb);
    if (!r_HasGpuMemoryInfo())
        return;
    std::int32_t total = 0, free = 0, dedicated = 0;
    r_GetGpuMemoryInfo(total, free, dedicated);
    cache.statistics += "\nGPU Memory";
    appendMemoryFigure(cache.statistics, "Total", total);
    appendMemoryFigure(cache.statistics, "Free", free);
    appendMemoryFigure(cache.statistics, "Use", dedicated);
}

// The budget follows the free video memory when it is known and the setting
// allows it; otherwise it is one of two fixed sizes.
void updateBudget() {
    SkinCacheState& cache = state();
    std::int32_t total = 0, free = 0, dedicated = 0;
    if (r_HasGpuMemoryInfo())
        r_GetGpuMemoryInfo(total, free, dedicated);
    // Without memory information `free` is still 0 here, which leads to the fixed sizes below.
    if (free != 0 && gpuMemoryLimitOn() && free > kBudgetFreeFloorKb) {
        // The share is added to what is already cached, since those bytes no longer count as free.
        // With 1000000 KB free the cache may grow by 200000 KB, or 204800000 bytes.
        cache.budget = cache.cachedBytes + static_cast<std::uint64_t>(free / kBudgetFreeShareDivisor) * kBytesPerKb;
        return;
    }
    // The share is taken of the budget now in force: at 64 MB the raise needs more than 51.2 MB
    // cached.
    const bool nearBudget =
        static_cast<double>(cache.cachedBytes) > kRaiseBudgetShare * static_cast<double>(cache.budget);
    cache.budget = nearBudget ? kSkinCacheRaisedBudget : kSkinCacheStartBudget;
}

} // namespace

std::size_t SkinCacheKeyHash::operator()(const SkinCacheKey& key) const noexcept {
    // FNV-1a over the three fields.
    std::uint64_t hash = 14695981039346656037ull;
    for (std::int32_t field : {key.handle, key.level, key.surface}) {
        // Each field goes in as one 32-bit word. The cast to unsigned keeps a negative field from
        // setting the upper half of the hash by sign extension.
        hash ^= static_cast<std::uint32_t>(field);
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

std::int32_t r_SkinCacheClock() {
    return hooks().clockMs ? hooks().clockMs() : GetRenderClientState().steppedTimeMs;
}

std::uint32_t r_CreateSkinBuffer(const void* data, std::size_t bytes) {
    return hooks().createBuffer ? hooks().createBuffer(data, bytes) : gl_CreateStaticBuffer(false, data, bytes);
}

SkinCacheEntry* r_FindSkinCacheEntry(const SkinCacheKey& key, std::int32_t poseKey, std::int32_t vertexCount) {
    SkinCacheState& cache = state();
    const auto surface = cache.entries.find(key);
    if (surface == cache.entries.end())
        return nullptr;
    const auto pose = surface->second.find(poseKey);
    // An entry whose buffers were freed holds nothing to draw: it is skinned
    // again rather than drawn from no buffer.
    if (pose == surface->second.end() || pose->second.vertexCount != vertexCount || pose->second.positions == 0)
        return nullptr;
    ++cache.hits;
    pose->second.lastUse = r_SkinCacheClock();
    // The map's elements do not move when it rehashes, so the pointer holds until this entry is
    // purged, dropped or flushed.
    return &pose->second;
}

SkinCacheEntry* r_AddSkinCacheEntry(const SkinCacheKey& key, std::int32_t poseKey, std::int32_t vertexCount,
                                    std::int32_t byteSize) {
    SkinCacheState& cache = state();
    const std::uint64_t size = static_cast<std::uint64_t>(std::max(byteSize, 0));
    // This comes before the map is touched, so a refusal leaves no empty surface behind. An entry
    // that fills the budget exactly is still accepted.
    if (cache.cachedBytes + size > cache.budget) {
        cache.purgeAge = kSkinCacheShortAgeMs;
        return nullptr;
    }
    PoseMap& poses = cache.entries[key];
    const auto existing = poses.find(poseKey);
    // Replacing an entry first deletes its buffers and takes its bytes and count off; otherwise
    // the additions below would count the slot twice.
    if (existing != poses.end())
        releaseEntry(existing->second);
    SkinCacheEntry& entry = poses[poseKey];
    // The slot may still hold the replaced entry's fields. Until the caller stores a positions
    // buffer, look-ups miss this entry.
    entry = SkinCacheEntry{};
    entry.vertexCount = vertexCount;
    entry.byteSize = byteSize;
    entry.lastUse = r_SkinCacheClock();
    ++cache.entryCount;
    cache.cachedBytes += size;
    if (static_cast<double>(cache.cachedBytes) > kNearBudgetShare * static_cast<double>(cache.budget))
        cache.purgeAge = kSkinCacheShortAgeMs;
    return &entry;
}

void r_DropSkinCacheEntry(const SkinCacheKey& key, std::int32_t poseKey) {
    EntryMap& entries = state().entries;
    const auto surface = entries.find(key);
    if (surface == entries.end())
        return;
    const auto pose = surface->second.find(poseKey);
    if (pose == surface->second.end())
        return;
    // The release must come before the erase, as it reads the entry's size and buffer names.
    releaseEntry(pose->second);
    surface->second.erase(pose);
    if (surface->second.empty())
        entries.erase(surface);
}

void r_FreeSkinCacheEntry(SkinCacheEntry& entry) {
    deleteBuffer(entry.positions);
    deleteBuffer(entry.normals);
    deleteBuffer(entry.tangents);
}

void r_PurgeSkinCache() {
    SkinCacheState& cache = state();
    const std::int32_t now = r_SkinCacheClock();
    if (windowMinimized()) {
        // Moving the mark along while minimised means a full interval must pass afterwards before
        // a purge can run.
        cache.lastPurge = now;
        return;
    }
    if (elapsed(now, cache.lastPurge) <= kSkinCachePurgeIntervalMs)
        return;
    // The order matters: removal uses the purge age that additions may have shortened, the text
    // needs the hits before they are cleared, and the budget is worked out from the bytes that
    // remain. Resetting the age makes a shortened one last for a single purge.
    removeAgedEntries(now);
    writeStatistics();
    cache.hits = 0;
    cache.purgeAge = kSkinCachePurgeAgeMs;
    cache.lastPurge = now;
    updateBudget();
}

void r_OnWindowRestored() {
    SkinCacheState& cache = state();
    const std::int32_t later = static_cast<std::int32_t>(static_cast<std::uint32_t>(r_SkinCacheClock()) +
                                                         static_cast<std::uint32_t>(kSkinCacheShortAgeMs));
    // With the mark 5000 ms ahead, the next purge waits until more than 6000 ms after the restore.
    cache.lastPurge = later;
    for (auto& [key, poses] : cache.entries) {
        for (auto& [poseKey, entry] : poses)
            entry.lastUse = later;
    }
}

void r_FreeSkinCache() {
    SkinCacheState& cache = state();
    // Buffers are freed directly rather than through releaseEntry, because the totals are set to
    // zero in one go below.
    for (auto& [key, poses] : cache.entries) {
        for (auto& [poseKey, entry] : poses)
            r_FreeSkinCacheEntry(entry);
    }
    cache.entries.clear();
    cache.cachedBytes = 0;
    cache.entryCount = 0;
    cache.hits = 0;
    cache.purgeAge = kSkinCachePurgeAgeMs;
}

void r_ResetSkinCache() {
    // Flushing comes first, while the old hooks are still installed, so buffers are deleted
    // through the same hooks as before.
    r_FreeSkinCache();
    r_SetSkinCacheHooks({});
    SkinCacheState& cache = state();
    cache.budget = kSkinCacheStartBudget;
    cache.lastPurge = 0;
    cache.statistics.clear();
}

const std::string& r_SkinCacheStatistics() {
    return state().statistics;
}

SkinCacheFigures r_SkinCacheFigures() {
    const SkinCacheState& cache = state();
    // The values are matched by position, so their order must follow the members of
    // SkinCacheFigures.
    return {cache.cachedBytes, cache.entryCount, cache.hits, cache.budget, cache.purgeAge, cache.lastPurge};
}

// --- video memory ---

bool r_HasGpuMemoryInfo() {
    GpuMemoryAnswer& answer = gpuAnswer();
    std::lock_guard<std::mutex> hold(answer.lock);
    // The queries run with the lock held, so a hook they call must not ask r_HasGpuMemoryInfo
    // again. The first source that answers yes ends the search.
    if (!answer.known)
        answer.known = platformTotal() != 0 || hasNvx() || hasAti();
    return *answer.known;
}

void r_GetGpuMemoryInfo(std::int32_t& total, std::int32_t& free, std::int32_t& dedicated) {
    total = platformTotal();
    free = 0;
    dedicated = 0;
    // The NVX figures win when both extensions are present; with ATI alone, the dedicated figure
    // stays 0.
    if (hasNvx()) {
        free = queryInteger(kNvxCurrentAvailableVidmem);
        dedicated = queryInteger(kNvxDedicatedVidmem);
    } else if (hasAti()) {
        free = queryInteger(kAtiTextureFreeMemory);
    }
}

void r_SetSkinCacheHooks(SkinCacheHooks hooks) {
    state().hooks = std::move(hooks);
    GpuMemoryAnswer& answer = gpuAnswer();
    std::lock_guard<std::mutex> hold(answer.lock);
    // The old answer may have come from the previous hooks, so the next question asks again.
    answer.known.reset();
}
