/*
 * Reads a world's ground configuration and its height samples, and answers height and ray queries
 * on them. LoadConfig must run before LoadAsyncData, because it settles the grid's sides, the cell
 * size and the file that the samples come from. GetHeight asks the change areas first and falls
 * back to the grid triangle under the point. IntersectRay is built on GetHeight, so ray picks see
 * the same overrides as height queries.
 */
#include "classes/world/terrain.h"

#include "classes/world/terrain_vectors.h"

#include "classes/common/file_helper.h"
#include "engine/core/log.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Sections: vector helpers; configuration; height file; height queries; ray
// pick. The mesh data is built in terrain_mesh.cpp.

namespace {

using engine::Vec3;
using namespace terrain_vectors;

// The query leaves the value alone when the attribute is missing or is no number, so the fallback
// then stands.
int intAttribute(const tinyxml2::XMLElement* element, const char* name, int fallback = 0) {
    int value = fallback;
    if (element != nullptr)
        element->QueryIntAttribute(name, &value);
    return value;
}
float floatAttribute(const tinyxml2::XMLElement* element, const char* name, float fallback = 0.0f) {
    float value = fallback;
    if (element != nullptr)
        element->QueryFloatAttribute(name, &value);
    return value;
}
std::string stringAttribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? value : "";
}
const tinyxml2::XMLElement* child(const tinyxml2::XMLElement* element, const char* name) {
    return element != nullptr ? element->FirstChildElement(name) : nullptr;
}

// Children read as a vector of X, Y, Z floats; a missing child reads 0, 0, 0.
Vec3 pointChild(const tinyxml2::XMLElement* element, const char* name) {
    const tinyxml2::XMLElement* point = child(element, name);
    return {floatAttribute(point, "X"), floatAttribute(point, "Y"), floatAttribute(point, "Z")};
}

std::string worldFile(const std::string& folder, const char* name) {
    return "worlds/" + folder + "/" + name;
}

// A reduced-resolution height file and the grid it implies: `shift` halves
// the sides that many times (0 with `fixedSide` for the 1025 variant).
struct Variant {
    // A file found under this name replaces "Terrain.kq" as the height file.
    const char* fileName;
    int shift;
    int fixedSide;
};
constexpr Variant kQuarterVariant{"TerrainX4.kq", 2, 0};
constexpr Variant kHalfVariant{"TerrainX2.kq", 1, 0};
constexpr Variant kFixedVariant{"Terrain1025.kq", 0, 1025};

} // namespace

bool IsPointInTriangle(const Vec3& a, const Vec3& b, const Vec3& c, float x, float y) {
    // Solves point = a + towardB * (b - a) + towardC * (c - a) on the ground plane. Dividing by d,
    // twice the signed area, makes the winding irrelevant. With a (0, 0), b (4, 0), c (0, 4) and
    // the point (1, 1), d is 16 and both shares are 0.25; their sum 0.5 is below 1, so the point
    // is inside.
    float d = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // Corners on one line enclose nothing, and the divisions below would be by zero.
    if (d == 0.0f)
        return false;
    float towardB = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / d;
    float towardC = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / d;
    return towardB > 0.0f && towardC > 0.0f && towardB + towardC < 1.0f;
}

// --- configuration ---

void Terrain::LoadConfig(const tinyxml2::XMLElement* element, const std::string& worldPathValue,
                         const LoadSettings& loadSettings) {
    settings = loadSettings;
    enabled = intAttribute(element, "Use") != 0;
    renderAfterObjects = intAttribute(element, "RenderAfterObjects");
    std::string baseFolder = stringAttribute(element, "WorldBasePath");
    // Only a missing attribute selects the world's own folder; one that is present but empty stays
    // as it is.
    if (element == nullptr || element->Attribute("WorldBasePath") == nullptr)
        baseFolder = worldPathValue;
    // This is the full-resolution file; ReadSize may replace the path with a reduced variant.
    heightFilePath = FindFileInSearchPaths(worldFile(baseFolder, "Terrain.kq"));
    worldPath = worldPathValue;
    if (!enabled)
        return;

    gridMesh = true;
    ReadSize(child(element, "Size"), baseFolder);
    // Has to follow ReadSize, since a variant changes the sides. 255 x 255 gives 65025 samples and
    // 16-bit indices, 256 x 256 gives 65536 and needs 32-bit ones.
    wideIndices = std::uint32_t(sizeX) * sizeY >= 65535u;
    ReadHeightChanges(child(element, "HeightChange"));
    if (const tinyxml2::XMLElement* shader = child(element, "Shader"))
        defines = stringAttribute(shader, "Defines");
    ReadLayers(element);
    ReadTextures(element);
    effects.clear();
    ReadEffectEntries(element, effects);
    ApplyLayerSwitches();
}

void Terrain::ReadSize(const tinyxml2::XMLElement* size, const std::string& baseFolder) {
    if (size == nullptr)
        return;
    int columns = intAttribute(size, "X");
    int rows = intAttribute(size, "Y");
    sizeX = static_cast<std::uint16_t>(columns);
    sizeY = static_cast<std::uint16_t>(rows);
    cell = floatAttribute(size, "Cell");
    // A missing "Cell" reads as 0, which would later be a divisor in the height query; the radius
    // and the scale below get defaults in the same way.
    if (cell == 0.0f)
        cell = 128.0f;
    worldRadius = intAttribute(size, "RadiusWorld");
    if (worldRadius == 0)
        worldRadius = 65536;
    deltaHeight = intAttribute(size, "DeltaHeight");
    heightScale = floatAttribute(size, "HeightScale");
    if (heightScale <= 0.0f)
        heightScale = 1.0f;
    // Checked before a variant is tried, so the limit applies to the configured sides even where a
    // smaller file exists.
    if (sizeX > kMaxSideSamples || sizeY > kMaxSideSamples) {
        engine::log("Terrain: a grid of %u x %u samples is larger than %d a side; the terrain is switched off",
                    unsigned(sizeX), unsigned(sizeY), kMaxSideSamples);
        enabled = false;
        sizeX = sizeY = 0;
        return;
    }

    // Switches to a reduced file while keeping the ground it covers. The divisor is the number of
    // cells along the new X side. For 2049 samples of cell 128, the quarter variant has divisor
    // 512, side 513 and cell 2048 * 128 / 512 = 512; the fixed variant has divisor 1024 and cell
    // 256.
    auto tryVariant = [&](const Variant& variant) {
        int divisor = variant.fixedSide != 0 ? variant.fixedSide - 1 : sizeX >> variant.shift;
        // A grid too small to reduce has no variant: the divisor would be 0.
        if (divisor < 1)
            return false;
        std::string path;
        {
            PopupNotifyGuard quiet;
            path = FindFileInSearchPaths(worldFile(baseFolder, variant.fileName));
        }
        // A missing variant is an ordinary case. No member has changed yet, so the full grid stays
        // valid and another variant can be tried from the same values.
        if (path.empty())
            return false;
        heightFilePath = path;
        float fullCell = cell;
        // Taken before sizeX is overwritten, because the new cell size follows from the old side.
        int fullX = sizeX;
        if (variant.fixedSide != 0) {
            sizeX = sizeY = static_cast<std::uint16_t>(variant.fixedSide);
        } else {
            sizeX = static_cast<std::uint16_t>((sizeX >> variant.shift) + 1);
            sizeY = static_cast<std::uint16_t>((sizeY >> variant.shift) + 1);
        }
        cell = float(fullX - 1) * fullCell / float(divisor);
        return true;
    };
    // Levels 0 and 1 prefer the quarter file and settle for the half one; levels without a case, 3
    // among them, keep the full file.
    switch (settings.graphicsQuality) {
    case 0:
    case 1:
        if (!tryVariant(kQuarterVariant))
            tryVariant(kHalfVariant);
        break;
    case 2:
        tryVariant(kHalfVariant);
        break;
    case 4:
        tryVariant(kFixedVariant);
        break;
    default:
        break;
    }
}

void Terrain::ReadHeightChanges(const tinyxml2::XMLElement* changes) {
    if (changes == nullptr)
        return;
    for (auto* change = child(changes, "Change"); change != nullptr; change = change->NextSiblingElement("Change")) {
        ChangeRect rect{float(intAttribute(change, "StartX")), float(intAttribute(change, "StartY")),
                        float(intAttribute(change, "EndX")), float(intAttribute(change, "EndY")),
                        float(intAttribute(change, "Height"))};
        // Drops empty and reversed rectangles, so GetChangedHeight can rely on x0 < x1 and y0 <
        // y1.
        if (rect.x0 < rect.x1 && rect.y0 < rect.y1)
            changeRects.push_back(rect);
    }
    for (auto* incline = child(changes, "ChangeIncline"); incline != nullptr;
         incline = incline->NextSiblingElement("ChangeIncline")) {
        ChangeIncline entry{pointChild(incline, "v0"),
                            pointChild(incline, "v1"),
                            pointChild(incline, "v2"),
                            pointChild(incline, "v3"),
                            0,
                            0,
                            0,
                            0};
        // The box rejects far points quickly, but takes each side from two corners only. It
        // therefore relies on their order: v0 at low X and low Y, v1 at high X, v2 at high X and
        // high Y, v3 at high Y. A point outside the box is skipped without a triangle test.
        entry.minX = std::min(entry.v0.x, entry.v3.x);
        entry.minY = std::min(entry.v0.y, entry.v1.y);
        entry.maxX = std::max(entry.v1.x, entry.v2.x);
        entry.maxY = std::max(entry.v2.y, entry.v3.y);
        changeInclines.push_back(entry);
    }
    for (auto* reset = child(changes, "Reset"); reset != nullptr; reset = reset->NextSiblingElement("Reset")) {
        ResetTriangle triangle{};
        const char* names[3][2] = {{"X0", "Y0"}, {"X1", "Y1"}, {"X2", "Y2"}};
        for (int corner = 0; corner < 3; ++corner) {
            // The height stays 0 because the triangle test looks at x and y only.
            triangle.corners[corner] = {float(intAttribute(reset, names[corner][0])),
                                        float(intAttribute(reset, names[corner][1])), 0.0f};
        }
        resetTriangles.push_back(triangle);
    }
}

void Terrain::ReadTextures(const tinyxml2::XMLElement* element) {
    if (auto* texture = child(element, "Texture"))
        textureName = stringAttribute(texture, "Name");
    const char* classic[4] = {"Texture1", "Texture2", "Texture3", "Texture4"};
    for (int i = 0; i < 4; ++i) {
        if (auto* texture = child(element, classic[i]))
            textureNames[i] = stringAttribute(texture, "Name");
    }
    if (auto* normal = child(element, "TextureNormal"))
        textureNormalName = stringAttribute(normal, "Name");
    if (auto* shine = child(element, "Specular")) {
        specular = true;
        specularShininess = floatAttribute(shine, "Shininess");
        specularStrength = floatAttribute(shine, "Strength");
    }
    if (auto* snow = child(element, "Texture_Snow"))
        textureSnowName = stringAttribute(snow, "Name");
    if (auto* detail = child(element, "TextureDetail")) {
        textureDetailName = stringAttribute(detail, "Name");
        detailScale = float(intAttribute(detail, "Scale"));
        detailFactor = floatAttribute(detail, "Factor");
        // A missing "Factor" reads as 0 and is taken as 1.
        if (detailFactor == 0.0f)
            detailFactor = 1.0f;
    }
}

// --- height file ---

void Terrain::LoadAsyncData() {
    if (!enabled)
        return;
    std::size_t count = std::size_t(sizeX) * sizeY;
    // Zeros go in first so that each early return below still leaves an array that matches the
    // grid. Queries then treat every raw sample as 0, and the mesh data is not built.
    heights.assign(count, 0);
    if (heightFilePath.empty())
        return;
    FileReader reader;
    if (!reader.Open(heightFilePath))
        return;
    std::vector<std::uint8_t> bytes(count * 2);
    if (count == 0 || !reader.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()))) {
        engine::log("Terrain: %s holds fewer than %zu samples", heightFilePath.c_str(), count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        heights[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    BuildPreCalculateData();
}

// --- height queries ---

float Terrain::SampleHeight(int column, int row) const {
    // The check below covers the whole array, not the row: a column past the row's end would read
    // from the next row, so callers must keep columns in range.
    std::size_t index = std::size_t(column) + std::size_t(row) * sizeX;
    float raw = index < heights.size() ? float(heights[index]) : 0.0f;
    // For example, raw 1200 with deltaHeight 1000 and heightScale 0.5 gives 100.
    return (raw - float(deltaHeight)) * heightScale;
}

float Terrain::GetHeight(float x, float y) const {
    if (!enabled)
        return 0.0f;
    float changed = 0.0f;
    // Change areas win over the grid, and they also answer for points beyond its edge; elsewhere
    // outside the grid the height is 0.
    if (GetChangedHeight(x, y, changed))
        return changed;
    GridTriangle triangle;
    return FindGridTriangle(x, y, triangle) ? triangle.surface.z : 0.0f;
}

bool Terrain::FindGridTriangle(float x, float y, GridTriangle& out) const {
    // Truncation toward zero, as the grid has always been addressed; points
    // too far out for an int are outside the grid.
    float columnValue = (float(worldRadius) + x) / cell;
    float rowValue = (float(worldRadius) + y) / cell;
    constexpr float kIntRange = 2.0e9f;
    // Written as a negated "less than" so that NaN fails too; converting NaN or a value too large
    // to int would be undefined.
    if (!(std::fabs(columnValue) < kIntRange && std::fabs(rowValue) < kIntRange))
        return false;
    int column = static_cast<int>(columnValue);
    int row = static_cast<int>(rowValue);
    // A cell needs a sample to its right and one above, so the last column and row start none:
    // with 1025 samples the last cell is 1023. A value such as -0.5 truncates to 0, so a strip
    // under one cell wide beyond the low edges still gets the first cell's plane.
    if (column < 0 || row < 0 || column >= int(sizeX) - 1 || row >= int(sizeY) - 1)
        return false;

    float x0 = float(column) * cell - float(worldRadius);
    float y0 = float(row) * cell - float(worldRadius);
    out.p00 = {x0, y0, SampleHeight(column, row)};
    out.p10 = {x0 + cell, y0, SampleHeight(column + 1, row)};
    out.p11 = {x0 + cell, y0 + cell, SampleHeight(column + 1, row + 1)};
    out.p01 = {x0, y0 + cell, SampleHeight(column, row + 1)};
    // The cell splits along its diagonal from P00 to P11, as the mesh does.
    out.upperLeft = IsPointInTriangle(out.p00, out.p11, out.p01, x, y);
    // A point exactly on the diagonal fails the strict test and takes the lower right triangle,
    // which does no harm since both planes meet there.
    const Vec3& b = out.upperLeft ? out.p11 : out.p10;
    const Vec3& c = out.upperLeft ? out.p01 : out.p11;
    Vec3 n = normalized(minus(b, out.p00).cross(minus(c, out.p00)));
    // Solves the plane equation n . (p - p00) = 0 for z at the given x and y.
    out.surface = {x, y, (n.x * (out.p00.x - x) + n.y * (out.p00.y - y)) / n.z + out.p00.z};
    return true;
}

bool Terrain::GetChangedHeight(float x, float y, float& height) const {
    // Reset triangles alone change nothing, as they only cancel other change areas.
    if (changeRects.empty() && changeInclines.empty())
        return false;
    if (!changeInclines.empty() || !resetTriangles.empty()) {
        // A reset beats inclines and rectangles alike: the point goes back to its grid height, so
        // these must be tested first.
        for (const ResetTriangle& reset : resetTriangles) {
            if (IsPointInTriangle(reset.corners[0], reset.corners[1], reset.corners[2], x, y))
                return false;
        }
        for (const ChangeIncline& incline : changeInclines) {
            if (x < incline.minX || x > incline.maxX || y < incline.minY || y > incline.maxY)
                continue;
            const Vec3* b = nullptr;
            const Vec3* c = nullptr;
            // The four corners are treated as two triangles that share the edge from v0 to v2,
            // each with its own plane, since four corners need not lie in one.
            if (IsPointInTriangle(incline.v0, incline.v2, incline.v3, x, y)) {
                b = &incline.v2;
                c = &incline.v3;
            } else {
                Vec3 apart = minus(incline.v0, incline.v2);
                // With v0 and v2 in one place the second triangle has no area, so the entry is
                // passed over.
                bool same = std::fabs(apart.x) < 0.001f && std::fabs(apart.y) < 0.001f && std::fabs(apart.z) < 0.001f;
                if (same || !IsPointInTriangle(incline.v0, incline.v1, incline.v2, x, y))
                    continue;
                b = &incline.v1;
                c = &incline.v2;
            }
            const Vec3& a = incline.v0;
            Vec3 n = normalized(minus(*b, a).cross(minus(*c, a)));
            // A vertical plane gives no height; the next entry may.
            if (n.z == 0.0f)
                continue;
            // The same plane equation as in FindGridTriangle, solved for z through corner v0.
            height = (n.x * a.x + n.y * a.y + n.z * a.z - n.x * x - n.y * y) / n.z;
            return true;
        }
    }
    // Rectangles come after the inclines, so an incline wins where they overlap. Among rectangles
    // the first one read wins, and their edges count as inside, unlike those of the triangles.
    for (const ChangeRect& rect : changeRects) {
        if (rect.x0 <= x && x <= rect.x1 && rect.y0 <= y && y <= rect.y1) {
            height = rect.height;
            return true;
        }
    }
    return false;
}

// --- ray pick ---

float Terrain::IntersectRay(const Vec3& origin, const Vec3& direction, Vec3& hit) const {
    // The step scales with the direction's length, so a unit direction moves half a cell at a
    // time; a longer one could step over narrow ridges.
    Vec3 step = times(direction, cell * 0.5f);
    Vec3 previous = origin;
    Vec3 current = plus(origin, step);
    float ground = GetHeight(current.x, current.y);
    float bound = float(deltaHeight);
    // The ray is followed only while its z lies strictly between -deltaHeight and deltaHeight;
    // with deltaHeight 1000, a ray starting at z 5000 ends at once without a hit.
    auto withinBounds = [bound](float z) { return -bound < z && z < bound; };
    // If the first step is already at or below the ground, the march is skipped and the crossing
    // is sought between the origin and that step.
    if (current.z > ground) {
        for (int steps = 0; withinBounds(current.z) && steps < kMaxRaySteps; ++steps) {
            previous = current;
            current = plus(current, step);
            ground = GetHeight(current.x, current.y);
            // Stopping here leaves previous above the ground and current at or below it, the
            // bracket that the bisection needs.
            if (current.z <= ground)
                break;
        }
    }
    // A miss leaves hit unwritten, so callers must check for 0 before they read it.
    if (!withinBounds(current.z))
        return 0.0f;
    // Bisects against the height found at the end of the march.
    for (int i = 0; i < kRayRefinements; ++i) {
        // Each round halves the bracket: with cell 128 and a unit direction it starts 64 long and
        // is about 2 long after five rounds. The end that lies below the stored ground height is
        // current, the other previous.
        Vec3 middle = times(plus(previous, current), 0.5f);
        if (ground > middle.z)
            current = middle;
        else
            previous = middle;
    }
    hit = times(plus(previous, current), 0.5f);
    return minus(origin, hit).length();
}
