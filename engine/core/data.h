#pragma once

#include <cstdint>

namespace engine {

// A byte buffer that owns its bytes (from the C library's allocator) and a
// signed 32-bit size. Empty means no bytes or size 0.
class Data {
public:
    // The shared empty result.
    static const Data Null;

    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    std::uint8_t* getBytes() const { return bytes_; }
    std::int32_t getSize() const { return size_; }
    bool isNull() const { return bytes_ == nullptr || size_ == 0; }

    // Copies `size` bytes in place of the current ones and returns the size;
    // a size of 0 or less changes nothing and returns 0. Given its own bytes,
    // it can only shorten itself.
    std::int32_t copy(const std::uint8_t* bytes, std::int32_t size);
    // Takes over a buffer allocated with malloc; frees the current bytes.
    void fastSet(std::uint8_t* bytes, std::int32_t size);
    // Frees the bytes; the buffer becomes empty.
    void clear();

private:
    std::uint8_t* bytes_ = nullptr;
    std::int32_t size_ = 0;
};

} // namespace engine
