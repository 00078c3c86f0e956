/*
 * Manages one malloc'd buffer with its size: copying duplicates the bytes, moving hands the
 * pointer over and leaves the source empty. Each buffer must come from malloc, since it is given
 * back with free.
 */
#include "engine/core/data.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace engine {

const Data Data::Null;

Data::Data(const Data& other) {
    copy(other.bytes_, other.size_);
}

Data::Data(Data&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Data::~Data() {
    clear();
}

Data& Data::operator=(const Data& other) {
    if (this != &other) {
        clear();
        copy(other.bytes_, other.size_);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        if (bytes_ != other.bytes_) {
            std::free(bytes_);
        }
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::int32_t Data::copy(const std::uint8_t* bytes, std::int32_t size) {
    if (size <= 0 || bytes == nullptr) {
        return 0;
    }
    // The old buffer is freed only after the copy, so a failed allocation leaves the contents
    // intact and `bytes` may even point inside them.
    if (bytes != bytes_) {
        auto* fresh = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
        if (fresh == nullptr) {
            return 0;
        }
        std::memcpy(fresh, bytes, static_cast<std::size_t>(size));
        std::free(bytes_);
        bytes_ = fresh;
        size_ = size;
    } else if (size < size_) {
        // Own bytes: from size 10, a request for 4 leaves 4, while one for 20 changes nothing.
        size_ = size;
    }
    return size_;
}

void Data::fastSet(std::uint8_t* bytes, std::int32_t size) {
    if (bytes != bytes_) {
        std::free(bytes_);
    }
    bytes_ = bytes;
    size_ = bytes != nullptr && size > 0 ? size : 0;
}

void Data::clear() {
    std::free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

} // namespace engine
