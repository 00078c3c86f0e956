/*
 * Keeps a bitmap of taken screen pixels, so that a label is accepted when its rectangle is still
 * free. ReserveScreenRect cuts the rectangle to the window, tests its rows with RangeIsClear and
 * then marks them with MarkRange. Both treat a row as one run of bits, which forEachByte splits
 * into bytes and masks. Allocate comes first; marks then stay until Clear, Release or another
 * Allocate.
 */
#include "classes/vantor/renderer/label_occupancy.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr std::uint64_t kBitsPerByte = 8;
constexpr std::uint8_t kFullByte = 0xFF;

// The bits [first, last) of one byte, 0 <= first < last <= 8.
std::uint8_t bitMask(std::uint64_t first, std::uint64_t last) {
    // Bits 3 to 6 exclusive: width 3, (1 << 3) - 1 = 7, shifted by 3 gives 0x38. A width of 8 also
    // works, as the sum is done in unsigned.
    const unsigned width = static_cast<unsigned>(last - first);
    return static_cast<std::uint8_t>(((1u << width) - 1u) << first);
}

// Calls visit(byteIndex, mask) for each byte that the bit range touches,
// whole bytes with the full mask.
template <class Visit>
bool forEachByte(std::uint64_t begin, std::uint64_t end, Visit visit) {
    // The range 5 to 18 visits byte 0 with 0xE0, byte 1 with 0xFF and byte 2 with 0x03. An empty
    // range visits nothing and returns true; a visit that returns false ends the walk.
    while (begin < end) {
        const std::uint64_t byte = begin / kBitsPerByte;
        const std::uint64_t first = begin % kBitsPerByte;
        const std::uint64_t last = std::min(kBitsPerByte, first + (end - begin));
        const std::uint8_t mask = first == 0 && last == kBitsPerByte ? kFullByte : bitMask(first, last);
        if (!visit(byte, mask))
            return false;
        begin += last - first;
    }
    return true;
}

} // namespace

bool LabelOccupancy::Allocate(std::int32_t width, std::int32_t height) {
    Release();
    const std::uint64_t columns = static_cast<std::uint64_t>(std::max(width, 0));
    const std::uint64_t rows = static_cast<std::uint64_t>(std::max(height, 0));
    try {
        // The division rounds down, and the spare bytes hold the rest: 10 x 3 pixels give 30 / 8 =
        // 3 bytes plus 8, and the last pixel, bit 29, lies in byte 3. They also make a 0 x 0
        // bitmap count as present, so it refuses rectangles instead of accepting them.
        bits_.assign(columns * rows / kBitsPerByte + kSpareBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    width_ = static_cast<std::int32_t>(columns);
    height_ = static_cast<std::int32_t>(rows);
    return true;
}

void LabelOccupancy::Release() {
    bits_.clear();
    bits_.shrink_to_fit();
    width_ = 0;
    height_ = 0;
}

void LabelOccupancy::Clear() {
    std::fill(bits_.begin(), bits_.end(), 0);
}

bool LabelOccupancy::IsSet(std::int32_t column, std::int32_t row) const {
    // Without the column check, a column past the right edge would read a pixel of the next row.
    if (!HasBitmap() || column < 0 || row < 0 || column >= width_ || row >= height_)
        return false;
    const std::uint64_t bit =
        static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(width_) + static_cast<std::uint64_t>(column);
    return (bits_[bit / kBitsPerByte] >> (bit % kBitsPerByte) & 1u) != 0;
}

bool LabelOccupancy::RangeIsClear(std::uint64_t begin, std::uint64_t end) const {
    return forEachByte(begin, end, [this](std::uint64_t byte, std::uint8_t mask) { return (bits_[byte] & mask) == 0; });
}

void LabelOccupancy::MarkRange(std::uint64_t begin, std::uint64_t end) {
    forEachByte(begin, end, [this](std::uint64_t byte, std::uint8_t mask) {
        bits_[byte] |= mask;
        return true;
    });
}

bool LabelOccupancy::ReserveScreenRect(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height) {
    if (!HasBitmap())
        return true;
    // The size is not reduced along with the shift: x = -5 with width 20 reserves columns 0 to 19.
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x >= width_ || y >= height_)
        return false;
    // The start is inside the window here, so the room left is at least 1: with 100 columns, x =
    // 90 and width 30 become width 10.
    width = std::min(width, width_ - x);
    height = std::min(height, height_ - y);
    // An empty rectangle is accepted and marks nothing.
    if (width <= 0 || height <= 0)
        return true;
    const std::uint64_t stride = static_cast<std::uint64_t>(width_);
    const std::uint64_t left = static_cast<std::uint64_t>(x);
    const std::uint64_t top = static_cast<std::uint64_t>(y);
    const std::uint64_t columns = static_cast<std::uint64_t>(width);
    const std::uint64_t rows = static_cast<std::uint64_t>(height);
    // All rows are tested before the first is marked; marking along the way would leave part of a
    // refused label behind.
    for (std::uint64_t row = top; row < top + rows; ++row) {
        if (!RangeIsClear(row * stride + left, row * stride + left + columns))
            return false;
    }
    for (std::uint64_t row = top; row < top + rows; ++row)
        MarkRange(row * stride + left, row * stride + left + columns);
    return true;
}
