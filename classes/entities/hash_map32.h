#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The one hash map of the entity code for 32-bit keys: FNV-1a over the key's
// four bytes, lowest byte first, into a power-of-two bucket array of at
// least kMinBuckets buckets that doubles once the entries outnumber the
// buckets (maximum load factor 1.0).
inline constexpr std::uint32_t kFnvOffsetBasis = 0x811C9DC5u;
inline constexpr std::uint32_t kFnvPrime = 0x01000193u;

constexpr std::uint32_t HashKey32(std::uint32_t key) {
    std::uint32_t hash = kFnvOffsetBasis;
    for (int byte = 0; byte < 4; ++byte) {
        hash ^= (key >> (8 * byte)) & 0xFFu;
        hash *= kFnvPrime;
    }
    return hash;
}

template <typename Value>
class HashMap32 {
public:
    static constexpr std::size_t kMinBuckets = 8;

    // The buckets are made by the first insertion: most entities never
    // hold a variable of their own, and a load makes thousands of them.
    HashMap32() = default;

    std::size_t Size() const { return size_; }
    std::size_t BucketCount() const { return buckets_.empty() ? kMinBuckets : buckets_.size(); }
    bool Empty() const { return size_ == 0; }

    const Value* Find(std::uint32_t key) const {
        if (size_ == 0) {
            return nullptr;
        }
        for (const auto& entry : buckets_[BucketOf(key)]) {
            if (entry.first == key) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    Value* Find(std::uint32_t key) { return const_cast<Value*>(std::as_const(*this).Find(key)); }

    // Inserts or overwrites.
    void Set(std::uint32_t key, Value value) {
        if (Value* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        if (buckets_.empty()) {
            buckets_.resize(kMinBuckets);
        } else if (size_ + 1 > buckets_.size()) {
            Rehash(buckets_.size() * 2);
        }
        buckets_[BucketOf(key)].emplace_back(key, std::move(value));
        ++size_;
    }

    bool Erase(std::uint32_t key) {
        if (size_ == 0) {
            return false;
        }
        auto& bucket = buckets_[BucketOf(key)];
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (it->first == key) {
                bucket.erase(it);
                --size_;
                return true;
            }
        }
        return false;
    }

    void Clear() {
        buckets_.clear();
        size_ = 0;
    }

    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const auto& bucket : buckets_) {
            for (const auto& entry : bucket) {
                visit(entry.first, entry.second);
            }
        }
    }

private:
    using Bucket = std::vector<std::pair<std::uint32_t, Value>>;

    std::size_t BucketOf(std::uint32_t key) const { return HashKey32(key) & (buckets_.size() - 1); }

    void Rehash(std::size_t bucketCount) {
        std::vector<Bucket> old(bucketCount);
        old.swap(buckets_);
        for (auto& bucket : old) {
            for (auto& entry : bucket) {
                buckets_[BucketOf(entry.first)].push_back(std::move(entry));
            }
        }
    }

    std::vector<Bucket> buckets_;
    std::size_t size_ = 0;
};
