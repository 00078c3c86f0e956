#pragma once

#include "tools/world_fixtures/world_view_world.h"

#include <string>
#include <vector>

// The looks of the scripted world's robots in the sample data: each a box of
// one flat colour (tools/scripted_world/scripted_world_scenario.h gives the
// colours and sizes), centred on its origin in height, as a robot's network
// position stands half its height above the ground. The walkers' scout is
// "models/robot_scout.mdl" with the shader "objects/robot_scout", the
// player's heavy robot "models/robot_heavy.mdl" with "objects/robot_heavy";
// "worlds/Resources.xml" and "shaders/shaders.all" of the sample data name
// them, and each shader maps the flat texture "textures/robots/<model>".
namespace world_fixtures {

struct SampleRobotLook {
    WorldViewBox box;  // its name is the shader's
    std::string model; // "models/<model>.mdl", "textures/robots/<model>.png"
};

std::vector<SampleRobotLook> SampleRobotLooks();

// Writes the models and textures below the game folder; false when a file
// cannot be written.
bool WriteSampleRobots(const std::string& gameFolder);

// The sample world's sky: a box centred on the world's origin, inside which
// the whole world lies, whose faces carry the sky shader; and its model,
// written below the game folder.
WorldViewBox SampleSkyBox();
bool WriteSampleSky(const std::string& gameFolder);

} // namespace world_fixtures
