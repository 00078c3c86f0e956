/*
 * Writes a small game folder for a flat scene: terrain and layer files, prototypes, models,
 * one-colour textures, shader scripts and the XML that ties them together. WriteWorldViewGame
 * drives it all, and the box lists of WorldViewBoxes and WorldViewRobot feed each writer, so a
 * box's name and id agree across the files. The order of those lists is shared state in effect:
 * prototypes refer to models and shaders by place in Resources.xml. MakeWorldViewCrowd supplies a
 * larger set of placed boxes that goes through the same path in place of the three.
 */
#include "tools/world_fixtures/world_view_world.h"

#include "tools/image_fixtures/image_fixtures.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace world_fixtures {

namespace {

using entity_fixtures::ByteWriter;
using entity_fixtures::WriteFileBytes;
using Scene = WorldViewScene;

constexpr int kRgb = 2; // PNG colour type
constexpr int kRgba = 6;
// Eight bits a channel, so the pixel vectors below hold one byte per channel: 3 a pixel for kRgb,
// 4 for kRgba.
constexpr int kBitDepth = 8;
constexpr const char* kTextureFolder = "textures/world_view";
constexpr std::uint32_t kObjectClass = 0x11000000u;
constexpr std::uint32_t kRobotClass = 0x11112000u;
constexpr std::uint32_t kObjectFlags = 0x40; // as the constructor sets them
constexpr std::uint32_t kRobotFlags = 0x241;
// Crowd boxes stand this far apart on their grid.
constexpr float kCrowdPitch = 400.0f;

// Each raw sample equals the DeltaHeight given in World.xml, which is subtracted on load: 30000 -
// 30000 = height 0. The grid has 65 x 65 = 4225 samples of two bytes, 8450 bytes in all.
std::vector<std::uint8_t> FlatHeights() {
    ByteWriter writer;
    for (int i = 0; i < Scene::kSide * Scene::kSide; ++i) {
        writer.U16(static_cast<std::uint16_t>(Scene::kDeltaHeight));
    }
    return writer.Bytes();
}

// Every cell passable, one stored row repeated by the reader.
std::vector<std::uint8_t> OpenLayer() {
    // 65 samples a side enclose 64 cells, and 64 cells of 128 units span the 8192 units (2 x 4096)
    // written as the extent.
    const std::int32_t cells = Scene::kSide - 1;
    ByteWriter writer;
    // Header order matters: origin x and y, extent x and y, cell size, columns, rows; here -4096,
    // -4096, 8192, 8192, 128, 64, 64.
    for (std::int32_t value : {-Scene::kRadius, -Scene::kRadius, 2 * Scene::kRadius, 2 * Scene::kRadius,
                               static_cast<std::int32_t>(Scene::kCell), cells, cells}) {
        writer.I32(value);
    }
    for (std::int32_t column = 0; column < cells; ++column) {
        writer.U16(1);
    }
    return writer.Bytes();
}

// The blend mask gives layer 0 everywhere; both layers are the ground
// colour anyway, so any weighting paints it.
std::vector<std::uint8_t> GroundMask() {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < Scene::kMaskSide * Scene::kMaskSide; ++i) {
        // Four bytes a pixel, to match kRgba; red alone is full among the colour channels.
        pixels.insert(pixels.end(), {255, 0, 0, 255});
    }
    return image_fixtures::png(Scene::kMaskSide, Scene::kMaskSide, kRgba, kBitDepth, pixels);
}

// Leaves base at its default 0, so the box stands on its model's origin. The name is kept as a
// bare pointer and must outlive the box; the callers pass string literals.
WorldViewBox Box(float x, float y, float halfSide, float height, Rgb colour, const char* name, std::int32_t id) {
    WorldViewBox box;
    box.x = x;
    box.y = y;
    box.halfSide = halfSide;
    box.height = height;
    box.colour = colour;
    box.name = name;
    box.prototypeId = id;
    return box;
}

// The robot comes last, matching the order in which WorldViewPrototypes numbers its resources.
// Reordering one without the other would give prototypes the wrong model and shader.
std::vector<WorldViewBox> AllBoxes() {
    std::vector<WorldViewBox> boxes = WorldViewBoxes();
    boxes.push_back(WorldViewRobot());
    return boxes;
}

// One number serves as both model and shader, since Resources.xml lists both in the same order.
// The size is the full extent: a half side of 120 and a height of 240 give 240 x 240 x 240.
entity_fixtures::PrototypeSpec BoxPrototype(const WorldViewBox& box, std::int32_t resource) {
    entity_fixtures::PrototypeSpec spec;
    spec.classCode = kObjectClass;
    spec.id = box.prototypeId;
    spec.name = box.name;
    spec.flags = kObjectFlags;
    spec.model = resource;
    spec.shader = resource;
    spec.size[0] = 2.0f * box.halfSide;
    spec.size[1] = 2.0f * box.halfSide;
    spec.size[2] = box.height;
    return spec;
}

// Starts from the box prototype to keep its id, name, size and resource, then replaces the class
// and flags and adds the motion, order and robot records.
entity_fixtures::PrototypeSpec RobotPrototype(const WorldViewBox& robot, std::int32_t resource) {
    entity_fixtures::PrototypeSpec spec = BoxPrototype(robot, resource);
    spec.classCode = kRobotClass;
    spec.flags = kRobotFlags;
    spec.motions = {{"Stay", 0, 0, 1.0f, 0}};
    spec.orderRecord = {0};
    spec.robotRecord = entity_fixtures::RobotRecord({100, 50, 1000, 0, 5000, -1, 0, 0, 1, 0, 2});
    return spec;
}

// The entity refers to its prototype by id, not by its position in the table. Only x and y are
// set; the rest of the spec keeps its defaults.
entity_fixtures::EntitySpec PlacedBox(const WorldViewBox& box) {
    entity_fixtures::EntitySpec spec;
    spec.prototypeIndex = box.prototypeId;
    spec.position[0] = box.x;
    spec.position[1] = box.y;
    return spec;
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The ground textures go first because that call creates the folder the box pictures share.
bool WriteTextures(const std::string& gameFolder) {
    const std::string folder = gameFolder + "/" + kTextureFolder;
    bool written = WriteGroundTextures(gameFolder, kTextureFolder, Scene::kGround);
    for (const WorldViewBox& box : AllBoxes()) {
        // The write stands left of && so that it still runs after an earlier failure; swapped, the
        // first failure would skip every later file. The other writers here use the same order.
        written =
            WriteFileBytes(folder + "/" + box.name + ".png", SolidPicture(box.colour, Scene::kAlbedoSide)) && written;
    }
    return written;
}

// Only the three boxes: the robot is an active object and does not go into the passive entity
// file.
std::vector<entity_fixtures::EntitySpec> SceneBoxSpecs() {
    std::vector<entity_fixtures::EntitySpec> placed;
    for (const WorldViewBox& box : WorldViewBoxes()) {
        placed.push_back(PlacedBox(box));
    }
    return placed;
}

bool WriteWorldFolder(const std::string& gameFolder, const std::vector<entity_fixtures::EntitySpec>& placed) {
    const std::string folder = gameFolder + "/worlds/" + Scene::kWorldName;
    bool written = WriteText(folder + "/World.xml", WorldViewWorldXml(kTextureFolder));
    written = WriteFileBytes(folder + "/Terrain.kq", FlatHeights()) && written;
    written = WriteFileBytes(folder + "/Layer.kq", OpenLayer()) && written;
    written = WriteFileBytes(folder + "/PassiveEntities.bin", entity_fixtures::EntityFile(placed)) && written;
    return written;
}

} // namespace

std::vector<WorldViewBox> WorldViewBoxes() {
    return {
        Box(-550.0f, 150.0f, 120.0f, 240.0f, {200, 60, 50}, "world_view_box_red", Scene::kRedBoxPrototype),
        Box(0.0f, -250.0f, 120.0f, 240.0f, {60, 170, 70}, "world_view_box_green", Scene::kGreenBoxPrototype),
        Box(550.0f, 150.0f, 120.0f, 240.0f, {60, 90, 200}, "world_view_box_blue", Scene::kBlueBoxPrototype),
    };
}

WorldViewBox WorldViewRobot() {
    return Box(0.0f, 450.0f, 60.0f, 360.0f, {220, 200, 60}, "world_view_robot", Scene::kRobotPrototype);
}

std::vector<entity_fixtures::PrototypeSpec> WorldViewPrototypes() {
    std::vector<entity_fixtures::PrototypeSpec> prototypes = entity_fixtures::SamplePrototypes();
    // Resource numbers are 1-based: the boxes take 1 to 3 and the robot 4, following the sample
    // table's own prototypes.
    std::int32_t resource = 1;
    for (const WorldViewBox& box : WorldViewBoxes()) {
        prototypes.push_back(BoxPrototype(box, resource++));
    }
    prototypes.push_back(RobotPrototype(WorldViewRobot(), resource));
    return prototypes;
}

std::vector<std::uint8_t> WorldViewBoxModel(const WorldViewBox& box) {
    render_fixtures::MdlSurface surface = render_fixtures::cubeSurface();
    surface.name = box.name;
    // The cube of edge 2 round the origin, stretched to the box and lifted
    // onto the ground.
    for (std::size_t i = 0; i < surface.positions.size(); i += 3) {
        // The cube's coordinates run from -1 to 1, so scaling by the half side gives the full
        // width. For z, -1 maps to base and 1 to base + height: with base 0 and height 240, to 0
        // and 240.
        surface.positions[i] *= box.halfSide;
        surface.positions[i + 1] *= box.halfSide;
        surface.positions[i + 2] = box.base + (surface.positions[i + 2] + 1.0f) * 0.5f * box.height;
    }
    surface.bounds = {-box.halfSide, -box.halfSide, box.base, box.halfSide, box.halfSide, box.base + box.height};
    render_fixtures::MdlModel model;
    model.magic = "MDL5";
    render_fixtures::MdlLod lod;
    // The bounds are copied before the surface is moved into the list, as it must not be read
    // afterwards.
    lod.bounds = surface.bounds;
    lod.surfaces.push_back(std::move(surface));
    model.lods.push_back(std::move(lod));
    return render_fixtures::writeMdl(model);
}

// The size, cell, radius and delta height come from the constants that FlatHeights and OpenLayer
// use, so the files agree. The cell is cast to int to print as 128 rather than 128.000000.
std::string WorldViewWorldXml(const std::string& textureFolder) {
    return "<?xml version=\"1.0\"?>\n<World>\n"
           "  <WorldName Name=\"" +
           std::string(Scene::kWorldName) +
           "\"/>\n"
           "  <Terrain Use=\"1\">\n"
           "    <Size X=\"" +
           std::to_string(Scene::kSide) + "\" Y=\"" + std::to_string(Scene::kSide) + "\" Cell=\"" +
           std::to_string(static_cast<int>(Scene::kCell)) + "\" RadiusWorld=\"" + std::to_string(Scene::kRadius) +
           "\" DeltaHeight=\"" + std::to_string(Scene::kDeltaHeight) + "\" HeightScale=\"1\"/>\n" +
           GroundLayersXml(textureFolder, Scene::kGround) +
           "  </Terrain>\n"
           "  <RenderSetting Distance=\"12000\" Range=\"1.5\"/>\n"
           "</World>\n";
}

std::string GroundLayersXml(const std::string& textureFolder, const Rgb& colour) {
    // The channels print as numbers, not characters, because std::to_string promotes them to int:
    // kGround becomes "160 180 120".
    const std::string ground =
        std::to_string(colour[0]) + " " + std::to_string(colour[1]) + " " + std::to_string(colour[2]);
    std::string layers;
    for (int layer = 0; layer < 2; ++layer) {
        layers += "      <Layer Info=\"ground_" + std::to_string(layer) + "\" Texture=\"" + textureFolder + "/ground_" +
                  std::to_string(layer) + "\" UVScale=\"1\" Shininess=\"0\" RGBALow=\"" + ground + " 255\"/>\n";
    }
    return "    <Layers BaseRGB=\"" + ground + "\" TextureMask=\"" + textureFolder + "/ground_mask\">\n" + layers +
           "    </Layers>\n";
}

bool WriteGroundTextures(const std::string& gameFolder, const std::string& textureFolder, const Rgb& colour) {
    const std::string folder = gameFolder + "/" + textureFolder;
    std::error_code ignored;
    // The error code overload keeps a failure from throwing; the return value depends on the file
    // writes alone.
    std::filesystem::create_directories(folder, ignored);
    bool written = WriteFileBytes(folder + "/ground_mask.png", GroundMask());
    for (int layer = 0; layer < 2; ++layer) {
        written = WriteFileBytes(folder + "/ground_" + std::to_string(layer) + ".png",
                                 SolidPicture(colour, Scene::kAlbedoSide)) &&
                  written;
    }
    return written;
}

std::vector<std::uint8_t> SolidPicture(const Rgb& colour, int side) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < side * side; ++i) {
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    }
    return image_fixtures::png(side, side, kRgb, kBitDepth, pixels);
}

// Each script is named after its box, as are the model's surface and the shader entry in
// Resources.xml. The texture path omits the ".png" that WriteTextures gives the file.
std::string WorldViewShaderScripts() {
    std::string text = "// The world view scene's flat surfaces, one texture each.\n";
    for (const WorldViewBox& box : AllBoxes()) {
        text += std::string(box.name) + "\n{\n    cull back\n    {\n        tex map " + kTextureFolder + "/" +
                box.name + "\n    }\n}\n";
    }
    return text;
}

std::string WorldViewResourcesXml() {
    std::string models;
    std::string shaders;
    for (const WorldViewBox& box : AllBoxes()) {
        models += "        <Resource Name=\"models/" + std::string(box.name) + "\"/>\n";
        shaders += "        <Resource Name=\"" + std::string(box.name) + "\"/>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Resources>\n    <Models>\n" + models +
           "    </Models>\n    <Shaders>\n" + shaders + "    </Shaders>\n</Resources>\n";
}

bool WriteWorldViewGame(const std::string& gameFolder) {
    WorldViewCrowd scene;
    scene.passives = SceneBoxSpecs();
    return WriteWorldViewGame(gameFolder, scene);
}

// Every file is attempted even when one fails, and the result is true only if all were written.
// The crowd's actives are not read here; prototypes, models and textures are the same whatever the
// crowd.
bool WriteWorldViewGame(const std::string& gameFolder, const WorldViewCrowd& crowd) {
    bool written = WriteFileBytes(gameFolder + "/worlds/EntityPrototypes.bin",
                                  entity_fixtures::PrototypeTableFile(WorldViewPrototypes(), true));
    written = WriteText(gameFolder + "/worlds/Resources.xml", WorldViewResourcesXml()) && written;
    written = WriteText(gameFolder + "/shaders/world_view.all", WorldViewShaderScripts()) && written;
    for (const WorldViewBox& box : AllBoxes()) {
        written =
            WriteFileBytes(gameFolder + "/models/" + std::string(box.name) + ".mdl", WorldViewBoxModel(box)) && written;
    }
    written = WriteTextures(gameFolder) && written;
    return WriteWorldFolder(gameFolder, crowd.passives) && written;
}

WorldViewCrowd MakeWorldViewCrowd(int passives, int actives) {
    WorldViewCrowd crowd;
    const std::vector<WorldViewBox> boxes = WorldViewBoxes();
    const int total = passives + actives;
    // The smallest square grid that holds everything: 10 objects need 4 a row. The fallback to 1
    // keeps the row length above zero for an empty crowd.
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(total > 0 ? total : 1))));
    // Centres the rows on the origin: 4 a row at pitch 400 start at -600 and end at 600.
    const float start = -0.5f * kCrowdPitch * static_cast<float>(perRow - 1);
    for (int i = 0; i < total; ++i) {
        const float x = start + kCrowdPitch * static_cast<float>(i % perRow);
        const float y = start + kCrowdPitch * static_cast<float>(i / perRow);
        // Robots spread evenly among the boxes.
        if (actives > 0 && i % (total / actives) == 0 && static_cast<int>(crowd.actives.size()) < actives) {
            crowd.actives.push_back({x, y});
            continue;
        }
        // Kinds cycle by grid place, counting the places robots took, so the three need not occur
        // equally often.
        WorldViewBox box = boxes[static_cast<std::size_t>(i) % boxes.size()];
        box.x = x;
        box.y = y;
        crowd.passives.push_back(PlacedBox(box));
    }
    return crowd;
}

} // namespace world_fixtures
