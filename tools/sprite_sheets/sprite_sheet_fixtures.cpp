/*
 * Builds in memory the texture, the property lists and the expected scene picture of the sprite
 * tests. Picture paints flat rectangles into an RGBA buffer that is then encoded as PNG, while
 * small string helpers nest XML elements into frames, metadata and a whole property list. The
 * frame rectangles point at the blocks painted by texture(), and referenceScene() repeats the same
 * colours at the placements given in the header. Nothing links these three, so a block that moves
 * or changes colour has to be changed in each by hand. The broken sheets go through the same
 * helpers as the valid ones.
 */
#include "tools/sprite_sheets/sprite_sheet_fixtures.h"

#include <png.h>

#include <string>
#include <utility>

namespace sprite_sheet_fixtures {

namespace {

// --- pictures: rows from the top, 4 bytes a pixel

class Picture {
public:
    // Grows the buffer to 4 * width * height bytes, so that each pixel exists before fill()
    // overwrites it in place.
    Picture(int width, int height, const Rgba& fill) : width_(width), height_(height) {
        for (int i = 0; i < width * height; ++i) {
            pixels_.insert(pixels_.end(), fill.begin(), fill.end());
        }
    }

    // x, y from the top-left corner.
    void fill(int x, int y, int width, int height, const Rgba& colour) {
        // There is no clipping: the rectangle has to lie inside the picture, since the copy writes
        // through a plain iterator. In the 32-pixel texture, column 8 of row 1 starts at byte 4 *
        // (1 * 32 + 8) = 160.
        for (int row = y; row < y + height; ++row) {
            for (int column = x; column < x + width; ++column) {
                std::copy(colour.begin(), colour.end(), pixels_.begin() + 4 * (row * width_ + column));
            }
        }
    }
    // x, y from the bottom-left corner, as the window counts.
    void fillFromBottom(int x, int y, int width, int height, const Rgba& colour) {
        // Finds the rectangle's top row: in the 64-pixel scene, y = 2 and height 8 give 64 - 2 - 8
        // = 54, so rows 54 to 61 are painted.
        fill(x, height_ - y - height, width, height, colour);
    }

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    Bytes png() const { return image_fixtures::png(width_, height_, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels_); }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

Picture texture() {
    Picture picture(kTextureSide, kTextureSide, kTransparent);
    picture.fill(0, 0, 8, 8, kRed);
    picture.fill(8, 0, 8, 8, kBlue); // "rotated.png": sprite's left half
    picture.fill(8, 8, 8, 8, kYellow);
    picture.fill(16, 0, 4, 4, kGreen);
    picture.fill(24, 0, 8, 8, kPurple);
    picture.fill(0, 16, 12, 12, kMagenta); // "panel.png": corners
    // The order matters, as later fills overwrite earlier ones: a cyan column and a cyan row cross
    // the magenta square, leaving it only its four corners, and grey then covers the crossing.
    picture.fill(4, 16, 4, 12, kCyan);
    picture.fill(0, 20, 12, 4, kCyan);
    picture.fill(4, 20, 4, 4, kGrey);
    picture.fill(16, 16, 8, 8, kOrange);
    return picture;
}

// --- property lists

std::string key(const std::string& name) {
    // Names here and values in text() are joined in unescaped, so they must not hold XML's < or &.
    return "<key>" + name + "</key>";
}
std::string text(const std::string& value) {
    return "<string>" + value + "</string>";
}
std::string integer(int value) {
    return "<integer>" + std::to_string(value) + "</integer>";
}
std::string boolean(bool value) {
    return value ? "<true/>" : "<false/>";
}
std::string dict(const std::string& body) {
    return "<dict>" + body + "</dict>";
}
std::string array(const std::string& body) {
    return "<array>" + body + "</array>";
}
std::string entry(const std::string& name, const std::string& value) {
    return key(name) + value;
}

std::string plist(const std::string& frames, const std::string& metadata) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
           dict(entry("frames", frames) + metadata) + "</plist>\n";
}

// The size is written out as text and has to stay equal to kTextureSide.
std::string metadata(int format, const std::string& textureName) {
    return entry("metadata",
                 dict(entry("format", integer(format)) + entry("size", text("{32,32}")) +
                      entry("pixelFormat", text("RGBA8888")) + entry("textureFileName", text(textureName))));
}

// The rectangle gives the upright size even for a rotated frame: {{8,0},{16,8}} takes up 8 x 16
// pixels of the texture.
std::string format2Frame(const std::string& rect, bool rotated, const std::string& offset, const std::string& size) {
    return dict(entry("frame", text(rect)) + entry("offset", text(offset)) + entry("rotated", boolean(rotated)) +
                entry("sourceSize", text(size)));
}

// Space-separated numbers: x y pairs, their matching uv pairs, and three vertex indices a
// triangle. As plain text the lists may disagree with each other, which badMeshSheet() relies on.
struct Mesh {
    std::string vertices;
    std::string uvs;
    std::string triangles;
};

std::string format3Frame(const std::string& rect, const std::string& size, const std::string& sourceSize,
                         const std::string& aliases, const Mesh* mesh, const std::string& anchor) {
    std::string body = entry("aliases", array(aliases)) + entry("spriteOffset", text("{0,0}")) +
                       entry("spriteSize", text(size)) + entry("spriteSourceSize", text(sourceSize)) +
                       entry("textureRect", text(rect)) + entry("textureRotated", boolean(false));
    // A null mesh leaves out all three keys instead of writing empty lists; an empty anchor below
    // leaves out its key in the same way.
    if (mesh != nullptr) {
        body += entry("vertices", text(mesh->vertices)) + entry("verticesUV", text(mesh->uvs)) +
                entry("triangles", text(mesh->triangles));
    }
    if (!anchor.empty()) {
        body += entry("anchor", text(anchor));
    }
    return dict(body);
}

// A square split along the diagonal from corner 0 to corner 2. It sits 2 pixels inside the 12 x 12
// source size on each side, so it lands in the same place whichever way y runs.
const Mesh kGoodMesh{"2 2 10 2 10 10 2 10", "16 16 24 16 24 24 16 24", "0 1 2 0 2 3"};

std::string goodFrame() {
    return entry("good.png", format2Frame("{{0,0},{8,8}}", false, "{0,0}", "{8,8}"));
}

} // namespace

Bytes texturePng() {
    return texture().png();
}

std::string format2Sheet(const std::string& textureName) {
    const std::string frames = entry("red.png", format2Frame("{{0,0},{8,8}}", false, "{0,0}", "{8,8}")) +
                               entry("rotated.png", format2Frame("{{8,0},{16,8}}", true, "{0,0}", "{16,8}")) +
                               entry("trimmed.png", format2Frame("{{16,0},{4,4}}", false, "{2,-2}", "{8,8}")) +
                               entry("panel.png", format2Frame("{{0,16},{12,12}}", false, "{0,0}", "{12,12}"));
    return plist(dict(frames), metadata(2, textureName));
}

std::string format3Sheet(const std::string& textureName) {
    const std::string frames = entry("mesh.png", format3Frame("{{16,16},{8,8}}", "{8,8}", "{12,12}", text("mesh_alias"),
                                                              &kGoodMesh, "{0,0}")) +
                               entry("plain3.png", format3Frame("{{24,0},{8,8}}", "{8,8}", "{8,8}", "", nullptr, ""));
    return plist(dict(frames), metadata(3, textureName));
}

std::string missingKeysSheet(const std::string& textureName) {
    const std::string frames = goodFrame() + entry("nokeys.png", dict("")) + entry("notdict.png", text("oops"));
    return plist(dict(frames), metadata(2, textureName));
}

std::string badMeshSheet(const std::string& textureName) {
    // Each bad mesh breaks one list and borrows the other two from kGoodMesh. Four vertices allow
    // indices 0 to 3, so 4 is the first one out of range.
    const Mesh badIndex{kGoodMesh.vertices, kGoodMesh.uvs, "0 1 2 0 2 4"};
    // Three uv pairs against four vertices.
    const Mesh shortUv{kGoodMesh.vertices, "16 16 24 16 24 24", kGoodMesh.triangles};
    // Seven values: the fourth vertex has an x but no y.
    const Mesh oddVertices{"2 2 10 2 10 10 2", kGoodMesh.uvs, kGoodMesh.triangles};
    const std::string rect = "{{16,16},{8,8}}";
    const std::string frames = entry("badindex.png", format3Frame(rect, "{8,8}", "{12,12}", "", &badIndex, "")) +
                               entry("shortuv.png", format3Frame(rect, "{8,8}", "{12,12}", "", &shortUv, "")) +
                               entry("oddverts.png", format3Frame(rect, "{8,8}", "{12,12}", "", &oddVertices, "")) +
                               entry("good3.png", format3Frame(rect, "{8,8}", "{12,12}", "", &kGoodMesh, ""));
    return plist(dict(frames), metadata(3, textureName));
}

std::string noFramesSheet() {
    return plist(text("not a dictionary"), "");
}

std::string unknownFormatSheet(const std::string& textureName) {
    return plist(dict(goodFrame()), metadata(7, textureName));
}

std::vector<std::uint8_t> referenceScene() {
    Picture scene(kSceneSide, kSceneSide, kBlack);
    // Self-drawn sprites.
    scene.fillFromBottom(2, 2, 8, 8, kRed);
    scene.fillFromBottom(12, 2, 8, 8, kBlue);
    // The sprite starts at x = 12, so its right half starts at 12 + 8 = 20.
    scene.fillFromBottom(20, 2, 8, 8, kYellow);
    // Centring 4 pixels in 8 leaves 2 on each side, and the offset (2, -2) turns that into (4, 0):
    // from (30, 2) the green block moves to (34, 2).
    scene.fillFromBottom(34, 2, 4, 4, kGreen);
    // The mesh begins at (2, 2) of its frame, which is placed at (40, 2).
    scene.fillFromBottom(42, 4, 8, 8, kOrange);
    // The nine-slice sprite: 4-pixel corners, borders stretched to 16 x 4 and
    // 4 x 12, the centre to 16 x 12.
    scene.fillFromBottom(2, 20, 24, 20, kCyan);
    scene.fillFromBottom(6, 24, 16, 12, kGrey);
    // The far corners end at the sprite's edges: 2 + 24 - 4 = 22 and 20 + 20 - 4 = 36.
    for (int x : {2, 22}) {
        for (int y : {20, 36}) {
            scene.fillFromBottom(x, y, 4, 4, kMagenta);
        }
    }
    // The batch node.
    scene.fillFromBottom(32, 30, 8, 8, kRed);
    scene.fillFromBottom(42, 30, 8, 8, kBlue);
    scene.fillFromBottom(50, 30, 8, 8, kYellow);
    // Placed relative to the red sprite, with the same trim shift of (4, 0): 32 + 0 + 4 = 36 and
    // 30 + 10 + 0 = 40. Red ends at y = 38, so the two do not overlap and the z-order leaves no
    // trace in the picture.
    scene.fillFromBottom(36, 40, 4, 4, kGreen);
    return scene.pixels();
}

Bytes referenceScenePng() {
    std::vector<std::uint8_t> pixels = referenceScene();
    return image_fixtures::png(kSceneSide, kSceneSide, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels);
}

} // namespace sprite_sheet_fixtures
