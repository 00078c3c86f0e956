// The render pass's fitting rules, checked against what they promise: the
// scale's distance bands, the near map's refresh waits, a whole-world light
// fit that stays finite, and a centre that lands on whole texels.

#include "classes/client/dialogsystem/workfunctions/world_view/world_view_draw.h"

#include "classes/client/client_options.h"
#include "classes/vantor/renderer/scene_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

using WorldViewDraw::CaptureBufferPlan;
using WorldViewDraw::CaptureOptions;
using WorldViewDraw::CaptureOptionsOf;
using WorldViewDraw::FitWholeWorld;
using WorldViewDraw::FrameBufferRequest;
using WorldViewDraw::FrameLayers;
using WorldViewDraw::FrameSwitches;
using WorldViewDraw::kCaptureNone;
using WorldViewDraw::kCaptureOwnBuffer;
using WorldViewDraw::kCapturePlain;
using WorldViewDraw::kMinLightSteepness;
using WorldViewDraw::MapViewWorld;
using WorldViewDraw::NearRefreshInput;
using WorldViewDraw::ScaleForIndex;
using WorldViewDraw::ScaleIndexForDistance;
using WorldViewDraw::ShadowFitInput;
using WorldViewDraw::ShadowFitPass;
using WorldViewDraw::ShadowParams;
using WorldViewDraw::ShadowParamsFor;
using WorldViewDraw::SnapToTexels;
using WorldViewDraw::TakeCameraChange;
using WorldViewDraw::TexelBasis;
using WorldViewDraw::ViewLighting;
using WorldViewDraw::WholeWorldFit;

// The matrix call works in place on three floats, so the point is copied into an array first and
// the caller's vector stays as it was. Clip treats the result as not yet divided by w.
engine::Vec3 Transformed(const engine::Mat4& matrix, const engine::Vec3& point) {
    float p[3] = {point.x, point.y, point.z};
    MatrixTransformPoint(matrix, p);
    return {p[0], p[1], p[2]};
}

// Clip coordinates of a point (with the divide by w).
engine::Vec3 Clip(const engine::Mat4& matrix, const engine::Vec3& point) {
    const float* m = matrix.m;
    // The matrix is stored column by column, so elements 3, 7, 11 and 15 are its bottom row, which
    // Transformed leaves out. For a parallel projection that row is 0, 0, 0, 1, so w is 1 and the
    // divide changes nothing. A point with w of 0 must not be passed, as it has no clip position.
    const float w = m[3] * point.x + m[7] * point.y + m[11] * point.z + m[15];
    const engine::Vec3 p = Transformed(matrix, point);
    return {p.x / w, p.y / w, p.z / w};
}

// Stops at the first NaN or infinity of either sign. A degenerate look-at or a division by zero
// spreads such values through a matrix, so this finds a broken fit without knowing the right
// elements.
bool AllFinite(const engine::Mat4& matrix) {
    for (const float value : matrix.m) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

// The arguments give only proportions: Unit(-1, -1, -1) becomes about -0.577 on each axis. A zero
// vector has no direction and must not be passed.
engine::Vec3 Unit(float x, float y, float z) {
    engine::Vec3 v(x, y, z);
    v.normalize();
    return v;
}

TEST(WorldViewDrawTest, ScaleIndexCoversTheZoomRangeInTenBands) {
    // The rows agree with bands of 300 units, one less than the whole quotient and held to 0..9:
    // 599 gives 1 - 1 = 0, 600 gives 2 - 1 = 1, 1000 gives 3 - 1 = 2 and 5000 stops at 9. The
    // -1e30 and NaN rows matter because C++ leaves the conversion of such a float to an integer
    // undefined, so the range has to be settled before any conversion.
    const struct {
        float distance;
        std::int32_t index;
        float scale;
    } cases[] = {
        {0.0f, 0, 0.2f},    {-5.0f, 0, 0.2f},   {299.0f, 0, 0.2f},  {599.0f, 0, 0.2f}, {600.0f, 1, 0.25f},
        {1000.0f, 2, 0.3f}, {3000.0f, 9, 1.0f}, {5000.0f, 9, 1.0f}, {-1e30f, 0, 0.2f}, {NAN, 0, 0.2f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScaleIndexForDistance(c.distance), c.index) << c.distance;
        // The index found is fed straight into the scale lookup, so a row fails if either half of
        // the pair drifts. The float comparison allows a few units in the last place, since 0.2
        // and 0.3 have no exact float form.
        EXPECT_FLOAT_EQ(ScaleForIndex(ScaleIndexForDistance(c.distance)), c.scale) << c.distance;
    }
}

TEST(WorldViewDrawTest, NearMapFollowsTheCameraByItsWaits) {
    // Rows come in pairs on both sides of a limit. A still camera waits for more than 3000 ms, a
    // running fade, a long step or a new scale for more than 100 ms, and changed settings do not
    // wait at all.
    const struct {
        const char* name;
        std::uint32_t elapsedMs;
        // Offsets in grid cells from the stored cell. The step is judged by its squared length:
        // (3, 4) gives 9 + 16 = 25 and is still too short, (5, 1) gives 25 + 1 = 26 and is enough.
        std::int32_t dx;
        std::int32_t dy;
        bool transition;
        // Compared with the stored index 3 set below, so 3 means no change and 4 a new zoom band.
        std::int32_t newScale;
        bool settings;
        bool refresh;
    } cases[] = {
        {"still, 100 ms", 100, 0, 0, false, 3, false, false},
        {"still, 3000 ms", 3000, 0, 0, false, 3, false, false},
        {"still, 3001 ms", 3001, 0, 0, false, 3, false, true},
        {"fading, 100 ms", 100, 0, 0, true, 3, false, false},
        {"fading, 101 ms", 101, 0, 0, true, 3, false, true},
        {"step 25 (3, 4), 150 ms", 150, 3, 4, false, 3, false, false},
        {"step 26 (5, 1), 150 ms", 150, 5, 1, false, 3, false, true},
        {"step 26 backwards (-1, -5), 150 ms", 150, -1, -5, false, 3, false, true},
        {"step 26 at 100 ms", 100, 5, 1, false, 3, false, false},
        {"scale change, 150 ms", 150, 0, 0, false, 4, false, true},
        {"settings changed at once", 0, 0, 0, false, 3, true, true},
    };
    for (const auto& c : cases) {
        NearRefreshInput input;
        input.storedColumn = 100;
        input.storedRow = 200;
        // The cell is an unsigned 16-bit number, so the stored cell (100, 200) is far enough from
        // 0 for the backwards row: (-1, -5) gives column 99 and row 195 without wrapping.
        input.column = static_cast<std::uint16_t>(100 + c.dx);
        input.row = static_cast<std::uint16_t>(200 + c.dy);
        input.lastSnapMs = 50'000;
        // Time counts from the last snap, so a row's elapsed time is the exact wait the rule sees,
        // for example 50,000 + 3001 = 53,001.
        input.nowMs = input.lastSnapMs + c.elapsedMs;
        input.transitionRunning = c.transition;
        input.storedScaleIndex = 3;
        input.scaleIndex = c.newScale;
        input.settingsChanged = c.settings;
        EXPECT_EQ(NeedsNearRefresh(input), c.refresh) << c.name;
    }
}

TEST(WorldViewDrawTest, NearMapWaitSurvivesTheClockWrapping) {
    NearRefreshInput input;
    // This start is 256 ms before the 32-bit clock wraps, so 2000 ms later the clock reads 1744.
    // Only an unsigned difference, 1744 - 0xFFFFFF00 taken modulo 2^32, gives 2000 again; a signed
    // or widened one would be hugely negative.
    input.lastSnapMs = 0xFFFFFF00u;
    input.nowMs = input.lastSnapMs + 2000; // wrapped past zero
    EXPECT_FALSE(NeedsNearRefresh(input));
    // The clock now reads 2745, still a smaller number than the start, and the wait has to count
    // as 3001 ms, just over the limit for a still camera.
    input.nowMs = input.lastSnapMs + 3001;
    EXPECT_TRUE(NeedsNearRefresh(input));
}

TEST(WorldViewDrawTest, WholeWorldFitStaysFiniteForFlatLights) {
    constexpr float kRadius = 4000.0f;
    // The light's distance is the radius divided by its steepness, times 2 * sqrt(2). The
    // steepness is the size of the light's z, which must not fall below kMinLightSteepness: a
    // horizontal light would otherwise divide by 0 and the matrices would fill with infinities.
    // The three flat rows therefore share this one distance.
    const float kFlatDistance = kRadius / kMinLightSteepness * 2.0f * std::sqrt(2.0f);
    // In the diagonal row z is 1 / sqrt(3), steep enough to be used as it is, so the distance is
    // 4000 * sqrt(3) * 2 * sqrt(2), about 19,596. The barely upward row shows that the sign of z
    // plays no part in the distance.
    const struct {
        const char* name;
        engine::Vec3 light;
        float distance;
    } cases[] = {
        {"horizontal", engine::Vec3(1.0f, 0.0f, 0.0f), kFlatDistance},
        {"barely downward", Unit(1.0f, 0.0f, -0.001f), kFlatDistance},
        {"barely upward", Unit(0.0f, 1.0f, 0.001f), kFlatDistance},
        {"diagonal", Unit(-1.0f, -1.0f, -1.0f), kRadius * std::sqrt(3.0f) * 2.0f * std::sqrt(2.0f)},
    };
    for (const auto& c : cases) {
        const WholeWorldFit fit = FitWholeWorld(c.light, kRadius);
        // The tolerance is relative because the distances are large: for the diagonal row it
        // allows about 2 units in 19,596.
        EXPECT_NEAR(fit.distance, c.distance, c.distance * 1e-4f) << c.name;
        EXPECT_TRUE(AllFinite(fit.view)) << c.name;
        EXPECT_TRUE(AllFinite(fit.projection)) << c.name;
        EXPECT_TRUE(AllFinite(fit.matrix)) << c.name;
        // The offset is the light's own vector times the distance, with its sign kept, so a light
        // with negative z gives an offset with negative z.
        EXPECT_NEAR(fit.lightOffset.x, c.light.x * fit.distance, fit.distance * 1e-5f) << c.name;
        EXPECT_NEAR(fit.lightOffset.z, c.light.z * fit.distance, fit.distance * 1e-5f) << c.name;
        // The world's centre lies in the middle of the map, inside its depth range.
        const engine::Vec3 centre = Clip(fit.matrix, engine::Vec3(0.0f, 0.0f, 0.0f));
        EXPECT_NEAR(centre.x, 0.0f, 1e-4f) << c.name;
        EXPECT_NEAR(centre.y, 0.0f, 1e-4f) << c.name;
        // Depth in OpenGL clip space runs from -1 to 1. Both bounds are strict, so a centre lying
        // right on the near or far plane fails too.
        EXPECT_GT(centre.z, -1.0f) << c.name;
        EXPECT_LT(centre.z, 1.0f) << c.name;
    }
}

// Seen along the up axis, a look-at built with z as its up vector has no sideways direction: the
// cross product is zero and the world would collapse to a line or a point. The lights here are
// exactly down, exactly up, and so nearly down that normalising the tiny cross product would be
// risky as well.
TEST(WorldViewDrawTest, AVerticalLightStillSpreadsTheWorldOverTheMap) {
    constexpr float kRadius = 4000.0f;
    const engine::Vec3 lights[] = {
        engine::Vec3(0.0f, 0.0f, -1.0f),
        engine::Vec3(0.0f, 0.0f, 1.0f),
        Unit(1e-6f, -1e-6f, -1.0f),
    };
    for (const engine::Vec3& light : lights) {
        const WholeWorldFit fit = FitWholeWorld(light, kRadius);
        EXPECT_TRUE(AllFinite(fit.matrix)) << light.z;
        // The world's edges reach the map's edges: east on one axis, north
        // on the other.
        const engine::Vec3 east = Clip(fit.matrix, engine::Vec3(kRadius, 0.0f, 0.0f));
        const engine::Vec3 north = Clip(fit.matrix, engine::Vec3(0.0f, kRadius, 0.0f));
        // A point on the world's edge must land at distance 1 along one map axis, but which axis
        // and which sign are left open. A map turned by 45 degrees would give about 0.707 + 0.707
        // = 1.414 and fail.
        EXPECT_NEAR(std::fabs(east.x) + std::fabs(east.y), 1.0f, 1e-4f) << light.z;
        EXPECT_NEAR(std::fabs(north.x) + std::fabs(north.y), 1.0f, 1e-4f) << light.z;
        // The cross product of the two edge points rules out a flattened map. East at (1, 0) and
        // north at (0, 1) give 1, while both on the same axis give 0. With each sum above equal to
        // 1, a product of 1 is possible only if the two lie along different axes.
        EXPECT_NEAR(std::fabs(east.x * north.y - east.y * north.x), 1.0f, 1e-4f) << light.z;
    }
}

TEST(WorldViewDrawTest, NearCentreLandsOnWholeTexels) {
    const engine::Vec3 light = Unit(-1.0f, -0.5f, -1.0f);
    // A map of 2048 texels spread over 700 world units has about 2.93 texels to the unit, so one
    // texel is about 0.34 units wide.
    const float texelsPerUnit = 2048.0f / 700.0f;
    // The basis turns world points into texel units, x and y across the map and z along the light.
    // The same light and scale must go into SnapToTexels below, or the snapped centre would be
    // judged on another grid.
    const engine::Mat4 basis = TexelBasis(light, texelsPerUnit);
    const engine::Vec3 centres[] = {{1234.5f, 987.25f, 40.0f}, {0.3f, 0.7f, 0.0f}, {5000.0f, 7123.9f, 310.0f}};
    for (const engine::Vec3& centre : centres) {
        const engine::Vec3 snapped = SnapToTexels(centre, light, texelsPerUnit);
        const engine::Vec3 texels = Transformed(basis, snapped);
        // Whole texels across the map; the depth along the light is kept.
        EXPECT_NEAR(texels.x, std::round(texels.x), 2e-2f) << centre.x;
        // The slack covers float rounding: a centre thousands of units out can lie tens of
        // thousands of texels from the origin, where neighbouring floats are already about 0.002
        // apart.
        EXPECT_NEAR(texels.y, std::round(texels.y), 2e-2f) << centre.x;
        // A shift along the light would not move the picture on the map but would move the depth
        // range, so the snap may change only the two coordinates across the light.
        EXPECT_NEAR(texels.z, Transformed(basis, centre).z, 2e-2f) << centre.x;
        // Never more than one texel's diagonal away.
        const engine::Vec3 moved(snapped.x - centre.x, snapped.y - centre.y, snapped.z - centre.z);
        // Flooring moves the centre by less than one texel on each of two axes, so at most by
        // sqrt(2) texels together. At this scale that is about 0.48 world units.
        EXPECT_LE(moved.length(), std::sqrt(2.0f) / texelsPerUnit + 1e-3f) << centre.x;
        // Floored: the snapped texel is the one the centre lies in.
        const engine::Vec3 original = Transformed(basis, centre);
        EXPECT_LE(texels.x, original.x + 2e-2f) << centre.x;
        // With the check above, this holds the result between the original less one and the
        // original: 10.7 must become 10. Rounding to the nearest would give 11 and fail, although
        // it also lands on a whole texel.
        EXPECT_GT(texels.x, original.x - 1.0f - 2e-2f) << centre.x;
        EXPECT_LE(texels.y, original.y + 2e-2f) << centre.x;
        EXPECT_GT(texels.y, original.y - 1.0f - 2e-2f) << centre.x;
    }
}

TEST(WorldViewDrawTest, SnapLeavesTheCentreWhereNoGridCanBeBuilt) {
    const engine::Vec3 centre(10.5f, 20.5f, 3.0f);
    // With no texels to the unit the basis shrinks everything to a point and cannot be inverted, a
    // negative count gives no usable grid, and a light along z leaves the sideways axis undefined.
    // The expected answer in these cases is the centre itself, not NaN.
    const struct {
        const char* name;
        engine::Vec3 light;
        float texelsPerUnit;
    } cases[] = {
        {"no texels", Unit(-1.0f, -1.0f, -1.0f), 0.0f},
        {"negative texels", Unit(-1.0f, -1.0f, -1.0f), -2.0f},
        {"light along the up axis", engine::Vec3(0.0f, 0.0f, -1.0f), 2.0f},
    };
    for (const auto& c : cases) {
        const engine::Vec3 snapped = SnapToTexels(centre, c.light, c.texelsPerUnit);
        // Height is only asked to be finite, while x and y below have to match the input.
        EXPECT_TRUE(std::isfinite(snapped.x) && std::isfinite(snapped.y) && std::isfinite(snapped.z)) << c.name;
        EXPECT_FLOAT_EQ(snapped.x, centre.x) << c.name;
        EXPECT_FLOAT_EQ(snapped.y, centre.y) << c.name;
    }
}

// Bit for bit: the map view must give back exactly what it took.
void ExpectSameBits(const ViewLighting& a, const ViewLighting& b, const char* name) {
    // Comparing bytes is stricter than comparing floats, as it tells 0.0 from -0.0. Both
    // parameters are references, so an array such as mainTexel does not decay to a pointer and
    // sizeof covers the whole of it.
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof(x)) == 0; };
    EXPECT_TRUE(same(a.lightDirection, b.lightDirection)) << name;
    EXPECT_TRUE(same(a.lightColour, b.lightColour)) << name;
    EXPECT_TRUE(same(a.gamma, b.gamma)) << name;
    EXPECT_TRUE(same(a.camera, b.camera)) << name;
    EXPECT_TRUE(same(a.shadow.mainMatrix, b.shadow.mainMatrix)) << name;
    EXPECT_TRUE(same(a.shadow.lowMatrix, b.shadow.lowMatrix)) << name;
    EXPECT_TRUE(same(a.shadow.mainTexel, b.shadow.mainTexel)) << name;
    EXPECT_TRUE(same(a.shadow.lowTexel, b.shadow.lowTexel)) << name;
    EXPECT_TRUE(same(a.shadow.mainBias, b.shadow.mainBias)) << name;
    EXPECT_TRUE(same(a.shadow.lowBias, b.shadow.lowBias)) << name;
}

// Builds a view whose fields hold distinctive values, so that a field left out of the save or the
// restore shows up as a difference.
ViewLighting Lighting(const engine::Vec3& light, const engine::Vec3& colour, float gamma, const engine::Vec3& eye,
                      float bias) {
    ViewLighting lighting;
    lighting.lightDirection = light;
    lighting.lightColour = colour;
    lighting.gamma = gamma;
    lighting.camera.eye = eye;
    // LookAt takes only the target, so the eye has to be in place first. The target lies on the
    // ground, 100 units east and 7 north of the eye, which keeps the view direction off the
    // vertical and off the axes.
    lighting.camera.LookAt(engine::Vec3(eye.x + 100.0f, eye.y + 7.0f, 0.0f));
    lighting.camera.verticalSpeed = 0.1f;
    lighting.shadow.mainMatrix.translate(3.0f, 4.0f, 5.0f);
    // Main and low entries get different contents, here and in the texel sizes and biases below,
    // so a restore that mixed up the two maps would fail.
    lighting.shadow.lowMatrix.scale(0.5f, 0.25f, 1.0f);
    lighting.shadow.mainTexel[0] = 1.0f / 2048.0f;
    lighting.shadow.lowTexel[1] = 1.0f / 1024.0f;
    lighting.shadow.mainBias = bias;
    lighting.shadow.lowBias = bias / 3.0f;
    return lighting;
}

TEST(WorldViewDrawTest, MapViewOnThenOffGivesBackTheViewExactly) {
    MapViewWorld world;
    world.lightColour[0] = 200;
    world.lightColour[1] = 150;
    world.lightColour[2] = 51;
    world.gamma = 1.7f;
    // The size counts grid points, one more than cells: 257 points make 256 cells of 64 units, an
    // extent of 16,384.
    world.terrainSize = 257;
    world.cellSize = 64.0f;
    world.radiusWorld = 9000.0f;
    const struct {
        const char* name;
        ViewLighting start;
    } cases[] = {
        {"default environment", Lighting(Unit(-1.0f, -1.0f, -1.0f), engine::Vec3(1.0f, 0.957f, 0.839f), 1.0f,
                                         engine::Vec3(1000.0f, 2000.0f, 700.0f), 0.0005f)},
        {"odd values", Lighting(Unit(0.3f, -0.1f, -0.7f), engine::Vec3(0.1f, 0.2f, 0.30000001f), 2.2f,
                                engine::Vec3(-12.75f, 1e6f, 0.001f), 1.0f / 3.0f)},
    };
    for (const auto& c : cases) {
        ViewLighting live = c.start;
        // Switching on fills this record and switching off reads it, so both calls need the same
        // one, in that order.
        ViewLighting saved;
        SwitchMapView(true, world, live, saved);

        const float extent = 256.0f * 64.0f;
        // The terrain's middle is taken to be at the radius, so the expected eye position is 9000
        // - 8192 = 808 on both axes, at a height equal to the extent.
        const float corner = 9000.0f - extent / 2.0f;
        EXPECT_EQ(live.lightDirection.z, -1.0f) << c.name;
        EXPECT_FLOAT_EQ(live.lightColour.x, 200.0f / 255.0f) << c.name;
        // The colour bytes are scaled to 0..1, so 51 becomes 51 / 255 = 0.2.
        EXPECT_FLOAT_EQ(live.lightColour.z, 0.2f) << c.name;
        EXPECT_EQ(live.gamma, 1.7f) << c.name;
        EXPECT_FLOAT_EQ(live.camera.eye.x, corner) << c.name;
        EXPECT_FLOAT_EQ(live.camera.eye.y, corner) << c.name;
        EXPECT_FLOAT_EQ(live.camera.eye.z, extent) << c.name;
        // Aimed at the ground one unit north of the point below the eye.
        EXPECT_NEAR(live.camera.forward.x, 0.0f, 1e-6f) << c.name;
        // The small lean north is needed: a view straight down would leave the picture's up
        // direction undefined. One unit over a height of 16,384 is about 0.00006, so z still reads
        // as -1 within the tolerance.
        EXPECT_GT(live.camera.forward.y, 0.0f) << c.name;
        EXPECT_NEAR(live.camera.forward.z, -1.0f, 1e-6f) << c.name;

        SwitchMapView(false, world, live, saved);
        // The start has to come back from the saved copy, not from a recalculation. Values such as
        // 1/3 and 0.30000001 would betray a round trip through arithmetic.
        ExpectSameBits(live, c.start, c.name);
    }
}

TEST(WorldViewDrawTest, FrameLayersFollowSwitchesCaptureAndMapView) {
    CaptureOptions none;
    CaptureOptions groundOnly;
    groundOnly.terrain = groundOnly.black = true;
    CaptureOptions all;
    all.terrain = all.skybox = all.objects = all.active = all.head = all.layers = true;
    // Default switches stand for everything on, and the two variants below each turn off only what
    // their name says.
    RenderSwitches on;
    RenderSwitches noSky = on;
    noSky.skyBox = 0;
    RenderSwitches noObjects = on;
    noObjects.passiveObjects = noObjects.activeObjects = 0;
    using L = FrameLayers;
    // Expected values stand in the order terrain, sky, passive, active, heads, black background,
    // layer shots. Without a capture the options are ignored; with one, a layer needs both its
    // option and its switch, so the sky stays off in the last row although it was asked for. The
    // map view drops the sky and the active objects in either case.
    const struct {
        const char* name;
        RenderSwitches switches;
        std::int32_t capture;
        CaptureOptions options;
        bool mapView;
        FrameLayers expected;
    } cases[] = {
        {"no capture", on, kCaptureNone, none, false, L{true, true, true, true, true, false, true}},
        {"no capture, sky off", noSky, kCaptureNone, all, false, L{true, false, true, true, true, false, true}},
        {"no capture, objects off", noObjects, kCaptureNone, none, false,
         L{true, true, false, false, true, false, true}},
        {"no capture, map view", on, kCaptureNone, none, true, L{true, false, true, false, true, false, true}},
        {"capture, nothing named", on, kCapturePlain, none, false, L{false, false, false, false, false, false, false}},
        {"capture, ground on black", on, kCapturePlain, groundOnly, false,
         L{true, false, false, false, false, true, false}},
        {"own-buffer capture, all", on, kCaptureOwnBuffer, all, false, L{true, true, true, true, true, false, true}},
        {"own-buffer capture, all, map view", on, kCaptureOwnBuffer, all, true,
         L{true, false, true, false, true, false, true}},
        {"capture, all, sky off", noSky, kCapturePlain, all, false, L{true, false, true, true, true, false, true}},
    };
    for (const auto& c : cases) {
        const FrameLayers got = DecideLayers(c.switches, c.capture, c.options, c.mapView);
        EXPECT_EQ(got.terrain, c.expected.terrain) << c.name;
        EXPECT_EQ(got.sky, c.expected.sky) << c.name;
        EXPECT_EQ(got.passive, c.expected.passive) << c.name;
        EXPECT_EQ(got.active, c.expected.active) << c.name;
        EXPECT_EQ(got.heads, c.expected.heads) << c.name;
        EXPECT_EQ(got.blackBackground, c.expected.blackBackground) << c.name;
        EXPECT_EQ(got.layerShots, c.expected.layerShots) << c.name;
    }
}

TEST(WorldViewDrawTest, CaptureOptionsAreTheClientsScreenshotFlagsByName) {
    ClientOptions options;
    options.screenshotFlags.fill(0);
    // The position of a name in the list is also the position of its flag. The name has to be in
    // the list: for an unknown one the search ends one past the last flag.
    const auto set = [&options](std::string_view name) {
        const auto& names = ClientOptions::kScreenshotFlagNames;
        options.screenshotFlags[static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin())] =
            1;
    };
    EXPECT_FALSE(CaptureOptionsOf(options).black);
    for (const char* name : {"black", "x4", "msaa8", "skybox", "layers"}) {
        set(name);
    }
    const CaptureOptions capture = CaptureOptionsOf(options);
    EXPECT_TRUE(capture.black && capture.x4 && capture.msaa8 && capture.skybox && capture.layers);
    // Neighbours of the flags that were set, such as x2 and x16 beside x4, must stay off. This
    // catches a lookup that is shifted by a position or matches only part of a name.
    EXPECT_FALSE(capture.x2 || capture.x16 || capture.msaa4 || capture.terrain || capture.head || capture.active);
}

TEST(WorldViewDrawTest, CaptureBufferFollowsTheScreenshotOptions) {
    constexpr std::int32_t kW = 800;
    constexpr std::int32_t kH = 600;
    CaptureOptions none;
    CaptureOptions msaa4;
    msaa4.msaa4 = true;
    CaptureOptions msaaAll = msaa4;
    msaaAll.msaa2 = msaaAll.msaa8 = msaaAll.msaa16 = true;
    CaptureOptions half;
    half.x0 = true;
    CaptureOptions scaled;
    scaled.x0 = scaled.x2 = scaled.x4 = true;
    // Three multipliers are on at once; the x4 one has to win over x2 and the halving x0, giving
    // 3200 by 2400.
    scaled.layers = true;
    CaptureOptions layers;
    layers.layers = true;
    // A request lists width, height, fallback to plain, alpha and forced rebuild. A buffer is
    // begun if the sample level changes, the size differs from the window, layers are asked for or
    // the map view is on. Rebuild is forced just where the level changes, alpha follows the layers
    // option, and the fallback is allowed only at window size. The map view sets 8192 square at
    // level 16 and ignores the options, layers included.
    const struct {
        const char* name;
        CaptureOptions options;
        bool mapView;
        std::int32_t oldLevel;
        std::int32_t level;
        bool begin;
        FrameBufferRequest request;
    } cases[] = {
        {"nothing asked, same level", none, false, 0, 0, false, {}},
        {"msaa4 from 0", msaa4, false, 0, 4, true, {kW, kH, true, false, true}},
        {"msaa4 at 4", msaa4, false, 4, 4, false, {}},
        {"the first msaa wins", msaaAll, false, 16, 16, false, {}},
        {"layers at the same level", layers, false, 0, 0, true, {kW, kH, true, true, false}},
        {"half the window", half, false, 0, 0, true, {kW / 2, kH / 2, false, false, false}},
        {"the largest multiplier wins", scaled, false, 2, 0, true, {kW * 4, kH * 4, false, true, true}},
        {"map view from 4", none, true, 4, 16, true, {8192, 8192, false, false, true}},
        {"map view at 16", scaled, true, 16, 16, true, {8192, 8192, false, false, false}},
    };
    for (const auto& c : cases) {
        const CaptureBufferPlan plan = PlanCaptureBuffer(c.options, c.mapView, c.oldLevel, kW, kH);
        EXPECT_EQ(plan.antialiasingLevel, c.level) << c.name;
        EXPECT_EQ(plan.begin, c.begin) << c.name;
        // If no buffer is begun the request means nothing, so those rows leave it empty and it is
        // not compared.
        if (c.begin) {
            EXPECT_EQ(plan.request.width, c.request.width) << c.name;
            EXPECT_EQ(plan.request.height, c.request.height) << c.name;
            EXPECT_EQ(plan.request.fallBackToPlain, c.request.fallBackToPlain) << c.name;
            EXPECT_EQ(plan.request.alpha, c.request.alpha) << c.name;
            EXPECT_EQ(plan.request.forceRebuild, c.request.forceRebuild) << c.name;
        }
    }
}

TEST(WorldViewDrawTest, SwitchChangesAreSeenOnceAndKept) {
    // Each row lists free camera, shadow-front and map view in that order. The rows are one
    // running sequence, where a row's result depends on the switches kept from the row before, so
    // they cannot be reordered.
    const struct {
        const char* name;
        FrameSwitches now;
        bool changed;
        bool mapViewChanged;
    } frames[] = {
        {"all off, as at the start", {false, false, false}, false, false},
        {"free camera on", {true, false, false}, true, false},
        {"unchanged", {true, false, false}, false, false},
        {"shadow-front on", {true, true, false}, true, false},
        {"map view on", {true, true, true}, true, true},
        {"unchanged again", {true, true, true}, false, false},
        {"everything off", {false, false, false}, true, true},
    };
    WorldViewState state;
    for (const auto& f : frames) {
        // Starts as the opposite of what is expected, so the call has to write the flag in both
        // directions; one that only ever set it to true would fail.
        bool mapViewChanged = !f.mapViewChanged;
        EXPECT_EQ(TakeSwitchChanges(f.now, state, mapViewChanged), f.changed) << f.name;
        EXPECT_EQ(mapViewChanged, f.mapViewChanged) << f.name;
    }
}

TEST(WorldViewDrawTest, CameraViewIsRebuiltOnlyWhenTheCameraChanges) {
    GameCamera camera;
    camera.eye = engine::Vec3(500.0f, 700.0f, 300.0f);
    camera.LookAt(engine::Vec3(900.0f, 700.0f, 0.0f));
    GameCamera nudged = camera;
    // The next float above 500 is only about 0.00003 away. Such a step must still count as a
    // change, so the camera has to be compared exactly, not within a tolerance.
    nudged.eye.x = std::nextafter(nudged.eye.x, 1e9f);
    const struct {
        const char* name;
        GameCamera camera;
        bool settingsChanged;
        bool changed;
    } frames[] = {
        {"first frame", camera, false, true},
        {"same camera", camera, false, false},
        {"the eye one ulp further", nudged, false, true},
        {"same again", nudged, false, false},
        {"settings changed", nudged, true, true},
    };
    WorldViewState state;
    // Kept outside the loop along with the state: on frames that report no change the matrix from
    // an earlier frame must still be in place and still fit the camera, which the checks below
    // confirm.
    engine::Mat4 view;
    for (const auto& f : frames) {
        EXPECT_EQ(TakeCameraChange(f.camera, f.settingsChanged, state, view), f.changed) << f.name;
        // The eye at the origin, looking down the view's -z.
        const engine::Vec3 eye = Transformed(view, f.camera.eye);
        EXPECT_NEAR(eye.length(), 0.0f, 1e-2f) << f.name;
        // A point ten units ahead of the eye must come out at z = -10, which pins down the view's
        // direction and its scale together.
        const engine::Vec3 ahead = Transformed(view, engine::Vec3(f.camera.eye.x + 10.0f * f.camera.forward.x,
                                                                  f.camera.eye.y + 10.0f * f.camera.forward.y,
                                                                  f.camera.eye.z + 10.0f * f.camera.forward.z));
        EXPECT_NEAR(ahead.z, -10.0f, 1e-2f) << f.name;
    }
}

TEST(WorldViewDrawTest, ShadowParamsFollowShadowFrontAndTheFarRange) {
    ShadowQuality quality;
    quality.bias = 0.004f;
    quality.farPlane = 6000.0f;
    quality.mapDistance = 2500.0f;
    // The two switches act on different numbers. Shadow-front divides the bias by ten, 0.004 to
    // 0.0004, and the far range doubles the far plane and the map distance, 6000 to 12,000 and
    // 2500 to 5000.
    const struct {
        bool shadowFront;
        bool farRange;
        ShadowParams expected;
    } cases[] = {
        {false, false, {0.004f, 6000.0f, 2500.0f}},
        {true, false, {0.0004f, 6000.0f, 2500.0f}},
        {false, true, {0.004f, 12000.0f, 5000.0f}},
        {true, true, {0.0004f, 12000.0f, 5000.0f}},
    };
    for (const auto& c : cases) {
        const ShadowParams params = ShadowParamsFor(quality, c.shadowFront, c.farRange);
        EXPECT_FLOAT_EQ(params.bias, c.expected.bias) << c.shadowFront << c.farRange;
        EXPECT_FLOAT_EQ(params.farPlane, c.expected.farPlane) << c.shadowFront << c.farRange;
        EXPECT_FLOAT_EQ(params.distance, c.expected.distance) << c.shadowFront << c.farRange;
    }
}

TEST(WorldViewDrawTest, WholeWorldMapIsFittedOnceForAStillLight) {
    const engine::Vec3 light = Unit(-1.0f, -1.0f, -1.0f);
    const engine::Vec3 nudged(light.x + 1e-3f, light.y, light.z); // 1e-6 squared: still
    const engine::Vec3 turned(light.x + 1e-2f, light.y, light.z); // 1e-4 squared: moved
    // Refits are expected on the first frame, after the turn, and where settings change under a
    // still light. The frames right after those show that one refit is enough.
    const struct {
        engine::Vec3 light;
        bool settingsChanged;
        bool refit;
    } frames[] = {
        {light, false, true},  {light, false, false},  {light, false, false}, {nudged, false, false},
        {turned, false, true}, {turned, false, false}, {turned, true, true},  {turned, false, false},
    };
    WorldViewState state;
    // Reused from frame to frame, so the flag of a refit has to be cleared again by the next call.
    ShadowFitPass pass;
    int fits = 0;
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        ShadowFitInput input;
        input.light = frames[i].light;
        input.settingsChanged = frames[i].settingsChanged;
        input.shadowsOn = true;
        input.radiusWorld = 4000.0f;
        FitShadows(input, state, pass);
        EXPECT_EQ(pass.lightChanged, frames[i].refit) << "frame " << i;
        fits += pass.lightChanged ? 1 : 0;
    }
    EXPECT_EQ(fits, 3);
    // Without shadow maps nothing is fitted.
    WorldViewState fresh;
    ShadowFitInput off;
    // A fresh state would be fitted on its first frame, as frame 0 above was. What holds it back
    // here is that shadowsOn keeps its default.
    off.light = light;
    off.radiusWorld = 4000.0f;
    FitShadows(off, fresh, pass);
    EXPECT_FALSE(pass.lightChanged);
}

TEST(WorldViewDrawTest, NearMapCacheRedrawsOnlyByItsWaits) {
    constexpr std::int32_t kCell = 200;
    // The frames form one timeline. The redraw at 13,001 also takes over cell (12, 11), so the
    // next steps count from there: (15, 15) is 9 + 16 = 25 away and waits, (17, 12) is 25 + 1 = 26
    // away and redraws. That redraw restarts the wait at 13,151, and the fade's at 13,252.
    const struct {
        const char* name;
        std::uint32_t nowMs;
        std::int32_t column;
        std::int32_t row;
        bool transition;
        std::int32_t scaleIndex;
        bool redraw;
    } frames[] = {
        {"first frame", 10'000, 10, 10, false, 2, true},
        {"100 ms later", 10'100, 10, 10, false, 2, false},
        {"a small step", 10'200, 12, 11, false, 2, false},
        {"3000 ms after the snap", 13'000, 12, 11, false, 2, false},
        {"3001 ms after the snap", 13'001, 12, 11, false, 2, true},
        {"step 25 after 150 ms", 13'151, 15, 15, false, 2, false},
        {"step 26 after 150 ms", 13'151, 17, 12, false, 2, true},
        {"fading, 100 ms", 13'251, 17, 12, true, 2, false},
        {"fading, 101 ms", 13'252, 17, 12, true, 2, true},
        {"scale change, 101 ms", 13'353, 17, 12, false, 3, true},
        {"same scale, 101 ms", 13'454, 17, 12, false, 3, false},
    };
    WorldViewState state;
    ShadowFitPass pass;
    for (const auto& f : frames) {
        ShadowFitInput input;
        input.light = Unit(-1.0f, -0.5f, -1.0f);
        input.shadowsOn = true;
        input.useAddedLowMap = true;
        input.radiusWorld = 8000.0f;
        // The eye stands off the middle of its cell, at 37 and 151 of 200, so a centre taken from
        // the eye instead of the cell would show: column 10 gives x = 2037 for the eye but 2100
        // for the centre.
        input.eye =
            engine::Vec3(static_cast<float>(f.column * kCell + 37), static_cast<float>(f.row * kCell + 151), 900.0f);
        input.cellSize = kCell;
        input.nowMs = f.nowMs;
        input.transitionRunning = f.transition;
        input.scaleIndex = f.scaleIndex;
        input.distance = 3000.0f;
        input.mapSize = 2048;
        input.planeNear = 10.0f;
        input.planeFar = 5000.0f;
        // The ground slopes differently along x and y, so swapped coordinates change the height.
        // At (2100, 2100) it is 21 + 42 = 63.
        input.groundHeight = [](float x, float y) { return x * 0.01f + y * 0.02f; };
        pass.cacheRedraw = false; // the shadow pass clears it once drawn
        FitShadows(input, state, pass);
        EXPECT_EQ(pass.cacheRedraw, f.redraw) << f.name;
        // The kept centre is the snap cell's middle on the ground; the map
        // is centred on it within one texel.
        const float x = static_cast<float>(state.snapColumn * kCell + kCell / 2);
        const float y = static_cast<float>(state.snapRow * kCell + kCell / 2);
        // Exact comparison is fine here, since whole numbers of this size have exact floats.
        EXPECT_EQ(state.nearCentre.x, x) << f.name;
        EXPECT_EQ(state.nearCentre.y, y) << f.name;
        EXPECT_FLOAT_EQ(state.nearCentre.z, x * 0.01f + y * 0.02f) << f.name;
        // The map covers scale times distance, so at index 2 it is 0.3 * 3000 = 900 units wide and
        // one of its 2048 texels is about 0.44 units.
        const float texel = ScaleForIndex(f.scaleIndex) * 3000.0f / 2048.0f;
        const engine::Vec3 d(pass.nearCentre.x - x, pass.nearCentre.y - y, pass.nearCentre.z - state.nearCentre.z);
        EXPECT_LE(d.length(), texel * std::sqrt(2.0f) + 1e-3f) << f.name;
        // The matrix has to be built around the snapped centre, not the kept one; otherwise the
        // texel grid would slide between redraws and this point would miss the middle.
        const engine::Vec3 clip = Clip(pass.mainShadowMatrix, pass.nearCentre);
        EXPECT_NEAR(clip.x, 0.0f, 1e-4f) << f.name;
        EXPECT_NEAR(clip.y, 0.0f, 1e-4f) << f.name;
    }
}

} // namespace
