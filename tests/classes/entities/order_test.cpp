/*
 * Checks the orders that steer a person: creation by kind, loading from binary records and from
 * XML, copying, resetting, and their effect once a person is stepped. Two helpers load an order
 * and return it as the base type, so a test casts it to the type its kind stands for. The stepping
 * tests register a prototype with an order record, make a person from it and advance it step by
 * step. Rocket tests pass target, direction and impact in an update after creation, since their
 * record holds the state and the acceleration alone.
 */
#include "classes/entities/order.h"

#include "classes/entities/file_read.h"
#include "tests/classes/entities/person_test_support.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace {

using entity_fixtures::PrototypeSpec;

// Writes the words as consecutive 32-bit values, loads an order of the given kind from them and
// expects the reader to stop exactly at the end. This holds for short records too, so a load may
// neither leave words behind nor move past the size. Floats go in as their bit patterns through
// FloatBits.
std::unique_ptr<Order> LoadedOrder(std::int32_t kind, const std::vector<std::uint32_t>& words) {
    entity_fixtures::ByteWriter writer;
    for (std::uint32_t word : words) {
        writer.U32(word);
    }
    FileReader reader;
    SetReaderBytes(reader, writer.Bytes());
    std::unique_ptr<Order> order = Order::Create(kind);
    order->Load(reader);
    EXPECT_EQ(reader.GetPosition(), reader.GetSize()) << "kind " << kind;
    return order;
}

// The document is destroyed on return while the order lives on, so what the tests compare must
// have been copied out of the XML during LoadXml.
std::unique_ptr<Order> XmlOrder(std::int32_t kind, const char* xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    std::unique_ptr<Order> order = Order::Create(kind);
    order->LoadXml(*document.RootElement());
    return order;
}

// Kinds without a type of their own, here 1, 9 and -1, give a plain order that reports 0 and not
// the number asked for. Callers therefore get an object even for an unknown kind.
TEST(OrderTest, CreateMakesEachKindAndAPlainOrderForOthers) {
    const struct {
        std::int32_t kind;
        std::int32_t made;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 0}, {-1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Order::Create(c.kind)->GetKind(), c.made) << c.kind;
    }
}

TEST(OrderTest, BinaryRecordsOfEachKind) {
    // The first word is the state and the others fill the kind's own fields in record order.
    auto stay = LoadedOrder(2, {3, 40, 10, 20});
    EXPECT_EQ(stay->state, 3);
    const auto& s = static_cast<OrderStayAnim&>(*stay);
    EXPECT_EQ(s.nextAnimStep, 40);
    EXPECT_EQ(s.pauseMin, 10);
    EXPECT_EQ(s.pauseMax, 20);

    // The counter word 7 must still be read although 10 replaces it, or stayToWalk and the fields
    // behind it would be taken one word too early.
    auto monster = LoadedOrder(3, {1, 7, FloatBits(0.25f), 300, 400, 9, FloatBits(1), FloatBits(2), FloatBits(3), 55});
    const auto& m = static_cast<OrderMonster&>(*monster);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.counter, 10) << "a monster record's counter is replaced";
    EXPECT_EQ(m.stayToWalk, 0.25f);
    EXPECT_EQ(m.radiusStayToAttack, 300);
    EXPECT_EQ(m.radiusAttackToStay, 400);
    EXPECT_EQ(m.targetIndex, 9);
    EXPECT_EQ(m.centerRange.z, 3.0f);
    EXPECT_EQ(m.radiusRange, 55);

    // The same words as the monster's but without the last one, so radiusRange has nothing to read
    // and stays 0.
    auto migrate = LoadedOrder(6, {1, 7, FloatBits(0.25f), 300, 400, 9, FloatBits(1), FloatBits(2), FloatBits(3)});
    const auto& g = static_cast<OrderMonster&>(*migrate);
    EXPECT_EQ(g.counter, 7) << "only the monster's counter is replaced";
    EXPECT_EQ(g.centerRange.x, 1.0f);
    EXPECT_EQ(g.radiusRange, 0);

    // The temporary order lives until the end of the full expression, so the cast reference is
    // valid while the value is compared.
    EXPECT_EQ(static_cast<OrderTurret&>(*LoadedOrder(4, {2, 900})).attackRadius, 900);
    EXPECT_EQ(static_cast<OrderRocket&>(*LoadedOrder(5, {0, FloatBits(1.5f)})).accel, 1.5f);
    EXPECT_EQ(static_cast<OrderExtract&>(*LoadedOrder(8, {4, 12})).counter, 12);
    EXPECT_EQ(LoadedOrder(7, {6})->state, 6);
    EXPECT_EQ(LoadedOrder(0, {5})->state, 5);
}

// The monster's record ends after the counter, so the later fields keep 0.5 and 2000, and the
// counter is 10 in spite of the 7 in the record. The turret's record is empty, which leaves even
// the state at its default of 0.
TEST(OrderTest, AShortRecordKeepsTheDefaultsButTheMonsterCounter) {
    auto monster = LoadedOrder(3, {2, 7});
    const auto& m = static_cast<OrderMonster&>(*monster);
    EXPECT_EQ(m.state, 2);
    EXPECT_EQ(m.counter, 10);
    EXPECT_EQ(m.stayToWalk, 0.5f);
    EXPECT_EQ(m.radiusStayToAttack, 2000);
    auto turret = LoadedOrder(4, {});
    EXPECT_EQ(static_cast<OrderTurret&>(*turret).attackRadius, 2000);
    EXPECT_EQ(turret->state, 0);
}

TEST(OrderTest, XmlFormReadsItsChildrenAndZeroForMissingOnes) {
    auto monster = XmlOrder(3, R"(<Order State="4"><Counter Value="7"/><StayToWalk Value="0.75"/>
        <RadiusStayToAttack Value="100"/><TargetId Index="12"/><CenterRange X="1" Y="2.5" Z="-3"/>
        <RadiusRange Value="66"/></Order>)");
    const auto& m = static_cast<OrderMonster&>(*monster);
    EXPECT_EQ(m.state, 4);
    EXPECT_EQ(m.counter, 7) << "the XML form keeps its counter";
    EXPECT_EQ(m.stayToWalk, 0.75f);
    EXPECT_EQ(m.radiusStayToAttack, 100);
    EXPECT_EQ(m.radiusAttackToStay, 0) << "a missing child gives 0, not the default";
    EXPECT_EQ(m.targetIndex, 12);
    EXPECT_EQ(m.centerRange.y, 2.5f);
    EXPECT_EQ(m.centerRange.z, -3.0f);
    EXPECT_EQ(m.radiusRange, 66);

    // The pause limits are two attributes of one element, and the counter's value lands in
    // nextAnimStep.
    auto stay = XmlOrder(2, R"(<Order><Counter Value="5"/><Pause Min="3" Max="9"/></Order>)");
    const auto& s = static_cast<OrderStayAnim&>(*stay);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.nextAnimStep, 5);
    EXPECT_EQ(s.pauseMin, 3);
    EXPECT_EQ(s.pauseMax, 9);

    EXPECT_EQ(static_cast<OrderTurret&>(*XmlOrder(4, "<Order/>")).attackRadius, 0);
    EXPECT_EQ(static_cast<OrderRocket&>(*XmlOrder(5, R"(<Order><Accel Value="2.5"/></Order>)")).accel, 2.5f);
    EXPECT_EQ(static_cast<OrderExtract&>(*XmlOrder(8, "<Order/>")).counter, 0);
    // A state that is not a number reads as 0, just like a missing one.
    EXPECT_EQ(XmlOrder(7, R"(<Order State="x"><Counter Value="3"/></Order>)")->state, 0);
}

TEST(OrderTest, CopyingTakesTheKindsFieldsOnlyFromTheSameKind) {
    OrderRocket source;
    source.state = 1;
    source.target = {1, 2, 3};
    source.impactPrototype = 77;
    source.accel = 4.0f;
    OrderRocket same;
    same.CopyFrom(source);
    EXPECT_EQ(same.state, 1);
    EXPECT_EQ(same.target.y, 2.0f);
    EXPECT_EQ(same.impactPrototype, 77);
    EXPECT_EQ(same.accel, 4.0f);

    OrderMonster monster;
    monster.state = 8;
    monster.counter = 3;
    // Across kinds the state is still taken, 8 here, but the counter stays at the migration's own
    // 0, even though both types have that field.
    OrderMigrate other;
    other.CopyFrom(monster);
    EXPECT_EQ(other.state, 8);
    EXPECT_EQ(other.counter, 0) << "a migration is not a monster";
}

TEST(OrderTest, ResetRestoresTheConstructionDefaults) {
    OrderTurret turret;
    turret.state = 3;
    turret.attackRadius = 5;
    // The argument is the order's own kind, 4 for the turret and 3 for the monster below.
    turret.Reset(4);
    EXPECT_EQ(turret.state, 0);
    EXPECT_EQ(turret.attackRadius, 2000);
    OrderMonster monster;
    monster.stayToWalk = 0.0f;
    monster.runtimeList = {1, 2};
    monster.Reset(3);
    EXPECT_EQ(monster.stayToWalk, 0.5f);
    EXPECT_EQ(monster.runtimeList.size(), 2u) << "the runtime list is left alone";
}

// ----- orders acting on persons, stepped at 40 ms -----

class OrderStepTest : public PersonTest {};

// Kinds 2 and 5 stay what they are in a person; the others in the table turn into a plain order of
// kind 0. The state 9 survives either way, so it has to be carried over even when the kind is not.
TEST_F(OrderStepTest, OnlyStandAnimateAndRocketActInAPerson) {
    const struct {
        std::int32_t kind;
        std::int32_t personKind;
        std::int32_t reflex;
    } cases[] = {{2, 2, kReflexIdle},  {3, 0, kReflexStand}, {4, 0, kReflexStand}, {5, 5, kReflexStand},
                 {6, 0, kReflexStand}, {7, 0, kReflexStand}, {8, 0, kReflexStand}};
    std::int32_t id = 200;
    for (const auto& c : cases) {
        PrototypeSpec spec = PersonSpec(id);
        spec.orderKind = c.kind;
        spec.orderRecord = {9};
        AddPrototype(spec);
        // The id is raised only after use, so prototype and person share it and the next case
        // registers a new one.
        Person* person = MakePerson(id++);
        ASSERT_NE(person->GetOrder(), nullptr);
        EXPECT_EQ(person->GetOrder()->GetKind(), c.personKind) << c.kind;
        EXPECT_EQ(person->GetOrder()->state, 9) << "the template's state is kept, kind " << c.kind;
        EXPECT_EQ(person->GetReflex().Kind(), c.reflex) << c.kind;
    }
}

TEST_F(OrderStepTest, StayAnimPausesBetweenIdleAnimations) {
    PrototypeSpec spec = PersonSpec(210);
    spec.orderKind = 2;
    // State 0, first animation at step 3, then the shortest and longest pause. Both are 50, so the
    // draw cannot change the result: 3 + 50 gives the 53 expected below.
    spec.orderRecord = {0, 3, 50, 50};
    AddPrototype(spec);
    Person* person = MakePerson(210);
    Step(*person, 2); // steps 1 and 2 come before the next animation
    EXPECT_EQ(person->GetReflex().Kind(), kReflexStand);
    EXPECT_EQ(person->GetMotionKind(), kMotionStay);
    Step(*person, 1); // step 3: the animation starts, the next one 50 steps later whatever is drawn
    const auto& order = static_cast<OrderStayAnim&>(*person->GetOrder());
    EXPECT_EQ(order.nextAnimStep, 53);
    EXPECT_EQ(person->GetReflex().Kind(), kReflexIdle);
    EXPECT_EQ(person->GetMotionKind(), kMotionDynStay);
}

TEST_F(OrderStepTest, StayAnimDrawsThePauseFromTheSharedSequence) {
    PrototypeSpec spec = PersonSpec(211);
    spec.orderKind = 2;
    spec.orderRecord = {0, 0, 10, 20};
    AddPrototype(spec);
    Person* person = MakePerson(211);
    // Seeded after the person is made, so that draws during its creation cannot shift the
    // sequence.
    GameRandom::Shared().Seed(7);
    // The same draw, worked by hand from the generator's formula.
    const std::uint32_t seed = 7u * 1103515245u + 12345u;
    // The unsigned product wraps at 32 bits to 3429651764. Its upper half is 52332, and keeping 15
    // bits leaves r = 19564.
    const std::int32_t r = static_cast<std::int32_t>((seed >> 16) & 0x7FFF);
    // The pause is 10 * 19564 / 32767 + 10, about 15.97, cut to 15. Counted from step 1, the next
    // animation is due at step 16.
    Step(*person, 1);
    EXPECT_EQ(static_cast<OrderStayAnim&>(*person->GetOrder()).nextAnimStep,
              1 + static_cast<std::int32_t>(10.0 * r / 32767.0 + 10));
}

class RocketTest : public OrderStepTest {
protected:
    // Makes a rocket with top speed 60 and acceleration 20, then sends it off through an order
    // update. The update is a local passed by address, so the flight has to work from values the
    // order copied. The scale is set to 2 so that a test can see the impact take it over, and the
    // recorded calls are cleared last so that a test counts only what the flight itself causes.
    Person* Launch(std::int32_t impact, const engine::Vec3& target) {
        PrototypeSpec spec = PersonSpec(220, 60.0f);
        spec.orderKind = 5;
        spec.orderRecord = {0, FloatBits(20.0f)};
        AddPrototype(spec);
        PrototypeSpec blast = PersonSpec(221);
        blast.classCode = 0x11000000u;
        AddPrototype(blast);
        Person* rocket = MakePerson(220);
        rocket->SetScale({2, 2, 2});
        RocketOrderUpdate update;
        update.flags = RocketOrderUpdate::kTarget | RocketOrderUpdate::kDirection | RocketOrderUpdate::kPrototype;
        update.target = target;
        update.direction = {0, 1, 0};
        update.prototype = impact;
        rocket->UpdateOrder(kOrderRocket, reinterpret_cast<std::intptr_t>(&update));
        world.calls.clear();
        return rocket;
    }
};

TEST_F(RocketTest, FliesSpeedingUpAndLeavesTheImpactAtTheTarget) {
    Person* rocket = Launch(221, {490, 0, 0});
    Step(*rocket, 1); // launch: the flight starts next step
    EXPECT_EQ(rocket->GetReflex().Kind(), kReflexMove);
    EXPECT_FLOAT_EQ(rocket->GetStoredPosition().x, 0.0f);
    // Speeds 20, 40, 60, 60, ...: at 20, 60, 120, ..., 420, then 480.
    const float expected[] = {20, 60, 120, 180, 240, 300, 360, 420};
    for (float x : expected) {
        Step(*rocket, 1);
        EXPECT_FLOAT_EQ(rocket->GetStoredPosition().x, x);
    }
    EXPECT_TRUE(world.CallsNamed("Create").empty());
    // 480: within 20 units of the target it stands, and the order, which
    // runs after the reflex in the same step, sees it standing.
    Step(*rocket, 1);
    EXPECT_EQ(rocket->GetReflex().Kind(), kReflexStand);
    const auto created = world.CallsNamed("Create");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].index, 221);
    // The entity made last is at the back of the list, so this must be read before anything else
    // is created.
    auto* impact = static_cast<Object*>(owned.back().get());
    // The impact sits at the target's 490 and not at the 480 where the rocket stopped. Its
    // direction and scale are the rocket's.
    EXPECT_FLOAT_EQ(impact->GetStoredPosition().x, 490.0f);
    EXPECT_FLOAT_EQ(impact->GetBasis()[0].y, 1.0f);
    EXPECT_FLOAT_EQ(impact->GetScale().x, 2.0f);
    const auto removed = world.CallsNamed("Remove");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].entity, rocket);
}

TEST_F(RocketTest, WithoutAnImpactPrototypeItIsOnlyRemoved) {
    // The first flight step covers 20 and leaves 10 to go, which is within the 20 units at which
    // the rocket stands.
    Person* rocket = Launch(0, {30, 0, 0});
    Step(*rocket, 2); // launch, then arrival and removal in one step
    EXPECT_TRUE(world.CallsNamed("Create").empty());
    EXPECT_EQ(world.CallsNamed("Remove").size(), 1u);
}

TEST_F(RocketTest, AnUpdateWithoutFlagsRelaunchesToTheSameTarget) {
    Person* rocket = Launch(0, {100, 0, 0});
    Step(*rocket, 2);
    ASSERT_EQ(rocket->GetOrder()->state, 1);
    // With no flags set, the update's own target is not taken and the old 100 stays; the state
    // still goes from 1 back to 0, which starts the launch anew.
    RocketOrderUpdate none;
    rocket->UpdateOrder(kOrderRocket, reinterpret_cast<std::intptr_t>(&none));
    EXPECT_EQ(rocket->GetOrder()->state, 0);
    EXPECT_FLOAT_EQ(static_cast<OrderRocket&>(*rocket->GetOrder()).target.x, 100.0f);
    // Another kind, or a person whose order is not a rocket, changes nothing.
    rocket->GetOrder()->state = 1;
    rocket->UpdateOrder(kOrderMonster, reinterpret_cast<std::intptr_t>(&none));
    EXPECT_EQ(rocket->GetOrder()->state, 1);
}

} // namespace
