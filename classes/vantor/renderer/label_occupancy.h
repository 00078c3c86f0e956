#pragma once

#include <cstdint>
#include <vector>

// One bit per window pixel, set where a world label has been placed this
// frame, so that labels do not overlap. Pixel (column c, row r) is bit
// (r * width + c) mod 8 of byte (r * width + c) / 8, lowest bit first.
// Positions are summed in 64 bits, so no window size can overflow them.
class LabelOccupancy {
public:
    // Room past the last pixel's byte.
    static constexpr std::uint64_t kSpareBytes = 8;

    // A clear bitmap for a window of width x height pixels (negative sizes
    // count as 0); false, and no bitmap, when the memory cannot be had.
    bool Allocate(std::int32_t width, std::int32_t height);
    void Release();
    bool HasBitmap() const { return !bits_.empty(); }
    // Clears every bit; once a frame before labels are placed.
    void Clear();

    // Places a label. Without a bitmap every rectangle is accepted.
    // Negative x or y become 0; a rectangle starting at or past the right or
    // bottom edge is refused; one reaching past them is cut to the edge
    // (written back). When any pixel of the rectangle is taken nothing is
    // marked and the result is false; otherwise all of it is marked.
    bool ReserveScreenRect(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::uint64_t SizeBytes() const { return bits_.size(); }
    // Whether pixel (column, row) is marked; false outside the bitmap.
    bool IsSet(std::int32_t column, std::int32_t row) const;

private:
    bool RangeIsClear(std::uint64_t begin, std::uint64_t end) const;
    void MarkRange(std::uint64_t begin, std::uint64_t end);

    std::vector<std::uint8_t> bits_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};
