#pragma once

#include "engine/core/geometry.h"
#include "engine/renderer/triangles_command.h"

#include <string>

namespace engine {

// The triangle mesh a sprite submits: vertices, 16-bit indices, the bounds in
// pixels and the texture file it belongs to. The record either owns its two
// arrays (it allocated them: a copy of another mesh) or points at arrays that
// live elsewhere (a sprite's quad or nine-slice grid). Copying is deep and
// leaves the copy the owner.
class PolygonInfo {
public:
    PolygonInfo() = default;
    PolygonInfo(const PolygonInfo& other);
    PolygonInfo& operator=(const PolygonInfo& other);
    ~PolygonInfo();

    // Points the record at arrays it does not own, freeing its own first.
    void setQuad(TexturedQuad* quad);
    void setTriangles(const TrianglesCommand::Triangles& triangles);
    // Takes arrays allocated with new[]; the record frees them.
    void setOwnedTriangles(TexturedVertex* verts, std::uint16_t* indices, std::int32_t vertCount,
                           std::int32_t indexCount);

    const TrianglesCommand::Triangles& getTriangles() const { return triangles_; }
    TrianglesCommand::Triangles& getTriangles() { return triangles_; }
    std::int32_t getVertCount() const { return triangles_.vertCount; }
    std::int32_t getTrianglesCount() const { return triangles_.indexCount / 3; }
    bool isOwner() const { return isVertsOwner_; }

    const Rect& getRect() const { return rect_; }
    void setRect(const Rect& rect) { rect_ = rect; }
    const std::string& getFilename() const { return filename_; }
    void setFilename(const std::string& filename) { filename_ = filename; }

private:
    void releaseVertsAndIndices();
    void copyFrom(const PolygonInfo& other);

    TrianglesCommand::Triangles triangles_;
    bool isVertsOwner_ = true;
    Rect rect_;
    std::string filename_;
};

} // namespace engine
