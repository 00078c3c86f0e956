#pragma once

#include "engine/core/geometry.h"
#include "engine/core/value.h"
#include "engine/renderer/render_types.h"

#include <cstdint>
#include <string>
#include <vector>

// Reading the entries of a sprite sheet: a property list whose "frames"
// dictionary maps frame names to frame dictionaries in one of four formats,
// and whose optional "metadata" gives the format, the texture size and the
// texture's pixel format. This reads plain values only; the sprite-frame cache
// turns them into frames of a texture.
namespace engine {

// A mesh needs the indices of its triangles to fit 16 bits.
inline constexpr std::size_t kSheetMeshMaxVertices = 65536;

struct SheetMetadata {
    std::int32_t format = 0;
    // Pixels; zero when the sheet gives none.
    Size textureSize;
    // Empty when the sheet gives none.
    std::string pixelFormat;
};

// One frame entry, in pixels.
struct SheetFrame {
    Rect rectInPixels;
    bool rotated = false;
    Vec2 offsetInPixels;
    Size originalSizeInPixels;
    // Format 3 only.
    std::vector<std::string> aliases;
    bool hasAnchor = false;
    Vec2 anchor;
    // A format-3 triangle mesh that passed its checks; empty otherwise.
    std::vector<TexturedVertex> meshVertices;
    std::vector<std::uint16_t> meshIndices;
    Rect meshRect;
};

// The "frames" dictionary; null when it is missing or not a dictionary.
const ValueMap* getSheetFrames(const ValueMap& sheet);
SheetMetadata readSheetMetadata(const ValueMap& sheet);
bool isKnownSheetFormat(std::int32_t format);

// Reads one frame entry of the sheet's format; false, with a log line, when
// the entry is not a dictionary or the format is unknown. A format-3 mesh
// that does not hold together is dropped with a log line and the frame kept.
// contentScaleFactor divides the mesh's vertex positions.
bool readSheetFrame(const std::string& name, const Value& entry, const SheetMetadata& metadata,
                    float contentScaleFactor, SheetFrame& frame);

} // namespace engine
