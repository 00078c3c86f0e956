/*
 * Checks how the world sorts what it draws: entities into batches by key, objects into lists by
 * view, and the terrain into a window around the focus. UpdateView collects the passive lists and
 * the candidates for the actives; CollectAndDrawActives then filters those candidates and queues
 * the result, so the tests call them in that order. Queued models arrive through a service
 * callback that records them instead of rendering. Client state, services and far plane are
 * global, so the fixture saves them before each test and restores them after it.
 */
#include "classes/world/render_batches.h"

#include "classes/entities/entity_services.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/world/world.h"
#include "tests/classes/world/world_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <vector>

namespace {

// ---- batch keys

RenderEntity BaseEntity(RenderInstance& own) {
    // The entity keeps a pointer to `own`, and copies of the entity share it, so the instance has
    // to outlive them all.
    RenderEntity entity;
    entity.modelHandle = 7;
    entity.shaderIndex = 3;
    entity.lodStep = 1;
    entity.instances.push_back(&own);
    return entity;
}

// Each case builds two equal entities, changes the second and compares the keys. The two cases
// aimed at sums of fields also change the first, in the loop below.
TEST(RenderBatchKeyTest, KeysAreEqualExactlyWhenTheirFieldsAre) {
    struct Case {
        const char* name;
        std::function<void(RenderEntity&, RenderInstance&)> change;
        bool sameKey;
    } cases[] = {
        {"nothing changed", [](RenderEntity&, RenderInstance&) {}, true},
        {"another model", [](RenderEntity& e, RenderInstance&) { e.modelHandle = 8; }, false},
        {"another shader", [](RenderEntity& e, RenderInstance&) { e.shaderIndex = 4; }, false},
        {"another level of detail", [](RenderEntity& e, RenderInstance&) { e.lodStep = 2; }, false},
        // A sum of fields would meet these: level 0x21 against level 1 with
        // fog (0x20 in the low bits), and the next model against a shader
        // index 65536 higher.
        {"level 0x21 against fog", [](RenderEntity& e, RenderInstance&) { e.lodStep = 0x21; }, false},
        {"shader 65536 up against the next model", [](RenderEntity& e, RenderInstance&) { e.shaderIndex = 3 + 65536; },
         false},
        {"fog", [](RenderEntity& e, RenderInstance&) { e.fog = 1; }, false},
        {"feature flag", [](RenderEntity& e, RenderInstance&) { e.featureFlag = 1; }, false},
        {"main colour override", [](RenderEntity&, RenderInstance& i) { i.mainColour = 0xff0000ff; }, false},
        {"emission override", [](RenderEntity&, RenderInstance& i) { i.emissionColour = 1; }, false},
        {"PBR override", [](RenderEntity&, RenderInstance& i) { i.pbrColour = 1; }, false},
        {"an object colour override", [](RenderEntity&, RenderInstance& i) { i.objectColours[2] = 5; }, false},
        // Only whether an override is set counts, not its value; and the
        // tint, position and other fields stay out of the key.
        {"the tint", [](RenderEntity& e, RenderInstance&) { e.color = 0x12345678; }, true},
        {"the transform", [](RenderEntity&, RenderInstance& i) { i.transform.m[12] = 900.0f; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderInstance ownA;
        RenderInstance ownB;
        RenderEntity a = BaseEntity(ownA);
        RenderEntity b = BaseEntity(ownB);
        c.change(b, ownB);
        // With fog counted as 0x20, level 1 plus fog sums to 0x21, the same as level 0x21 without
        // fog. The name is compared as a std::string because comparing two char pointers would
        // compare addresses.
        if (c.name == std::string("level 0x21 against fog")) {
            a.fog = 1;
        }
        // With the model in the upper 16 bits, 8 x 65536 + 3 and 7 x 65536 + 65539 both give
        // 524291, so only separate fields keep these two apart.
        if (c.name == std::string("shader 65536 up against the next model")) {
            a.modelHandle = 8;
        }
        const bool same = MakeRenderBatchKey(a) == MakeRenderBatchKey(b);
        EXPECT_EQ(same, c.sameKey);
        // Equal keys must hash alike or the map would miss its batch. Different keys are allowed
        // to collide, so their hashes are not compared.
        if (same) {
            EXPECT_EQ(RenderBatchKeyHash{}(MakeRenderBatchKey(a)), RenderBatchKeyHash{}(MakeRenderBatchKey(b)));
        }
    }
    // Two overrides of different colours still share a batch.
    RenderInstance ownA;
    RenderInstance ownB;
    ownA.mainColour = 0x11;
    ownB.mainColour = 0x22;
    EXPECT_EQ(MakeRenderBatchKey(BaseEntity(ownA)), MakeRenderBatchKey(BaseEntity(ownB)));
}

// The entities a and b share a key, while c differs by its model and opens a second batch.
TEST(RenderBatchesTest, InstancesGatherPerKeyAndTheBatchesGoOnlyOnceASecond) {
    RenderBatches batches;
    RenderInstance first;
    RenderInstance second;
    RenderInstance other;
    RenderEntity a = BaseEntity(first);
    RenderEntity b = BaseEntity(second);
    RenderEntity c = BaseEntity(other);
    c.modelHandle = 99;
    batches.Add(a);
    batches.Add(b);
    batches.Add(c);
    ASSERT_EQ(batches.BatchCount(), 2u);
    const RenderEntity* batch = batches.Find(MakeRenderBatchKey(a));
    ASSERT_NE(batch, nullptr);
    // The instances stand in the order they were added.
    EXPECT_EQ(batch->instances, (std::vector<RenderInstance*>{&first, &second}));
    std::vector<std::int32_t> submitted;
    batches.Submit([&](RenderEntity& e) { submitted.push_back(e.modelHandle); });
    // Sorted first, so the check does not depend on the order in which the batches are submitted.
    std::sort(submitted.begin(), submitted.end());
    EXPECT_EQ(submitted, (std::vector<std::int32_t>{7, 99}));

    // Within the second: the batches stay, emptied, and submit nothing.
    batches.Reset(1000);
    // The limit is strict: 1000 ms after the start at zero is not yet more than a second, while
    // 1001 is.
    EXPECT_EQ(batches.BatchCount(), 2u);
    submitted.clear();
    batches.Submit([&](RenderEntity& e) { submitted.push_back(e.modelHandle); });
    EXPECT_TRUE(submitted.empty());
    // Past it: every batch goes.
    batches.Reset(1001);
    EXPECT_EQ(batches.BatchCount(), 0u);
    batches.Add(a);
    batches.Reset(2001);
    // The batches last went at 1001, so 2001 is exactly 1000 ms later and the batch stays, without
    // its instances.
    EXPECT_EQ(batches.BatchCount(), 1u);
    // The next frame's first entity of the key stands for the batch, so no
    // batch keeps an entity of an earlier frame that may be gone.
    RenderInstance later;
    RenderEntity d = BaseEntity(later);
    d.color = 0xabcdef;
    batches.Add(d);
    batch = batches.Find(MakeRenderBatchKey(a));
    ASSERT_NE(batch, nullptr);
    // The kept batch was made from a, yet it now shows the colour of d: the entity was replaced
    // and not just given another instance.
    EXPECT_EQ(batch->color, 0xabcdefu);
    EXPECT_EQ(batch->instances, (std::vector<RenderInstance*>{&later}));
    // A second reset at 2001 changes nothing about the time of the last clearing; 2002 is 1001 ms
    // after it and drops the batch.
    batches.Reset(2001);
    batches.Reset(2002);
    EXPECT_EQ(batches.BatchCount(), 0u);
}

// ---- the world's draw operations

class WorldDrawTest : public ::testing::Test {
protected:
    // The globals are saved before anything is changed, and the world is created last, so it
    // starts under the test's own state and services.
    void SetUp() override {
        savedClient_ = GetRenderClientState();
        savedServices_ = GetEntityServices();
        savedFar_ = r_FarPlane();
        // A default state keeps debug flags, counters and the clock of earlier tests out of this
        // one.
        GetRenderClientState() = RenderClientState{};
        GetRenderClientState().visionRange = 8000.0f;
        EntityServices services;
        // The callback captures the fixture, so TearDown has to put the saved services back before
        // the fixture is gone.
        services.addModelToScene = [this](RenderEntity& render) { queued.push_back(&render); };
        SetEntityServices(services);
        // The view services are not saved; both SetUp and TearDown simply set them empty.
        SetWorldViewServices({});
        world = std::make_unique<World>(1, actives);
    }
    void TearDown() override {
        // The world goes first, while the storage and the services it was created with are still
        // in place.
        world.reset();
        SetWorldViewServices({});
        SetEntityServices(savedServices_);
        GetRenderClientState() = savedClient_;
        r_FarPlane() = savedFar_;
    }

    // Numbers the prototypes from 1 in order of creation. The reference stays valid as more are
    // added, because a std::list never moves its elements.
    TestPrototype& Prototype(std::uint32_t flags, std::uint32_t type) {
        prototypes.emplace_back(static_cast<std::int32_t>(prototypes.size() + 1), flags, type);
        return prototypes.back();
    }
    // The cast relies on the world creating a TestObject for a TestPrototype. Radius and position
    // are set before the object enters the world; the default radius of 100 counts as small in the
    // near list, and tests that need a large object raise it afterwards.
    TestObject& CreateAt(TestPrototype& prototype, float x, float y) {
        auto& object = *static_cast<TestObject*>(world->CreateEntity(prototype, 0));
        object.SetRadius(100.0f);
        EXPECT_TRUE(object.SetPosition({x, y, 0.0f}, true));
        object.EnterWorld();
        return object;
    }

    // Stands above the origin and looks along +x, slightly downwards. For an object on the x axis,
    // the distance along the ground is therefore simply its x.
    static GameCamera Camera() {
        GameCamera camera;
        camera.eye = engine::Vec3(0.0f, 0.0f, 500.0f);
        camera.LookAt({1000.0f, 0.0f, 0.0f});
        return camera;
    }

    // Declared before the storage and the world, so the prototypes are destroyed after the
    // entities made from them.
    std::list<TestPrototype> prototypes;
    // Render entities in the order they were queued. They belong to their objects or batches, and
    // tests clear the list between passes.
    std::vector<RenderEntity*> queued;
    EntityStorage actives;
    std::unique_ptr<World> world;

private:
    RenderClientState savedClient_;
    EntityServices savedServices_;
    float savedFar_ = 0.0f;
};

// Both overloads compare addresses and never look into the object, so they may also be asked about
// one that has been freed.
bool Holds(const std::vector<Object*>& list, const Object* object) {
    return std::find(list.begin(), list.end(), object) != list.end();
}

bool Holds(const KeyedObjectList& list, const Object* object) {
    return std::any_of(list.begin(), list.end(), [object](const auto& entry) { return entry.second == object; });
}

// Places one object for each kind of list, removes and frees them, and then looks for their
// addresses in every list.
TEST_F(WorldDrawTest, ARemovedEntityIsGoneFromEveryViewListOnceItIsFreed) {
    TestObject& scenery = CreateAt(Prototype(0, class_code::kObject), 2000.0f, 0.0f);
    TestObject& effect = CreateAt(Prototype(0, class_code::kEffect), 2500.0f, 100.0f);
    TestObject& person = CreateAt(Prototype(prototype_flag::kGlobal, class_code::kPerson), 3000.0f, 0.0f);
    TestObject& box = CreateAt(
        Prototype(prototype_flag::kGlobal | prototype_flag::kPlainWhileFree, class_code::kActive), 3500.0f, -100.0f);
    // Stays in the world, so the test can tell a list that dropped the freed objects from one that
    // was merely emptied.
    TestObject& keeper = CreateAt(Prototype(0, class_code::kObject), 4000.0f, 0.0f);

    world->UpdateView(Camera());
    bool rebuilt = false;
    world->CollectAndDrawActives(rebuilt, false, 2000.0f, 0.0f, 5000.0f);
    world->DrawPassives();
    // Without these checks the later ones would pass even if the objects had never been listed.
    ASSERT_TRUE(Holds(world->visiblePassives, &scenery));
    ASSERT_TRUE(Holds(world->tickedPassives, &effect));
    ASSERT_TRUE(Holds(world->quadTreeHits, &scenery));
    ASSERT_TRUE(Holds(world->visibleActives, &person));
    ASSERT_TRUE(Holds(world->view.activeCandidates, &person));
    ASSERT_TRUE(Holds(world->visibleContainers, &box));

    for (Entity* entity : std::initializer_list<Entity*>{&scenery, &effect, &person, &box}) {
        world->RemoveEntity(*entity);
    }
    // The objects are spread over the world's own storage and the shared one given to its
    // constructor, so both are purged to free all four.
    world->entities.PurgeRemoved(0);
    actives.PurgeRemoved(0);
    const std::vector<const Object*> gone{&scenery, &effect, &person, &box};
    for (const Object* object : gone) {
        EXPECT_FALSE(Holds(world->visiblePassives, object));
        EXPECT_FALSE(Holds(world->nearPassives, object));
        EXPECT_FALSE(Holds(world->tickedPassives, object));
        EXPECT_FALSE(Holds(world->quadTreeHits, object));
        EXPECT_FALSE(Holds(world->visibleActives, object));
        EXPECT_FALSE(Holds(world->shadowActives, object));
        EXPECT_FALSE(Holds(world->visibleContainers, object));
        EXPECT_FALSE(Holds(world->view.activeCandidates, object));
        EXPECT_FALSE(Holds(world->view.containerCandidates, object));
    }
    // The next frame, with the same camera and focus cell, reuses the lists
    // it kept: under AddressSanitizer a freed entry would show here.
    world->UpdateView(Camera());
    world->CollectAndDrawActives(rebuilt, false, 2000.0f, 0.0f, 5000.0f);
    world->DrawPassives();
    world->DrawNearPassives();
    world->DrawUnflaggedPassives();
    EXPECT_TRUE(Holds(world->visiblePassives, &keeper));
    EXPECT_EQ(world->visiblePassives.size(), 1u);
}

// An object is queued at once when queries work, its counter is zero or below, and its state is
// not exempt. Otherwise it waits in a batch until DrawRenderBatches.
TEST_F(WorldDrawTest, HiddenObjectsAreQueuedAloneWhileQueriesWork) {
    bool occlusion = true;
    WorldViewServices services;
    // Captures the flag by reference, so each case can switch query support without installing the
    // services again.
    services.occlusionSupported = [&] { return occlusion; };
    SetWorldViewServices(services);
    struct Case {
        bool queries;
        std::int8_t counter;
        std::uint8_t state;
        bool alone;
    } cases[] = {
        {true, 0, occlusion_state::kIdle, true},    {true, -3, occlusion_state::kPending, true},
        {true, 5, occlusion_state::kIdle, false},   {true, -3, occlusion_state::kExempt, false},
        {false, -3, occlusion_state::kIdle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.queries << " " << int{c.counter} << " " << int{c.state});
        occlusion = c.queries;
        queued.clear();
        // The instance and entity of the previous case were locals of its loop pass, so no batch
        // may still refer to them.
        world->ResetRenderBatches();
        RenderInstance own;
        own.visibilityCounter = c.counter;
        own.occlusionState = c.state;
        RenderEntity entity = BaseEntity(own);
        world->AddToRenderBatch(entity);
        EXPECT_EQ(queued.size(), c.alone ? 1u : 0u);
        world->DrawRenderBatches();
        // The total is one on either path: an object queued alone must not be submitted again with
        // the batches.
        EXPECT_EQ(queued.size(), 1u);
    }
}

// The seven objects differ in one property each, such as type, visibility, flag, size, level of
// detail mode or side of the camera, so each check points to one rule.
TEST_F(WorldDrawTest, PassiveListsTickOnceAndKeepTheLargeNearOnes) {
    TestObject& effect = CreateAt(Prototype(0, class_code::kEffect), 2000.0f, 0.0f);
    TestObject& hiddenEffect = CreateAt(Prototype(0, class_code::kEffect), 2100.0f, 0.0f);
    hiddenEffect.GetRenderEntity().visible = 0;
    TestObject& rotating = CreateAt(Prototype(0, class_code::kObject), 2200.0f, 0.0f);
    rotating.AddFlags(entity_flag::kRotating);
    TestObject& large = CreateAt(Prototype(0, class_code::kObject), 2000.0f, 300.0f);
    large.SetRadius(1000.0f); // r = 500: r^2 / 2022 > 50
    // The effect, the hidden effect and the rotating object. Being hidden stops the tick but does
    // not take an object off the list.
    TestObject& fixedLarge = CreateAt(Prototype(0, class_code::kObject), 2000.0f, -300.0f);
    fixedLarge.SetRadius(1000.0f);
    // Same size and distance as the large one, mirrored in y, so only the fixed mode can keep it
    // out of the near list.
    fixedLarge.GetRenderEntity().lodMode = RenderEntity::kLodModeFixed;
    // Its measure is 50^2 / 2500 = 1, far below the 50 a near object has to exceed; the large one
    // reaches 500^2 / 2022, about 123.
    TestObject& small = CreateAt(Prototype(0, class_code::kObject), 2500.0f, 0.0f); // r = 50
    TestObject& behind = CreateAt(Prototype(0, class_code::kObject), -2000.0f, 0.0f);

    world->UpdateView(Camera());
    EXPECT_EQ(effect.ticks, 1);
    EXPECT_EQ(hiddenEffect.ticks, 0);
    EXPECT_EQ(rotating.ticks, 1);
    EXPECT_EQ(world->tickedPassives.size(), 3u);
    EXPECT_TRUE(Holds(world->nearPassives, &large));
    EXPECT_FALSE(Holds(world->nearPassives, &fixedLarge));
    EXPECT_FALSE(Holds(world->nearPassives, &small));
    EXPECT_TRUE(Holds(world->visiblePassives, &small));
    EXPECT_FALSE(Holds(world->visiblePassives, &behind));
    // Keys are the distances from the eye along the ground, nearest first.
    EXPECT_EQ(world->visiblePassives.begin()->first, 2000);
    EXPECT_EQ(world->visiblePassives.rbegin()->second, &small);

    // The ticked objects tick only at the first update.
    GameCamera turned = Camera();
    // A slightly different aim makes this a new view and not a repeat of the first, while the
    // client clock stands still.
    turned.LookAt({1000.0f, 50.0f, 0.0f});
    world->UpdateView(turned);
    EXPECT_EQ(effect.ticks, 1);

    // The whole-map debug views list every object, in view or not, but
    // those kept out of the distance order.
    small.AddFlags(entity_flag::kNotDistanceOrdered);
    GetRenderClientState().setDebugFlag(RenderDebugFlag::LightMatrix, true);
    world->UpdateView(Camera());
    EXPECT_TRUE(Holds(world->visiblePassives, &behind));
    EXPECT_FALSE(Holds(world->visiblePassives, &small));
    // All seven but the small one, which was just taken out of the order. The hidden effect and
    // the object behind the camera both count.
    EXPECT_EQ(world->visiblePassives.size(), 6u);
}

// One object lies ahead along +x and one aside along +y, so turning the camera by a right angle
// would swap them if the frustum followed it.
TEST_F(WorldDrawTest, AFrozenFrustumKeepsWhatItSaw) {
    TestObject& ahead = CreateAt(Prototype(0, class_code::kObject), 2000.0f, 0.0f);
    TestObject& aside = CreateAt(Prototype(0, class_code::kObject), 0.0f, 2000.0f);
    RenderClientState& client = GetRenderClientState();
    client.setDebugFlag(RenderDebugFlag::Frustum, true);
    // Holding the capture during one update records that update's frustum; after the release,
    // later updates keep culling with it while the debug flag is on.
    client.frustumCaptureHeld = true;
    world->UpdateView(Camera());
    client.frustumCaptureHeld = false;
    GameCamera turned = Camera();
    turned.LookAt({0.0f, 1000.0f, 0.0f});
    world->UpdateView(turned);
    EXPECT_TRUE(Holds(world->visiblePassives, &ahead));
    EXPECT_FALSE(Holds(world->visiblePassives, &aside));
    client.setDebugFlag(RenderDebugFlag::Frustum, false);
    // An update with an unchanged camera can reuse its lists, so the target is raised by 1 to make
    // this camera differ from the last.
    turned.LookAt({0.0f, 1000.0f, 1.0f});
    world->UpdateView(turned);
    EXPECT_FALSE(Holds(world->visiblePassives, &ahead));
    EXPECT_TRUE(Holds(world->visiblePassives, &aside));
}

// Uses one visible list for two passes: the shadow pass narrows it to casters near the centre, the
// colour pass draws all of it.
TEST_F(WorldDrawTest, ShadowPassesDrawTheCastersNearTheirCentre) {
    bool lowMap = true;
    WorldViewServices services;
    services.useAddedLowMap = [&] { return lowMap; };
    SetWorldViewServices(services);
    GetRenderClientState().shadowsOff = false;
    TestPrototype& person = Prototype(prototype_flag::kGlobal, class_code::kPerson);
    TestObject& near = CreateAt(person, 2500.0f, 0.0f);
    TestObject& far = CreateAt(person, 4000.0f, 0.0f);
    TestObject& noShadow = CreateAt(person, 2600.0f, 0.0f);
    noShadow.AddFlags(entity_flag::kNoShadow);
    TestObject& beyondNeverDead =
        CreateAt(Prototype(prototype_flag::kGlobal | prototype_flag::kNeverDead, class_code::kPerson), 3000.0f, 0.0f);

    world->UpdateView(Camera());
    bool rebuilt = false;
    // Casters within (500 + 400) of (2000, 0).
    world->CollectAndDrawActives(rebuilt, true, 2000.0f, 0.0f, 500.0f);
    EXPECT_TRUE(rebuilt);
    // The distances from the centre are 500 for the near person and 600 for the one without a
    // shadow, both within 900; the far one is 2000 away.
    EXPECT_EQ(world->shadowActives, (std::vector<Object*>{&near, &noShadow}));
    // The person flagged kNoShadow is in the caster list, but the flag is honoured when drawing,
    // so it is not queued.
    EXPECT_EQ(queued, (std::vector<RenderEntity*>{&near.GetRenderEntity()}));
    EXPECT_EQ(world->visibleActives.size(), 3u);
    // This one is 1000 from the centre, past the 900. The far person is farther still but lacks
    // kNeverDead and stays listed, so one active counts as culled.
    EXPECT_FALSE(Holds(world->visibleActives, &beyondNeverDead));
    EXPECT_EQ(GetRenderClientState().culledActives, 1);

    // The next frame's colour pass draws every visible active, nearest
    // first, without filtering again within the fifth of a second.
    world->UpdateView(Camera());
    queued.clear();
    // Set back by hand, so a call that leaves it untouched reads as no rebuild.
    rebuilt = false;
    world->CollectAndDrawActives(rebuilt, false, 2000.0f, 0.0f, 500.0f);
    EXPECT_FALSE(rebuilt);
    // The person without a shadow is drawn here, between the other two, at 2500, 2600 and 4000.
    EXPECT_EQ(queued, (std::vector<RenderEntity*>{&near.GetRenderEntity(), &noShadow.GetRenderEntity(),
                                                  &far.GetRenderEntity()}));
    // Without the low map nobody casts.
    lowMap = false;
    // The clock has stood at its start value until now. Moving it past the fifth of a second makes
    // the call filter again, and only then is the low map's new answer seen.
    GetRenderClientState().clientTimeMs = 5000;
    world->CollectAndDrawActives(rebuilt, true, 2000.0f, 0.0f, 500.0f);
    EXPECT_TRUE(rebuilt);
    EXPECT_TRUE(world->shadowActives.empty());
}

// The entries of `list` that name one of `among`, in the list's order.
std::vector<Object*> InListOrder(const KeyedObjectList& list, const std::vector<Object*>& among) {
    std::vector<Object*> found;
    for (const auto& [key, object] : list) {
        if (std::find(among.begin(), among.end(), object) != among.end()) {
            found.push_back(object);
        }
    }
    return found;
}

// The same selection from a plain list, giving the order of collection that the sorted list is
// compared with.
std::vector<Object*> InOrderOf(const std::vector<Object*>& order, const std::vector<Object*>& among) {
    std::vector<Object*> found;
    for (Object* object : order) {
        if (std::find(among.begin(), among.end(), object) != among.end()) {
            found.push_back(object);
        }
    }
    return found;
}

// Equal neighbours pass, because the comparison is strict; their order is checked separately.
bool KeysAscend(const KeyedObjectList& list) {
    return std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

TEST_F(WorldDrawTest, ViewListsKeepEqualDistancesInCollectionOrderAndOnlyTheCurrentFrame) {
    // Crowds at one spot each (one key each), among nearer and farther
    // objects: far more than a sort puts in place by insertion alone, so
    // that an unstable order of equal keys would show.
    constexpr int kCrowd = 40;
    TestPrototype& scenery = Prototype(0, class_code::kObject);
    TestPrototype& person = Prototype(prototype_flag::kGlobal, class_code::kPerson);
    std::vector<Object*> passiveSpot;
    std::vector<Object*> activeSpot;
    for (int i = 0; i < kCrowd; ++i) {
        passiveSpot.push_back(&CreateAt(scenery, 2000.0f, 0.0f));
        // Spreads the others evenly, 20 nearer and 20 farther than the crowd, and creates them in
        // between so the sort really has to move entries.
        CreateAt(scenery, i % 2 == 0 ? 1500.0f : 3000.0f, 0.0f);
        activeSpot.push_back(&CreateAt(person, 2500.0f, 0.0f));
        CreateAt(person, i % 2 == 0 ? 2200.0f : 2800.0f, 0.0f);
    }
    TestObject& passiveBehind = CreateAt(scenery, -2000.0f, 0.0f);
    TestObject& activeBehind = CreateAt(person, -2500.0f, 0.0f);

    world->UpdateView(Camera());
    bool rebuilt = false;
    world->CollectAndDrawActives(rebuilt, false, 0.0f, 0.0f, 0.0f);
    // The 40 of the crowd and the 40 around it; the object behind the camera is not among them.
    ASSERT_EQ(world->visiblePassives.size(), 2u * kCrowd);
    ASSERT_EQ(world->visibleActives.size(), 2u * kCrowd);
    EXPECT_TRUE(KeysAscend(world->visiblePassives));
    EXPECT_TRUE(KeysAscend(world->visibleActives));
    // Equal distances stay in the order they were collected in.
    EXPECT_EQ(InListOrder(world->visiblePassives, passiveSpot), InOrderOf(world->quadTreeHits, passiveSpot));
    // The reference is the list of candidates and not the order of creation, since the collection
    // may deliver objects in an order of its own.
    EXPECT_EQ(InListOrder(world->visibleActives, activeSpot), InOrderOf(world->view.activeCandidates, activeSpot));

    // Turned round, the next frame lists what it sees and nothing of the
    // longer lists before it.
    GameCamera turned = Camera();
    turned.LookAt({-1000.0f, 0.0f, 0.0f});
    world->UpdateView(turned);
    world->CollectAndDrawActives(rebuilt, false, 0.0f, 0.0f, 0.0f);
    // One entry where there were 80, so nothing of the longer list remains after the new end.
    ASSERT_EQ(world->visiblePassives.size(), 1u);
    EXPECT_EQ(world->visiblePassives.begin()->second, &passiveBehind);
    // The key is a distance and so positive, although the object lies at x = -2000.
    EXPECT_EQ(world->visiblePassives.begin()->first, 2000);
    ASSERT_EQ(world->visibleActives.size(), 1u);
    EXPECT_EQ(world->visibleActives.begin()->second, &activeBehind);
}

// ---- the terrain window

class TerrainWindowRequestTest : public WorldDrawTest {
protected:
    void SetUp() override {
        WorldDrawTest::SetUp();
        Terrain& terrain = world->terrain;
        terrain.enabled = true;
        // Grid data waiting for its upload holds the loader thread back, so
        // a request stays requested while the test looks at it.
        terrain.gridMesh = true;
        // The precalculation runs with a size of 2 x 2, and the real size is set only afterwards
        // for the window arithmetic, so the test needs no height data for a large grid.
        terrain.sizeX = terrain.sizeY = 2;
        terrain.BuildPreCalculateData();
        terrain.sizeX = 1025;
        terrain.sizeY = 1025;
        terrain.cell = 100.0f;
        // Half of 1024 cells of 100 units. A position x therefore lies on column (x + 51200) /
        // 100, which puts 0 on column 512.
        terrain.worldRadius = 51200;
        // B = range x (25600 x 1.4143 - 15000) + 15000 and n = int(2B) / cell.
        world->renderDistance = 5000.0f;
        world->renderRange = 1.0f; // B = 20000, n = 400
    }
    // Takes the terrain back to idle, as the streaming does once it has
    // swapped a built window in.
    void Handover() { world->terrain.loaderState.store(Terrain::kLoaderIdle); }
    // Any state but idle counts, so the check does not depend on how far the loader has got.
    static bool Requested(const Terrain& terrain) { return terrain.loaderState.load() != Terrain::kLoaderIdle; }
};

TEST_F(TerrainWindowRequestTest, RequestsAreClippedToTheGridAndHandedOverLast) {
    struct Case {
        const char* name;
        float x;
        float y;
        bool wide;
        std::int32_t x0, y0, width, height, capacity;
    } cases[] = {
        // The focus lies on column and row 512.
        {"centre, wide indices", 0.0f, 0.0f, true, 312, 312, 400, 400, 2 * 400 * 400},
        // 16-bit indices: n = 255.
        {"centre, narrow indices", 0.0f, 0.0f, false, 385, 385, 255, 255, 2 * 255 * 255},
        {"east edge, narrow", 51000.0f, 0.0f, false, 895, 385, 130, 255, 2 * 255 * 255},
        {"south-west corner, narrow", -51200.0f, -51200.0f, false, 0, 0, 128, 128, 2 * 255 * 255},
        {"past the north-east corner, wide", 60000.0f, 60000.0f, true, 912, 912, 113, 113, 2 * 400 * 400},
    };
    // At x = 51000 the focus is on column 1022, so a narrow window starts at 1022 - 127 = 895 and
    // keeps 1025 - 895 = 130 columns. At the south-west corner it would start at -127, so it is
    // cut to start at 0 and 255 - 127 = 128 remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain& terrain = world->terrain;
        terrain.wideIndices = c.wide;
        // No column is -1, so a case cannot be mistaken for a repeat of the previous request.
        terrain.requestedX0 = -1;
        world->UpdateTerrainWindow(c.x, c.y);
        EXPECT_TRUE(Requested(terrain));
        EXPECT_EQ(terrain.windowX0, c.x0);
        EXPECT_EQ(terrain.windowY0, c.y0);
        EXPECT_EQ(terrain.windowWidth, c.width);
        EXPECT_EQ(terrain.windowHeight, c.height);
        // The capacity is that of the full window even where the edge cuts it, so its size does
        // not change as the focus nears the edge.
        EXPECT_EQ(terrain.windowCapacity, c.capacity);
        EXPECT_FLOAT_EQ(terrain.windowFocusX, c.x);
        // The same for every case: neither narrow indices nor clipping shortens the far distance.
        EXPECT_FLOAT_EQ(terrain.windowFar, 22000.0f);
        // A request is taken only while the terrain is idle, so the next case needs this.
        Handover();
    }
}

TEST_F(TerrainWindowRequestTest, NothingIsAskedOffTheGridWhileBusyOrForTheSameWindow) {
    Terrain& terrain = world->terrain;
    // Far off the grid, or not even a number: no window is left to ask for.
    for (float x : {200000.0f, -200000.0f, std::numeric_limits<float>::quiet_NaN()}) {
        world->UpdateTerrainWindow(x, x);
        EXPECT_EQ(terrain.loaderState.load(), Terrain::kLoaderIdle) << x;
        // Still zero, so a rejected position leaves no trace of a window behind.
        EXPECT_EQ(terrain.windowCapacity, 0);
    }
    world->UpdateTerrainWindow(0.0f, 0.0f);
    ASSERT_TRUE(Requested(terrain));
    // The first window has no earlier buffers to fit into.
    EXPECT_TRUE(terrain.reallocateBackBuffers);
    // A request waits for the loader.
    world->UpdateTerrainWindow(5000.0f, 0.0f);
    // The focus at x = 5000 is on column 562 and would start the window at 362; the 312 shows that
    // the pending request was left alone.
    EXPECT_EQ(terrain.windowX0, 312);
    Handover();
    // Cleared by the test, so that a later true can only come from a new request.
    terrain.reallocateBackBuffers = false;
    // The same window again asks nothing.
    world->UpdateTerrainWindow(0.0f, 0.0f);
    EXPECT_EQ(terrain.loaderState.load(), Terrain::kLoaderIdle);
    // A smaller view (B = 16000, n = 320) keeps the larger buffers...
    world->renderRange = 0.2f;
    world->UpdateTerrainWindow(0.0f, 0.0f);
    EXPECT_TRUE(Requested(terrain));
    EXPECT_FALSE(terrain.reallocateBackBuffers);
    // The capacity follows the request down to 204800 although the buffers themselves are kept.
    EXPECT_EQ(terrain.windowCapacity, 2 * 320 * 320);
    EXPECT_EQ(terrain.windowWidth, 320);
    // ...and a larger one grows them again.
    Handover();
    terrain.reallocateBackBuffers = false;
    world->renderRange = 1.0f;
    world->UpdateTerrainWindow(0.0f, 0.0f);
    // The 320000 now asked for is more than the 204800 recorded by the last request, which makes
    // this a growth.
    EXPECT_TRUE(terrain.reallocateBackBuffers);
    EXPECT_EQ(terrain.windowCapacity, 2 * 400 * 400);
    Handover();
}

} // namespace
