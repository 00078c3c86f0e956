/*
 * Turns the loosely typed values of a sprite sheet into plain SheetMetadata and SheetFrame
 * structs. A caller takes the dictionary from getSheetFrames and the metadata from
 * readSheetMetadata, then hands both the metadata and each entry to readSheetFrame, which picks
 * the reader by format. Missing keys read as zero, false or empty text rather than as errors. Only
 * an entry of the wrong type or an unknown format rejects a frame; a bad mesh costs the frame its
 * mesh alone.
 */
#include "engine/scene/sprite_sheet_format.h"

#include "engine/core/log.h"
#include "engine/core/string_utils.h"
#include "engine/renderer/geometry_parser.h"

#include <cstdlib>

namespace engine {

namespace {

constexpr std::int32_t kFormatPlain = 0;
constexpr std::int32_t kFormatFrameRect = 1;
constexpr std::int32_t kFormatRotated = 2;
constexpr std::int32_t kFormatMesh = 3;
constexpr std::uint8_t kMeshColor = 255;

// Returns a reference to one shared null value for a missing key, so callers test isNull or the
// type and need no iterator. A found reference points into the map and lasts only as long as the
// entry does.
const Value& valueOf(const ValueMap& map, const std::string& key) {
    static const Value kMissing;
    auto found = map.find(key);
    return found == map.end() ? kMissing : found->second;
}

// A missing key reads as the empty text, which parses to zero.
std::string textOf(const ValueMap& map, const std::string& key) {
    const Value& value = valueOf(map, key);
    return value.isNull() ? std::string() : value.asString();
}

// A missing key and a stored null both read as zero.
float floatOf(const ValueMap& map, const std::string& key) {
    const Value& value = valueOf(map, key);
    return value.isNull() ? 0.0f : value.asFloat();
}

bool boolOf(const ValueMap& map, const std::string& key) {
    const Value& value = valueOf(map, key);
    return !value.isNull() && value.asBool();
}

// Unlike the readers above, this tells a missing key from one that holds a null: the latter counts
// as present.
bool hasKey(const ValueMap& map, const std::string& key) {
    return map.find(key) != map.end();
}

// Format 0 keeps each number under its own key. It has no rotation, so the frame's rotated flag
// keeps its default.
void readPlainFrame(const ValueMap& dict, SheetFrame& frame) {
    frame.rectInPixels = Rect(floatOf(dict, "x"), floatOf(dict, "y"), floatOf(dict, "width"), floatOf(dict, "height"));
    frame.offsetInPixels = Vec2(floatOf(dict, "offsetX"), floatOf(dict, "offsetY"));
    const Value& width = valueOf(dict, "originalWidth");
    const Value& height = valueOf(dict, "originalHeight");
    // Widened first: the absolute value of the lowest 32-bit integer does not fit.
    const std::int64_t originalWidth = width.isNull() ? 0 : width.asInt();
    const std::int64_t originalHeight = height.isNull() ? 0 : height.asInt();
    // The original size may be stored negative and is taken without its sign: -64 reads as 64.
    frame.originalSizeInPixels =
        Size(static_cast<float>(std::llabs(originalWidth)), static_cast<float>(std::llabs(originalHeight)));
}

// Formats 1 and 2 share their keys and differ only in rotation: a "rotated" entry in a format 1
// sheet is ignored.
void readFrameRectFrame(const ValueMap& dict, bool withRotation, SheetFrame& frame) {
    frame.rectInPixels = parseRect(textOf(dict, "frame"));
    frame.rotated = withRotation && boolOf(dict, "rotated");
    frame.offsetInPixels = parseVec2(textOf(dict, "offset"));
    frame.originalSizeInPixels = parseSize(textOf(dict, "sourceSize"));
}

// Anything but an array counts as no aliases. Names are appended in order with duplicates kept, so
// the frame should come in empty.
void readAliases(const ValueMap& dict, SheetFrame& frame) {
    const Value& aliases = valueOf(dict, "aliases");
    if (aliases.getType() != Value::Type::VECTOR) {
        return;
    }
    for (const Value& alias : aliases.asValueVector()) {
        frame.aliases.push_back(alias.asString());
    }
}

// Flat integer lists: x, y pairs in source picture pixels with y downwards, u, v pairs in texture
// pixels, and three vertex indices per triangle.
struct MeshLists {
    std::vector<std::int32_t> vertices;
    std::vector<std::int32_t> uvs;
    std::vector<std::int32_t> triangles;
};

// Why the lists cannot make a mesh; null when they can.
const char* meshFault(const MeshLists& lists, const Size& textureSize) {
    if (lists.vertices.size() % 2 != 0) {
        return "\"vertices\" holds an odd number of values";
    }
    const std::size_t vertexCount = lists.vertices.size() / 2;
    // With at most 65536 vertices the highest index is 65535, the largest a 16-bit index holds.
    if (vertexCount == 0 || vertexCount > kSheetMeshMaxVertices) {
        return "the vertex count is out of range";
    }
    // buildMesh reads one u, v pair per vertex, so a shorter list would be read past its end.
    // Surplus values are ignored.
    if (lists.uvs.size() < lists.vertices.size()) {
        return "\"verticesUV\" is shorter than \"vertices\"";
    }
    if (lists.triangles.empty() || lists.triangles.size() % 3 != 0) {
        return "\"triangles\" does not hold whole triangles";
    }
    for (std::int32_t index : lists.triangles) {
        // The sign is tested before the cast, because a negative index would turn into a huge
        // unsigned number.
        if (index < 0 || static_cast<std::size_t>(index) >= vertexCount) {
            return "a \"triangles\" index is outside the vertices";
        }
    }
    // The texture size divides the coordinates in buildMesh. Written as a negated comparison, the
    // test refuses NaN as well as zero and negative sizes.
    if (!(textureSize.width > 0.0f) || !(textureSize.height > 0.0f)) {
        return "the sheet's \"metadata\" gives no texture size";
    }
    return nullptr;
}

// Needs lists that meshFault has passed and a scale other than zero. Indices are appended, so the
// frame must not hold a mesh already.
void buildMesh(const MeshLists& lists, const Size& textureSize, const Size& sourceSize, float scale,
               SheetFrame& frame) {
    const std::size_t vertexCount = lists.vertices.size() / 2;
    frame.meshVertices.resize(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        TexturedVertex& vertex = frame.meshVertices[i];
        const auto x = static_cast<float>(lists.vertices[2 * i]);
        const auto y = static_cast<float>(lists.vertices[2 * i + 1]);
        // Flips y to grow upwards, then scales: with a source height of 100 and a scale of 2, the
        // point (40, 30) becomes (20, 35).
        vertex.position = Vec3(x / scale, (sourceSize.height - y) / scale, 0.0f);
        vertex.color = Color4B{kMeshColor, kMeshColor, kMeshColor, kMeshColor};
        // Both numbers are texture pixels, so the scale plays no part: u 64 in a texture 256 wide
        // gives 0.25.
        vertex.texCoord.u = static_cast<float>(lists.uvs[2 * i]) / textureSize.width;
        vertex.texCoord.v = static_cast<float>(lists.uvs[2 * i + 1]) / textureSize.height;
    }
    frame.meshIndices.reserve(lists.triangles.size());
    for (std::int32_t index : lists.triangles) {
        frame.meshIndices.push_back(static_cast<std::uint16_t>(index));
    }
    // The rectangle stays in pixels, unlike the vertex positions, which are divided by the scale.
    frame.meshRect = Rect(0.0f, 0.0f, sourceSize.width, sourceSize.height);
}

void readMesh(const std::string& name, const ValueMap& dict, const SheetMetadata& metadata, const Size& sourceSize,
              float scale, SheetFrame& frame) {
    MeshLists lists{parseIntList(textOf(dict, "vertices")), parseIntList(textOf(dict, "verticesUV")),
                    parseIntList(textOf(dict, "triangles"))};
    // A fault returns before anything is written, so the mesh fields stay empty and the rest of
    // the frame is kept.
    if (const char* fault = meshFault(lists, metadata.textureSize)) {
        log("SpriteFrameCache: the mesh of frame \"%s\" is dropped: %s", name.c_str(), fault);
        return;
    }
    buildMesh(lists, metadata.textureSize, sourceSize, scale, frame);
}

void readMeshFrame(const std::string& name, const ValueMap& dict, const SheetMetadata& metadata, float scale,
                   SheetFrame& frame) {
    const Size spriteSize = parseSize(textOf(dict, "spriteSize"));
    const Rect textureRect = parseRect(textOf(dict, "textureRect"));
    // Only the origin of "textureRect" is used; the size comes from "spriteSize". An origin of (2,
    // 4) and a sprite size of 50 x 30 give (2, 4, 50, 30).
    frame.rectInPixels = Rect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height);
    frame.rotated = boolOf(dict, "textureRotated");
    frame.offsetInPixels = parseVec2(textOf(dict, "spriteOffset"));
    // Must be read before the mesh, whose y flip depends on the source height.
    frame.originalSizeInPixels = parseSize(textOf(dict, "spriteSourceSize"));
    readAliases(dict, frame);
    if (hasKey(dict, "vertices")) {
        readMesh(name, dict, metadata, frame.originalSizeInPixels, scale, frame);
    }
    if (hasKey(dict, "anchor")) {
        // The flag tells an anchor of (0, 0) from no anchor at all.
        frame.hasAnchor = true;
        frame.anchor = parseVec2(textOf(dict, "anchor"));
    }
}

} // namespace

// The pointer leads into the sheet itself, so the sheet must outlive it.
const ValueMap* getSheetFrames(const ValueMap& sheet) {
    const Value& frames = valueOf(sheet, "frames");
    return frames.getType() == Value::Type::MAP ? &frames.asValueMap() : nullptr;
}

SheetMetadata readSheetMetadata(const ValueMap& sheet) {
    SheetMetadata metadata;
    const Value& value = valueOf(sheet, "metadata");
    if (value.getType() != Value::Type::MAP) {
        return metadata;
    }
    const ValueMap& dict = value.asValueMap();
    const Value& format = valueOf(dict, "format");
    // Metadata without a "format" means format 0, the same as a sheet without metadata.
    metadata.format = format.isNull() ? 0 : format.asInt();
    metadata.textureSize = parseSize(textOf(dict, "size"));
    metadata.pixelFormat = textOf(dict, "pixelFormat");
    return metadata;
}

// The known formats are consecutive, 0 to 3, so a range test is enough; it must agree with the
// switch in readSheetFrame.
bool isKnownSheetFormat(std::int32_t format) {
    return format >= kFormatPlain && format <= kFormatMesh;
}

// Expects a freshly built frame: each reader sets only the fields its format has, and the others
// keep what they held before.
bool readSheetFrame(const std::string& name, const Value& entry, const SheetMetadata& metadata,
                    float contentScaleFactor, SheetFrame& frame) {
    if (entry.getType() != Value::Type::MAP) {
        log("SpriteFrameCache: frame \"%s\" is skipped: its entry is not a dictionary", name.c_str());
        return false;
    }
    const ValueMap& dict = entry.asValueMap();
    switch (metadata.format) {
    case kFormatPlain:
        readPlainFrame(dict, frame);
        return true;
    case kFormatFrameRect:
    case kFormatRotated:
        readFrameRectFrame(dict, metadata.format == kFormatRotated, frame);
        return true;
    case kFormatMesh:
        readMeshFrame(name, dict, metadata, contentScaleFactor, frame);
        return true;
    default:
        log("SpriteFrameCache: frame \"%s\" is skipped: unknown sheet format %d", name.c_str(), metadata.format);
        return false;
    }
}

} // namespace engine
