#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace engine {
class Label;
} // namespace engine

// Labels kept for reuse by key (size x 65536 + font id), shared by the
// dialog texts and the world's labels. Each key's free list remembers when
// it was last asked for, by the client's world time, so that the lists of
// fonts and sizes nobody uses any more shrink away. Labels in the free lists
// are retained once by the pool. Main thread only.
class LabelPool {
public:
    // A free list unused for longer than this loses labels at each trim.
    static constexpr std::uint32_t kIdleMs = 10000;
    // Labels one trim releases from an idle list that keeps the rest.
    static constexpr std::size_t kReleasePerTrim = 10;

    // The client's world time in milliseconds; 0 when none is set.
    using Clock = std::function<std::uint32_t()>;

    LabelPool();
    ~LabelPool();
    LabelPool(const LabelPool&) = delete;
    LabelPool& operator=(const LabelPool&) = delete;

    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // The free list of a key, made on first use; stamps its last use.
    std::vector<engine::Label*>& GetFreeList(std::int32_t key);
    // Takes over the caller's reference: the label goes into its key's free
    // list, or is released when it has an outline (its atlas is of no use to
    // a plain label of the same key).
    void Recycle(std::int32_t key, engine::Label* label);
    // Releases one reference of every label of the list and empties it.
    static void ReleaseList(std::vector<engine::Label*>& freeList);
    // The trim of the dialog system's update: every list unused for more than
    // kIdleMs before `worldTimeMs` releases its last kReleasePerTrim labels
    // when it holds more, else all of them and the list goes.
    void ReleaseIdle(std::uint32_t worldTimeMs);
    // Releases every pooled label.
    void Clear();

    bool HasList(std::int32_t key) const { return lists_.count(key) != 0; }
    std::size_t CountFree(std::int32_t key) const;

private:
    // 32-bit FNV-1a over the key's four bytes, lowest first.
    struct KeyHash {
        std::size_t operator()(std::int32_t key) const;
    };
    struct Entry {
        std::vector<engine::Label*> freeLabels;
        std::uint32_t lastUseMs = 0;
    };

    std::uint32_t Now() const { return clock_ ? clock_() : 0; }

    std::unordered_map<std::int32_t, Entry, KeyHash> lists_;
    Clock clock_;
};
