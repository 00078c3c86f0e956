/*
 * Generates the files of a sample world from WorldOptions, and random crowds of objects from a
 * seed. WriteWorld is the hub: its options choose which files are built in memory and written. The
 * heights come from one formula, SampleRawHeight, so both terrain resolutions describe the same
 * ground. The XML and the ground textures resolve their defaults through the same helpers, which
 * keeps names and colours in step. MakeCrowd stands apart from this and writes no file; its result
 * depends only on its spec.
 */
#include "tools/world_fixtures/world_fixtures.h"

#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/image_fixtures/image_fixtures.h"
#include "tools/scripted_world/scripted_world_scenario.h"
#include "tools/world_fixtures/world_view_world.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace world_fixtures {

namespace {

using entity_fixtures::ByteWriter;
using entity_fixtures::WriteFileBytes;

// The prototype of the sample grass, as the sample prototype table has it.
constexpr std::int32_t kGrassPrototype = 3937;
constexpr std::int32_t kTreePrototype = 1011;

bool writeFile(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes,
               const WorldOptions& options) {
    // The compressed form replaces the plain one: Layer.kq is then written as Layer.kq.gz alone.
    if (options.compressed)
        return WriteFileBytes(folder + "/" + name + ".gz", image_fixtures::gzip(bytes));
    return WriteFileBytes(folder + "/" + name, bytes);
}

// One entity of each kind the scripted world shows beyond its robots.
std::vector<entity_fixtures::EntitySpec> sampleKindEntities() {
    using namespace scripted_world;
    // Puts an entity at the centre of a cell, shifted along x by dx. The things that share
    // kThingsCell each get a different dx, so that no two stand on the same point.
    auto at = [](std::uint32_t entityCode, std::int32_t prototype, Cell cell, float dx) {
        entity_fixtures::EntitySpec spec;
        spec.classCode = entityCode;
        spec.prototypeIndex = prototype;
        spec.position[0] = CellCentreX(cell) + dx;
        spec.position[1] = CellCentreY(cell);
        return spec;
    };
    // Actives of the sample world's nation.
    auto active = [&](std::uint32_t entityCode, std::int32_t prototype, Cell cell, float dx) {
        entity_fixtures::EntitySpec spec = at(entityCode, prototype, cell, dx);
        // WorldXml gives the world this same nation, so the two have to change together.
        spec.nation = 2;
        spec.hitPoints = 100;
        return spec;
    };
    entity_fixtures::EntitySpec city = active(0x21150000u, kCityPrototype, kCityCell, 0.0f);
    city.name = kCityName;
    entity_fixtures::EntitySpec deposit = active(0x21130000u, kDepositPrototype, kDepositCell, 0.0f);
    deposit.name = kDepositName;
    return {city,
            deposit,
            active(0x21120000u, kGroupPrototype, kThingsCell, -400.0f),
            active(0x21160000u, kQuestPrototype, kThingsCell, -300.0f),
            at(0x21300000u, kEffectPrototype, kThingsCell, -200.0f),
            at(0x21500000u, kEmitterPrototype, kThingsCell, -100.0f),
            at(0x21200000u, kFlarePrototype, kThingsCell, 0.0f),
            at(0x21400000u, kLightPrototype, kThingsCell, 100.0f),
            at(0x21600000u, kCompositePrototype, kThingsCell, 300.0f)};
}

// The copies of tree keep whatever is not overwritten: shadowless has its prototype and y, and so
// stands at (1500, 600). The extra kinds are appended, which leaves the first three entities in
// the same order with or without them.
std::vector<std::uint8_t> passiveEntities(bool sampleKinds) {
    entity_fixtures::EntitySpec tree;
    tree.prototypeIndex = kTreePrototype;
    tree.position[0] = -1000.0f;
    tree.position[1] = 600.0f;
    entity_fixtures::EntitySpec grass = tree;
    grass.prototypeIndex = kGrassPrototype;
    grass.position[0] = 300.0f;
    grass.position[1] = -700.0f;
    entity_fixtures::EntitySpec shadowless = tree;
    shadowless.flags = 0x20000;
    shadowless.position[0] = 1500.0f;
    std::vector<entity_fixtures::EntitySpec> entities = {tree, grass, shadowless};
    if (sampleKinds) {
        for (const entity_fixtures::EntitySpec& spec : sampleKindEntities())
            entities.push_back(spec);
    }
    return entity_fixtures::EntityFile(entities);
}

// An empty option means the default textures. WorldXml and WriteWorld both ask here, so the XML
// names the same set that is written.
std::string groundTexturesOf(const WorldOptions& options) {
    return options.groundTextures.empty() ? kSampleGroundTextures : options.groundTextures;
}

// The colour needs a flag of its own because any Rgb value, black included, can be a wanted ground
// colour. While the flag is false, groundColour is ignored.
Rgb groundColourOf(const WorldOptions& options) {
    return options.ownGroundColour ? options.groundColour : scripted_world::kGroundColour;
}

} // namespace

WorldOptions SecondSampleWorldOptions() {
    WorldOptions options;
    options.name = kSecondSampleWorld;
    options.groundLayers = true;
    options.groundTextures = kSecondGroundTextures;
    options.groundColour = kSecondGroundColour;
    // Without this flag groundColourOf would pass over the colour set above and return the
    // default.
    options.ownGroundColour = true;
    options.sky = true;
    return options;
}

// At the centre (32, 32) the hill adds 12 * 40 = 480, and each step in column or row takes 40
// away. The slope begins at column 49 with 25 and reaches 16 * 25 = 400 at column 64. The hill has
// ended by column 44, so the two never add up at one sample.
std::uint16_t SampleRawHeight(int column, int row) {
    // Flat ground at 30000 (height 0) with a square-topped hill in the
    // middle and a slope rising along the east side.
    int hill = std::max(0, 12 - std::abs(column - 32) - std::abs(row - 32)) * 40;
    int slope = column > 48 ? (column - 48) * 25 : 0;
    return static_cast<std::uint16_t>(kSampleDeltaHeight + hill + slope);
}

// Samples every stride-th point of the full grid, row after row, so a coarser file repeats exact
// heights of the fine one instead of averaging them.
std::vector<std::uint8_t> HeightFile(int side, int stride) {
    ByteWriter writer;
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column)
            writer.U16(SampleRawHeight(column * stride, row * stride));
    }
    return writer.Bytes();
}

// The file is a header of seven 32-bit values followed by one 16-bit value per cell, row after
// row. The order in the header list is the order in the file, so it must not be rearranged.
std::vector<std::uint8_t> LayerFile(const LayerSpec& spec) {
    ByteWriter writer;
    for (std::int32_t value :
         {spec.originX, spec.originY, spec.extentX, spec.extentY, spec.cellSize, spec.columns, spec.rows})
        writer.I32(value);
    // The body follows storedRows while the header states rows; a spec in which they differ gives
    // a file whose length does not match its header.
    for (int row = 0; row < spec.storedRows; ++row) {
        for (int column = 0; column < spec.columns; ++column) {
            bool blocked = false;
            for (const auto& cell : spec.blocked)
                blocked = blocked || (cell.first == column && cell.second == row);
            // Both corners belong to the area, so equal first and last cells mark a single cell,
            // and a last cell before the first marks none.
            const bool repair = column >= spec.repairFirst.first && column <= spec.repairLast.first &&
                                row >= spec.repairFirst.second && row <= spec.repairLast.second;
            constexpr std::uint16_t kRepairArea = 0x4;
            // Bit 0 is set for a cell that is not blocked, and the repair bit is independent of
            // it: an open cell gives 1, an open repair cell 5, a blocked repair cell 4 and a
            // blocked cell elsewhere 0.
            writer.U16(static_cast<std::uint16_t>((blocked ? 0 : 1) | (repair ? kRepairArea : 0)));
        }
    }
    return writer.Bytes();
}

LayerSpec SampleLayerSpec() {
    LayerSpec spec;
    // Makes the body as long as the header says, so the sample file is complete.
    spec.storedRows = spec.rows;
    spec.repairFirst = {scripted_world::kRepairAreaFirst.column, scripted_world::kRepairAreaFirst.row};
    spec.repairLast = {scripted_world::kRepairAreaLast.column, scripted_world::kRepairAreaLast.row};
    return spec;
}

// The text has three top-level elements in a row, World, Zones and GlobalMap, so it is not a
// document with a single root. The name is inserted without escaping and must be plain attribute
// text. The terrain's size numbers are literals that have to match the height file: 65 samples
// with cells of 128 span 8192, twice the radius of 4096.
std::string WorldXml(const WorldOptions& options) {
    std::string text = "<?xml version=\"1.0\"?>\n<World>\n"
                       "  <WorldName Name=\"" +
                       options.name +
                       "\"/>\n"
                       "  <WorldNation Nation=\"2\" UseWorldNationOnly=\"1\" WorldMaxLvl=\"40\"/>\n"
                       "  <Terrain Use=\"1\">\n"
                       "    <Size X=\"65\" Y=\"65\" Cell=\"128\" RadiusWorld=\"4096\" DeltaHeight=\"30000\" "
                       "HeightScale=\"1\"/>\n"
                       "    <HeightChange>\n"
                       "      <Change StartX=\"-3000\" StartY=\"-3000\" EndX=\"-2600\" EndY=\"-2600\" Height=\"15\"/>\n"
                       "      <ChangeIncline><v0 X=\"2000\" Y=\"-3000\" Z=\"0\"/><v1 X=\"2400\" Y=\"-3000\" Z=\"0\"/>"
                       "<v2 X=\"2400\" Y=\"-2600\" Z=\"40\"/><v3 X=\"2000\" Y=\"-2600\" Z=\"40\"/></ChangeIncline>\n"
                       "      <Reset X0=\"-2900\" Y0=\"-2900\" X1=\"-2800\" Y1=\"-2900\" X2=\"-2900\" Y2=\"-2800\"/>\n"
                       "    </HeightChange>\n";
    // The layered ground keeps its colour in winter too: its snow is a
    // texture of the ground's colour.
    text += options.groundLayers ? GroundLayersXml(groundTexturesOf(options), groundColourOf(options)) +
                                       "    <Texture_Snow Name=\"" + kSampleGroundSnow + "\"/>\n"
                                 : "    <Texture Name=\"terrain/ground\"/>\n";
    text += "    <Effect PrototypeID=\"1644\" DeltaZ=\"5\"/>\n"
            "  </Terrain>\n";
    if (options.sky)
        text += "  <SkyBox ProtID=\"" + std::to_string(scripted_world::kSkyPrototype) + "\" FarClip=\"60000\"/>\n";
    if (options.renderSetting)
        text += "  <RenderSetting Distance=\"12000\" Range=\"1.5\"/>\n";
    text += "  <FileMapper>\n"
            "    <File Path=\"textures/ground.png\" ChangePath=\"textures/sample_ground.png\"/>\n"
            "    <File Path=\"textures/only_path.png\"/>\n"
            "  </FileMapper>\n"
            "</World>\n"
            "<Zones>\n"
            "  <Zone Type=\"None\" Id=\"1\" Name=\"Harbour\" Safe=\"1\" X1=\"-4000\" Y1=\"-4000\" X2=\"-2000\" "
            "Y2=\"-2000\"/>\n"
            "  <Zone Type=\"Influence\" Id=\"2\" Name=\"Fumes\" Pvp=\"1\" X1=\"1000\" Y1=\"1000\" X2=\"2000\" "
            "Y2=\"2000\"><Damage Impact=\"2.5\" Energy=\"1\"/></Zone>\n"
            "</Zones>\n"
            "<GlobalMap Path=\"worlds/" +
            options.name +
            "/map\">\n"
            "  <Screenshot Gamma=\"0.8\" LightColorRGB=\"200 190 180\"/>\n"
            "  <Marks><Mark Type=\"1\" Name=\"Harbour\" X=\"-3000\" Y=\"-3000\"/><Mark Type=\"2\" X=\"1500\" "
            "Y=\"1500\"/></Marks>\n"
            "</GlobalMap>\n";
    return text;
}

// Each step writes first and combines the result afterwards, so a failure does not stop the later
// files; the return value is true only if all requested writes succeeded. With every file option
// off nothing is written and the result is still true.
bool WriteWorld(const std::string& folder, const WorldOptions& options) {
    bool written = true;
    if (options.worldXml) {
        std::string xml = WorldXml(options);
        written = writeFile(folder, "World.xml", std::vector<std::uint8_t>(xml.begin(), xml.end()), options) && written;
    }
    if (options.heights) {
        written = writeFile(folder, "Terrain.kq", HeightFile(kSampleSide, 1), options) && written;
        // Half resolution that keeps both edges: a side of 65 gives 65 / 2 + 1 = 33 samples, the
        // last of them at 32 * 2 = 64.
        written = writeFile(folder, "TerrainX2.kq", HeightFile(kSampleSide / 2 + 1, 2), options) && written;
    }
    if (options.layer)
        written = writeFile(folder, "Layer.kq", LayerFile(SampleLayerSpec()), options) && written;
    if (options.passiveEntities)
        written = writeFile(folder, "PassiveEntities.bin", passiveEntities(options.sampleKinds), options) && written;
    // Taking the parent twice needs a folder without a final slash: game/worlds/Sample leads to
    // game, but game/worlds/Sample/ would lead to game/worlds.
    if (options.groundLayers) {
        // The world folder is <game>/worlds/<name>.
        const std::string game = std::filesystem::path(folder).parent_path().parent_path().string();
        written = WriteGroundTextures(game, groundTexturesOf(options), groundColourOf(options)) && written;
    }
    return written;
}

} // namespace world_fixtures

namespace world_fixtures {

namespace {

// A 32-bit linear congruential generator: the same numbers on every
// platform, unlike the standard distributions.
class CrowdRandom {
public:
    // Any seed will do, zero included, because the added constant moves the state on; the same
    // seed repeats the same sequence.
    explicit CrowdRandom(std::uint32_t seed) : state_(seed) {}
    // A float in [0, 1).
    float Next() {
        // The unsigned product wraps modulo 2^32, which the generator relies on. From seed 0 the
        // first state is 1013904223.
        state_ = state_ * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the largest result is
        // 16777215 / 16777216 and never 1. The state 1013904223 gives 3960563 / 16777216, about
        // 0.236.
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }
    // Uses up one number of the sequence; 0.236 between -1000 and 1000 gives about -528.
    float Between(float low, float high) { return low + (high - low) * Next(); }

private:
    std::uint32_t state_;
};

// The size bands meet at these bounds: each top is also the bottom of the next band.
constexpr float kSmallBandTop = 500.0f;
constexpr float kMiddleBandTop = 1000.0f;
constexpr float kLargeBandTop = 3000.0f;
constexpr float kSmallestSize = 40.0f;
constexpr float kActiveSize = 300.0f;
constexpr float kActiveHeightRange = 200.0f;

// Takes four numbers in a fixed order: x, y, band and size. Reordering or adding a draw changes
// this object and all that follow it for the same seed.
CrowdObject MakePassive(CrowdRandom& random, float halfExtent) {
    CrowdObject object;
    object.x = random.Between(-halfExtent, halfExtent);
    object.y = random.Between(-halfExtent, halfExtent);
    // About 70 % of the objects fall in the small band, 20 % in the middle and 10 % in the large
    // one; a draw of 0.85, for example, gives a size from 500 to 1000.
    const float band = random.Next();
    if (band < 0.7f) {
        object.size = random.Between(kSmallestSize, kSmallBandTop);
    } else if (band < 0.9f) {
        object.size = random.Between(kSmallBandTop, kMiddleBandTop);
    } else {
        object.size = random.Between(kMiddleBandTop, kLargeBandTop);
    }
    // The height follows from the size and costs no draw: a size of 400 gives z = 100.
    object.z = object.size * 0.25f;
    return object;
}

// Also takes four numbers, but here z is drawn on its own and does not depend on the size.
CrowdObject MakeActive(CrowdRandom& random, float halfExtent) {
    CrowdObject object;
    object.x = random.Between(-halfExtent, halfExtent);
    object.y = random.Between(-halfExtent, halfExtent);
    object.z = random.Between(0.0f, kActiveHeightRange);
    object.size = random.Between(kSmallestSize, kActiveSize);
    return object;
}

} // namespace

// Passives and actives share one sequence, passives first. Changing the number of passives
// therefore changes the actives too, while changing the number of actives leaves the passives as
// they were.
Crowd MakeCrowd(const CrowdSpec& spec) {
    CrowdRandom random(spec.seed);
    Crowd crowd;
    // A negative count is raised to 0 first, since converted to size_t it would become a huge
    // number and reserve would throw. The loop below then simply does not run.
    crowd.passives.reserve(static_cast<std::size_t>(std::max(spec.passives, 0)));
    for (int i = 0; i < spec.passives; ++i) {
        crowd.passives.push_back(MakePassive(random, spec.halfExtent));
    }
    for (int i = 0; i < spec.actives; ++i) {
        crowd.actives.push_back(MakeActive(random, spec.halfExtent));
    }
    return crowd;
}

} // namespace world_fixtures
