/*
 * Checks the geometry helpers of the reflexes and then the reflexes themselves, by stepping a
 * person against a recording world. A test gives a person a reflex, ticks it a known number of
 * times and compares the reflex kind, position, motion, created effects or recorded calls. One
 * step stands for 40 ms, so waits in milliseconds turn into whole step counts. The interface state
 * in the fixture is read through callbacks, so a test can change it between two steps.
 */
#include "classes/entities/reflex.h"

#include "classes/entities/item.h"
#include "classes/entities/var_id.h"
#include "tests/classes/entities/person_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using entity_fixtures::PrototypeSpec;

// The box reaches 50, 20 and 30 units from the origin along x, y and z. The ray ends at the first
// wall it meets: along (1, 1) the y wall at 20 comes before the x wall at 50, hence (20, 20). From
// outside, at -200, that is the near wall at -50.
TEST(RayBoxExitTest, LeavesOrEntersTheBoxAlongTheRay) {
    const struct {
        const char* name;
        engine::Vec3 origin;
        engine::Vec3 direction;
        engine::Vec3 expected;
    } cases[] = {
        {"from the centre along +x", {0, 0, 0}, {1, 0, 0}, {50, 0, 0}},
        {"from the centre along -y", {0, 0, 0}, {0, -1, 0}, {0, -20, 0}},
        {"from outside it enters", {-200, 0, 0}, {1, 0, 0}, {-50, 0, 0}},
        {"diagonally to the nearer wall", {0, 0, 0}, {1, 1, 0}, {20, 20, 0}},
        {"from a corner's inside along +z", {10, 10, 0}, {0, 0, 2}, {10, 10, 30}},
    };
    for (const auto& c : cases) {
        // A copy, because the call overwrites zero components with 0.00001. Over the longest ray
        // here, 150 units, that drifts 0.0015, inside the tolerance of 0.01.
        engine::Vec3 direction = c.direction;
        const engine::Vec3 exit = RayBoxExit(c.origin, direction, {-50, -20, -30}, {50, 20, 30});
        EXPECT_NEAR(exit.x, c.expected.x, 0.01f) << c.name;
        EXPECT_NEAR(exit.y, c.expected.y, 0.01f) << c.name;
        EXPECT_NEAR(exit.z, c.expected.z, 0.01f) << c.name;
    }
}

TEST(RayBoxExitTest, ZeroComponentsBecomeATinyStepInTheCallersVector) {
    engine::Vec3 direction(1, 0, 0);
    RayBoxExit({0, 0, 0}, direction, {50, 20, 30}, {-50, -20, -30});
    EXPECT_EQ(direction.y, 0.00001f);
    EXPECT_EQ(direction.z, 0.00001f);
}

// (4, 5) - (1, 1) = (3, 4), of length 5, gives (0.6, 0.8). Points that differ only in height give
// a zero vector instead of a division by zero.
TEST(DirectionXYTest, FlattensAndNormalises) {
    const engine::Vec3 d = DirectionXY({1, 1, 5}, {4, 5, -7});
    EXPECT_FLOAT_EQ(d.x, 0.6f);
    EXPECT_FLOAT_EQ(d.y, 0.8f);
    EXPECT_EQ(d.z, 0.0f);
    const engine::Vec3 none = DirectionXY({3, 3, 0}, {3, 3, 9});
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}

// ----- moves, stepped at 40 ms -----

class MoveTest : public PersonTest {
protected:
    // The prototypes differ in what decides the pause after a move: 70 and 25 are fast, 10 is
    // slow, 303 has the speed of 301 plus its own wait, and 304 is slower still but pilotable.
    void SetUp() override {
        PersonTest::SetUp();
        AddPrototype(PersonSpec(300, 70.0f));
        AddPrototype(PersonSpec(301, 25.0f));
        AddPrototype(PersonSpec(302, 10.0f));
        PrototypeSpec waits = PersonSpec(303, 25.0f);
        waits.vars = {{vars::reflex_walk_stay_wait_ms, 400}};
        AddPrototype(waits);
        PrototypeSpec pilotable = PersonSpec(304, 5.0f);
        pilotable.flags |= prototype_flag::kPilotable;
        AddPrototype(pilotable);
    }
    // The zero is the acceleration; with it the given speed holds from the first step on.
    static Reflex MoveTo(float x, float y, float speed) { return Reflex::Move({x, y, 0}, 0.0f, speed); }
};

TEST_F(MoveTest, ATargetWithinReachArrivesWithoutMoving) {
    Person* person = MakePerson(300);
    person->SetReflex(MoveTo(19, 19, 70));
    // The target is about 26.9 units away and a step could cover 70, yet nothing moves: arrival is
    // tested before the step is taken.
    Step(*person, 1);
    EXPECT_EQ(person->GetReflex().Kind(), kReflexStand);
    EXPECT_EQ(person->GetStoredPosition().x, 0.0f);
    EXPECT_EQ(person->GetStoredPosition().y, 0.0f);
    EXPECT_TRUE(world.CallsNamed("MoveIndex").empty());
}

// The step from 0 to 70 passes the target at 40. Testing only its end point would miss the arrival
// and the person would walk on. The position is not pulled back to the target.
TEST_F(MoveTest, ArrivalIsTestedAlongTheWholeStep) {
    Person* person = MakePerson(300);
    person->SetReflex(MoveTo(40, 0, 70));
    Step(*person, 1);
    EXPECT_FLOAT_EQ(person->GetStoredPosition().x, 70.0f) << "the step ends 30 units past the target";
    EXPECT_EQ(person->GetReflex().Kind(), kReflexStand);
}

TEST_F(MoveTest, SpeedGrowsOnlyWithAnAccelerationAndStopsAtTheSpeedStat) {
    Person* person = MakePerson(302);
    person->SetReflex(Reflex::Move({1000, 0, 0}, 4.0f, 0.0f));
    // The speeds are 4, 8, 10, 10, 10: the third step would reach 12, but the speed stat of 302
    // caps it. The positions are their running sums.
    const float expected[] = {4, 12, 22, 32, 42};
    for (float x : expected) {
        Step(*person, 1);
        EXPECT_FLOAT_EQ(person->GetStoredPosition().x, x);
    }
    Person* steady = MakePerson(302);
    steady->SetReflex(MoveTo(1000, 0, 35));
    Step(*steady, 2);
    EXPECT_FLOAT_EQ(steady->GetStoredPosition().x, 70.0f) << "without acceleration the given speed holds";
    EXPECT_EQ(steady->GetMotionKind(), kMotionWalk);
    EXPECT_EQ(steady->GetMotion()->start, 21) << "above 15 a walk plays the run";
}

TEST_F(MoveTest, RobotsPauseAfterArrivingByPrototype) {
    // Waits turn into steps by rounding down: 150 / 40 gives 3 and 400 / 40 gives 10. The
    // pilotable robot of speed 5 pauses where the slow one of speed 10 stands at once.
    const struct {
        const char* name;
        std::int32_t prototype;
        std::int32_t walkSteps; // steps of Walk after the arrival step; -1 stands at once
    } cases[] = {
        {"fast: 150 ms", 301, 3},
        {"slow: stands", 302, -1},
        {"own wait of 400 ms", 303, 10},
        {"pilotable", 304, 3},
    };
    for (const auto& c : cases) {
        RobotDouble* robot = MakeRobot(c.prototype);
        robot->SetReflex(MoveTo(10, 0, 1));
        Step(*robot, 1);
        if (c.walkSteps < 0) {
            EXPECT_EQ(robot->GetReflex().Kind(), kReflexStand) << c.name;
            continue;
        }
        ASSERT_EQ(robot->GetReflex().Kind(), kReflexWalkPause) << c.name;
        // The end is a step number, not a length. Arrival is step 1, so a pause of 3 ends at 4:
        // steps 2 to 4 still walk and step 5 stands.
        EXPECT_EQ(robot->GetReflex().Int(Reflex::kPauseEnd), 1 + c.walkSteps) << c.name;
        for (int i = 0; i < c.walkSteps; ++i) {
            Step(*robot, 1);
            EXPECT_EQ(robot->GetReflex().Kind(), kReflexWalkPause) << c.name << " step " << i;
            EXPECT_EQ(robot->GetMotionKind(), kMotionWalk) << c.name;
        }
        Step(*robot, 1);
        EXPECT_EQ(robot->GetReflex().Kind(), kReflexStand) << c.name;
        EXPECT_EQ(robot->GetMotionKind(), kMotionStay) << c.name;
    }
}

TEST_F(MoveTest, ThePlayersRobotWalksOnUntilItsTargetCell) {
    RobotDouble* robot = MakeRobot(301);
    playerRobot = robot;
    view.inGame = true;
    onMoveTargetCell = false;
    robot->SetReflex(MoveTo(10, 0, 1));
    Step(*robot, 1);
    EXPECT_EQ(robot->GetReflex().Kind(), kReflexWalkPause);
    EXPECT_EQ(robot->GetReflex().Int(Reflex::kPauseEnd), 0) << "with the mouse the pause has no end";
    EXPECT_EQ(interfaceCalls, (std::vector<std::string>{"UpdateRoute 0"}));
    Step(*robot, 20);
    EXPECT_EQ(robot->GetReflex().Kind(), kReflexWalkPause);

    options.gameControl = "WASD";
    robot->SetReflex(MoveTo(10, 0, 1));
    Step(*robot, 1);
    EXPECT_EQ(robot->GetReflex().Int(Reflex::kPauseEnd), robot->GetStepCount() + 7);

    interfaceCalls.clear();
    // The control is still WASD here, so getting 3 steps instead of 7 shows that reaching the cell
    // decides first. The comparison below also fixes the order: the move flag is cleared before
    // the route is updated.
    onMoveTargetCell = true;
    robot->SetReflex(MoveTo(10, 0, 1));
    Step(*robot, 1);
    EXPECT_EQ(robot->GetReflex().Int(Reflex::kPauseEnd), robot->GetStepCount() + 3);
    EXPECT_EQ(interfaceCalls, (std::vector<std::string>{"ClearMoveFlag", "UpdateRoute 0"}));
}

// The target is the person's own place, so each move arrives in one step. The first arrival leaves
// the person watched because the interface does not report rest.
TEST_F(MoveTest, AWatchedPersonAtRestIsNoLongerWatched) {
    Person* person = MakePerson(300);
    person->AddFlags(entity_flag::kWatched);
    person->SetReflex(MoveTo(0, 0, 1));
    Step(*person, 1);
    EXPECT_TRUE(interfaceCalls.empty());
    atRest = true;
    person->SetReflex(MoveTo(0, 0, 1));
    Step(*person, 1);
    EXPECT_EQ(interfaceCalls, (std::vector<std::string>{"Unwatch"}));
}

TEST_F(MoveTest, DyingPlaysDeathAndStands) {
    Person* person = MakePerson(300);
    person->Die();
    EXPECT_EQ(person->GetReflex().Kind(), kReflexDying);
    // Die changes the reflex at once and the next step turns it into standing, but the motion is
    // not reset to Stay with it.
    Step(*person, 1);
    EXPECT_EQ(person->GetReflex().Kind(), kReflexStand);
    EXPECT_EQ(person->GetMotionKind(), kMotionDeath);
}

// ----- shots -----

class ShotTest : public PersonTest {
protected:
    static constexpr std::int32_t kGun = 400;
    static constexpr std::int32_t kLauncher = 401;
    static constexpr std::int32_t kFlash = 410;
    static constexpr std::int32_t kHit = 411;
    static constexpr std::int32_t kTrail = 412;
    static constexpr std::int32_t kProjectile = 413;

    void SetUp() override {
        PersonTest::SetUp();
        AddPrototype(PersonSpec(300));
        for (std::int32_t id : {kFlash, kHit, kTrail}) {
            PrototypeSpec effect = PersonSpec(id);
            // Only the class code differs from a person's record. The projectile below keeps the
            // person's, since the tests cast it to Person and read its order.
            effect.classCode = 0x11000000u;
            AddPrototype(effect);
        }
        PrototypeSpec projectile = PersonSpec(kProjectile, 50.0f);
        projectile.orderKind = kOrderRocket;
        projectile.orderRecord = {0, FloatBits(5.0f)};
        AddPrototype(projectile);
        AddWeapon(kGun, 3, 5000, 0);
        AddWeapon(kLauncher, 4, 5000, kProjectile);
    }
    // Stores a weapon straight in the shared manager, which takes ownership. A shot of 0 falls
    // back to the flash, so the gun leaves a flash at the muzzle where the launcher sends
    // kProjectile. The trail count of 2 enters the effect counts below.
    void AddWeapon(std::int32_t id, std::int32_t kind, std::int32_t range, std::int32_t shot) {
        auto weapon = std::make_unique<ItemPrototype>();
        weapon->SetId(id);
        weapon->SetName("weapon");
        weapon->block.weaponKind = kind;
        weapon->block.rangeMax = range;
        weapon->block.trailCount = 2;
        weapon->block.trailSpread = 0.1f;
        weapon->block.shotEffect = shot != 0 ? shot : kFlash;
        weapon->block.hitEffect = kHit;
        weapon->block.trailEffect = kTrail;
        PrototypesManager::Instance().Store(std::move(weapon));
    }
    // The places of the created effects of a prototype, in order.
    std::vector<Object*> Made(std::int32_t prototype) const {
        // Searches owned, where the entities the world creates are kept in order of creation.
        // Those marked deleted remain in it, so a removed effect is still found. The pointers are
        // valid only as long as owned keeps the entities.
        std::vector<Object*> made;
        for (const auto& entity : owned) {
            if (entity->GetPrototype()->GetId() == prototype) {
                made.push_back(static_cast<Object*>(entity.get()));
            }
        }
        return made;
    }
};

TEST_F(ShotTest, WithoutARobotTheHitScattersAroundTheTarget) {
    for (std::uint32_t seed : {1u, 2u, 3u, 99u, 12345u}) {
        // Drops the entities of the last seed, or Made would count their effects as well.
        owned.resize(0);
        GameRandom::Shared().Seed(seed);
        Person* shooter = MakePerson(300);
        // After the weapon come the target, the muzzle offset, the side and whether to skip the
        // search for a robot. The shooter stands at the origin and already faces +x, so it fires
        // in the first step.
        shooter->SetReflex(Reflex::Shoot(kGun, {1000, 0, 50}, {10, 5, 20}, true, false));
        Step(*shooter, 1);
        ASSERT_EQ(Made(kHit).size(), 1u) << seed;
        const engine::Vec3 hit = Made(kHit)[0]->GetStoredPosition();
        EXPECT_LE(std::fabs(hit.x - 1000.0f), 10.0f) << seed;
        EXPECT_LE(std::fabs(hit.y), 10.0f) << seed;
        EXPECT_LE(std::fabs(hit.z - 50.0f), 10.0f) << seed;
        const std::vector<Object*> flash = Made(kFlash);
        ASSERT_EQ(flash.size(), 1u);
        EXPECT_FLOAT_EQ(flash[0]->GetStoredPosition().x, 10.0f) << "the muzzle is offset from the shooter";
        EXPECT_FLOAT_EQ(flash[0]->GetStoredPosition().y, 5.0f);
        EXPECT_FLOAT_EQ(flash[0]->GetStoredPosition().z, 20.0f);
        EXPECT_EQ(Made(kTrail).size(), 2u);
        EXPECT_EQ(shooter->GetReflex().Kind(), kReflexStand);
    }
}

TEST_F(ShotTest, ARobotNearTheTargetIsHitOnItsNearSide) {
    RobotDouble* target = MakeRobot(300); // size 100 x 100 x 200
    // The list is the answer to the rectangle query. The robot is not moved to the target; being
    // in the list is what makes it near.
    world.activesInRect = {target};
    Person* shooter = MakePerson(300);
    shooter->SetReflex(Reflex::Shoot(kGun, {1000, 0, 0}, {0, 0, 40}, true, false));
    Step(*shooter, 1);
    ASSERT_EQ(world.rectQueries.size(), 1u);
    EXPECT_FLOAT_EQ(world.rectQueries[0].first.x, 900.0f);
    EXPECT_FLOAT_EQ(world.rectQueries[0].second.y, 100.0f);
    ASSERT_EQ(Made(kHit).size(), 1u);
    const engine::Vec3 hit = Made(kHit)[0]->GetStoredPosition();
    // The shot comes along +x: the ray from the box's centre backwards
    // leaves it 50 units short of the target; the height lies between 20%
    // and 80% of min(200, 2 x muzzle height 40), give or take 10.
    EXPECT_NEAR(hit.x, 950.0f, 0.01f);
    EXPECT_LE(std::fabs(hit.y), 10.0f);
    EXPECT_GE(hit.z, 16.0f - 10.0f);
    EXPECT_LE(hit.z, 64.0f + 10.0f);
}

TEST_F(ShotTest, NoRobotSearchSkipsTheQuery) {
    world.activesInRect = {MakeRobot(300)};
    Person* shooter = MakePerson(300);
    shooter->SetReflex(Reflex::Shoot(kGun, {1000, 0, 0}, {}, true, true));
    Step(*shooter, 1);
    EXPECT_TRUE(world.rectQueries.empty());
}

TEST_F(ShotTest, EffectsOnlyInViewAndWhenTheOptionsAllow) {
    world.inView = false;
    Person* shooter = MakePerson(300);
    shooter->SetReflex(Reflex::Shoot(kGun, {1000, 0, 0}, {}, true, true));
    Step(*shooter, 1);
    EXPECT_TRUE(world.CallsNamed("Create").empty());
    EXPECT_EQ(shooter->GetReflex().Kind(), kReflexStand) << "the shot still ends";

    world.inView = true;
    options.canShowEffect = false;
    shooter->SetReflex(Reflex::Shoot(kGun, {1000, 0, 0}, {}, true, true));
    Step(*shooter, 1);
    EXPECT_TRUE(world.CallsNamed("Create").empty());
    playerRobot = shooter;
    shooter->SetReflex(Reflex::Shoot(kGun, {1000, 0, 0}, {}, true, true));
    Step(*shooter, 1);
    // One flash, one hit and two trails make 4. The calls add up over the whole test, so the
    // number also shows that the two earlier shots made nothing.
    EXPECT_EQ(world.CallsNamed("Create").size(), 4u) << "the player's own shots always show";
}

TEST_F(ShotTest, AShooterTurnsBeforeItFires) {
    Person* shooter = MakePerson(300);
    shooter->SetReflex(Reflex::Shoot(kGun, {-1000, 0, 0}, {}, true, true));
    Step(*shooter, 1);
    EXPECT_EQ(shooter->GetReflex().Kind(), kReflexShoot) << "20 degrees a step do not face it round";
    EXPECT_TRUE(world.CallsNamed("Create").empty());
    // The target lies 180 degrees round. At 20 degrees a step that is nine steps of turning, so
    // ten in all are enough to turn and fire.
    Step(*shooter, 9);
    EXPECT_EQ(shooter->GetReflex().Kind(), kReflexStand);
}

TEST_F(ShotTest, ALauncherSendsItsProjectileToTheHit) {
    Person* shooter = MakePerson(300);
    shooter->SetReflex(Reflex::Shoot(kLauncher, {1000, 0, 0}, {}, true, true));
    Step(*shooter, 1);
    ASSERT_EQ(Made(kProjectile).size(), 1u);
    EXPECT_TRUE(Made(kHit).empty()) << "the projectile leaves the hit when it lands";
    auto* projectile = static_cast<Person*>(Made(kProjectile)[0]);
    // The kind is checked first because the cast to OrderRocket is not. The shot fills the
    // projectile's order with the scattered hit as its target and the effect to leave there.
    ASSERT_EQ(projectile->GetOrder()->GetKind(), kOrderRocket);
    const auto& order = static_cast<OrderRocket&>(*projectile->GetOrder());
    EXPECT_EQ(order.impactPrototype, kHit);
    EXPECT_LE(std::fabs(order.target.x - 1000.0f), 10.0f);
    EXPECT_EQ(order.state, 0);
}

TEST_F(ShotTest, ALauncherHitOutsideTheWorldLeavesTheProjectileAndIsLogged) {
    Person* shooter = MakePerson(300);
    shooter->SetReflex(Reflex::Shoot(kLauncher, {70000, 0, 0}, {}, true, true));
    Step(*shooter, 1);
    ASSERT_EQ(Made(kProjectile).size(), 1u);
    auto* projectile = static_cast<Person*>(Made(kProjectile)[0]);
    EXPECT_EQ(projectile->GetOrder()->state, 0);
    EXPECT_FLOAT_EQ(static_cast<OrderRocket&>(*projectile->GetOrder()).target.x, 0.0f) << "no new target";
    ASSERT_EQ(robotMessages.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test and the
    // coordinates that follow stay open.
    EXPECT_EQ(
        robotMessages[0].rfind("REFLEX_TYPE_SHOOT::CreateHitEffect Hit rocket target x:70000 y:0 bad position x:", 0),
        0u)
        << robotMessages[0];
}

TEST_F(ShotTest, AnEffectThatCannotBePlacedIsLoggedAndRemoved) {
    Person* shooter = MakePerson(300);
    shooter->SetReflex(Reflex::Shoot(kGun, {70000, 0, 0}, {}, true, true));
    Step(*shooter, 1);
    ASSERT_EQ(robotMessages.size(), 1u);
    EXPECT_EQ(robotMessages[0].rfind("REFLEX_TYPE_SHOOT::CreateHitEffect Hit target x:70000 y:0 bad position", 0), 0u)
        << robotMessages[0];
    // The effect is created first and marked deleted when its place is refused, so it still counts
    // here, and the shot ends all the same.
    ASSERT_EQ(Made(kHit).size(), 1u);
    EXPECT_TRUE(Made(kHit)[0]->IsDeleted());
    EXPECT_EQ(shooter->GetReflex().Kind(), kReflexStand);
}

TEST_F(ShotTest, TheShotMotionFollowsTheWeaponAndTheSide) {
    // The same kind as the gun but a range of 500 instead of 5000, and this alone selects the
    // attack motion.
    AddWeapon(402, 3, 500, 0); // close combat
    const struct {
        std::int32_t weapon;
        bool firstSide;
        std::int32_t motion;
    } cases[] = {{402, true, kMotionAttack}, {kGun, false, kMotionShootRight}, {kGun, true, kMotionShoot}};
    for (const auto& c : cases) {
        Person* shooter = MakePerson(300);
        shooter->SetReflex(Reflex::Shoot(c.weapon, {1000, 0, 0}, {}, c.firstSide, true));
        Step(*shooter, 1);
        EXPECT_EQ(shooter->GetMotionKind(), c.motion) << c.weapon << " " << c.firstSide;
    }
}

} // namespace
