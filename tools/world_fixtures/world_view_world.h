#pragma once

#include "tools/entity_fixtures/entity_fixtures.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The world the world view's picture tests and benchmark draw: flat ground
// of one colour, three boxes standing on it (passive objects) and one robot
// (an active object, a taller box), under a fixed light and seen by a fixed
// camera. Every surface is one flat colour, so that what the view shows
// follows from the light alone: colour x light colour x (ambient + diffuse
// x lit), lit 0 in shadow. tools/world_fixtures/world_view_reference.py
// paints the same scene from these numbers on its own.
namespace world_fixtures {

using Rgb = std::array<std::uint8_t, 3>;

// A box standing on the ground: its footprint centre, half its side and
// its height, in world units.
struct WorldViewBox {
    float x = 0.0f;
    float y = 0.0f;
    float halfSide = 0.0f;
    float height = 0.0f;
    Rgb colour{};
    // The height of its floor in the model: 0 stands it on the model's
    // origin, -height / 2 centres it there.
    float base = 0.0f;
    // Its model "models/<name>.mdl" and shader script "<name>".
    const char* name = "";
    std::int32_t prototypeId = 0;
};

struct WorldViewScene {
    static constexpr const char* kWorldName = "WorldView";
    // Flat terrain: kSide x kSide samples kCell apart round the origin.
    static constexpr int kSide = 65;
    static constexpr float kCell = 128.0f;
    static constexpr int kRadius = 4096;
    static constexpr int kDeltaHeight = 30000; // every raw sample: height 0
    static constexpr int kAlbedoSide = 4;
    static constexpr int kMaskSide = 4;
    static constexpr Rgb kGround{160, 180, 120};

    // The light the world view starts with before any environment is set.
    static constexpr std::array<float, 3> kLightDirection{-1.0f, -1.0f, -1.0f};
    static constexpr std::array<float, 3> kLightColour{1.0f, 0.957f, 0.839f};
    static constexpr float kAmbient = 0.6f;
    static constexpr float kGamma = 1.0f;

    // The camera: eye, the point it looks at, z up, vertical field of view
    // in degrees, and the view's size in pixels.
    static constexpr std::array<float, 3> kEye{0.0f, -1600.0f, 2200.0f};
    static constexpr std::array<float, 3> kTarget{0.0f, 0.0f, 0.0f};
    static constexpr float kFieldOfView = 60.0f;
    static constexpr float kNearPlane = 10.0f;
    static constexpr float kFarPlane = 20000.0f;
    static constexpr int kViewWidth = 400;
    static constexpr int kViewHeight = 300;

    // Prototype ids of the boxes and the robot (free in the sample table).
    static constexpr std::int32_t kRedBoxPrototype = 5301;
    static constexpr std::int32_t kGreenBoxPrototype = 5302;
    static constexpr std::int32_t kBlueBoxPrototype = 5303;
    static constexpr std::int32_t kRobotPrototype = 5304;
};

// The three passive boxes, then the robot.
std::vector<WorldViewBox> WorldViewBoxes();
WorldViewBox WorldViewRobot();

// The prototypes of the three boxes (objects) and the robot, each naming
// its model and shader by its 1-based place in the Resources.xml lists.
std::vector<entity_fixtures::PrototypeSpec> WorldViewPrototypes();

// A box model: the box's five visible faces and its floor, each face its
// own four vertices with the face's outward normal, standing on z = 0.
std::vector<std::uint8_t> WorldViewBoxModel(const WorldViewBox& box);

// "World.xml" of the world: the flat terrain painted with the ground
// colour, no zones.
std::string WorldViewWorldXml(const std::string& textureFolder);
// The "Layers" element of a terrain painted in one colour: two layers of
// flat textures "<textureFolder>/ground_0" and "_1" and the blend mask
// "<textureFolder>/ground_mask"; and those textures, written below the game
// folder. False when a file cannot be written.
std::string GroundLayersXml(const std::string& textureFolder, const Rgb& colour);
bool WriteGroundTextures(const std::string& gameFolder, const std::string& textureFolder, const Rgb& colour);
// A texture of one colour, `side` pixels square (PNG).
std::vector<std::uint8_t> SolidPicture(const Rgb& colour, int side);
// The shader scripts of the boxes and the robot, one flat texture each.
std::string WorldViewShaderScripts();
// "worlds/Resources.xml" listing the models (named without ".mdl", which
// the model cache adds) and shaders in prototype order.
std::string WorldViewResourcesXml();

// Writes the game folder of the scene below `gameFolder`: the prototype
// table "worlds/EntityPrototypes.bin", "worlds/Resources.xml", the world
// folder "worlds/WorldView/", the models, the flat textures and the shader
// scripts "shaders/world_view.all". False when a file cannot be written.
bool WriteWorldViewGame(const std::string& gameFolder);

// A crowded copy of the scene for the benchmark: `passives` boxes and
// `actives` robots on a fixed grid round the origin (entity specs of the
// world's entity file and robot positions).
struct WorldViewCrowd {
    std::vector<entity_fixtures::EntitySpec> passives;
    std::vector<std::array<float, 2>> actives;
};
WorldViewCrowd MakeWorldViewCrowd(int passives, int actives);
// The scene's game folder with the crowd's boxes in the world's entity file
// in place of the three (its robots are the caller's to place).
bool WriteWorldViewGame(const std::string& gameFolder, const WorldViewCrowd& crowd);

} // namespace world_fixtures
