/*
 * Manages the vertex and index arrays of one triangle mesh. Each setter first frees what the
 * record owns, then stores new pointers and the matching ownership flag, while copies go through
 * copyFrom, which allocates fresh arrays. The ownership flag decides whether the pointers are
 * deleted, so it must change together with them.
 */
#include "engine/scene/polygon_info.h"

#include <algorithm>

namespace engine {

PolygonInfo::PolygonInfo(const PolygonInfo& other) {
    copyFrom(other);
}

PolygonInfo& PolygonInfo::operator=(const PolygonInfo& other) {
    // Assigning a record to itself would otherwise free the arrays that copyFrom is about to read.
    if (this != &other) {
        releaseVertsAndIndices();
        copyFrom(other);
    }
    return *this;
}

PolygonInfo::~PolygonInfo() {
    releaseVertsAndIndices();
}

void PolygonInfo::setQuad(TexturedQuad* quad) {
    // Static because the record keeps the pointer after the call; the two triangles share the edge
    // 1-2.
    static std::uint16_t quadIndices[] = {0, 1, 2, 3, 2, 1};
    releaseVertsAndIndices();
    // Cleared only after the release, which needs the old flag to free owned arrays.
    isVertsOwner_ = false;
    triangles_.verts = quad->vertices;
    triangles_.indices = quadIndices;
    triangles_.vertCount = 4;
    triangles_.indexCount = 6;
}

void PolygonInfo::setTriangles(const TrianglesCommand::Triangles& triangles) {
    releaseVertsAndIndices();
    isVertsOwner_ = false;
    triangles_ = triangles;
}

void PolygonInfo::setOwnedTriangles(TexturedVertex* verts, std::uint16_t* indices, std::int32_t vertCount,
                                    std::int32_t indexCount) {
    releaseVertsAndIndices();
    isVertsOwner_ = true;
    triangles_.verts = verts;
    triangles_.indices = indices;
    triangles_.vertCount = vertCount;
    triangles_.indexCount = indexCount;
}

void PolygonInfo::releaseVertsAndIndices() {
    if (isVertsOwner_) {
        delete[] triangles_.verts;
        delete[] triangles_.indices;
    }
    triangles_ = {};
}

void PolygonInfo::copyFrom(const PolygonInfo& other) {
    filename_ = other.filename_;
    rect_ = other.rect_;
    isVertsOwner_ = true;
    const auto& source = other.triangles_;
    // A negative count becomes 0, which gives a null array and skips the copy.
    triangles_.vertCount = std::max(source.vertCount, 0);
    triangles_.indexCount = std::max(source.indexCount, 0);
    triangles_.verts = triangles_.vertCount > 0 ? new TexturedVertex[triangles_.vertCount] : nullptr;
    triangles_.indices = triangles_.indexCount > 0 ? new std::uint16_t[triangles_.indexCount] : nullptr;
    if (triangles_.verts != nullptr) {
        std::copy_n(source.verts, triangles_.vertCount, triangles_.verts);
    }
    if (triangles_.indices != nullptr) {
        std::copy_n(source.indices, triangles_.indexCount, triangles_.indices);
    }
}

} // namespace engine
