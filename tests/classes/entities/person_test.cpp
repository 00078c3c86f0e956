/*
 * Checks what a person adds to the entity below it: the prototype's speed, attachment and order
 * template, attached entities that follow it, the colour and trafaret parts of an update, death,
 * copying, a change of prototype, and drawing. A test registers prototypes by number first,
 * because persons and robots are built from them, and then reads back fields or the calls that the
 * fixture's world recorded. Server variables arrive either one at a time through SetServerVar or
 * packed in a stream through ReadUpdate. Attached entities are held by id and looked up at each
 * use, so several tests deal with which table an id belongs to and when it leaves the list.
 */
#include "classes/entities/person.h"

#include "classes/common/net_bit_stream.h"
#include "classes/entities/file_read.h"
#include "classes/entities/hero.h"
#include "classes/entities/var_id.h"
#include "tests/classes/entities/person_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using entity_fixtures::EntitySpec;
using entity_fixtures::PrototypeSpec;

// A robot that records the text colour notifications with their old values.
class LabelledRobot : public RobotDouble {
public:
    void TextColorChanged(std::uint32_t old) override { notices.push_back({"text", old}); }
    void OutlineColorChanged(std::uint32_t old) override { notices.push_back({"outline", old}); }
    // Switched by the test, so that the own group's colour can be tried as the last choice for the
    // tint.
    bool IsOwnGroup() const override { return ownGroup; }
    std::vector<std::pair<std::string, std::uint32_t>> notices;
    bool ownGroup = false;
};

TEST_F(PersonTest, PrototypeRecordReadsSpeedAttachmentAndOrder) {
    PrototypeSpec spec = PersonSpec(100, 12.5f);
    spec.attachedPrototype = 77;
    spec.orderKind = 3;
    spec.orderRecord = {2, 7, FloatBits(0.5f), 10, 20, 30};
    auto* prototype = static_cast<PersonPrototype*>(AddPrototype(spec));
    EXPECT_EQ(prototype->speed, 12.5f);
    EXPECT_EQ(prototype->attachedPrototype, 77);
    ASSERT_EQ(prototype->order->GetKind(), kOrderMonster);
    // The 7 in the record gives way to 10, but its word is still consumed, so the target index 30
    // is found in its place.
    EXPECT_EQ(static_cast<OrderMonster&>(*prototype->order).counter, 10);
    EXPECT_EQ(static_cast<OrderMonster&>(*prototype->order).targetIndex, 30);

    // Cut before the order kind: the template stays the plain order.
    entity_fixtures::ByteWriter writer;
    entity_fixtures::WritePrototypeRecord(writer, spec);
    // The order kind and the six record words make seven 32-bit words, so dropping 28 bytes ends
    // the record right behind the attached prototype.
    std::unique_ptr<EntityPrototype> cut = LoadPrototype(spec, writer.Size() - 4 * 7);
    auto& shortPrototype = static_cast<PersonPrototype&>(*cut);
    EXPECT_EQ(shortPrototype.attachedPrototype, 77);
    ASSERT_NE(shortPrototype.order, nullptr);
    EXPECT_EQ(shortPrototype.order->GetKind(), kOrderPlain);

    // The stat of a person adds the prototype's speed and hit points.
    Person* person = MakePerson(100);
    // A base of 1 becomes 1 + 12.5 = 13.5 for the speed and 1 + 100 = 101 for the hit points. Stat
    // 3 gets nothing from the prototype and stays 1.
    EXPECT_FLOAT_EQ(person->GetStat(2, 1.0f, true), 13.5f);
    EXPECT_FLOAT_EQ(person->GetStat(kStatMaxHitPoints, 1.0f, true), 101.0f);
    EXPECT_FLOAT_EQ(person->GetStat(3, 1.0f, true), 1.0f);
}

TEST_F(PersonTest, EntityRecordCarriesTheOrderExceptForHeroes) {
    AddPrototype(PersonSpec(101));
    PrototypeSpec heroSpec = PersonSpec(102);
    heroSpec.classCode = 0x11111000u;
    AddPrototype(heroSpec);
    const struct {
        std::uint32_t classCode;
        std::int32_t prototype;
        std::int32_t orderKind;
    } cases[] = {{class_code::kPerson, 101, kOrderTurret}, {class_code::kHero, 102, kOrderPlain}};
    for (const auto& c : cases) {
        EntitySpec spec;
        spec.classCode = c.classCode;
        spec.prototypeIndex = c.prototype;
        spec.hitPoints = 5;
        spec.orderKind = kOrderTurret;
        spec.orderRecord = {3, 1234};
        entity_fixtures::ByteWriter writer;
        entity_fixtures::WriteEntityRecord(writer, spec);
        FileReader reader;
        SetReaderBytes(reader, writer.Bytes());
        std::unique_ptr<Entity> entity = AbstractFactory::Instance().CreateEntity(c.classCode);
        entity->Load(reader);
        // Both classes must end exactly at the record's end; otherwise whatever follows in a file
        // would be read from the wrong place.
        EXPECT_EQ(reader.GetPosition(), reader.GetSize()) << std::hex << c.classCode;
        auto& person = static_cast<Person&>(*entity);
        ASSERT_NE(person.GetOrder(), nullptr);
        EXPECT_EQ(person.GetOrder()->GetKind(), c.orderKind) << std::hex << c.classCode;
        if (c.orderKind == kOrderTurret) {
            EXPECT_EQ(person.GetOrder()->state, 3);
            EXPECT_EQ(static_cast<OrderTurret&>(*person.GetOrder()).attackRadius, 1234);
        }
    }
}

TEST_F(PersonTest, PlacesOutsideTheWorldAndTinyScalesChangeNothing) {
    AddPrototype(PersonSpec(103));
    Person* person = MakePerson(103);
    person->SetPosition({10, 20, 0}, true);
    // The move is refused as a whole: the earlier x of 10 stays and no MoveIndex call is made, so
    // the person and the world's index still agree.
    EXPECT_FALSE(person->SetPositionAndOrientation({70000, 0, 0}, IdentityBasis(), false));
    EXPECT_FLOAT_EQ(person->GetStoredPosition().x, 10.0f);
    EXPECT_TRUE(world.CallsNamed("MoveIndex").empty());

    // Set by hand to look like a finished render state, so that a later 0 shows a rebuild was
    // asked for. A difference of 0.00005 is too small and leaves both this mark and the own-scale
    // flag; 1.5 on a single axis is enough to clear both.
    person->GetRenderEntity().built = 1;
    person->AddFlags(entity_flag::kOwnScale);
    person->SetScale({1.00005f, 1.00005f, 1.00005f});
    EXPECT_EQ(person->GetRenderEntity().built, 1);
    EXPECT_TRUE(person->HasFlag(entity_flag::kOwnScale));
    person->SetScale({1.5f, 1.0f, 1.0f});
    EXPECT_EQ(person->GetRenderEntity().built, 0);
    EXPECT_FALSE(person->HasFlag(entity_flag::kOwnScale));
    EXPECT_FLOAT_EQ(person->GetScale().x, 1.5f);
}

TEST_F(PersonTest, EveryFourthStepClearsTheExtraStepMark) {
    AddPrototype(PersonSpec(104));
    Person* person = MakePerson(104);
    // The next step is number 12, a multiple of 4, and clears the mark. Step 13 is not, so a mark
    // set before it survives.
    Step(*person, 11);
    person->SetExtraStepDone(true);
    Step(*person, 1);
    EXPECT_EQ(person->GetStepCount(), 12);
    EXPECT_FALSE(person->IsExtraStepDone());
    person->SetExtraStepDone(true);
    Step(*person, 1);
    EXPECT_TRUE(person->IsExtraStepDone());
}

class AttachedTest : public PersonTest {
protected:
    // Prototype 110 names 111 as its attachment, so making a person from 110 also creates an
    // entity from 111, which the tests handle as an Object.
    void SetUp() override {
        PersonTest::SetUp();
        PrototypeSpec carrier = PersonSpec(110);
        carrier.attachedPrototype = 111;
        AddPrototype(carrier);
        PrototypeSpec flare = PersonSpec(111);
        flare.classCode = 0x11000000u;
        AddPrototype(flare);
    }
};

TEST_F(AttachedTest, AttachedEntitiesFollowThePerson) {
    Person* person = MakePerson(110);
    ASSERT_EQ(person->GetAttachedIds().size(), 1u);
    // The person keeps ids and not pointers, so an entity that has gone away shows up as a failed
    // lookup.
    auto* attached = static_cast<Object*>(GetEntityServices().getEntityById(person->GetAttachedIds()[0]));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->GetPrototype()->GetId(), 111);

    person->SetPosition({300, 400, 0}, false);
    EXPECT_FLOAT_EQ(attached->GetStoredPosition().x, 300.0f);
    person->SetDirection({0, 1, 0}, false);
    EXPECT_FLOAT_EQ(attached->GetBasis()[0].y, 1.0f);
    person->SetScale({2, 2, 2});
    EXPECT_FLOAT_EQ(attached->GetScale().z, 2.0f);
    person->SetPositionAndOrientation({50, 60, 0}, IdentityBasis(), true);
    EXPECT_FLOAT_EQ(attached->GetStoredPosition().y, 60.0f);

    // Removed entities are skipped; a destroyed one leaves the lists.
    attached->AddFlags(entity_flag::kDeleted);
    // The flagged entity keeps the x of 50 from the move before, while the person itself goes to
    // 1.
    person->SetPosition({1, 1, 0}, true);
    EXPECT_FLOAT_EQ(attached->GetStoredPosition().x, 50.0f);
    // Sent by hand in place of a real destruction. The object word carries the entity, which is
    // how the person can tell what to drop from its list.
    attached->Notify(kEventDestroyed, ToNotifyWord(attached), 0);
    EXPECT_TRUE(person->GetAttachedIds().empty());
}

TEST_F(AttachedTest, LeavingTheWorldRemovesTheAttachedEntities) {
    Person* person = MakePerson(110);
    Entity* attached = GetEntityServices().getEntityById(person->GetAttachedIds()[0]);
    person->LeaveWorld();
    const auto removed = world.CallsNamed("Remove");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].entity, attached);
    // Its watcher is gone: its destruction no longer reaches the person.
    attached->Notify(kEventDestroyed, ToNotifyWord(attached), 0);
    // Leaving the world drops the watchers but not the ids, so the list still holds its one entry.
    EXPECT_EQ(person->GetAttachedIds().size(), 1u);
}

TEST_F(AttachedTest, APrototypeThatAttachesItselfStopsAtTheNestingLimit) {
    // 112 attaches 113 and 113 attaches 112, so without a limit making either of them would never
    // end. The limit bounds the nested creations, and its count has to return to zero afterwards
    // or the second person would get fewer.
    PrototypeSpec loop = PersonSpec(112);
    loop.attachedPrototype = 113;
    AddPrototype(loop);
    PrototypeSpec back = PersonSpec(113);
    back.attachedPrototype = 112;
    AddPrototype(back);
    MakePerson(112);
    EXPECT_EQ(world.CallsNamed("Create").size(), static_cast<std::size_t>(Person::kMaxAttachDepth));
    world.calls.clear();
    MakePerson(113);
    EXPECT_EQ(world.CallsNamed("Create").size(), static_cast<std::size_t>(Person::kMaxAttachDepth))
        << "the count starts again for the next person";
}

// The prototype names an attachment, so the empty list comes from the hero's class and not from a
// lack of anything to create.
TEST_F(AttachedTest, HeroesCreateNoAttachedEntities) {
    PrototypeSpec hero = PersonSpec(114);
    hero.classCode = 0x11111000u;
    hero.attachedPrototype = 111;
    AddPrototype(hero);
    Person* person = MakePerson(114);
    EXPECT_TRUE(person->GetAttachedIds().empty());
    EXPECT_TRUE(world.CallsNamed("Create").empty());
}

// The parts of an update that come before the person's own: nation, hit
// points and the server variables.
void WriteActiveUpdate(NetBitStream& stream, const std::vector<std::pair<std::uint32_t, std::int32_t>>& vars) {
    stream.WriteUInt8(2);  // nation
    stream.WriteInt32(90); // hit points
    // The count goes out as one byte, so a list can hold at most 255 pairs.
    stream.WriteUInt8(static_cast<std::uint8_t>(vars.size()));
    for (const auto& [id, value] : vars) {
        stream.WriteInt32(static_cast<std::int32_t>(id));
        stream.WriteInt32(value);
    }
}

// Writes a count byte and then 11 bytes for each part, in the order the robot's update reads them.
// Ids and coordinates are cut to 16 bits: an x of -100 goes out as 65436 and has to be read back
// as signed, while the id 65535 has to stay positive.
void WriteTrafaret(NetBitStream& stream, const std::vector<TrafaretPart>& parts) {
    stream.WriteUInt8(static_cast<std::uint8_t>(parts.size()));
    for (const TrafaretPart& part : parts) {
        stream.WriteUInt16(static_cast<std::uint16_t>(part.prototypeId));
        stream.WriteUInt8(part.tintR);
        stream.WriteUInt8(part.tintG);
        stream.WriteUInt8(part.tintB);
        stream.WriteUInt16(static_cast<std::uint16_t>(part.x));
        stream.WriteUInt16(static_cast<std::uint16_t>(part.y));
        stream.WriteUInt8(part.turns);
        stream.WriteUInt8(part.count);
    }
}

TEST_F(PersonTest, UpdateReadsColoursAndTheRobotsTrafaret) {
    AddPrototype(PersonSpec(120));
    const std::vector<std::pair<std::uint32_t, std::int32_t>> colours = {
        {vars::color_rgba, 0x11223344}, {vars::color_rgba_flash, 0x55},      {vars::color_main_rgba, 0x0000FF00},
        {vars::color_deco2_rgba, 7},    {vars::color_text_rgba, 0x7F00FFFF}, {vars::color_text_rgba_outline, 0x12}};
    const std::vector<TrafaretPart> parts = {{612, 200, 0, 0, -100, 300, 1, 1}, {65535, 0, 0, 200, 5, 6, 3, 4}};

    RobotDouble* robot = MakeRobot(120);
    NetBitStream stream;
    WriteActiveUpdate(stream, colours);
    WriteTrafaret(stream, parts);
    robot->ReadUpdate(stream, 0x10 | 0x20);
    EXPECT_FALSE(stream.IsFailed());
    // No bits left over and no failure together show that the reader's layout matches the two
    // writers above.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    EXPECT_EQ(robot->GetColorRgba(), 0x11223344u);
    EXPECT_EQ(robot->GetColorRgbaFlash(), 0x55u);
    // Slot 3 takes the main colour and slot 5 the second deco colour. Slot 0 was not sent and
    // stays 0.
    EXPECT_EQ(robot->GetColorOverrides()[3], 0x0000FF00u);
    EXPECT_EQ(robot->GetColorOverrides()[5], 7u);
    EXPECT_EQ(robot->GetColorOverrides()[0], 0u);
    EXPECT_EQ(robot->GetTextColor(), 0x7F00FFFFu);
    EXPECT_EQ(robot->GetTextOutlineColor(), 0x12u);
    EXPECT_EQ(robot->GetTrafaretParts(), parts);

    // A list cut short keeps the one before.
    NetBitStream cut;
    WriteActiveUpdate(cut, {});
    // The count announces two parts, but the stream ends after the first one's id. The robot
    // therefore must not replace its list before the whole of the new one has been read.
    cut.WriteUInt8(2);
    cut.WriteUInt16(5);
    robot->ReadUpdate(cut, 0x10 | 0x20);
    EXPECT_EQ(robot->GetTrafaretParts(), parts);

    // Other persons have no trafaret in their update.
    Person* person = MakePerson(120);
    NetBitStream plain;
    WriteActiveUpdate(plain, colours);
    WriteTrafaret(plain, parts);
    person->ReadUpdate(plain, 0x10 | 0x20);
    EXPECT_TRUE(person->GetTrafaretParts().empty());
    // The person stops after the variables and leaves the trafaret bytes unread; the colour still
    // arrives because it comes before them.
    EXPECT_GT(plain.GetNumberOfUnreadBits(), 0u);
    EXPECT_EQ(person->GetColorRgba(), 0x11223344u);
}

TEST_F(PersonTest, ColourVariablesSetTheTintSlotsAndLabelColours) {
    PrototypeSpec spec = PersonSpec(121);
    spec.vars = {{vars::color_metal_rgba, 0x0A0B0C0D}};
    AddPrototype(spec);
    auto robot = std::make_unique<LabelledRobot>();
    GetPrototypeByIndex(121)->InitEntity(*robot, 0);
    // A slot takes the server variable if it is not 0, then the own variable, then the
    // prototype's. The own 0x33 is hidden by the server's 0x44 until that becomes 0, while the
    // metal colour has no own value here and falls through to 0x0A0B0C0D.
    robot->MutableOwnVars().Set(vars::color_main_rgba, 0x33);

    robot->SetServerVar(vars::color_main_rgba, 0x44, true);
    EXPECT_EQ(robot->GetRenderEntity().colorSlots[3], 0x44u);
    robot->SetServerVar(vars::color_main_rgba, 0, true);
    EXPECT_EQ(robot->GetRenderEntity().colorSlots[3], 0x33u) << "0 falls back to the own variable";
    robot->SetServerVar(vars::color_metal_rgba, 0, true);
    EXPECT_EQ(robot->GetRenderEntity().colorSlots[2], 0x0A0B0C0Du) << "then to the prototype's";

    // Tint: the flash first, then the colour, then the own group's.
    robot->ownGroup = true;
    options.mySetColor = 0xABCDEFu;
    // Setting the variable, even to 0, makes the tint be worked out again. With neither flash nor
    // colour present, the group's colour from the options is used.
    robot->SetServerVar(vars::color_rgba, 0, true);
    EXPECT_EQ(robot->GetRenderEntity().color, 0xABCDEFu);
    robot->SetServerVar(vars::color_rgba, 0x10, true);
    EXPECT_EQ(robot->GetRenderEntity().color, 0x10u);
    robot->SetServerVar(vars::color_rgba_flash, 0x20, true);
    EXPECT_EQ(robot->GetRenderEntity().color, 0x20u);

    robot->SetServerVar(vars::color_text_rgba, 5, true);
    robot->SetServerVar(vars::color_text_rgba, 6, true);
    robot->SetServerVar(vars::color_text_rgba_outline, 9, true);
    // A notice carries the value being replaced: setting 5 reports 0, and setting 6 reports 5. The
    // outline's first change reports 0.
    EXPECT_EQ(robot->notices,
              (std::vector<std::pair<std::string, std::uint32_t>>{{"text", 0}, {"text", 5}, {"outline", 0}}));
    EXPECT_EQ(robot->GetTextColor(), 6u);
}

TEST_F(PersonTest, ARobotOutOfHitPointsComesBackWithoutDyingWhenItRestores) {
    PrototypeSpec spec = PersonSpec(122);
    spec.vars = {{vars::always_restore_no_death, 1}};
    AddPrototype(spec);
    AddPrototype(PersonSpec(123));
    // Restoring needs both the prototype's variable and 0 hit points. The second row takes away
    // the one condition and the third row the other.
    const struct {
        std::int32_t prototype;
        std::int32_t hitPoints;
        bool restores;
    } cases[] = {{122, 0, true}, {122, 10, false}, {123, 0, false}};
    for (const auto& c : cases) {
        RobotDouble* robot = MakeRobot(c.prototype);
        robot->SetParam(param_id::kHitPoints, static_cast<float>(c.hitPoints), 0);
        robot->EnterWorld();
        // The comparison works both ways: no reflex where the robot restores, and some reflex
        // where it does not.
        EXPECT_EQ(robot->GetReflex().Kind() == kReflexNone, c.restores) << c.prototype << " " << c.hitPoints;
        if (c.restores) {
            EXPECT_EQ(robot->GetMotionKind(), kMotionDeath);
        }
    }
}

TEST_F(PersonTest, DeathMarksAndTheCellUnderAPerson) {
    AddPrototype(PersonSpec(124));
    world.hasGrid = true;
    world.grid.cellSize = 100;
    world.grid.columns = 2;
    world.grid.rows = 2;
    world.grid.cells.assign(4, 0x201);
    Person* person = MakePerson(124);
    // With cells of 100, x = 150 and y = 50 fall in column 1 of row 0, which is cell 0 * 2 + 1 =
    // 1. Refresh clears the 0x200 bit there and leaves the low bit, turning 0x201 into 0x001.
    person->SetPosition({150, 50, 0}, true);
    person->Refresh();
    EXPECT_EQ(world.grid.cells[1], 0x001) << "the person occupies its cell";
    person->Die();
    EXPECT_EQ(person->GetReflex().Kind(), kReflexDying);
    EXPECT_EQ(person->GetLifeStage(), Active::kLifeDead);
    EXPECT_EQ(person->GetMotionKind(), kMotionDeath);
}

TEST_F(PersonTest, ACopyHasNoOrderAndStillSteps) {
    AddPrototype(PersonSpec(125));
    RobotDouble* robot = MakeRobot(125);
    robot->MutableTrafaretParts() = {{5, 1, 2, 3, 4, 5, 6, 1}};
    RobotDouble copy;
    robot->CopyTo(copy);
    EXPECT_EQ(copy.GetOrder(), nullptr);
    EXPECT_EQ(copy.GetTrafaretParts(), robot->GetTrafaretParts());
    copy.SetPrototype(robot->GetPrototype());
    // The order is still null here, so a step has to manage without one; the copy gets an order
    // only from SetOrder below.
    EXPECT_TRUE(copy.Tick());
    Order order;
    copy.SetOrder(order);
    ASSERT_NE(copy.GetOrder(), nullptr);
}

TEST_F(PersonTest, AChangeOfPrototypeKeepsAMoveAtTheNewHeight) {
    AddPrototype(PersonSpec(126));
    PrototypeSpec taller = PersonSpec(127);
    taller.size[2] = 400.0f;
    AddPrototype(taller);
    Person* person = MakePerson(126);
    // The move is aimed at z = 0, but the person is kept at half its size above the ground. With
    // the new size of 400 the target has to follow to 400 / 2 = 200, or the walk would pull the
    // person towards another height.
    person->SetReflex(Reflex::Move({500, 0, 0}, 0.0f, 5.0f));
    person->ChangePrototype(GetPrototypeByIndex(127));
    EXPECT_FLOAT_EQ(person->GetReflex().Float(Reflex::kTargetZ), person->GetPosition().z);
    EXPECT_FLOAT_EQ(person->GetReflex().Float(Reflex::kTargetZ), 200.0f);
}

TEST_F(PersonTest, AChangeOfPrototypeOnRaisedTerrainKeepsTheWalkAtItsHeightAboveGround) {
    // The walk keeps its target in the stored height, which is above the
    // terrain: the terrain's 150 must not go into it.
    world.terrainHeight = 150.0f;
    AddPrototype(PersonSpec(128));
    PrototypeSpec taller = PersonSpec(129);
    taller.size[2] = 400.0f;
    AddPrototype(taller);
    Person* person = MakePerson(128);
    person->SetReflex(Reflex::Move({500, 0, 0}, 0.0f, 5.0f));
    person->ChangePrototype(GetPrototypeByIndex(129));
    EXPECT_FLOAT_EQ(person->GetReflex().Float(Reflex::kTargetZ), person->GetStoredPosition().z);
    // A target that had taken in the terrain would be 200 + 150 = 350.
    EXPECT_FLOAT_EQ(person->GetReflex().Float(Reflex::kTargetZ), 200.0f);
    // A wrong target would not show at once, since the walk approaches it step by step; ten ticks
    // give a climb time to appear.
    for (int step = 0; step < 10; ++step) {
        person->Tick();
    }
    EXPECT_FLOAT_EQ(person->GetStoredPosition().z, 200.0f) << "no climb towards the terrain's height";
}

TEST_F(PersonTest, DrawingPosesTheModelAndRebuildsWhileInvisible) {
    AddPrototype(PersonSpec(130));
    Person* person = MakePerson(130);
    std::vector<RenderEntity*> drawn;
    // The service collects the render entities instead of drawing them, so the size of the list
    // counts the draws that reached the scene.
    InstallServices([&drawn](EntityServices& services) {
        services.addModelToScene = [&drawn](RenderEntity& render) { drawn.push_back(&render); };
    });
    // Frame 3.25 lies between frames 3 and 4. Packed one byte each they give 3 * 256 + 4 = 772,
    // the same number as the 3 * 257 + 1 used below.
    person->SetFrame(3.25f);
    person->Draw(0, 0);
    ASSERT_EQ(drawn.size(), 1u);
    const RenderEntity& render = person->GetRenderEntity();
    EXPECT_EQ(render.built, 1);
    EXPECT_EQ(render.active, 1);
    // Frames 3 and 4 of the first layer: (3 x 257 + 1) in the high half;
    // the blend layer of the start (weight 1, frame 0) in the low half.
    EXPECT_EQ(render.packedFrames, ((3u * 257u + 1u) << 16) + 1u);
    EXPECT_EQ(render.frameA, 3);
    // The blend layer reaches the renderer with its weight and frames.
    EXPECT_EQ(render.blendWeight, person->GetBlendWeight());
    EXPECT_GT(render.blendWeight, 0.001f);
    EXPECT_EQ(render.blendFrameA, 0);
    EXPECT_EQ(render.blendFrameB, 1);
    EXPECT_EQ(render.blendFraction, -1.0f);

    person->SetServerVar(vars::use_invisible, 1, false);
    person->Draw(0, 0);
    EXPECT_EQ(render.built, 0) << "an invisible person is rebuilt at every draw";
    // Being invisible does not keep a person from the scene, so the second draw was counted.
    // Clearing the visible field does, and the count stays at 2 after the third.
    person->GetRenderEntity().visible = 0;
    person->Draw(0, 0);
    EXPECT_EQ(drawn.size(), 2u) << "nothing is drawn while hidden";
}

TEST_F(PersonTest, AFlashWithoutWeightKeepsTheColour) {
    AddPrototype(PersonSpec(131));
    Person* person = MakePerson(131);
    person->SetServerVar(vars::color_rgba, static_cast<std::int32_t>(0xFF0000FFu), true);
    person->SetServerVar(vars::color_rgba_flash, static_cast<std::int32_t>(0x8000FF00u), true);
    // Setting the variables already writes a tint, in which the flash comes first; Draw then works
    // it out anew with the flash's weight, so the check has to follow the draw.
    person->Draw(0, 0);
    EXPECT_EQ(person->GetRenderEntity().color, 0xFF0000FFu);
    // With the colour gone, the flash supplies the lower three bytes, and its top byte falls from
    // 0x80 to 0.
    person->SetServerVar(vars::color_rgba, 0, true);
    person->Draw(0, 0);
    EXPECT_EQ(person->GetRenderEntity().color, 0x0000FF00u) << "the flash alone shows at no strength";
}

} // namespace

namespace {

// Attached entities that are not global live in the person's world's own
// table, whose ids may equal the index of a global entity.
TEST_F(AttachedTest, AnAttachedObjectIsLookedUpInItsOwnTableNotAmongTheGlobalOnes) {
    // The attached object is made in the world's own table as entity 3; the
    // world manager's table holds another active at index 3.
    constexpr std::uint32_t kOwnId = 3;
    // Creation is replaced so that the attached entity gets an id of the own table, without the
    // high bit that the global entity's id carries.
    world.createEntity = [this](std::int32_t index) -> Entity* { return Own(*GetPrototypeByIndex(index), kOwnId); };
    Active global;
    // The two ids differ only in the top bit, 0x80000003 against 3. A lookup that ignored it could
    // find the global entity and move or remove that one instead.
    global.SetId(0x80000000u | kOwnId);
    world.entitiesById.emplace_back(global.GetId(), &global);
    Person* person = MakePerson(110);
    ASSERT_EQ(person->GetAttachedIds(), (std::vector<std::uint32_t>{kOwnId}));
    auto* attached = static_cast<Object*>(world.FindOwnEntity(kOwnId));
    ASSERT_NE(attached, nullptr);

    person->SetPosition({300, 400, 0}, false);
    EXPECT_FLOAT_EQ(attached->GetStoredPosition().x, 300.0f);
    EXPECT_FLOAT_EQ(global.GetStoredPosition().x, 0.0f);
    // Removal goes by the same ids as following does, so it is checked separately that the global
    // entity is left alone.
    person->LeaveWorld();
    EXPECT_TRUE(attached->IsDeleted());
    EXPECT_FALSE(global.IsDeleted());
}

// The active's hook after a death with a server id, reached from outside.
class SettledProbe : public Person {
public:
    using Person::OnDeathSettled;
};

TEST_F(PersonTest, ADeadPersonsReflexIsClearedWhenItsDeathSettles) {
    AddPrototype(PersonSpec(120));
    SettledProbe person;
    GetPrototypeByIndex(120)->InitEntity(person, 0);
    person.SetReflex(Reflex::Move({10.0f, 0.0f, 0.0f}, 1.0f, 0.0f));
    // Makes sure a reflex was really set; without this, the comparison with an empty one at the
    // end would pass even if nothing had been cleared.
    ASSERT_NE(person.GetReflex(), Reflex{});
    person.OnDeathSettled();
    EXPECT_EQ(person.GetReflex(), Reflex{});
}

} // namespace
