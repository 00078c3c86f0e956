// The nine-slice grid of a sprite: a centre rectangle cuts the picture into
// four corners that keep their size, four borders that stretch along one axis
// and a centre that stretches along both. The grid is 16 vertices, 4 x 4 from
// the bottom-left row by row, drawn as 18 triangles.
#include "engine/scene/sprite.h"

#include <cmath>

namespace engine {

namespace {

// The grid is three columns by three rows, and cells count from the bottom-left: cell 0 is the
// bottom-left corner, cell 4 the centre and cell 8 the top-right corner.
constexpr std::int32_t kCellCount = 9;
constexpr std::int32_t kColumns = 3;
// A centre that covers the whole picture leaves borders of zero width, so setting it switches
// slicing off.
const Rect kNoSlicing(0.0f, 0.0f, 1.0f, 1.0f);

// All four numbers must lie within the tolerance, so rounding from the y flip or from a division
// by the picture size does not count as a change.
bool nearlyEqual(const Rect& a, const Rect& b) {
    auto near = [](float x, float y) { return std::fabs(x - y) < Node::kSizeTolerance; };
    return near(a.origin.x, b.origin.x) && near(a.origin.y, b.origin.y) && near(a.size.width, b.size.width) &&
           near(a.size.height, b.size.height);
}

// A NaN also gives zero, because its comparison with zero is false.
float positiveOrZero(float value) {
    return value > 0.0f ? value : 0.0f;
}

// The first vertex of cell i's quad in the 4 x 4 grid: its bottom-left.
std::int32_t cellBase(std::int32_t cell) {
    // The integer division skips the fourth vertex of each grid row: cells 0, 1, 2 give 0, 1, 2,
    // cells 3, 4, 5 give 4, 5, 6 and cells 6, 7, 8 give 8, 9, 10.
    return cell * 4 / 3;
}

} // namespace

// Switches between the plain quad and the sliced grid as the rectangle requires, then rebuilds the
// polygon. A sprite in another render mode ignores the call.
void Sprite::setCenterRectNormalized(const Rect& rectTopLeft) {
    if (renderMode_ != RenderMode::QUAD && renderMode_ != RenderMode::SLICE9) {
        return;
    }
    // Callers measure y from the top, the stored rectangle from the bottom. With y 0.1 and height
    // 0.6 the stored y is 1 - 0.1 - 0.6 = 0.3.
    const Rect rect(rectTopLeft.origin.x, 1.0f - rectTopLeft.origin.y - rectTopLeft.size.height, rectTopLeft.size.width,
                    rectTopLeft.size.height);
    if (nearlyEqual(rect, centerRectNormalized_)) {
        return;
    }
    centerRectNormalized_ = rect;
    if (nearlyEqual(rect, kNoSlicing)) {
        renderMode_ = RenderMode::QUAD;
        freeSlice9Arrays();
    } else if (renderMode_ != RenderMode::SLICE9) {
        // A sprite that is sliced already keeps its arrays, since their sizes and indices do not
        // depend on the rectangle.
        renderMode_ = RenderMode::SLICE9;
        allocateSlice9Arrays();
    }
    // The stretch factor comes before the polygon, because slice9VertexCells multiplies the
    // centre's size by it.
    updateStretchFactor();
    updatePoly();
    updateColor();
}

Rect Sprite::getCenterRectNormalized() const {
    const Rect& rect = centerRectNormalized_;
    return Rect(rect.origin.x, 1.0f - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
}

void Sprite::setCenterRect(const Rect& rectInPoints) {
    if (renderMode_ != RenderMode::QUAD && renderMode_ != RenderMode::SLICE9) {
        return;
    }
    // A sprite without any size yet has nothing to divide by, and the call leaves the centre as it
    // was.
    if (originalContentSize_.width == 0.0f && originalContentSize_.height == 0.0f) {
        return;
    }
    const float width = rect_.size.width;
    const float height = rect_.size.height;
    // The divisor is the size of rect_, not the content size, so stretching the sprite does not
    // move the cuts. For a 100 x 50 rectangle, (20, 10, 60, 30) becomes (0.2, 0.2, 0.6, 0.6).
    setCenterRectNormalized(Rect(rectInPoints.origin.x / width, rectInPoints.origin.y / height,
                                 rectInPoints.size.width / width, rectInPoints.size.height / height));
}

Rect Sprite::getCenterRect() const {
    Rect rect = getCenterRectNormalized();
    rect.origin.x *= rect_.size.width;
    rect.size.width *= rect_.size.width;
    rect.origin.y *= rect_.size.height;
    rect.size.height *= rect_.size.height;
    return rect;
}

// Frees any earlier arrays first, so a repeated call does not leak. The indices are final here,
// while updateSlice9Poly writes the vertices.
void Sprite::allocateSlice9Arrays() {
    freeSlice9Arrays();
    trianglesVertex_ = new TexturedVertex[kSlice9VertexCount];
    trianglesIndex_ = new std::uint16_t[kSlice9IndexCount];
    std::uint16_t* index = trianglesIndex_;
    for (std::int32_t cell = 0; cell < kCellCount; ++cell) {
        const auto b = static_cast<std::uint16_t>(cellBase(cell));
        // Two counter-clockwise triangles per cell: offset 0 is the bottom-left, 1 the
        // bottom-right, 4 the top-left and 5 the top-right. The centre cell has base 5 and gives
        // 9, 5, 10 and 6, 10, 5.
        for (std::uint16_t offset : {4, 0, 5, 1, 5, 0}) {
            *index++ = static_cast<std::uint16_t>(b + offset);
        }
    }
}

// The polygon may point at the arrays: it goes back to the quad first.
void Sprite::freeSlice9Arrays() {
    if (trianglesVertex_ == nullptr && trianglesIndex_ == nullptr) {
        return;
    }
    pointPolygonAtQuad();
    delete[] trianglesVertex_;
    delete[] trianglesIndex_;
    trianglesVertex_ = nullptr;
    trianglesIndex_ = nullptr;
}

// The factor is the room left for the centre divided by its unstretched size. With a rectangle 100
// wide, an original width of 120, a content width of 180 and a centre from 0.2 to 0.8, the room is
// 180 - 20 - 20 - 20 = 120 and the factor 120 / 60 = 2.
void Sprite::updateSlice9StretchFactor() {
    const Size& content = getContentSize();
    const float w = rect_.size.width;
    const float h = rect_.size.height;
    const Rect& c = centerRectNormalized_;
    const float adjustedWidth = content.width - (originalContentSize_.width - w);
    const float adjustedHeight = content.height - (originalContentSize_.height - h);
    const float x = (adjustedWidth - w * c.origin.x - w * (1 - c.origin.x - c.size.width)) / (w * c.size.width);
    const float y = (adjustedHeight - h * c.origin.y - h * (1 - c.origin.y - c.size.height)) / (h * c.size.height);
    // Content smaller than the corners gives a negative factor; zero collapses the centre instead
    // of turning it inside out.
    strechFactor_ = Vec2(positiveOrZero(x), positiveOrZero(y));
}

void Sprite::updateSlice9Poly() {
    Rect textureCells[kCellCount];
    Rect vertexCells[kCellCount];
    slice9TextureCells(textureCells);
    slice9VertexCells(vertexCells);
    for (std::int32_t cell = 0; cell < kCellCount; ++cell) {
        TexturedQuad quad = quad_;
        setTextureCoords(textureCells[cell], &quad);
        setVertexCoords(vertexCells[cell], &quad);
        // Neighbouring cells share vertices, so the corner cells alone cover the grid: cell 0
        // writes 0, 1, 4, 5, cell 2 writes 2, 3, 6, 7, cell 6 writes 8, 9, 12, 13 and cell 8
        // writes 10, 11, 14, 15.
        if (cell == 0 || cell == 2 || cell == 6 || cell == 8) {
            const std::int32_t b = cellBase(cell);
            trianglesVertex_[b] = quad.vertices[1];     // bottom-left
            trianglesVertex_[b + 1] = quad.vertices[3]; // bottom-right
            trianglesVertex_[b + 4] = quad.vertices[0]; // top-left
            trianglesVertex_[b + 5] = quad.vertices[2]; // top-right
        }
    }
    polygonInfo_.setTriangles({trianglesVertex_, trianglesIndex_, kSlice9VertexCount, kSlice9IndexCount});
}

// Cells of the texture rectangle, bottom row first (the texture's y grows
// downwards, so the bottom row lies lowest in the picture).
void Sprite::slice9TextureCells(Rect* cells) const {
    float cx1 = centerRectNormalized_.origin.x;
    float cy1 = centerRectNormalized_.origin.y;
    float cx2 = cx1 + centerRectNormalized_.size.width;
    float cy2 = cy1 + centerRectNormalized_.size.height;
    float sw = rect_.size.width;
    float sh = rect_.size.height;
    if (rectRotated_) {
        std::swap(cx1, cy1);
        std::swap(cx2, cy2);
        // Mirroring reverses the order of the two cuts, so they are swapped again to keep the
        // middle height positive: cuts at 0.2 and 0.7 become 0.8 and 0.3, then 0.3 and 0.8.
        cy1 = 1.0f - cy1;
        cy2 = 1.0f - cy2;
        std::swap(cy1, cy2);
        std::swap(sw, sh);
    }
    const float w0 = sw * cx1;
    const float w1 = sw * (cx2 - cx1);
    const float w2 = sw * (1 - cx2);
    const float h0 = sh * cy1;
    const float h1 = sh * (cy2 - cy1);
    const float h2 = sh * (1 - cy2);
    const float tu0 = rect_.origin.x;
    const float tu1 = tu0 + w0;
    const float tu2 = tu1 + w1;
    // The v positions build up from the top row. With y 20, height 50 and a centre from 0.2 to
    // 0.6, the heights from the bottom are 10, 20, 20, so tv2 is 20, tv1 40 and tv0 60.
    const float tv2 = rect_.origin.y;
    const float tv1 = tv2 + h2;
    const float tv0 = tv1 + h1;
    if (!rectRotated_) {
        const float u[kColumns] = {tu0, tu1, tu2};
        const float v[kColumns] = {tv0, tv1, tv2};
        const float ws[kColumns] = {w0, w1, w2};
        const float hs[kColumns] = {h0, h1, h2};
        for (std::int32_t cell = 0; cell < kCellCount; ++cell) {
            const std::int32_t col = cell % kColumns;
            const std::int32_t row = cell / kColumns;
            cells[cell] = Rect(u[col], v[row], ws[col], hs[row]);
        }
        return;
    }
    // Rotated: the picture's columns run down the texture.
    const float u[kColumns] = {tu0, tu1, tu2};
    const float v[kColumns] = {tv2, tv1, tv0};
    const float ws[kColumns] = {w0, w1, w2};
    const float hs[kColumns] = {h2, h1, h0};
    for (std::int32_t cell = 0; cell < kCellCount; ++cell) {
        const std::int32_t col = cell % kColumns;
        const std::int32_t row = cell / kColumns;
        // The row picks u and the column picks v, but the size keeps the picture's own
        // orientation: its width is the extent down the texture.
        cells[cell] = Rect(u[row], v[col], hs[col], ws[row]);
    }
}

void Sprite::slice9VertexCells(Rect* cells) const {
    const Size& content = getContentSize();
    const Rect& c = centerRectNormalized_;
    const float sw = rect_.size.width;
    const float sh = rect_.size.height;
    float xs[kColumns] = {sw * c.origin.x, sw * c.size.width * strechFactor_.x, sw * (1 - c.origin.x - c.size.width)};
    float ys[kColumns] = {sh * c.origin.y, sh * c.size.height * strechFactor_.y, sh * (1 - c.origin.y - c.size.height)};
    // When the corners do not fit, they share the content equally: two corners of 20 in a width of
    // 30 become 15 each.
    if (content.width < xs[0] + xs[2]) {
        xs[0] = xs[2] = content.width / 2;
    }
    if (content.height < ys[0] + ys[2]) {
        ys[0] = ys[2] = content.height / 2;
    }
    const float x[kColumns] = {0.0f, xs[0], xs[0] + xs[1]};
    const float y[kColumns] = {0.0f, ys[0], ys[0] + ys[1]};
    for (std::int32_t cell = 0; cell < kCellCount; ++cell) {
        const std::int32_t col = cell % kColumns;
        const std::int32_t row = cell / kColumns;
        cells[cell] = Rect(x[col], y[row], xs[col], ys[row]);
    }
}

} // namespace engine
