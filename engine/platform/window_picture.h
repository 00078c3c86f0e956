#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// A picture for the window's cursor and icon: RGBA, 4 bytes a pixel, rows from
// the top.
struct WindowPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Reads a picture file into RGBA; false when the file cannot be read or does
// not decode to RGBA. The image decoders stand above the window layer, so the
// director hands each view its reader.
using WindowPictureReader = std::function<bool(const std::string& filename, WindowPicture* picture)>;

} // namespace engine
