#include "engine/platform/resizable_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace engine {

void ResizableBufferAdapter<Data>::resize(size_t size) {
    if (size == static_cast<size_t>(data_->getSize())) {
        return;
    }
    if (size == 0) {
        data_->clear();
        return;
    }
    if (size > static_cast<size_t>(INT32_MAX)) {
        return;
    }
    // A new block rather than realloc: the Data frees its old bytes itself
    // when it takes the new ones.
    auto* bytes = static_cast<uint8_t*>(std::malloc(size));
    if (bytes == nullptr) {
        return;
    }
    size_t kept = std::min(size, static_cast<size_t>(data_->getSize()));
    if (kept > 0) {
        std::memcpy(bytes, data_->getBytes(), kept);
    }
    data_->fastSet(bytes, static_cast<int32_t>(size));
}

} // namespace engine
