/*
 * Checks the object level of entities and prototypes: reading records, placing, turning, scaling,
 * levels of detail, readiness and position updates from the network. SetUp loads the prototype
 * rock from a written record, and most tests build on it. Place makes an object straight from a
 * prototype, while Load writes an entity record to bytes and reads it back, cut short if asked.
 * The test world lists the calls it gets, which is how a quiet move is told from one that reaches
 * the index. Where season, quality or model state matter, a test swaps in its own services.
 */
#include "classes/entities/object.h"

#include "classes/common/game_random.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "tests/classes/entities/entity_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

using entity_fixtures::EntitySpec;
using entity_fixtures::PrototypeSpec;

class ObjectTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        PrototypeSpec spec;
        spec.id = 20;
        spec.name = "rock";
        spec.flags = 0x40 | 0x10000;
        spec.model = 4;
        spec.shader = 6;
        spec.detailShader = 7;
        spec.detailParam = 3;
        spec.useLod = 1;
        spec.winterShader = 8;
        spec.size[0] = 30.0f;
        spec.size[1] = 40.0f;
        spec.size[2] = 120.0f;
        spec.scale[0] = 2.0f;
        spec.scale[1] = 0.0f; // read as 1
        spec.scale[2] = 4.0f;
        rock = static_cast<ObjectPrototype*>(AddPrototype(spec));
    }
    std::unique_ptr<Object> Place(ObjectPrototype* prototype) {
        std::unique_ptr<Object> object(static_cast<Object*>(prototype->CreateEntity()));
        prototype->InitEntity(*object, 0);
        object->SetWorld(&world);
        return object;
    }
    // The prototype comes from the record, so spec.prototypeIndex has to name one in the table;
    // rock is 20. cutTo drops the tail of the bytes, and its default keeps them whole.
    std::unique_ptr<Object> Load(const EntitySpec& spec, std::size_t cutTo = SIZE_MAX) {
        entity_fixtures::ByteWriter writer;
        entity_fixtures::WriteEntityRecord(writer, spec);
        std::vector<std::uint8_t> bytes = writer.Bytes();
        if (cutTo < bytes.size()) {
            bytes.resize(cutTo);
        }
        FileReader reader;
        SetReaderBytes(reader, bytes);
        auto object = std::make_unique<Object>();
        // As the storage loads it: into the world and at the quality of the
        // client when the load was queued.
        object->LoadWith(
            reader, EntityLoadContext{entity_services::GetFirstWorld(), entity_services::GetOptions().graphicsQuality});
        return object;
    }

    ObjectPrototype* rock = nullptr;
};

TEST_F(ObjectTest, PrototypeRecordReadsEveryFieldAndTheRadius) {
    EXPECT_EQ(rock->GetType(), 0x11000000u);
    EXPECT_EQ(ObjectPrototype().GetFlags(), prototype_flag::kObject);
    EXPECT_EQ(rock->GetFlags(), prototype_flag::kObject | 0x10000u) << "the record's flags replace the defaults";
    EXPECT_EQ(rock->model, 4);
    EXPECT_EQ(rock->shader, 6);
    EXPECT_EQ(rock->detailShader, 7);
    EXPECT_EQ(rock->detailParam, 3);
    EXPECT_EQ(rock->useLod, 1);
    EXPECT_EQ(rock->winterShader, 8);
    EXPECT_FLOAT_EQ(rock->size.z, 120.0f);
    EXPECT_FLOAT_EQ(rock->scale.x, 2.0f);
    EXPECT_FLOAT_EQ(rock->scale.y, 1.0f);
    // Taken from the full sizes, not the halves, and without the scale: 900 + 1600 + 14400 =
    // 16900, so 130.
    EXPECT_FLOAT_EQ(rock->radius, std::sqrt(30.0f * 30.0f + 40.0f * 40.0f + 120.0f * 120.0f));
}

TEST_F(ObjectTest, AprilRobotsAreScaledByTheSeededDraws) {
    InstallServices([](EntityServices& services) {
        services.isAprilFirst = [] { return true; };
        // The second of the day is added to the shared seed: 1000 + 100 gives the 1100 that check
        // starts from.
        services.secondsOfDay = [] { return 100; };
    });
    PrototypeSpec spec;
    spec.classCode = 0x11112000u; // robot prototypes have no row yet: read the object level as one
    spec.size[2] = 10.0f;
    entity_fixtures::ByteWriter writer;
    entity_fixtures::WritePrototypeRecord(writer, spec);
    GameRandom::Shared().Seed(1000);
    // Draws from seed 1100: the first decides grow or shrink, the second the factor.
    GameRandom check;
    check.Seed(1100);
    const std::int32_t r1 = check.NextDraw();
    const std::int32_t r2 = check.NextDraw();
    // The first draw maps to 1 to 100. Above 50 the factor lies between 1 and 2, otherwise between
    // 0.3 and 1.
    const float factor = r1 * 99 / 32767 + 1 > 50 ? r2 / 32767.0f + 1.0f : r2 * 0.7f / 32767.0f + 0.3f;
    // Differs from a plain object prototype only in its type, so the type is what brings in the
    // scaling.
    class RobotLevelPrototype : public ObjectPrototype {
    public:
        std::uint32_t GetType() const override { return 0x11112000u; }
    } robot;
    FileReader reader;
    SetReaderBytes(reader, writer.Bytes());
    robot.Load(reader);
    EXPECT_NEAR(robot.scale.x, factor, 1e-6);
    EXPECT_NEAR(robot.size.z, 10.0f * factor, 1e-5);
    // Equal seeds show that the load made exactly two draws and left the shared generator on the
    // new sequence.
    EXPECT_EQ(GameRandom::Shared().GetSeed(), check.GetSeed());
}

// Readiness starts the loads of every shader the object will be drawn
// with: the one asked for (else its own), the detail and winter shaders and
// a robot's invisibility shader; it waits only for a model still loading.
TEST_F(ObjectTest, ReadinessTouchesEveryShaderItWillNeedAndWaitsForALoadingModel) {
    std::vector<std::pair<ResourceKind, std::int32_t>> touched;
    ResourceEntry model{"models/rock", 3};
    bool modelLoaded = false;
    InstallServices([&](EntityServices& s) {
        s.getResource = [&](ResourceKind kind, std::int32_t index) -> const ResourceEntry* {
            touched.emplace_back(kind, index);
            // Shaders get null, yet rock is ready further down: a shader without an entry does not
            // hold an object back.
            return kind == ResourceKind::Models ? &model : nullptr;
        };
        s.isWinterSeason = [] { return true; };
        s.isModelLoaded = [&](std::int32_t) { return modelLoaded; };
    });
    PrototypeSpec spec;
    spec.classCode = class_code::PrototypeCodeOf(class_code::kRobot);
    spec.id = 21;
    spec.model = 4;
    spec.shader = 6;
    spec.detailShader = 7;
    spec.winterShader = 8;
    auto* robot = static_cast<RobotPrototype*>(AddPrototype(spec));
    robot->invisibleShader = 9;
    using Touch = std::pair<ResourceKind, std::int32_t>;
    const Touch shader6{ResourceKind::Shaders, 6};
    const Touch detail{ResourceKind::Shaders, 7};
    const Touch winter{ResourceKind::Shaders, 8};
    const Touch model4{ResourceKind::Models, 4};

    EXPECT_FALSE(robot->IsReady(0)) << "its model is loading";
    // The list is complete although the answer was false: the model is asked for last, after the
    // shaders.
    EXPECT_EQ(touched, (std::vector<Touch>{shader6, detail, winter, {ResourceKind::Shaders, 9}, model4}));
    modelLoaded = true;
    touched.clear();
    // rock has the robot's detail shader, winter shader and model, so the same expected touches
    // serve again; the 5 asked for takes the place of its own 6.
    EXPECT_TRUE(rock->IsReady(5));
    EXPECT_EQ(touched, (std::vector<Touch>{{ResourceKind::Shaders, 5}, detail, winter, model4}))
        << "no invisibility shader but a robot's";
}

TEST_F(ObjectTest, RecordReadsEveryFieldByFlags) {
    EntitySpec spec;
    spec.prototypeIndex = 20;
    spec.flags = entity_flag::kOwnScale | entity_flag::kOwnShader | entity_flag::kHideMask;
    spec.position[0] = 10.0f;
    spec.position[1] = 20.0f;
    spec.position[2] = 5.0f;
    // A quarter turn about z: the first axis points along y and the second along -x.
    spec.basis[0] = 0.0f;
    spec.basis[1] = 1.0f;
    spec.basis[3] = -1.0f;
    spec.basis[4] = 0.0f;
    spec.scale[0] = 4.0f;
    spec.scale[1] = 1.0f;
    spec.scale[2] = 8.0f;
    spec.shaderIndex = 11;
    spec.hideMask = 0x04; // shown at quality 2 only; the default quality is 2
    std::unique_ptr<Object> object = Load(spec);
    EXPECT_FLOAT_EQ(object->GetStoredPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(object->GetStoredPosition().z, 5.0f);
    EXPECT_FLOAT_EQ(object->GetBasis()[0].y, 1.0f);
    EXPECT_FLOAT_EQ(object->GetBasis()[1].x, -1.0f);
    EXPECT_FLOAT_EQ(object->GetScale().z, 8.0f);
    EXPECT_EQ(object->GetShaderIndex(), 11);
    EXPECT_FALSE(object->IsDeleted());
    // Size with own scale: prototype size / prototype scale * scale.
    EXPECT_FLOAT_EQ(object->GetSize().x, 30.0f / 2.0f * 4.0f);
    EXPECT_FLOAT_EQ(object->GetSize().z, 120.0f / 4.0f * 8.0f);
    // The radius follows the scaled size of 60, 40 and 240; y keeps its 40 because both scales are
    // 1 there.
    EXPECT_FLOAT_EQ(object->GetRadius(), std::sqrt(60.0f * 60.0f + 40.0f * 40.0f + 240.0f * 240.0f));
}

TEST_F(ObjectTest, HideMaskDecidesByQuality) {
    struct Case {
        std::uint8_t mask;
        std::int32_t quality;
        bool hidden;
    };
    // Bit q of the mask shows the object at quality q, and a mask of 0 hides nothing. 0x04 is bit
    // 2, so quality 2 shows the object while 0 and 3 hide it; 0x7F lacks bit 7 and hides it at 7.
    const Case cases[] = {{0x00, 0, false}, {0x00, 4, false}, {0x04, 2, false}, {0x04, 0, true},
                          {0x04, 3, true},  {0x01, 0, false}, {0x80, 7, false}, {0x7F, 7, true}};
    for (const Case& c : cases) {
        InstallServices([&c](EntityServices& services) {
            services.getOptions = [&c] {
                EntityClientOptions options;
                options.graphicsQuality = c.quality;
                return options;
            };
        });
        EntitySpec spec;
        spec.prototypeIndex = 20;
        spec.flags = entity_flag::kHideMask;
        spec.hideMask = c.mask;
        EXPECT_EQ(Load(spec)->IsDeleted(), c.hidden) << int(c.mask) << " at " << c.quality;
    }
    EntitySpec cut;
    cut.prototypeIndex = 20;
    cut.flags = entity_flag::kHideMask;
    // The quality is still the 7 of the last case, where this mask would hide the object if it
    // were read. The mask is the record's last byte, so cutting one byte takes away nothing else.
    cut.hideMask = 0x01;
    entity_fixtures::ByteWriter writer;
    entity_fixtures::WriteEntityRecord(writer, cut);
    EXPECT_FALSE(Load(cut, writer.Size() - 1)->IsDeleted()) << "an unread mask hides nothing";
}

TEST_F(ObjectTest, VariablesSetRotationShadowAndGroupMarks) {
    EntitySpec spec;
    spec.prototypeIndex = 20;
    spec.vars = {{vars::object_rotate_y, 5}};
    std::unique_ptr<Object> rotating = Load(spec);
    // One variable sets both marks: an object that rotates also loses its shadow.
    EXPECT_TRUE(rotating->HasFlag(entity_flag::kRotating));
    EXPECT_TRUE(rotating->HasFlag(entity_flag::kNoShadow));
    // Replaces the list, so the rotation asked for above is not in this record.
    spec.vars = {{vars::object_group, 1}};
    std::unique_ptr<Object> grouped = Load(spec);
    EXPECT_EQ(grouped->GetRenderEntity().visible, 0);
    EXPECT_FALSE(grouped->HasFlag(entity_flag::kRotating));
    spec.vars = {{vars::shadow_map_disable, 1}};
    EXPECT_TRUE(Load(spec)->HasFlag(entity_flag::kNoShadow));
}

TEST_F(ObjectTest, SetPositionRefusesPlacesOutsideTheWorldAndNonNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        engine::Vec3 position;
        bool accepted;
    };
    // The limit of 65136 itself is inside. Floats of this size lie 1/256 apart, so 65136.01 is
    // stored above the limit and not rounded onto it.
    const Case cases[] = {
        {{0, 0, 0}, true},       {{65136, -65136, 10}, true}, {{65136.01f, 0, 0}, false},
        {{0, -65137, 0}, false}, {{nan, 0, 0}, false},        {{0, nan, 0}, false},
        {{0, 0, nan}, false},    {{inf, 0, 0}, false},        {{0, 0, -inf}, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Object> object = Place(rock);
        // Gives a known place to compare with after a refusal; the calls are cleared next so that
        // only the tested moves can show up.
        object->SetPosition({1, 2, 3}, true);
        world.calls.clear();
        // Not quiet, so a refused move that still told the index would leave a call in the list.
        EXPECT_EQ(object->SetPosition(c.position, false), c.accepted);
        EXPECT_EQ(object->SetPositionAndOrientation(c.position, IdentityBasis(), true), c.accepted);
        if (!c.accepted) {
            EXPECT_FLOAT_EQ(object->GetStoredPosition().x, 1.0f);
            EXPECT_TRUE(world.calls.empty());
        }
    }
}

TEST_F(ObjectTest, APlacementTellsTheIndexFirstUnlessQuiet) {
    std::unique_ptr<Object> object = Place(rock);
    int moves = 0;
    struct Spy : Observer {
        // Registers with the object it watches and then counts only its move events. Declared
        // after the object, it is also destroyed before it.
        Spy(Observers* subject, int& count) : count_(count) { Register(subject); }
        void OnNotify(std::int32_t event, NotifyWord, NotifyWord) override { count_ += event == kEventMoved; }
        int& count_;
    } spy(object.get(), moves);
    object->SetPosition({100, 200, 0}, true);
    EXPECT_TRUE(world.CallsNamed("MoveIndex").empty());
    EXPECT_EQ(moves, 0);
    object->SetPosition({300, 200, 0}, false);
    ASSERT_EQ(world.CallsNamed("MoveIndex").size(), 1u);
    EXPECT_FLOAT_EQ(world.CallsNamed("MoveIndex")[0].position.x, 300.0f);
    EXPECT_EQ(moves, 1);
    world.terrainHeight = 50.0f;
    object->SetPosition({300, 200, 7}, true);
    // The stored height counts from the terrain: 50 + 7. With kAbsoluteHeight the terrain is left
    // out, which gives 7 below.
    EXPECT_FLOAT_EQ(object->GetPosition().z, 57.0f);
    object->AddFlags(entity_flag::kAbsoluteHeight);
    object->SetPosition({300, 200, 7}, true);
    EXPECT_FLOAT_EQ(object->GetPosition().z, 7.0f);
}

TEST_F(ObjectTest, NetworkPositionIsTheCellCentre) {
    world.hasGrid = true;
    world.grid.originX = 100;
    world.grid.originY = 200;
    world.grid.cellSize = 64;
    world.grid.columns = 10;
    world.grid.rows = 10;
    world.grid.cells.assign(100, 0);
    struct Case {
        std::uint16_t column;
        std::uint16_t row;
        std::uint32_t flags;
        engine::Vec3 expected;
    };
    // A centre is the origin plus the cells before it plus half a cell: column 2 gives 100 + 128 +
    // 32 = 260 and row 1 gives 200 + 64 + 32 = 296. The height is not sent: it is half of rock's
    // 120, and flag 0x08 makes it negative.
    const Case cases[] = {
        {0, 0, 0, {132, 232, 60}},
        {2, 1, 0, {260, 296, 60}},
        {0, 0, 0x08, {132, 232, -60}},
    };
    for (const Case& c : cases) {
        rock->SetFlags(prototype_flag::kObject | c.flags);
        std::unique_ptr<Object> object = Place(rock);
        NetBitStream stream;
        // The reader takes the column before the row, 16 bits each; 0x2 is the bit of the update
        // mask that announces a position.
        stream.WriteUInt16(c.column);
        stream.WriteUInt16(c.row);
        object->ReadUpdate(stream, 0x2);
        EXPECT_FALSE(stream.IsFailed());
        EXPECT_FLOAT_EQ(object->GetStoredPosition().x, c.expected.x);
        EXPECT_FLOAT_EQ(object->GetStoredPosition().y, c.expected.y);
        EXPECT_FLOAT_EQ(object->GetStoredPosition().z, c.expected.z);
        EXPECT_TRUE(world.CallsNamed("MoveIndex").empty()) << "network positions are quiet";
    }
}

TEST_F(ObjectTest, ExactNetworkPositionsRefuseNonNumbers) {
    rock->SetFlags(prototype_flag::kObject | prototype_flag::kExactNetworkPosition);
    std::unique_ptr<Object> object = Place(rock);
    NetBitStream stream;
    // Two updates lie back to back in one stream. Under this flag a position is three floats and
    // not two cell numbers.
    stream.WriteFloat32(10.5f);
    stream.WriteFloat32(-20.25f);
    stream.WriteFloat32(3.0f);
    stream.WriteFloat32(std::numeric_limits<float>::quiet_NaN());
    stream.WriteFloat32(1.0f);
    stream.WriteFloat32(1.0f);
    object->ReadUpdate(stream, 0x2);
    EXPECT_FLOAT_EQ(object->GetStoredPosition().y, -20.25f);
    object->ReadUpdate(stream, 0x2);
    // Still the x of the first update, as the second has NaN there and is refused.
    EXPECT_FLOAT_EQ(object->GetStoredPosition().x, 10.5f);
}

TEST_F(ObjectTest, LevelOfDetailBaseDependsOnTheRadius) {
    InstallServices([this](EntityServices& services) {
        // Starts from the world's own services, so that only the level count differs.
        services = world.MakeServices();
        services.modelLevelCount = [](std::int32_t) { return 8; };
    });
    struct Case {
        float radius;
        float distance;
        std::int32_t step;
    };
    // At the same distance an object of radius 500 is one step behind one of 499: 24001 gives 1
    // and 2. At 200000 the step is held at 7, the last of the model's eight levels.
    const Case cases[] = {
        {499.0f, 8000.0f, 0},  {499.0f, 16001.0f, 1}, {499.0f, 24001.0f, 2},
        {500.0f, 16001.0f, 0}, {500.0f, 24001.0f, 1}, {500.0f, 200000.0f, 7},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Object> object = Place(rock);
        object->SetRadius(c.radius);
        // Marked as built so that surfaceState shows the change of level alone; a first build sets
        // it too, as the next test checks.
        object->GetRenderEntity().built = 1;
        EXPECT_EQ(object->UpdateViewDistance({c.distance, 0, 0}, true), static_cast<std::int32_t>(c.distance));
        EXPECT_EQ(object->GetRenderEntity().lodStep, c.step) << c.radius << " at " << c.distance;
        EXPECT_EQ(object->GetRenderEntity().surfaceState, c.step != 0 ? 1 : 0);
    }
}

TEST_F(ObjectTest, AFirstBuildCountsAsANewLevelForWhatWaitsOnItsSurfaces) {
    std::unique_ptr<Object> object = Place(rock);
    object->Draw(0, 0);
    ASSERT_EQ(object->GetRenderEntity().built, 1);
    EXPECT_EQ(object->GetRenderEntity().lodStep, 0);
    // The step is still 0, so this 1 comes from the build itself; on an object already built, step
    // 0 leaves the state at 0.
    EXPECT_EQ(object->GetRenderEntity().surfaceState, 1);
}

TEST_F(ObjectTest, ScaleAndPrototypeChanges) {
    std::unique_ptr<Object> object = Place(rock);
    object->AddFlags(entity_flag::kOwnScale);
    object->GetRenderEntity().built = 1;
    // A change of 0.00005 is too small to count, so the flag and the built model stay.
    object->SetScale({1.00005f, 1.0f, 1.0f});
    EXPECT_TRUE(object->HasFlag(entity_flag::kOwnScale));
    EXPECT_EQ(object->GetRenderEntity().built, 1);
    object->SetScale({2.0f, 1.0f, 1.0f});
    // A real change gives up the object's own scale from its record and clears built, so that the
    // model is made anew.
    EXPECT_FALSE(object->HasFlag(entity_flag::kOwnScale));
    EXPECT_EQ(object->GetRenderEntity().built, 0);

    PrototypeSpec tall;
    tall.id = 21;
    tall.size[2] = 90.0f;
    auto* other = AddPrototype(tall);
    PrototypeSpec base;
    // Not an object's class, unlike rock's 0x11000000, so the change to it is refused and the
    // object keeps rock.
    base.classCode = 0x10000000u;
    base.id = 22;
    auto* plain = AddPrototype(base);
    object->ChangePrototype(plain);
    EXPECT_EQ(object->GetPrototype(), rock);
    object->ChangePrototype(rock);
    EXPECT_EQ(object->GetPrototype(), rock);
    object->ChangePrototype(other);
    EXPECT_EQ(object->GetPrototype(), other);
    // Half the new prototype's height of 90.
    EXPECT_FLOAT_EQ(object->GetStoredPosition().z, 45.0f);
}

TEST_F(ObjectTest, TurningTowardsTheOppositeTurnsByTheMaximum) {
    std::unique_ptr<Object> object = Place(rock);
    object->SetDirection({1, 0, 0}, true);
    // Opposite vectors have a zero cross product and so give no axis to turn about. Normalising it
    // would yield NaN, which the check below looks for.
    EXPECT_FALSE(object->TurnTowards(30.0f, {-1, 0, 0}));
    const engine::Vec3 facing = object->GetBasis()[0];
    EXPECT_FALSE(std::isnan(facing.x));
    // The clamp keeps a cosine rounded just past 1 from making acos return NaN.
    EXPECT_NEAR(std::acos(std::clamp(facing.x, -1.0f, 1.0f)) / kDegreesToRadians, 40.0f, 0.01f);
    // A zero direction gives nothing to turn to and counts as reached. With 180 degrees allowed,
    // the next call gets to its direction in one go.
    EXPECT_TRUE(object->TurnTowards(30.0f, {0, 0, 0}));
    EXPECT_TRUE(object->TurnTowards(180.0f, {0, 1, 0}));
    EXPECT_NEAR(object->GetBasis()[0].y, 1.0f, 1e-6);
}

TEST_F(ObjectTest, GroundRectFollowsTheTurnedBox) {
    std::unique_ptr<Object> object = Place(rock);
    object->SetPosition({1000.5f, 2000.5f, 0}, true);
    // The box is 30 by 40 around the position: 1000.5 - 15 = 985.5 and 1000.5 + 15 = 1015.5, cut
    // to 985 and 1015. Once the object faces y the two sides change places, so x then spans 980 to
    // 1020.
    EXPECT_EQ(object->GetGroundRect(), (GroundRect{985, 1980, 1015, 2020}));
    object->SetDirection({0, 1, 0}, true);
    EXPECT_EQ(object->GetGroundRect(), (GroundRect{980, 1985, 1020, 2015}));
}

TEST_F(ObjectTest, AGroundRectPastTheIntegerRangeIsHeldToIt) {
    // The size is the data file's number: a box wider than 2^32 units
    // still gives a rectangle.
    PrototypeSpec spec;
    spec.id = 21;
    spec.size[0] = 1.0e30f;
    std::unique_ptr<Object> object = Place(static_cast<ObjectPrototype*>(AddPrototype(spec)));
    object->SetPosition({10.0f, 20.0f, 0}, true);
    // Converting a float beyond the integer's range is undefined in C++, so both bounds have to be
    // clamped before they are converted.
    EXPECT_EQ(object->GetGroundRect().minX, INT32_MIN);
    EXPECT_EQ(object->GetGroundRect().maxX, INT32_MAX);
}

TEST(EntityWorldTest, SpiralCellRunsOutFromTheCentre) {
    // Index 0 is the centre and 1 to 8 go once around it, starting on the +x side. Index 9 opens
    // the second ring at {7, 6}, right beside the cell where the first one ended.
    const GridCell expected[] = {{5, 5}, {6, 5}, {6, 4}, {5, 4}, {4, 4}, {4, 5}, {4, 6}, {5, 6}, {6, 6}, {7, 6}};
    for (std::int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(EntityWorld::SpiralCell({5, 5}, i), expected[i]) << i;
    }
}

} // namespace
