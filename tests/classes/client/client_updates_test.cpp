// The entity and world updates 101, 104, 105, 108, 109, 117, 119 and 149,
// dispatched by a client whose world holds the sample game population.

#include "classes/client/client.h"
#include "classes/client/client_updates.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/entity_update_fixture.h"
#include "tests/support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>

using message_bytes::Bytes;
using message_bytes::Hex;
using message_bytes::Of;
using testing_support::GameWorldPopulation;
using update_messages::Changed;
using update_messages::ContainerAttached;
using update_messages::Created;
using update_messages::EntityReplaced;
using update_messages::ObjectMoved;
using update_messages::RobotWalk;
using update_messages::Teleportation;
using update_messages::VariableChanged;
using update_messages::WeaponUsed;

namespace {

using entity_update_testing::EntityUpdateTest;
using entity_update_testing::EventLog;
using entity_update_testing::kAmmunitionPrototype;
using entity_update_testing::kFlatScalePrototype;
using entity_update_testing::kHitEffectPrototype;
using entity_update_testing::kScaledPrototype;
using entity_update_testing::kWeaponKind;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own, since TEST_F
// names the suite after the class. Dispatch hands its messages to the client in the order listed,
// and several tests depend on that order.
class ClientUpdatesTest : public EntityUpdateTest {};

// ----- the writer

TEST_F(ClientUpdatesTest, TheWriterLaysOutEachMessageAsTheProtocolDoes) {
    // Numbers go out with the highest byte first, and negative ones in two's complement, so -2
    // reads fffffffe. Two messages change their length. A weapon use with shooter 0 leaves out the
    // hand byte, so its target follows the id at once, and a replacement with holder 0 ends after
    // the holder. With a holder it goes on with the kind in one byte, the second value in four and
    // the slot in two, as in 01 00000009 000a.
    const struct {
        Bytes written;
        const char* expected;
    } cases[] = {
        {Created(0x01020304, 1653, 0x21), "65 01020304 0675 21"},
        {VariableChanged(7, 0xA1B2C3D4u, -2), "95 00000007 a1b2c3d4 fffffffe"},
        {ObjectMoved(-1, 327, 0x1234), "75 ffffffff 0147 1234"},
        {RobotWalk(5101, 2, 3, 255), "68 000013ed 02 03 ff"},
        {WeaponUsed(0, 1, -1, 2, 300, 1654), "69 00000000 ffff 0002 012c 0676"},
        {WeaponUsed(5101, 1, 10, -10, 0, 0), "69 000013ed 01 000a fff6 0000 0000"},
        {EntityReplaced(5201, 0), "6c 00001451 00000000"},
        {EntityReplaced(5201, 5101, {1, 9, 10}), "6c 00001451 000013ed 01 00000009 000a"},
        {ContainerAttached(7001), "6d 00001b59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.written, Hex(c.expected)) << c.expected;
    }
}

// ----- 101 created entity

TEST_F(ClientUpdatesTest, ACreatedEntityTakesItsPrototypeAndServerId) {
    Dispatch({Created(9001, 0), Created(9002, GameWorldPopulation::kRobotPrototype)});
    Entity* object = ByServerId(9001);
    ASSERT_NE(object, nullptr);
    // Prototype 0 in the message does not fail as unknown; the entity gets the default prototype
    // instead.
    EXPECT_EQ(object->GetPrototype()->GetId(), EntityPrototype::kDefaultPrototypeIndex);
    Entity* robot = ByServerId(9002);
    ASSERT_NE(robot, nullptr);
    EXPECT_NE(AsRobot(robot), nullptr);
    EXPECT_EQ(robot->GetServerId(), 9002);
}

// Both entities really come into being, which the count by prototype shows, but neither id enters
// the server id map. No later update can therefore reach them by id.
TEST_F(ClientUpdatesTest, ServerIdsZeroAndMinusOneCreateUnreachableEntities) {
    const std::size_t before = EntitiesOf(EntityPrototype::kDefaultPrototypeIndex).size();
    const std::size_t mapped = client.worldManager->serverIds.size();
    Dispatch({Created(0, 0), Created(-1, 0)});
    EXPECT_EQ(EntitiesOf(EntityPrototype::kDefaultPrototypeIndex).size(), before + 2);
    EXPECT_EQ(client.worldManager->serverIds.size(), mapped);
    EXPECT_EQ(ByServerId(0), nullptr);
    EXPECT_EQ(ByServerId(-1), nullptr);
}

// Only the map entry moves. The older entity stays alive and keeps its own copy of the server id,
// so an entity's server id does not prove that a lookup by that id leads back to it.
TEST_F(ClientUpdatesTest, AMappedServerIdMovesToTheNewEntity) {
    Entity* old = population.crate;
    Dispatch({Created(GameWorldPopulation::kCrateServerId, GameWorldPopulation::kCratePrototype)});
    Entity* now = ByServerId(GameWorldPopulation::kCrateServerId);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old);
    EXPECT_FALSE(old->IsDeleted());
    EXPECT_EQ(old->GetServerId(), GameWorldPopulation::kCrateServerId);
}

TEST_F(ClientUpdatesTest, APrototypeOutsideTheTableIsConsumedWithoutAnEntity) {
    const std::size_t worldCount = world->entities.Size();
    const std::size_t activeCount = client.worldManager->entities.Size();
    // The last message is cut short: two bytes follow its id byte where four are needed for the
    // server id. It has to leave the queue like the two with unusable prototypes, since a message
    // kept there would be tried again.
    Dispatch({Created(9003, 12000), Created(9004, 4000), Hex("65 0000")});
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(ByServerId(9003), nullptr);
    EXPECT_EQ(ByServerId(9004), nullptr);
    EXPECT_EQ(world->entities.Size(), worldCount);
    // The counts of the world and of the manager are both compared, so an entity that was made and
    // then left without a server id would show up too.
    EXPECT_EQ(client.worldManager->entities.Size(), activeCount);
}

// ----- 149 variable changed

TEST_F(ClientUpdatesTest, AVariableChangeTellsTheActiveAndNoticesFreePoints) {
    auto* robot = population.robot;
    EventLog log(robot);
    robot->SetServerVar(vars::free_re_sp, 3, false);
    // The notice gives the gain and not the new total: 8 after 3 reads as 5 free points. The
    // variable 0x1234 is stored and reported to the observer all the same, but makes no chat line.
    Dispatch({VariableChanged(GameWorldPopulation::kRobotServerId, 0x1234, 77),
              VariableChanged(GameWorldPopulation::kRobotServerId, vars::free_re_sp, 8),
              VariableChanged(GameWorldPopulation::kRobotServerId, vars::free_re_sp, 8)});
    EXPECT_EQ(robot->GetServerVars().Get(0x1234), 77);
    EXPECT_EQ(robot->GetServerVars().Get(vars::free_re_sp), 8);
    EXPECT_NE(std::find(log.events.begin(), log.events.end(), EventLog::Event{36, 0x1234, 77}), log.events.end());
    // The second change of the same value is no change: one notice.
    const std::vector<ShownChatLine> chat = ShownChat(client.gameInterface);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].text, "Free points 5");
    EXPECT_EQ(chat[0].channel, Client::kNoticeChannel);
    EXPECT_EQ(chat[0].sender, "");
}

// ----- 117 object moved

TEST_F(ClientUpdatesTest, AScaledObjectStandsAtItsScaledHalfHeight) {
    for (auto [prototype, height] : {std::pair{kScaledPrototype, 25.0f}, std::pair{kFlatScalePrototype, 50.0f}}) {
        auto* object = static_cast<Object*>(world->CreateEntity(*GetPrototypeByIndex(prototype), 0));
        ASSERT_NE(object, nullptr);
        object->SetPosition(engine::Vec3(0.0f, 0.0f, 0.0f), true);
        object->EnterWorld();
        object->AddFlags(entity_flag::kOwnScale);
        // The prototype index makes the id different in each pass, so the second object does not
        // take over the first one's map entry.
        const std::int32_t serverId = 8000 + prototype;
        object->SetServerId(serverId);
        // Setting the server id on the object fills only its own field; the update finds its
        // target through the manager's map, so the entry has to be made as well.
        client.worldManager->SetEntityNetworkId(serverId, object);
        // Cells are 200 units wide, and the target is a cell's centre: 328 * 200 + 100 - 65,400
        // gives x = 300, and 327 in the same way gives y = 100.
        Dispatch({ObjectMoved(serverId, 328, 327)});
        // Cell (328, 327): 65,400 units and one and a half cells from the
        // origin at -65,400.
        EXPECT_FLOAT_EQ(object->GetStoredPosition().x, 300.0f) << prototype;
        EXPECT_FLOAT_EQ(object->GetStoredPosition().y, 100.0f) << prototype;
        EXPECT_FLOAT_EQ(object->GetStoredPosition().z, height) << prototype;
    }
}

TEST_F(ClientUpdatesTest, AMovedRobotFreesItsOldCellAndTakesTheNewOne) {
    *world->passability.CellAt(0.0f, 0.0f) &= ~cell_bit::kNoObject;
    *world->passability.CellAt(300.0f, 100.0f) |= cell_bit::kNoObject;
    // The other robot is moved first, into the very cell the second message names. It frees its
    // old cell at (600, 0) and clears the bit on the new one; the second move goes through
    // although the cell is already taken, since an object move does not ask whether it is free.
    Dispatch({ObjectMoved(GameWorldPopulation::kOtherRobotServerId, 328, 327),
              ObjectMoved(GameWorldPopulation::kRobotServerId, 328, 327)});
    EXPECT_FLOAT_EQ(population.robot->GetStoredPosition().x, 300.0f);
    EXPECT_EQ(CellBits(300.0f, 100.0f) & cell_bit::kNoObject, 0);
    EXPECT_NE(CellBits(0.0f, 0.0f) & cell_bit::kNoObject, 0);
    EXPECT_NE(CellBits(600.0f, 0.0f) & cell_bit::kNoObject, 0);
}

// ----- 104 robot walk

TEST_F(ClientUpdatesTest, AWalkSendsTheRobotToTheNeighbouringCellCentre) {
    // The robot stands at (0, 0), in the cell whose centre is (100, 100), and targets are counted
    // from that centre. Directions 0 and 2 lead one cell away, while 8 and the out-of-range 200
    // keep to the current cell.
    const struct {
        std::uint8_t direction;
        float x;
        float y;
    } cases[] = {
        {0, 100.0f, 300.0f}, // +y
        {2, 300.0f, 100.0f}, // +x
        {8, 100.0f, 100.0f}, // the current cell
        {200, 100.0f, 100.0f},
    };
    for (const auto& c : cases) {
        // A walk puts the robot on the watch list, and a watched robot can count as busy, which
        // would leave the next walk waiting in the queue. Flag and list are cleared together so
        // that they agree.
        population.robot->ClearFlags(entity_flag::kWatched);
        client.GetInterface().watchList.clear();
        Dispatch({RobotWalk(GameWorldPopulation::kRobotServerId, c.direction, 2, 51)});
        const Reflex& reflex = population.robot->GetReflex();
        EXPECT_EQ(reflex.Kind(), kReflexMove) << int(c.direction);
        EXPECT_FLOAT_EQ(reflex.Float(Reflex::kTargetX), c.x) << int(c.direction);
        EXPECT_FLOAT_EQ(reflex.Float(Reflex::kTargetY), c.y) << int(c.direction);
        // The message carries the speed as a whole part and a fraction in 255ths: 2 + 51 / 255 =
        // 2.2.
        EXPECT_FLOAT_EQ(reflex.Float(Reflex::kSpeed), 2.2f) << int(c.direction);
        EXPECT_EQ(reflex.Int(Reflex::kAccel), 0);
        EXPECT_TRUE(population.robot->HasFlag(entity_flag::kWatched));
        // The robot's cell is given back before the target is taken: a
        // walk within the cell ends with it taken.
        EXPECT_EQ(CellBits(c.x, c.y) & cell_bit::kNoObject, 0) << int(c.direction);
        if (c.x != 100.0f || c.y != 100.0f) {
            EXPECT_NE(CellBits(0.0f, 0.0f) & cell_bit::kNoObject, 0) << int(c.direction);
        }
    }
}

TEST_F(ClientUpdatesTest, AWalkOfABusyRobotWaitsWhileAChangeGoesAhead) {
    client.GetInterface().WatchEntity(*population.otherRobot);
    // A watched robot that counts as busy may first be given one extra step. Marking that step as
    // done keeps it busy for certain, so the walk has to wait.
    population.otherRobot->SetExtraStepDone(true);
    NetBitStream change = Changed(GameWorldPopulation::kOtherRobotServerId, 0x04 | 0x08);
    change.WriteUInt16(77);
    // The walk is sent first, yet the change takes effect while the walk stays queued: a waiting
    // message does not block a later one of another kind for the same robot.
    Dispatch({RobotWalk(GameWorldPopulation::kOtherRobotServerId, 2, 1, 0), Of(change)});
    EXPECT_EQ(population.otherRobot->GetHitPoints(), 77);
    ASSERT_EQ(client.packetQueue.size(), 1u);
    EXPECT_NE(population.otherRobot->GetReflex().Kind(), kReflexMove);
    // Once the robot is no longer watched, the next dispatch takes the walk that was kept; nothing
    // has to be sent again.
    client.GetInterface().UnwatchEntity(*population.otherRobot);
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(population.otherRobot->GetReflex().Kind(), kReflexMove);
}

TEST_F(ClientUpdatesTest, ThePlayersWalkRecordsItsSpeedAndGivesTheContainerBack) {
    EnterAsPlayer();
    client.connectionState = Client::kInGame;
    Interface& ui = client.GetInterface();
    // The container has to be fully attached first, because the walk then starts giving it back.
    // The state reached is that of a detach asked for, not of one already carried out.
    ui.container.Attach(*population.crate, false);
    ui.container.NotifyAttached(*population.crate);
    Dispatch({RobotWalk(GameWorldPopulation::kRobotServerId, 2, 4, 0)});
    EXPECT_FLOAT_EQ(ui.walkingSpeed, 4.0f);
    EXPECT_EQ(ui.lastMoveTimeMs, client.GetWorldClock().steppedTimeMs);
    EXPECT_EQ(ui.container.GetState(), Container::kDetachAsked);
    EXPECT_EQ(population.robot->GetReflex().Kind(), kReflexMove);
}

TEST_F(ClientUpdatesTest, AHeldOrImmobileRobotDoesNotWalk) {
    // The flag is added to those the prototype already has. The walk is used up rather than kept
    // for later, and the robot does not even get watched.
    population.otherRobot->GetPrototype()->SetFlags(population.otherRobot->GetPrototype()->GetFlags() |
                                                    prototype_flag::kNeverDead);
    Dispatch({RobotWalk(GameWorldPopulation::kOtherRobotServerId, 2, 1, 0)});
    EXPECT_NE(population.otherRobot->GetReflex().Kind(), kReflexMove);
    EXPECT_FALSE(population.otherRobot->HasFlag(entity_flag::kWatched));
    EXPECT_TRUE(client.packetQueue.empty());
}

TEST_F(ClientUpdatesTest, ASelectedRobotWalkingIntoShelterFarAwayIsNoLongerSelected) {
    EnterAsPlayer();
    // The other robot stands in cell (330, 327), centre (700, 100); a step
    // toward +x ends 905 units from the player's robot.
    const struct {
        bool shelterAhead;
        bool shelterHere;
        bool selected;
    } cases[] = {{true, false, false}, {false, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        Interface& ui = client.GetInterface();
        population.otherRobot->ClearFlags(entity_flag::kWatched);
        ui.watchList.clear();
        ui.SelectObject(population.otherRobot->GetId());
        std::uint16_t& ahead = *world->passability.CellAt(900.0f, 100.0f);
        std::uint16_t& here = *world->passability.CellAt(700.0f, 100.0f);
        // Each case sets or clears the bit explicitly, because the cells keep what the previous
        // case wrote.
        ahead = c.shelterAhead ? (ahead | 0x8000) : (ahead & ~0x8000);
        here = c.shelterHere ? (here | 0x8000) : (here & ~0x8000);
        Dispatch({RobotWalk(GameWorldPopulation::kOtherRobotServerId, 2, 1, 0)});
        EXPECT_EQ(ui.GetSelectedObjectId() != 0, c.selected) << c.shelterAhead << c.shelterHere;
    }
}

// ----- IsEntityBusy

TEST_F(ClientUpdatesTest, AWatchedPersonIsForcedOnceAStepBeforeItCountsAsBusy) {
    Robot& robot = *population.otherRobot;
    EXPECT_FALSE(IsEntityBusy(robot));
    client.GetInterface().WatchEntity(robot);
    robot.SetReflex(Reflex::OfKind(kReflexStand));
    EXPECT_TRUE(IsEntityBusy(robot));
    EXPECT_TRUE(robot.IsExtraStepDone());
    // Forced already: no second run in the same step.
    robot.SetMotion(kMotionNone, 1);
    EXPECT_TRUE(IsEntityBusy(robot));
    EXPECT_TRUE(IsEntityBusy(*population.crate) == population.crate->HasFlag(entity_flag::kWatched));
    client.GetInterface().WatchEntity(*population.crate);
    EXPECT_TRUE(IsEntityBusy(*population.crate));
}

// ----- 105 used weapon

TEST_F(ClientUpdatesTest, AHitWithoutAShooterLandsLiftedByTheSharedSeed) {
    GameRandom::Shared().Seed(12345);
    // The draw, worked out from the generator's definition.
    const std::uint32_t next = 12345u * 1103515245u + 12345u;
    const float lift = static_cast<float>((next >> 16) & 0x7FFF) * 100.0f / 32767.0f;
    const std::size_t before = EntitiesOf(kHitEffectPrototype).size();
    Dispatch({WeaponUsed(0, 0, 30, -20, 5, GameWorldPopulation::kWeaponPrototype)});
    // The seed has moved on by exactly one step, so the hit draws a single number. A second draw
    // would shift the results of everything that shares this generator.
    EXPECT_EQ(GameRandom::Shared().GetSeed(), next);
    const std::vector<Object*> effects = EntitiesOf(kHitEffectPrototype);
    ASSERT_EQ(effects.size(), before + 1);
    const engine::Vec3 at = effects.back()->GetStoredPosition();
    // The message gives x and y in tens of units, so 30 and -20 become 300 and -200. The height is
    // sent in single units and only gets the lift added.
    EXPECT_FLOAT_EQ(at.x, 300.0f);
    EXPECT_FLOAT_EQ(at.y, -200.0f);
    EXPECT_FLOAT_EQ(at.z, 5.0f + lift);
}

TEST_F(ClientUpdatesTest, AnUnknownOrNonItemWeaponIsConsumedWithoutAnything) {
    GameRandom::Shared().Seed(99);
    Dispatch({WeaponUsed(0, 0, 1, 1, 1, 4000), WeaponUsed(0, 0, 1, 1, 1, GameWorldPopulation::kRobotPrototype)});
    EXPECT_TRUE(client.packetQueue.empty());
    // An unchanged seed shows that both weapons are turned away before the random lift is drawn:
    // 4000 names no prototype, and the robot's prototype is no item.
    EXPECT_EQ(GameRandom::Shared().GetSeed(), 99u);
    EXPECT_TRUE(EntitiesOf(kHitEffectPrototype).empty());
}

TEST_F(ClientUpdatesTest, AShooterGetsAShotReflexTowardTheTarget) {
    Dispatch(
        {WeaponUsed(GameWorldPopulation::kOtherRobotServerId, 1, 12, 34, 56, GameWorldPopulation::kWeaponPrototype)});
    const Reflex& reflex = population.otherRobot->GetReflex();
    ASSERT_EQ(reflex.Kind(), kReflexShoot);
    EXPECT_EQ(reflex.Int(Reflex::kWeapon), GameWorldPopulation::kWeaponPrototype);
    // The target takes up three words in a row, with x and y multiplied by ten as for a hit
    // without a shooter. The height stays at exactly 56, so no random lift is added here.
    EXPECT_FLOAT_EQ(reflex.Float(Reflex::kShotTargetX), 120.0f);
    EXPECT_FLOAT_EQ(reflex.Float(Reflex::kShotTargetX + 1), 340.0f);
    EXPECT_FLOAT_EQ(reflex.Float(Reflex::kShotTargetX + 2), 56.0f);
    EXPECT_EQ(reflex.words[Reflex::kShotFlags] & Reflex::kFirstSide, Reflex::kFirstSide);
    EXPECT_TRUE(population.otherRobot->HasFlag(entity_flag::kWatched));
}

TEST_F(ClientUpdatesTest, ThePlayersShotSpendsMatchingAmmunitionElseTheWeaponsCharge) {
    EnterAsPlayer();
    auto* ammunition = static_cast<Item*>(world->CreateEntity(*GetPrototypeByIndex(kAmmunitionPrototype), 0));
    ASSERT_NE(ammunition, nullptr);
    ammunition->SetAmmo(5);
    // Slot 14 feeds the weapon in slot 8, and slot 15, which stays empty, would feed the one in
    // slot 9. The ammunition therefore serves only one of the two hands.
    population.robot->AttachToSlot(SlotRecord{kSlotKindInstalled, 14, 0, population.robot->GetId()}, *ammunition);
    auto* weapon1 = static_cast<Item*>(population.weapon1);
    auto* weapon2 = static_cast<Item*>(population.weapon2);
    const std::uint16_t charges = weapon1->GetAmmo();
    // Each shot leaves the robot watched, so the watch is cleared before the next one; otherwise
    // the message could wait in the queue and no charge would be spent.
    auto shoot = [&](std::uint8_t hand) {
        population.robot->ClearFlags(entity_flag::kWatched);
        client.GetInterface().watchList.clear();
        Dispatch(
            {WeaponUsed(GameWorldPopulation::kRobotServerId, hand, 0, 0, 0, GameWorldPopulation::kWeaponPrototype)});
    };
    shoot(1); // slot 8, fed by slot 14
    EXPECT_EQ(ammunition->GetAmmo(), 4);
    EXPECT_EQ(weapon1->GetAmmo(), charges);
    shoot(0); // slot 9, nothing in slot 15
    EXPECT_EQ(weapon2->GetAmmo(), charges - 1);
    // The change is made to the prototype, so the item still lies in the right slot with 4 rounds
    // but no longer matches the weapon's kind.
    static_cast<ItemPrototype*>(ammunition->GetPrototype())->block.weaponKind = kWeaponKind + 1;
    shoot(1); // another ammunition type: the weapon's own charge
    EXPECT_EQ(ammunition->GetAmmo(), 4);
    EXPECT_EQ(weapon1->GetAmmo(), charges - 1);
}

// ----- 108 replaced entity and 109 attached container

TEST_F(ClientUpdatesTest, AReplacedEntityGoesIntoItsHoldersSlotOrBackToTheWorld) {
    Item& item = *static_cast<Item*>(population.weapon1);
    // Holder 0 means no holder. The item's record goes back to its empty form with slot -1, and
    // the robot's slot 8 is emptied too, so both sides of the link stay in step.
    Dispatch({EntityReplaced(GameWorldPopulation::kWeapon1ServerId, 0)});
    EXPECT_EQ(item.GetSlot(), (SlotRecord{0, -1, 0, 0}));
    EXPECT_EQ(population.robot->GetSlots()[8], 0u);
    // Slots are counted from 1 in the message and from 0 in the game, so 10 lands in slot 9. The
    // record names the holder by its local id and not by the server id that was sent.
    Dispatch({EntityReplaced(GameWorldPopulation::kWeapon1ServerId, GameWorldPopulation::kOtherRobotServerId,
                             {kSlotKindInstalled, 3, 10})});
    EXPECT_EQ(item.GetSlot(), (SlotRecord{kSlotKindInstalled, 9, 3, population.otherRobot->GetId()}));
    EXPECT_EQ(population.otherRobot->GetSlots()[9], item.GetId());
}

TEST_F(ClientUpdatesTest, ASlotOutsideTheHoldersSlotsOrAnUnknownHolderIsRefused) {
    Item& item = *static_cast<Item*>(population.weapon1);
    const SlotRecord before = item.GetSlot();
    // Slot 0 would become -1, and one more than the slot count would become the first index past
    // the end. Together with the holder that does not exist, these leave the item where it was,
    // and each message is still taken off the queue.
    Dispatch({EntityReplaced(GameWorldPopulation::kWeapon1ServerId, GameWorldPopulation::kOtherRobotServerId,
                             {kSlotKindInstalled, 0, 0}),
              EntityReplaced(GameWorldPopulation::kWeapon1ServerId, GameWorldPopulation::kOtherRobotServerId,
                             {kSlotKindInstalled, 0, kRobotSlotCount + 1}),
              EntityReplaced(GameWorldPopulation::kWeapon1ServerId, 4242, {kSlotKindInstalled, 0, 3})});
    EXPECT_EQ(item.GetSlot(), before);
    EXPECT_TRUE(client.packetQueue.empty());
}

TEST_F(ClientUpdatesTest, ThePlayersReplacedRobotForgetsTheHeldMovementKeys) {
    EnterAsPlayer();
    // A key held while the robot is replaced must not go on steering it afterwards, so the update
    // clears the key state.
    client.GetInterface().moveKeys.up = true;
    Dispatch({EntityReplaced(GameWorldPopulation::kRobotServerId, 0)});
    EXPECT_FALSE(client.GetInterface().moveKeys.up);
}

TEST_F(ClientUpdatesTest, AnAttachedContainerIsWatchedAndAnnounced) {
    Container& container = client.GetInterface().container;
    EventLog log(&container);
    // The second id belongs to no entity and is passed over without a trace: the log below holds
    // one event, from the crate.
    Dispatch({ContainerAttached(GameWorldPopulation::kCrateServerId), ContainerAttached(4242)});
    EXPECT_EQ(container.GetState(), Container::kAttached);
    EXPECT_TRUE(container.HasEntityObserver());
    EXPECT_EQ(log.events, (std::vector<EventLog::Event>{{Container::kEventAttached, 0, 0}}));
}

// ----- 119 teleportation

TEST_F(ClientUpdatesTest, ATeleportationEmptiesTheWorldNamesTheNextAndDropsWhatFollows) {
    testing_support::InstallRecordingDialogs(*client.dialogSystem, temp.file("dialogs"), {"Teleportation", "Game"});
    std::vector<std::string> loads;
    WorldLoadTasks tasks;
    // Records the name of the front world instead of loading it, so the test can tell both whether
    // a load was asked for and for which world.
    tasks.enqueue = [&loads, this](auto, auto, auto, void*) {
        loads.push_back(client.worldManager->worlds.front().name);
    };
    client.worldManager->SetLoadTasks(std::move(tasks));
    EnterAsPlayer();
    client.connectionState = Client::kInGame;
    client.dialogSystem->OpenDialog("Game");
    // Values the teleportation must overwrite; had the camera kept its defaults, a missing reset
    // of the eye or the vertical speed could pass unnoticed.
    client.GetInterface().camera.eye = engine::Vec3(5.0f, 5.0f, 5.0f);
    client.GetInterface().camera.verticalSpeed = 3.0f;
    // The two messages behind the teleportation are in the same batch and meant for the world
    // being left. They have to vanish with it: 9100 must not appear, and the walk must not stay
    // queued for the next world.
    Dispatch({Teleportation("Other", 9, 5001, 5101, 10.0f, 20.0f), Created(9100, 0), RobotWalk(5101, 2, 1, 0)});
    testing_support::RestoreSearchPaths();

    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(ByServerId(9100), nullptr);
    EXPECT_EQ(client.worldManager->entities.Size(), 0u);
    // The teleportation screen loads the world, after it has flushed the old one's work.
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(client.player.worldName, "Other");
    EXPECT_EQ(client.player.worldId, 9u);
    // The connection falls back from being in the game to being logged in, and reception is not
    // left paused, so messages for the next world can come in.
    EXPECT_EQ(client.GetConnectionState(), Client::kLoggedIn);
    EXPECT_FALSE(client.receivePaused.load());
    const Interface& ui = client.GetInterface();
    EXPECT_EQ(client.player.heroServerId, GameWorldPopulation::kHeroServerId);
    EXPECT_EQ(client.player.inGameState, Interface::kNotInGame);
    EXPECT_FLOAT_EQ(ui.camera.firstValue, 79.2f);
    EXPECT_FLOAT_EQ(ui.camera.fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(ui.camera.eye.x, -200.0f);
    EXPECT_FLOAT_EQ(ui.camera.eye.y, 0.0f);
    EXPECT_FLOAT_EQ(ui.camera.eye.z, client.worldManager->cameraHeight);
    EXPECT_FLOAT_EQ(ui.camera.verticalSpeed, 0.0f);
    EXPECT_GT(ui.camera.forward.x, 0.0f);
    EXPECT_FALSE(client.dialogSystem->IsDialogOpen("Game"));
    EXPECT_TRUE(client.dialogSystem->IsDialogOpen("Teleportation"));
}

} // namespace
