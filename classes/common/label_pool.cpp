/*
 * Keeps released labels in free lists by key and trims the lists that have gone unused. Asking for
 * a list stamps it with the clock's time, and the trim compares that stamp with the time it is
 * given, so both must come from the same clock. Each label in a list carries one reference, which
 * leaves with the label when a caller takes it out.
 */
#include "classes/common/label_pool.h"

#include "engine/text/label.h"

namespace {

constexpr std::size_t kInitialBuckets = 8;
constexpr std::uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr std::uint32_t kFnvPrime = 16777619u;
constexpr int kKeyBytes = 4;
constexpr int kBitsPerByte = 8;
constexpr std::uint32_t kByteMask = 0xFFu;

} // namespace

std::size_t LabelPool::KeyHash::operator()(std::int32_t key) const {
    // The unsigned copy makes the shifts below well defined for negative keys too.
    const auto bits = static_cast<std::uint32_t>(key);
    std::uint32_t hash = kFnvOffsetBasis;
    for (int i = 0; i < kKeyBytes; ++i) {
        hash ^= (bits >> (i * kBitsPerByte)) & kByteMask;
        hash *= kFnvPrime;
    }
    return hash;
}

LabelPool::LabelPool() : lists_(kInitialBuckets) {
    lists_.max_load_factor(1.0f);
}

LabelPool::~LabelPool() {
    Clear();
}

// The reference stays valid while other keys are added, but not after a trim or Clear removes this
// entry.
std::vector<engine::Label*>& LabelPool::GetFreeList(std::int32_t key) {
    Entry& entry = lists_[key];
    entry.lastUseMs = Now();
    return entry.freeLabels;
}

void LabelPool::Recycle(std::int32_t key, engine::Label* label) {
    if (label == nullptr) {
        return;
    }
    if (label->getOutlineSize() > 0.0f) {
        label->release();
        return;
    }
    // Returning a label does not renew the stamp; only GetFreeList does.
    lists_[key].freeLabels.push_back(label);
}

void LabelPool::ReleaseList(std::vector<engine::Label*>& freeList) {
    for (engine::Label* label : freeList) {
        label->release();
    }
    freeList.clear();
}

// An idle list of 25 labels shrinks to 15, then to 5, and the third trim removes it. A list idle
// for exactly kIdleMs is still kept.
void LabelPool::ReleaseIdle(std::uint32_t worldTimeMs) {
    for (auto it = lists_.begin(); it != lists_.end();) {
        Entry& entry = it->second;
        // Modular: a world time that wrapped still measures the idle span.
        if (worldTimeMs - entry.lastUseMs <= kIdleMs) {
            ++it;
            continue;
        }
        std::vector<engine::Label*>& labels = entry.freeLabels;
        if (labels.size() > kReleasePerTrim) {
            for (std::size_t i = 0; i < kReleasePerTrim; ++i) {
                labels.back()->release();
                labels.pop_back();
            }
            ++it;
            continue;
        }
        ReleaseList(labels);
        // erase returns the next entry, so this path must not advance the iterator as well.
        it = lists_.erase(it);
    }
}

void LabelPool::Clear() {
    for (auto& entry : lists_) {
        ReleaseList(entry.second.freeLabels);
    }
    lists_.clear();
}

std::size_t LabelPool::CountFree(std::int32_t key) const {
    const auto found = lists_.find(key);
    return found != lists_.end() ? found->second.freeLabels.size() : 0;
}
