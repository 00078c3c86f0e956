/*
 * Checks which objects the world finds visible for a given camera, and the view volume, far
 * distance and focus behind that choice. The crowded fixture fills a world with passive objects in
 * a quad tree and active ones in a grid, then compares the world's lists and counters with a plain
 * loop over the same objects. The smaller tests build a single view or a world with few objects
 * and work the expected numbers out by hand. Camera settings and counters pass through shared
 * global records, so the base fixture saves, resets and restores them around each case.
 */
#include "classes/world/world_view.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/world/world.h"
#include "tests/classes/world/world_test_support.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr std::int32_t kViewWidth = 1600;
constexpr std::int32_t kViewHeight = 900;
// SetUp writes this into the renderer's near plane and ReferenceView takes it as its default, so
// the world and the reference cut at the same depth.
constexpr float kNearPlane = 10.0f;

// Puts the render layer's and the client's shared records back after each
// case, since the view update writes to both.
class WorldViewTest : public ::testing::Test {
protected:
    // Saves the shared values before overwriting them. The far plane is saved but not set, because
    // the view update writes it.
    void SetUp() override {
        savedClient_ = GetRenderClientState();
        RenderLayerState& layer = GetRenderLayerState();
        savedWidth_ = layer.viewportWidth;
        savedHeight_ = layer.viewportHeight;
        savedLight_ = layer.currentView.lightColour;
        savedNear_ = r_NearPlane();
        savedFar_ = r_FarPlane();
        GetRenderClientState() = RenderClientState{};
        layer.viewportWidth = kViewWidth;
        layer.viewportHeight = kViewHeight;
        r_NearPlane() = kNearPlane;
        // Empty services and an empty prototype registry keep state left by other tests out of
        // this one.
        SetWorldViewServices({});
        PrototypesManager::Instance().Clear();
    }
    void TearDown() override {
        GetRenderClientState() = savedClient_;
        RenderLayerState& layer = GetRenderLayerState();
        layer.viewportWidth = savedWidth_;
        layer.viewportHeight = savedHeight_;
        layer.currentView.lightColour = savedLight_;
        r_NearPlane() = savedNear_;
        r_FarPlane() = savedFar_;
        SetWorldViewServices({});
        PrototypesManager::Instance().Clear();
    }

private:
    RenderClientState savedClient_;
    std::int32_t savedWidth_ = 0;
    std::int32_t savedHeight_ = 0;
    engine::Vec3 savedLight_;
    float savedNear_ = 0.0f;
    float savedFar_ = 0.0f;
};

GameCamera CameraAt(const engine::Vec3& eye, const engine::Vec3& target) {
    GameCamera camera;
    // LookAt receives only the target, so the eye has to be in place before it is called.
    camera.eye = eye;
    camera.LookAt(target);
    return camera;
}

// An object placed at a chosen height too.
class PlacedObject : public TestObject {
public:
    using TestObject::TestObject;
    // Writes the position alone and tells no index, so call it before the object goes into the
    // quad tree or the grid.
    void Place(float x, float y, float z) { position_ = engine::Vec3(x, y, z); }
};

// ---- the reference: the view volume as angles in the camera's own axes

struct ReferenceView {
    GameCamera camera;
    float aspect = 1.0f;
    float nearPlane = kNearPlane;

    // Inside the five tested planes by at least -radius: each side plane
    // through the eye at the half angles of the view, the near plane in
    // front of it.
    bool SeesSphere(const engine::Vec3& p, float radius) const {
        // The offset from the eye, projected on the camera's axes: x to the right, y up and z the
        // depth along the view direction.
        const engine::Vec3 v(p.x - camera.eye.x, p.y - camera.eye.y, p.z - camera.eye.z);
        const double x = v.dot(camera.right);
        const double y = v.dot(camera.up);
        const double z = v.dot(camera.forward);
        // Half the vertical field of view, turned from degrees to radians. Its tangent is the half
        // height of the view at depth 1, and multiplying by the aspect gives the half width. At 90
        // degrees h is 1, and at 1600 x 900 ah is about 1.78.
        const double h = std::tan(camera.fieldOfView * 0.5 * 3.14159265358979 / 180.0);
        const double ah = aspect * h;
        // Lengths of the unnormalised side plane normals. Dividing by them turns the plane values
        // into real distances that can be compared with the radius.
        const double side = std::sqrt(1.0 + ah * ah);
        const double upDown = std::sqrt(1.0 + h * h);
        // With h = 1, a sphere at x = 0, y = 12, z = 10 gives (-12 + 10) / 1.414 = -1.41 for the
        // upper plane, so it is seen with radius 2 but not with radius 1. The far plane is left
        // out on purpose, as the world does not test it either.
        return (x + ah * z) / side >= -radius && (-x + ah * z) / side >= -radius && (y + h * z) / upDown >= -radius &&
               (-y + h * z) / upDown >= -radius && z - nearPlane >= -radius;
    }
};

// ---- a world crowded with the fixture's objects

class CrowdedWorldTest : public WorldViewTest {
protected:
    void SetUp() override {
        // The base has to run first: it resets the client state and would wipe out the vision
        // range set next.
        WorldViewTest::SetUp();
        GetRenderClientState().visionRange = kVisionRange;
        world = std::make_unique<World>(1, actives);
        const world_fixtures::Crowd crowd = world_fixtures::MakeCrowd();
        for (const world_fixtures::CrowdObject& placed : crowd.passives) {
            PlacedObject& object = Add(passivePrototype, placed);
            // The rectangle reaches half the size to each side of the centre, with its edges
            // truncated towards zero. It is set before the insertion, because the tree is given
            // nothing but the object.
            const auto half = placed.size * 0.5f;
            object.SetGroundRect(
                {static_cast<std::int32_t>(placed.x - half), static_cast<std::int32_t>(placed.y - half),
                 static_cast<std::int32_t>(placed.x + half), static_cast<std::int32_t>(placed.y + half)});
            ASSERT_TRUE(world->quadTree.Add(object));
            passives.push_back(&object);
        }
        for (const world_fixtures::CrowdObject& placed : crowd.actives) {
            // Actives get no ground rectangle; the reference picks them by the grid cell of their
            // position.
            PlacedObject& object = Add(activePrototype, placed);
            ASSERT_TRUE(world->activeGrid.Add(object));
            activeObjects.push_back(&object);
        }
    }
    void TearDown() override {
        // The world goes first, while the objects, prototypes and storage it was given still exist
        // and before the base clears the registry and restores the shared records.
        world.reset();
        WorldViewTest::TearDown();
    }

    // Creates an object, places it and keeps it in objects. The class code follows from the
    // prototype's id, 1 for kObject and anything else for kPerson, so it has to agree with the ids
    // and types of the two prototypes below. The returned reference stays valid as the vector
    // grows, since the vector holds pointers.
    PlacedObject& Add(TestPrototype& prototype, const world_fixtures::CrowdObject& placed) {
        objects.push_back(
            std::make_unique<PlacedObject>(prototype.GetId() == 1 ? class_code::kObject : class_code::kPerson));
        PlacedObject& object = *objects.back();
        object.SetPrototype(&prototype);
        object.Place(placed.x, placed.y, placed.z);
        // The whole size is stored as the radius. The passive test works with half of it, the
        // active test with all of it.
        object.SetRadius(placed.size);
        return object;
    }

    // B of the default terrain (radius 65536) at the default range 0.25.
    static float Base() { return 0.25f * (64000.0f * 1.4143f - 15000.0f) + 15000.0f; }

    struct Counts {
        std::set<const Object*> visible;
        std::int32_t hits = 0;
        std::int32_t culled = 0;
    };

    // Sorts the passives by brute force: those whose rectangle misses the square around the focus
    // are not counted at all, and the rest are hits that end up either visible or culled, so hits
    // = visible + culled.
    Counts ExpectedPassives(const ReferenceView& reference, const engine::Vec3& focus, bool highQuality) const {
        // Half the side of the square: B is 0.25 x 75515.2 + 15000 = 33878.8, and 1.1 times that
        // is about 37266.7. With the focus at x = -20000 the truncated edges are -57266 and 17266.
        const float n = Base() * 1.1f;
        const std::int32_t x0 = static_cast<std::int32_t>(focus.x - n);
        const std::int32_t y0 = static_cast<std::int32_t>(focus.y - n);
        const std::int32_t x1 = static_cast<std::int32_t>(focus.x + n);
        const std::int32_t y1 = static_cast<std::int32_t>(focus.y + n);
        Counts counts;
        for (const PlacedObject* object : passives) {
            const GroundRect& rect = object->GetGroundRect();
            // The comparisons are strict, so rectangles that merely share an edge do not overlap.
            if (!(rect.minX < x1 && x0 < rect.maxX && rect.minY < y1 && y0 < rect.maxY)) {
                continue;
            }
            ++counts.hits;
            const engine::Vec3 p = object->GetStoredPosition();
            const float r = object->GetRadius() * 0.5f;
            bool kept = reference.SeesSphere(p, r);
            // Distance matters only below quality 3 and for r under 500. Past 1.1 B, about 37267,
            // such an object goes; between half of B, about 16939, and that limit only r under 250
            // goes. At 20000 a size of 400 (r = 200) is therefore culled and a size of 600 (r =
            // 300) kept.
            if (kept && !highQuality && r < 500.0f) {
                // Measured on the ground from the focus, not from the eye; the two differ when the
                // free camera is on.
                const float d = std::hypot(p.x - focus.x, p.y - focus.y);
                kept = !(d > Base() * 1.1f) && !(d > Base() * 0.5f && r < 250.0f);
            }
            if (kept) {
                counts.visible.insert(object);
            } else {
                ++counts.culled;
            }
        }
        return counts;
    }

    // An active is a candidate when its cell lies in the block of cells touched by the vision
    // range square around the focus. Whole cells count, so it may lie slightly outside the square
    // itself. Candidates then take the sphere test with their full radius, and no distance rule
    // applies.
    std::set<const Object*> ExpectedActives(const ReferenceView& reference, const engine::Vec3& focus) const {
        const float a = kVisionRange;
        const PassabilityGrid& grid = world->passability;
        auto cellOf = [&](float v, std::int32_t origin) {
            // The coordinate loses its fraction before the origin is subtracted, and the integer
            // division truncates again. With an origin of -1000 and a cell size of 100, -250.7
            // becomes -250, then 750 / 100 = cell 7.
            return (static_cast<std::int64_t>(std::trunc(v)) - origin) / static_cast<std::int64_t>(grid.cellSize);
        };
        std::set<const Object*> visible;
        for (const PlacedObject* object : activeObjects) {
            const engine::Vec3 p = object->GetStoredPosition();
            const std::int64_t column = cellOf(p.x, grid.originX);
            const std::int64_t row = cellOf(p.y, grid.originY);
            const bool candidate = column >= cellOf(focus.x - a, grid.originX) &&
                                   column <= cellOf(focus.x + a, grid.originX) &&
                                   row >= cellOf(focus.y - a, grid.originY) && row <= cellOf(focus.y + a, grid.originY);
            if (candidate && reference.SeesSphere(p, object->GetRadius())) {
                visible.insert(object);
            }
        }
        return visible;
    }

    // Drops the keys and the order. A set also merges repeated entries, so the tests compare the
    // counters separately.
    static std::set<const Object*> Values(const KeyedObjectList& list) {
        std::set<const Object*> values;
        for (const auto& [key, object] : list) {
            values.insert(object);
        }
        return values;
    }

    // A = VisionRange x 0.5 x (1 + 1): the vision range itself.
    static constexpr float kVisionRange = 12000.0f;

    // Owns the objects; the two vectors below only point into it. The world is declared last, so
    // even without TearDown it would be destroyed before the members it refers to.
    std::vector<std::unique_ptr<PlacedObject>> objects;
    std::vector<PlacedObject*> passives;
    std::vector<PlacedObject*> activeObjects;
    TestPrototype passivePrototype{1, 0, class_code::kObject};
    TestPrototype activePrototype{2, prototype_flag::kGlobal, class_code::kPerson};
    EntityStorage actives;
    std::unique_ptr<World> world;
};

// The freeCameraPosition counts only when freeCamera is set; otherwise the eye is the focus.
struct CameraCase {
    const char* name;
    engine::Vec3 eye;
    engine::Vec3 target;
    std::int32_t quality;
    bool freeCamera;
    engine::Vec3 freeCameraPosition;
};

TEST_F(CrowdedWorldTest, CollectionAtFixedCamerasMatchesABruteForceReference) {
    // The qualities 0 to 4 each appear once, so both sides of the distance rules run: 0 to 2 apply
    // them, 3 and 4 do not.
    const CameraCase cases[] = {
        {"looking down ahead", {0, 0, 3000}, {10000, 2000, 0}, 2, false, {}},
        {"from a hillside", {-20000, 15000, 1500}, {0, 0, 0}, 3, false, {}},
        {"level with the eye", {5000, -5000, 800}, {30000, -5000, 800}, 1, false, {}},
        {"free camera over the ground", {1000, -4000, 6000}, {1000, 1000, 0}, 0, true, {1000, 1000, 0}},
        {"highest quality at the map's corner", {-35000, -35000, 2500}, {-20000, -30000, 0}, 4, false, {}},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderClientState& client = GetRenderClientState();
        client.graphicsQuality = c.quality;
        client.freeCameraOn = c.freeCamera;
        client.freeCameraPosition = {c.freeCameraPosition.x, c.freeCameraPosition.y, c.freeCameraPosition.z};
        const GameCamera camera = CameraAt(c.eye, c.target);
        // The same world serves all the cameras, so each update must also replace what the
        // previous case left in the lists. The actives are collected afterwards, from the view set
        // here.
        world->UpdateView(camera);
        bool rebuilt = false;
        world->CollectAndDrawActives(rebuilt, false, 0.0f, 0.0f, 0.0f);

        ReferenceView reference;
        reference.camera = camera;
        reference.aspect = static_cast<float>(kViewWidth) / static_cast<float>(kViewHeight);
        // The focus centres the search square and the distances, while the reference still tests
        // its planes from the camera's eye.
        const engine::Vec3 focus = c.freeCamera ? c.freeCameraPosition : c.eye;
        const Counts expected = ExpectedPassives(reference, focus, c.quality >= 3);
        EXPECT_EQ(client.quadtreeHits, expected.hits);
        EXPECT_EQ(client.visiblePassives, static_cast<std::int32_t>(expected.visible.size()));
        EXPECT_EQ(client.culledPassives, expected.culled);
        EXPECT_EQ(Values(world->visiblePassives), expected.visible);
        // Guards against an empty comparison: each camera must both keep and cull at least one
        // passive.
        EXPECT_GT(expected.visible.size(), 0u);
        EXPECT_GT(expected.culled, 0);

        const std::set<const Object*> expectedActives = ExpectedActives(reference, focus);
        EXPECT_TRUE(rebuilt);
        EXPECT_EQ(Values(world->visibleActives), expectedActives);
        EXPECT_EQ(client.visibleActives, static_cast<std::int32_t>(expectedActives.size()));
        // Checks only that the counters add up; the number of candidates is not compared with the
        // reference.
        EXPECT_EQ(client.culledActives, client.activeCandidates - client.visibleActives);
    }
}

TEST_F(CrowdedWorldTest, AStillCameraKeepsItsListsAndAMovedOneRebuildsThem) {
    GetRenderClientState().freeCameraOn = true;
    // Pins the focus to the origin, so later updates differ only in the camera.
    GetRenderClientState().freeCameraPosition = {0.0f, 0.0f, 0.0f};
    const GameCamera camera = CameraAt({0, 0, 3000}, {10000, 2000, 0});
    world->UpdateView(camera);
    EXPECT_EQ(world->view.viewChanged, 1);
    EXPECT_EQ(world->view.focusCellChanged, 1);
    // A copy, so that it can still be compared after the world updates its own list.
    const auto first = world->visiblePassives;
    world->UpdateView(camera);
    EXPECT_EQ(world->view.viewChanged, 0);
    EXPECT_EQ(world->view.focusCellChanged, 0);
    EXPECT_EQ(world->visiblePassives, first);

    // Same eye and focus but facing the other way: the direction alone must mark the view as
    // changed and rebuild the list.
    GameCamera turned = CameraAt({0, 0, 3000}, {-10000, 2000, 0});
    world->UpdateView(turned);
    EXPECT_EQ(world->view.viewChanged, 1);
    EXPECT_NE(world->visiblePassives, first);
    // The back-end's far plane lies 50000 past the view's far end.
    EXPECT_FLOAT_EQ(r_FarPlane(), ComputeFarDistance(turned, {0, 0, 0}, Base(), kViewWidth, kViewHeight) + 50000.0f);
}

// ---- the view volume's own rules

TEST_F(WorldViewTest, ASphereTouchingAPlaneFromOutsideIsVisible) {
    WorldView view;
    // Every plane through the origin facing +x: a sphere is in view while
    // its centre is at most its radius behind x = 0.
    for (engine::Vec3& normal : view.volume.planeN) {
        normal = engine::Vec3(1.0f, 0.0f, 0.0f);
    }
    // The boundary itself counts as visible: -5 + 5 = 0 is in, -5.001 + 5 = -0.001 is out. A
    // radius of 0 tests a bare point.
    struct Case {
        float x;
        float radius;
        bool visible;
    } cases[] = {
        {-5.0f, 5.0f, true}, {-5.001f, 5.0f, false}, {0.0f, 0.0f, true}, {-0.5f, 0.0f, false}, {100.0f, 0.0f, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(view.IsSphereVisible(c.radius, {c.x, 3.0f, -7.0f}), c.visible) << c.x << " r " << c.radius;
    }
}

TEST_F(WorldViewTest, TheFarPlaneIsNeverTested) {
    WorldView view;
    // The far distance is 100, yet the sphere at 5000 straight ahead must still pass.
    view.BuildFrustum(CameraAt({0, 0, 0}, {1, 0, 0}), 100.0f, kNearPlane, 1.0f);
    EXPECT_TRUE(view.IsSphereVisible(1.0f, {5000.0f, 0.0f, 0.0f}));
    // Behind the near plane, beside the view and above it are out.
    EXPECT_FALSE(view.IsSphereVisible(1.0f, {5.0f, 0.0f, 0.0f}));
    // An offset of 500 at depth 100 is five times the depth, which only a half angle of nearly 79
    // degrees would take in.
    EXPECT_FALSE(view.IsSphereVisible(1.0f, {100.0f, 500.0f, 0.0f}));
    EXPECT_FALSE(view.IsSphereVisible(1.0f, {100.0f, 0.0f, 500.0f}));
}

TEST_F(WorldViewTest, TheFarEndReachesBaseWhenTheCentreRayRunsAlongTheGround) {
    // Eye, target and focus share one height, so the view direction has no vertical part.
    const GameCamera level = CameraAt({0, 0, 500}, {100, 0, 500});
    EXPECT_FLOAT_EQ(ComputeFarDistance(level, {0, 0, 500}, 33000.0f, kViewWidth, kViewHeight), 33000.0f);
    // Looking down at 45 degrees from 1000 up: the look-at point P lies
    // (1000, 0, -1000) from the eye; Q reaches 33000 further along the
    // ground, to (34000, 0, -1000). far = min(33000, |Q|) x cos(P, Q) + |P|.
    const GameCamera down = CameraAt({0, 0, 1000}, {1000, 0, 0});
    // Here |Q| is about 34014.7, so the minimum is 33000. The cosine is about 0.7276, which gives
    // 33000 x 0.7276 + 1414.2, or roughly 25425.
    const double qLength = std::sqrt(34000.0 * 34000.0 + 1000.0 * 1000.0);
    const double cosine = (34000.0 * 1000.0 + 1000.0 * 1000.0) / (qLength * std::sqrt(2.0) * 1000.0);
    const double expected = 33000.0 * cosine + std::sqrt(2.0) * 1000.0;
    EXPECT_NEAR(ComputeFarDistance(down, {0, 0, 0}, 33000.0f, kViewWidth, kViewHeight), expected, 0.5);
    // A short base shortens it likewise.
    const double shortQ = std::sqrt(1100.0 * 1100.0 + 1000.0 * 1000.0);
    // Now Q is (1100, 0, -1000), about 1486.6 long, and the cosine is 0.9989. The result is about
    // 99.9 + 1414.2 = 1514.1, so the look-at point stays in range even with a tiny base.
    const double shortCosine = (1100.0 * 1000.0 + 1000.0 * 1000.0) / (shortQ * std::sqrt(2.0) * 1000.0);
    EXPECT_NEAR(ComputeFarDistance(down, {0, 0, 0}, 100.0f, kViewWidth, kViewHeight),
                100.0 * shortCosine + std::sqrt(2.0) * 1000.0, 0.5);
}

TEST_F(WorldViewTest, WithNeitherFreeCameraNorRobotTheFocusIsTheEye) {
    EntityStorage actives;
    World world(1, actives);
    TestPrototype prototype(1, 0, class_code::kObject);
    PlacedObject object;
    object.SetPrototype(&prototype);
    object.Place(2000.0f, 0.0f, 0.0f);
    object.SetRadius(100.0f);
    object.SetGroundRect({1950, -50, 2050, 50});
    ASSERT_TRUE(world.quadTree.Add(object));
    world.UpdateView(CameraAt({0, 0, 300}, {2000, 0, 0}));
    const RenderClientState& client = GetRenderClientState();
    // Both the ground position and the height of the focus come from the eye.
    EXPECT_FLOAT_EQ(client.viewFocus[0], 0.0f);
    EXPECT_FLOAT_EQ(client.viewFocus[2], 300.0f);
    EXPECT_EQ(world.visiblePassives.size(), 1u);
}

// Small passive objects past half of B are culled, middle ones past the far
// draw distance; large ones and the two highest qualities never by distance.
// With a range of 0.5, B = 52757.6: half of it 26378.8, the far draw
// distance 58033.4. The objects lie on the diagonal, so that the square
// passive rectangle still holds those past the far draw distance.
TEST_F(WorldViewTest, DistanceRulesSpareLargeObjectsAndTheHighQualities) {
    struct Case {
        std::int32_t quality;
        float size;
        float distance;
        bool kept;
    } cases[] = {
        {2, 200.0f, 20000.0f, true},  // small, inside half of B
        {2, 200.0f, 30000.0f, false}, // small, past half of B
        {2, 600.0f, 30000.0f, true},  // middle, inside the far draw distance
        {2, 600.0f, 70000.0f, false}, // middle, past it
        {2, 1000.0f, 70000.0f, true}, // large
        {3, 200.0f, 70000.0f, true},  {4, 200.0f, 70000.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " size " << c.size << " at " << c.distance);
        GetRenderClientState().graphicsQuality = c.quality;
        EntityStorage actives;
        World world(1, actives);
        // Has to be set before UpdateView, which derives B from it: 0.5 x 75515.2 + 15000 =
        // 52757.6.
        world.renderRange = 0.5f;
        TestPrototype prototype(1, 0, class_code::kObject);
        PlacedObject object;
        object.SetPrototype(&prototype);
        // Splits the distance evenly over both axes: 70000 becomes about 49497 on each, still
        // inside the square's half side of 58033 although the distance itself is beyond it.
        const float along = c.distance / std::sqrt(2.0f);
        object.Place(along, along, 0.0f);
        // The rules see half of this: 200 gives 100, 600 gives 300, and 1000 gives exactly 500,
        // which is no longer under the limit and is therefore spared.
        object.SetRadius(c.size);
        const auto x = static_cast<std::int32_t>(along);
        object.SetGroundRect({x - 10, x - 10, x + 10, x + 10});
        ASSERT_TRUE(world.quadTree.Add(object));
        // Looks straight along the diagonal, so the view planes keep the object and only distance
        // can cull it.
        world.UpdateView(CameraAt({0, 0, 300}, {1000, 1000, 300}));
        EXPECT_EQ(world.visiblePassives.size(), c.kept ? 1u : 0u);
        // A culled count of 1 proves that the tree did find the object and a rule dropped it.
        EXPECT_EQ(GetRenderClientState().culledPassives, c.kept ? 0 : 1);
    }
}

TEST_F(WorldViewTest, IsInViewTestsTheDefaultPrototypeForIndexZero) {
    // Stored under the default index, which is where a lookup of index 0 is expected to end up.
    auto prototype = std::make_unique<TestPrototype>(EntityPrototype::kDefaultPrototypeIndex, 0);
    prototype->radius = 50.0f;
    PrototypesManager::Instance().Store(std::move(prototype));
    auto plain = std::make_unique<EntityPrototype>();
    plain->SetId(77);
    PrototypesManager::Instance().Store(std::move(plain));
    EntityStorage actives;
    World world(1, actives);
    world.UpdateView(CameraAt({0, 0, 300}, {1000, 0, 300}));
    EXPECT_TRUE(world.IsInView(0, {1000.0f, 0.0f, 300.0f}));
    EXPECT_FALSE(world.IsInView(0, {-1000.0f, 0.0f, 300.0f}));
    // Within its radius of the near plane it still counts.
    EXPECT_TRUE(world.IsInView(0, {0.0f, 0.0f, 300.0f}));
    // Not an object prototype: never in view.
    EXPECT_FALSE(world.IsInView(77, {1000.0f, 0.0f, 300.0f}));
}

} // namespace
