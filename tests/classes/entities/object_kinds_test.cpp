/*
 * Runs groups, effects, emitters, lights, flares and composites step by step against a test world
 * and replaceable services, and checks what they make, move, draw and delete. Tests own the
 * entities they check; those that the world is asked for come from the fixture's createEntity and
 * land in made, in order of creation. A step is one Tick of 40 ms, which turns the milliseconds of
 * the specs into the step counts expected here. Random draws and flare serials are shared state,
 * so tests that rest on them first bring them to a known value.
 */
#include "classes/common/game_random.h"
#include "classes/entities/effect.h"
#include "classes/entities/emitter.h"
#include "classes/entities/flare.h"
#include "classes/entities/group.h"
#include "classes/entities/light.h"
#include "classes/entities/object_composite.h"
#include "classes/entities/robot.h"
#include "tests/classes/entities/entity_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace {

using entity_fixtures::PrototypeSpec;

// Also the prototype that a composite part of id 0 falls back to, as the composite test checks, so
// the number is not free to change.
constexpr std::int32_t kMemberPrototype = 3924;

// Entities the world makes on request, kept by the test, with ids from 1 in
// the world's own table.
class ObjectKindsTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        PrototypeSpec member;
        member.id = kMemberPrototype;
        // The emitter test expects its spawns at half this height, 5.
        member.size[2] = 10.0f;
        AddPrototype(member);
        world.createEntity = [this](std::int32_t index) -> Entity* {
            EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeForRecord(index);
            if (prototype == nullptr) {
                return nullptr;
            }
            // made takes ownership before OnCreated runs. The reference below names the entity on
            // the heap and not the slot, so it stays good when a group's OnCreated comes back in
            // here and makes the vector grow.
            made.emplace_back(prototype->CreateEntity());
            Entity& entity = *made.back();
            entity.SetWorld(&world);
            prototype->InitEntity(entity, 0);
            // The id is the slot's index plus 1. It has to be taken before OnCreated: a group then
            // gets 1 and its two members 2 and 3, where a later count would give the group 3.
            entity.SetId(static_cast<std::uint32_t>(made.size()));
            world.ownEntities.emplace_back(entity.GetId(), &entity);
            entity.OnCreated();
            return &entity;
        };
    }
    // An entity of the described prototype, loaded into the table on first use.
    template <typename Kind>
    std::unique_ptr<Kind> Make(const PrototypeSpec& spec) {
        // A prototype already in the table wins over the spec, of which only the id is looked at
        // then. A test that needs other values must use another id.
        EntityPrototype* prototype = GetPrototypeByIndex(spec.id);
        if (prototype == nullptr) {
            prototype = AddPrototype(spec);
        }
        // The cast is unchecked, so Kind has to match the class code in the spec. The entity gets
        // no id and no OnCreated here; a test that needs them sees to it itself.
        std::unique_ptr<Kind> entity(static_cast<Kind*>(prototype->CreateEntity()));
        entity->SetWorld(&world);
        prototype->InitEntity(*entity, 0);
        return entity;
    }
    Object& Made(std::size_t i) { return static_cast<Object&>(*made.at(i)); }
    // Deletes a made entity as its storage does, telling its observers first.
    void Destroy(std::size_t i) {
        // Observers hear of the end while the entity still exists. The slot stays behind as null,
        // so later indexes and ids do not shift, and made.size() counts destroyed entities too.
        made.at(i)->Notify(kEventDestroyed, ToNotifyWord(made[i].get()), 0);
        made[i].reset();
    }

    std::vector<std::unique_ptr<Entity>> made;
};

// The spec holds the class of a prototype, so the entity's class code is turned into its
// prototype's first.
PrototypeSpec KindSpec(std::uint32_t entityCode, std::int32_t id) {
    PrototypeSpec spec;
    spec.classCode = class_code::PrototypeCodeOf(entityCode);
    spec.id = id;
    return spec;
}

// ----- groups

TEST_F(ObjectKindsTest, AGroupMakesItsMembersAndCarriesThemAlong) {
    PrototypeSpec spec = KindSpec(class_code::kGroup, 100);
    spec.groupMembers = {{kMemberPrototype}, {0}, {kMemberPrototype}};
    std::unique_ptr<Group> group = Make<Group>(spec);
    group->OnCreated();
    ASSERT_EQ(made.size(), 2u) << "the entry of prototype 0 makes nothing";
    EXPECT_EQ(group->GetChildren(), (std::vector<std::uint32_t>{1, 2}));

    ASSERT_TRUE(group->SetPosition({100.0f, 50.0f, 0.0f}, true));
    EXPECT_EQ(Made(0).GetStoredPosition().x, 100.0f);
    EXPECT_EQ(Made(1).GetStoredPosition().y, 50.0f);
    group->SetScale({2.0f, 2.0f, 2.0f});
    EXPECT_EQ(Made(1).GetScale().x, 2.0f);

    // Outside the world the group refuses, though its members heard it.
    EXPECT_FALSE(group->SetPositionAndOrientation({70000.0f, 0.0f, 0.0f}, IdentityBasis(), true));
    // 70000 lies beyond the 65136 that a coordinate may reach, so the group stays at x 100.
    EXPECT_EQ(group->GetStoredPosition().x, 100.0f);

    // A removed member is skipped.
    made[0]->AddFlags(entity_flag::kDeleted);
    ASSERT_TRUE(group->SetPosition({7.0f, 0.0f, 0.0f}, true));
    // Still 100 and not 70000: the member refused the far move by the same limit, and the deleted
    // flag then kept the move to 7 from it.
    EXPECT_EQ(Made(0).GetStoredPosition().x, 100.0f);
    EXPECT_EQ(Made(1).GetStoredPosition().x, 7.0f);

    // Leaving forgets the members without removing them.
    group->LeaveWorld();
    EXPECT_TRUE(group->GetChildren().empty());
    EXPECT_TRUE(world.CallsNamed("Remove").empty());
}

TEST_F(ObjectKindsTest, TeleportationMakesTheCloudGroupWhoseMembersFollowTheRobotForTheStatesTime) {
    PrototypeSpec spark = KindSpec(class_code::kEffect, 3925);
    AddPrototype(spark);
    // The teleportation state asks the world for group 1707, so this prototype must be in the
    // table before SetHeadState.
    PrototypeSpec cloud = KindSpec(class_code::kGroup, 1707);
    cloud.groupMembers = {{kMemberPrototype}, {3925}};
    AddPrototype(cloud);
    // Declared before the robot made from it, so that it is destroyed after the robot.
    RobotPrototype robotPrototype;
    robotPrototype.SetId(20);
    std::unique_ptr<Robot> robot(static_cast<Robot*>(robotPrototype.CreateEntity()));
    robot->SetWorld(&world);
    robotPrototype.InitEntity(*robot, 0);
    robot->SetId(900);
    ASSERT_TRUE(robot->SetPosition({300.0f, 400.0f, 50.0f}, true));
    // A global active that sits at a member's index in the world manager's
    // table: an id lookup that ignores bit 31 would take it for the member.
    Active stranger;
    // The group will take id 1 and its members 2 and 3, so these two entries clash with the
    // members on purpose.
    world.entitiesById.emplace_back(2, &stranger);
    world.entitiesById.emplace_back(3, &stranger);

    robot->SetHeadState(kHeadTeleportation, 2000);
    ASSERT_EQ(made.size(), 3u) << "the group and its two members";
    ASSERT_NE(dynamic_cast<Group*>(made[0].get()), nullptr);
    EXPECT_EQ(robot->GetAttachedIds(), (std::vector<std::uint32_t>{2, 3})) << "the members, not the group";
    for (std::size_t i : {1u, 2u}) {
        const engine::Vec3 at = Made(i).GetStoredPosition();
        EXPECT_EQ(at.x, 300.0f) << i;
        EXPECT_EQ(at.y, 400.0f) << i;
        // Only x and y come from the robot; its height of 50 is not passed on.
        EXPECT_EQ(at.z, 0.0f) << i;
    }
    // 2000 ms at 40 ms a step are 50 steps. The effect's spec sets no life, so the number has to
    // come from the state.
    EXPECT_EQ(static_cast<Effect&>(*made[2]).GetLifeSteps(), 50) << "2000 ms of the state";

    robot->SetHeadState(kHeadNone, 0);
    const auto removed = world.CallsNamed("Remove");
    // Ending the state removes the two attached members and leaves the group, made[0], alone.
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].entity, made[1].get());
    EXPECT_EQ(removed[1].entity, made[2].get());
}

TEST_F(ObjectKindsTest, AGroupTheClientMadeGoesOnItsFirstStep) {
    std::unique_ptr<Group> own = Make<Group>(KindSpec(class_code::kGroup, 101));
    // Without a server id the group is the client's own: its first step marks it deleted and Tick
    // returns false. The second group differs only in having an id, and lives on.
    EXPECT_FALSE(own->Tick());
    EXPECT_TRUE(own->IsDeleted());
    std::unique_ptr<Group> sent = Make<Group>(KindSpec(class_code::kGroup, 102));
    sent->SetServerId(55);
    EXPECT_TRUE(sent->Tick());
    EXPECT_FALSE(sent->IsDeleted());
}

// ----- effects

TEST_F(ObjectKindsTest, GroupsThatNameThemselvesStopEightDeepAndAtFourThousandMembers) {
    // Each group made makes its members, groups among them, through the
    // world's creation: a table that names a group in itself once recursed
    // until the stack ran out.
    const struct {
        std::int32_t id;
        std::size_t selves;
        // Counts the entities in made, which leaves out the first group as the test owns it. With
        // one self there are 8 nested groups, plus the plain members of the first group and of
        // nested groups 1 to 7: 8 + 8 = 16.
        std::size_t made;
    } cases[] = {
        // Eight nested groups under the first, each but the deepest with
        // its one plain member as well.
        {120, 1, 16},
        // A hundred of itself: the members one group makes in all stop.
        {121, 100, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // ownEntities points into made, so the two are emptied together, and the ids start from 1
        // again for the next case.
        made.clear();
        world.ownEntities.clear();
        PrototypeSpec spec = KindSpec(class_code::kGroup, c.id);
        spec.groupMembers.assign(c.selves, {c.id});
        // Members are made in list order, so with the plain one last a group goes down through its
        // copies of itself first.
        spec.groupMembers.push_back({kMemberPrototype});
        std::unique_ptr<Group> group = Make<Group>(spec);
        group->OnCreated();
        EXPECT_EQ(made.size(), c.made);
    }
}

// Counts what effects ask of the particle layer. running goes the other way: it is the layer's
// answer to each update, so a test sets it to false to end the systems at their next step.
struct ParticleLog {
    std::int32_t starts = 0;
    std::int32_t frees = 0;
    std::vector<engine::Vec3> offsets;
    bool running = true;
};

class EffectTest : public ObjectKindsTest {
protected:
    void SetUp() override {
        ObjectKindsTest::SetUp();
        InstallEffectServices();
    }
    // The particle layer as the log keeps it, with what a test adds.
    void InstallEffectServices(const std::function<void(EntityServices&)>& more = nullptr) {
        InstallServices([this, &more](EntityServices& s) {
            s.getResource = [this](ResourceKind kind, std::int32_t index) -> const ResourceEntry* {
                // Only effect 1 has a script. The tests use index 2 for a script that cannot start
                // and 0 for an effect without one.
                return kind == ResourceKind::Effects && index == 1 ? &script : nullptr;
            };
            s.startParticleSystem = [this](std::int32_t slot, const Object*) {
                ++log.starts;
                // The count of starts goes into the handle, so a restart gets a new one: slot 7
                // gives 701 at the first start and 702 at the second.
                return ParticleSystemHandle{static_cast<std::uint64_t>(slot * 100 + log.starts), 1};
            };
            s.updateParticleSystem = [this](ParticleSystemHandle, std::int32_t ms, const float* emitter, bool) {
                // Only whole steps that carry an emitter offset are logged; an update of another
                // length or without an offset just gets its answer.
                if (emitter != nullptr && ms == 40) {
                    log.offsets.emplace_back(emitter[0], emitter[1], emitter[2]);
                }
                return log.running;
            };
            s.freeParticleSystem = [this](ParticleSystemHandle) { ++log.frees; };
            // Runs last, so a test can replace what was set above as well as add to it.
            if (more) {
                more(s);
            }
        });
    }
    std::unique_ptr<Effect> MakeEffect(std::int32_t lifeMs, bool moves = false, std::int32_t index = 1,
                                       std::uint32_t flags = 0) {
        // Make uses a known prototype as it stands, so each effect needs a fresh id to have its
        // own spec read.
        PrototypeSpec spec = KindSpec(class_code::kEffect, nextId++);
        spec.flags |= flags;
        spec.lifeMs = lifeMs;
        spec.effectIndex = index;
        spec.effectBits = moves ? 1 : 0;
        std::unique_ptr<Effect> effect = Make<Effect>(spec);
        // Once this has run, an effect with a script has started its particles; no Tick is needed.
        effect->OnCreated();
        return effect;
    }
    // The step at which the effect went, 0 when it lasted `steps`.
    static int StepsUntilGone(Effect& effect, int steps) {
        for (int step = 1; step <= steps; ++step) {
            if (!effect.Tick()) {
                return step;
            }
        }
        return 0;
    }

    ResourceEntry script{"smoke", 7};
    ParticleLog log;
    std::int32_t nextId = 200;
};

TEST_F(EffectTest, LifeInStepsFromTheMilliseconds) {
    // Life is counted in whole steps of 40 ms, at least one: 100 ms gives 2 and 20 ms gives 1. The
    // effect lives through them all and goes on the next, so 100 ms ends at step 3.
    const struct {
        std::int32_t lifeMs;
        std::int32_t steps;
        int goneAt;
    } cases[] = {{100, 2, 3}, {20, 1, 2}, {40, 1, 2}, {400, 10, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lifeMs);
        std::unique_ptr<Effect> effect = MakeEffect(c.lifeMs);
        EXPECT_EQ(effect->GetLifeSteps(), c.steps);
        EXPECT_EQ(StepsUntilGone(*effect, 20), c.goneAt);
        EXPECT_TRUE(effect->IsDeleted());
    }
    // No life of its own: the effect keeps the one it has (unlimited here).
    std::unique_ptr<Effect> endless = MakeEffect(0);
    EXPECT_EQ(endless->GetLifeSteps(), Effect::kUnlimited);
    EXPECT_EQ(StepsUntilGone(*endless, 50), 0);
}

TEST_F(EffectTest, AnEndedSystemRestartsWhenUnlimitedAndEndsALimitedEffect) {
    std::unique_ptr<Effect> endless = MakeEffect(0);
    // 4000 ms are 100 steps, so time cannot be what ends this effect below.
    std::unique_ptr<Effect> limited = MakeEffect(4000);
    ASSERT_EQ(log.starts, 2);
    log.running = false;
    EXPECT_TRUE(endless->Tick());
    EXPECT_EQ(log.frees, 1);
    // The ended system is freed in this step and a new one started only in the next, which leaves
    // one step without particles.
    EXPECT_FALSE(endless->HasParticles());
    log.running = true;
    EXPECT_TRUE(endless->Tick());
    EXPECT_EQ(log.starts, 3) << "started again";
    log.running = false;
    EXPECT_FALSE(limited->Tick()) << "a limited effect ends with its particles";
    EXPECT_TRUE(limited->IsDeleted());
}

TEST_F(EffectTest, AScriptThatDoesNotStartIsTriedAgainWithoutRenewingTheLife) {
    std::unique_ptr<Effect> effect = MakeEffect(120, false, 2); // no such resource
    EXPECT_FALSE(effect->HasParticles());
    // 120 ms are 3 steps, and the end comes at step 4 as for an effect that plays. If a retry set
    // the life anew, the effect would outlast the 10 steps and give 0.
    EXPECT_EQ(StepsUntilGone(*effect, 10), 4);
}

TEST_F(EffectTest, ATrailFeedsItsMoveAsTheEmitterOffsetFromItsStart) {
    std::unique_ptr<Effect> trail = MakeEffect(0);
    trail->SetStartPosition({5.0f, 5.0f, 0.0f});
    ASSERT_TRUE(trail->SetPosition({5.0f, 5.0f, 0.0f}, true));
    trail->Tick();
    ASSERT_TRUE(trail->SetPosition({15.0f, 5.0f, 0.0f}, true));
    trail->Tick();
    ASSERT_EQ(log.offsets.size(), 2u);
    // The offset is the position less the start: 5 - 5 = 0 in the first step and 15 - 5 = 10 in
    // the second.
    EXPECT_EQ(log.offsets[0].x, 0.0f);
    EXPECT_EQ(log.offsets[1].x, 10.0f);
    EXPECT_EQ(log.offsets[1].y, 0.0f);
    std::unique_ptr<Effect> follower = MakeEffect(0, true);
    follower->Tick();
    EXPECT_EQ(log.offsets.size(), 2u) << "particles that move with the effect get no offset";
}

// An effect is drawn only once its particle script's texture has loaded;
// a prototype of flag 0x800000 keeps it at its fixed level of detail.
TEST_F(EffectTest, TheFirstDrawingWaitsForTheParticleTextureAndFixesTheDetailByTheFlag) {
    bool loading = true;
    std::vector<std::int32_t> askedSlots;
    std::int32_t drawn = 0;
    InstallEffectServices([&](EntityServices& s) {
        s.isParticleTextureLoading = [&](std::int32_t slot) {
            askedSlots.push_back(slot);
            return loading;
        };
        s.addModelToScene = [&](RenderEntity&) { ++drawn; };
    });
    for (const std::uint32_t flags : {0u, prototype_flag::kFixedLod}) {
        SCOPED_TRACE(flags);
        loading = true;
        askedSlots.clear();
        drawn = 0;
        std::unique_ptr<Effect> effect = MakeEffect(0, false, 1, flags);
        ASSERT_TRUE(effect->HasParticles());
        EXPECT_FALSE(effect->GetEffectPrototype()->IsReady(0));
        effect->Draw(0, 0);
        EXPECT_FALSE(effect->GetRenderEntity().built) << "its texture is loading";
        EXPECT_EQ(drawn, 0);
        EXPECT_FALSE(askedSlots.empty());
        // Slot 7 comes from script and is not the effect index, which is 1. Only the last question
        // is compared, as the number of times it is asked does not matter.
        EXPECT_EQ(askedSlots.back(), 7) << "the slot of its effect entry";
        // Only the service's answer changes, and the next Draw builds the entity: the texture is
        // asked about again at a later drawing, with no event needed.
        loading = false;
        effect->Draw(0, 0);
        EXPECT_TRUE(effect->GetRenderEntity().built);
        EXPECT_EQ(drawn, 1);
        EXPECT_EQ(effect->GetRenderEntity().lodMode, flags != 0 ? RenderEntity::kLodModeFixed : 0);
    }
    // Without particles of its own nothing is waited for.
    askedSlots.clear();
    // Set back to true so that the readiness below cannot come from a loaded texture.
    loading = true;
    std::unique_ptr<Effect> bare = MakeEffect(0, false, 0);
    EXPECT_TRUE(bare->GetEffectPrototype()->IsReady(0));
    EXPECT_TRUE(askedSlots.empty());
}

// ----- emitters

class EmitterTest : public ObjectKindsTest {
protected:
    void SetUp() override {
        ObjectKindsTest::SetUp();
        world.hasGrid = true;
        // The grid runs from -1000 to 1000 both ways in 20 cells of 100. cells holds one value per
        // cell, so its size has to be 20 * 20.
        world.grid.originX = -1000;
        world.grid.originY = -1000;
        world.grid.cellSize = 100;
        world.grid.columns = 20;
        world.grid.rows = 20;
        // Both marks that a spawn needs are set everywhere, so no spawn is lost to its cell until
        // a test takes one away.
        world.grid.cells.assign(400, 0x201);
        // A fixed seed makes the scattered places the same from run to run.
        GameRandom::Shared().Seed(12345);
    }
    std::unique_ptr<Emitter> MakeEmitter(const std::function<void(PrototypeSpec&)>& change = nullptr) {
        PrototypeSpec spec = KindSpec(class_code::kEmitter, 300);
        spec.emitPrototypeId = kMemberPrototype;
        if (change) {
            change(spec);
        }
        std::unique_ptr<Emitter> emitter = Make<Emitter>(spec);
        // The id sets where in its cycle the emitter begins, so another number could shift the
        // step counts the tests expect. It has to be set before the first Tick.
        emitter->SetId(0xFFC64E6Du); // its phase starts at 0
        emitter->OnCreated();
        return emitter;
    }
};

TEST_F(EmitterTest, ByDefaultOneIsSpawnedAndTheNextWaitsUntilItIsGone) {
    std::unique_ptr<Emitter> emitter = MakeEmitter();
    for (int step = 0; step < 5; ++step) {
        emitter->Tick();
    }
    ASSERT_EQ(made.size(), 1u);
    // The first step is counted and fills the emitter; the other four leave the count at 1.
    EXPECT_EQ(emitter->GetStepCount(), 1) << "a full emitter's cycle stands still";
    const engine::Vec3 at = Made(0).GetStoredPosition();
    // Moving to the cell's centre can shift a spawn by up to half a cell, hence the 50 on top of
    // the scatter of 200.
    EXPECT_LE(std::fabs(at.x), 200.0f + 50.0f);
    // Adding 1000 measures from the grid's edge and keeps fmod from going negative: x of -950, 50
    // and 150 all give 50.
    EXPECT_EQ(std::fmod(at.x + 1000.0f, 100.0f), 50.0f) << "on a cell's centre";
    EXPECT_EQ(at.z, 5.0f) << "half the spawned prototype's height";
    Destroy(0); // its watcher tells the emitter
    emitter->Tick();
    // Two slots, the first of them empty, so one entity is alive again.
    EXPECT_EQ(made.size(), 2u);
}

TEST_F(EmitterTest, SpawnsHalfAnEntityAStepWhileItsCycleIsOn) {
    // 400 ms on are 10 steps, and 5 spawns over them give a credit of 0.5 a step: one spawn every
    // second step, 5 by step 10. The 10 steps off then add none. A maxAlive of 100 is out of reach
    // here, so the cycle alone sets the pace.
    std::unique_ptr<Emitter> emitter = MakeEmitter([](PrototypeSpec& spec) {
        spec.onMs = 400.0f;
        spec.offMs = 400.0f;
        spec.countPerCycle = 5;
        spec.maxAlive = 100;
    });
    std::vector<std::size_t> counts;
    for (int step = 0; step < 20; ++step) {
        emitter->Tick();
        counts.push_back(made.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
}

TEST_F(EmitterTest, CyclesCapTheSpawnsOfAWholeLife) {
    std::unique_ptr<Emitter> emitter = MakeEmitter([](PrototypeSpec& spec) {
        // 3 a cycle over 2 cycles make 6 in all. Each spawn dies right after its step, so the
        // limit of one alive does not block the next step, and the 40 steps leave room for a
        // seventh if the cap failed.
        spec.countPerCycle = 3;
        spec.cycles = 2;
        spec.maxAlive = 1;
    });
    for (int step = 0; step < 40; ++step) {
        emitter->Tick();
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (made[i]) {
                Destroy(i); // every spawned entity dies at once
            }
        }
    }
    EXPECT_EQ(emitter->GetSpawnedTotal(), 6);
}

TEST_F(EmitterTest, ASpawnOnAClosedCellOrOffTheGridIsLost) {
    world.grid.cells.assign(400, 0x001); // one of the two marks missing
    std::unique_ptr<Emitter> emitter = MakeEmitter();
    emitter->Tick();
    EXPECT_TRUE(made.empty());
    // A lost spawn counts neither in the total nor as alive, so the same emitter spawns as soon as
    // the cells are open again.
    EXPECT_EQ(emitter->GetSpawnedTotal(), 0);
    world.grid.cells.assign(400, 0x201);
    emitter->Tick();
    EXPECT_EQ(made.size(), 1u);
    std::unique_ptr<Emitter> outside = MakeEmitter();
    // The grid ends at 1000 and the scatter is 200, so from 5000 no spawn can fall back onto it.
    ASSERT_TRUE(outside->SetPosition({5000.0f, 0.0f, 0.0f}, true));
    outside->Tick();
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(EmitterTest, AHugeCountPerCycleEndsItsStepAfterAThousandTries) {
    // 2^31 - 1 a step: a float credit that large no longer drops by 1, so
    // counting it down one spawn at a time never ended.
    std::unique_ptr<Emitter> emitter = MakeEmitter([](PrototypeSpec& spec) { spec.countPerCycle = INT32_MAX; });
    emitter->Tick();
    // One step stops at 1024 tries. The alive limit holds between steps and does not cut one
    // short: the same default limit, full after one spawn in the first emitter test, lets all 1024
    // through here.
    EXPECT_EQ(made.size(), 1024u);
    emitter->Tick();
    EXPECT_EQ(made.size(), 1024u) << "full: the credit past the step's tries is not carried";
}

// The seed whose next draw is the largest, 32767.
std::uint32_t SeedBeforeTheLargestDraw() {
    // An odd number is its own inverse modulo 8, so the start is right in its low 3 bits, and each
    // round doubles that: 6, 12, 24, 48. Four rounds cover all 32 bits and the fifth changes
    // nothing. The unsigned products wrap, which is just the modulo 2^32 wanted.
    std::uint32_t inverse = GameRandom::kMultiplier; // Newton's steps for the odd multiplier's inverse
    for (int i = 0; i < 5; ++i) {
        inverse *= 2u - GameRandom::kMultiplier * inverse;
    }
    // Takes one generator step backwards: this seed times the multiplier plus the increment gives
    // 0x7FFF0000, whose upper half is 32767.
    return (0x7FFF0000u - GameRandom::kIncrement) * inverse;
}

TEST_F(EmitterTest, AScatterRadiusNearTheIntegerLimitLosesTheSpawnsItThrowsOffEveryGrid) {
    std::unique_ptr<Emitter> emitter = MakeEmitter([](PrototypeSpec& spec) { spec.scatterRadius = INT32_MAX; });
    // The largest first draw puts x at 2^31, past any cell.
    GameRandom::Shared().Seed(SeedBeforeTheLargestDraw());
    // Nothing may draw between the seeding and this step, as only the next draw is known.
    // INT32_MAX becomes 2^31 as a float, which a 32-bit integer cannot hold, so the spawn has to
    // be dropped before its place is turned into a cell number.
    emitter->Tick();
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(emitter->GetSpawnedTotal(), 0);
}

// ----- lights and flares

TEST_F(ObjectKindsTest, APulsingLightIsDarkEveryPeriodAndFullHalfWay) {
    PrototypeSpec spec = KindSpec(class_code::kLight, 400);
    spec.light.kind = 2;
    // 400 ms are 10 steps, so the light is dark at steps 10 and 20 and full at 5 and 15; the steps
    // between are not checked.
    spec.light.periodMs = 400;
    std::unique_ptr<Light> light = Make<Light>(spec);
    for (int step = 1; step <= 20; ++step) {
        light->Tick();
        if (step % 10 == 0) {
            EXPECT_NEAR(light->values.color.x, 0.0f, 1e-6f) << step;
        } else if (step % 10 == 5) {
            EXPECT_NEAR(light->values.color.y, 1.0f, 1e-6f) << step;
        }
    }
}

TEST_F(ObjectKindsTest, AFadingLightOfTheClientGoesAndOneOfTheServerFadesAgain) {
    PrototypeSpec spec = KindSpec(class_code::kLight, 401);
    spec.light.kind = 3;
    spec.light.periodMs = 400;
    std::unique_ptr<Light> own = Make<Light>(spec);
    // Uses the prototype that the line above loaded, so the server id is the one difference
    // between the two lights.
    std::unique_ptr<Light> sent = Make<Light>(spec);
    sent->SetServerId(9);
    for (int step = 1; step <= 10; ++step) {
        own->Tick();
        sent->Tick();
        // Checks steps 1 to 9 as well: the light must not go before its tenth step.
        EXPECT_EQ(own->IsDeleted(), step == 10) << step;
    }
    EXPECT_FALSE(sent->IsDeleted());
    EXPECT_NEAR(sent->values.color.z, 1.0f, 1e-6f) << "full again at the tenth step";
    sent->Tick();
    EXPECT_LT(sent->values.color.z, 1.0f);
}

TEST_F(ObjectKindsTest, LightsJoinTheFrameUnlessBlack) {
    std::vector<FrameLightRecord> frame;
    InstallServices([&](EntityServices& s) {
        s.addFrameLight = [&](const FrameLightRecord& record) {
            frame.push_back(record);
            return true;
        };
    });
    PrototypeSpec spec = KindSpec(class_code::kLight, 402);
    spec.light.range = 0.0f;
    spec.light.color[0] = 0.5f;
    std::unique_ptr<Light> light = Make<Light>(spec);
    ASSERT_TRUE(light->SetPosition({10.0f, 20.0f, 30.0f}, true));
    light->Draw(0, 0);
    ASSERT_EQ(frame.size(), 1u);
    // The place comes first. The 0.5 is the colour part set in the spec, followed by the two left
    // at their default of 1.
    const FrameLightRecord expected = {10, 20, 30, 1, 0, 0, 0, 0.1f, 0.5f, 1, 1, 1, 0, 0.02f, 0.0001f};
    EXPECT_EQ(frame[0], expected);
    light->values.color = {0.0f, 0.0f, 0.0f};
    light->Draw(0, 0);
    EXPECT_EQ(frame.size(), 1u);
}

TEST_F(ObjectKindsTest, SerialsOfFlaresAndLightsWrapAfter1024) {
    std::unique_ptr<Flare> flare = Make<Flare>(KindSpec(class_code::kFlare, 403));
    std::int32_t last = flare->serial;
    // The serial counter is shared, so where it stands depends on what ran before. Drawing until
    // 1024 comes up puts it at the end of its range, whatever it was, and the next flare gets 0.
    while (last != 1024) {
        last = NextFlareSerial();
    }
    std::unique_ptr<Flare> next = Make<Flare>(KindSpec(class_code::kFlare, 404));
    EXPECT_EQ(next->serial, 0);
    PrototypeSpec flared = KindSpec(class_code::kLight, 405);
    flared.light.flareIndex = 2;
    // Lights with a flare draw from the same counter as flares, so this one takes the 1 after the
    // flare's 0.
    EXPECT_EQ(Make<Light>(flared)->serial, 1);
    EXPECT_EQ(Make<Light>(KindSpec(class_code::kLight, 406))->serial, 0) << "no flare, no serial";
}

// ----- composites

TEST_F(ObjectKindsTest, ACompositeDrawsItsPartsAtTheirPlacements) {
    std::vector<RenderEntity*> drawn;
    std::vector<RenderEntity*> registered;
    InstallServices([&](EntityServices& s) {
        s.addModelToScene = [&](RenderEntity& r) { drawn.push_back(&r); };
        s.updateOcclusion = [&](RenderEntity& r, std::int32_t, const engine::Vec3&) { registered.push_back(&r); };
    });
    PrototypeSpec spec = KindSpec(class_code::kObjectComposite, 500);
    // Nine numbers of basis, here the identity, then the offset: 30 along x.
    std::vector<float> placement = {1, 0, 0, 0, 1, 0, 0, 0, 1, 30, 0, 0};
    spec.parts = {{0, {placement, placement}}};
    std::unique_ptr<ObjectComposite> composite = Make<ObjectComposite>(spec);
    composite->OnCreated();
    ASSERT_TRUE(composite->SetPosition({100.0f, 0.0f, 0.0f}, true));
    world.terrainHeight = 4.0f;
    composite->Draw(0, 0);
    // One part with two placements is drawn as one render entity with two instances, not as two
    // entities.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(registered, drawn) << "each part is registered for the frame as an object's own";
    ASSERT_EQ(drawn[0]->instances.size(), 2u);
    // The composite's 100 plus the placement's 30.
    EXPECT_EQ(drawn[0]->instances[1]->transform.m[12], 130.0f);
    EXPECT_EQ(drawn[0]->instances[1]->transform.m[14], 4.0f) << "on the terrain";
    EXPECT_EQ(ObjectCompositePrototype::PartPrototype(
                  static_cast<ObjectCompositePrototype*>(composite->GetPrototype())->parts[0])
                  ->GetId(),
              kMemberPrototype)
        << "part 0 draws the default prototype";
}

TEST_F(ObjectKindsTest, CompositesThatNameEachOtherAreReadyWithoutEndlessChecks) {
    // 530 and 531 have each other as parts (531 three times over), and 531
    // a part whose model has not loaded: the walk ends, and the unloaded
    // model still keeps both waiting.
    std::int32_t modelChecks = 0;
    bool modelLoaded = false;
    const ResourceEntry model{"part", 7};
    InstallServices([&](EntityServices& s) {
        s.getResource = [&](ResourceKind kind, std::int32_t index) {
            return kind == ResourceKind::Models && index == 77 ? &model : nullptr;
        };
        s.isModelLoaded = [&](std::int32_t) {
            ++modelChecks;
            return modelLoaded;
        };
    });
    PrototypeSpec part = KindSpec(class_code::kObject, 532);
    part.model = 77;
    AddPrototype(part);
    const std::vector<float> placement(12, 0.0f);
    PrototypeSpec first = KindSpec(class_code::kObjectComposite, 530);
    first.parts = {{531, {placement}}};
    PrototypeSpec second = KindSpec(class_code::kObjectComposite, 531);
    second.parts = {{530, {placement}}, {530, {placement}}, {530, {placement}}, {532, {placement}}};
    // 530 is loaded while its part 531 is not yet in the table. The walk below still gets through
    // it to 532, so parts are looked up when readiness is asked for and not at load.
    auto* a = static_cast<ObjectCompositePrototype*>(AddPrototype(first));
    auto* b = static_cast<ObjectCompositePrototype*>(AddPrototype(second));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->IsReady(0));
    EXPECT_FALSE(b->IsReady(0));
    // Two walks, one from each composite, ask about 532 once each. The three ways from 531 back to
    // 530 add no checks, since a composite already met is not walked again.
    EXPECT_EQ(modelChecks, 2) << "the unloaded part is asked once a walk";
    modelLoaded = true;
    EXPECT_TRUE(a->IsReady(0));
    EXPECT_TRUE(b->IsReady(0));
}

} // namespace
