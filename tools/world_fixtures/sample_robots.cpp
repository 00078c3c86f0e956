/*
 * Builds single-colour boxes for two robots and the sky and writes them as model files, with a
 * flat texture for each robot. The writers take their boxes from the same functions that callers
 * can query, so files and described looks agree.
 */
#include "tools/world_fixtures/sample_robots.h"

#include "tools/scripted_world/scripted_world_scenario.h"

namespace world_fixtures {

namespace {

constexpr int kTextureSide = 4;

SampleRobotLook Look(const char* shader, const char* model, float halfSide, float height, const Rgb& colour,
                     std::int32_t prototype) {
    SampleRobotLook look;
    look.box.halfSide = halfSide;
    look.box.height = height;
    // Half the height goes below the origin: a height of 200 gives a base of -100.
    look.box.base = -height / 2.0f;
    look.box.colour = colour;
    look.box.name = shader;
    look.box.prototypeId = prototype;
    look.model = model;
    return look;
}

} // namespace

std::vector<SampleRobotLook> SampleRobotLooks() {
    using namespace scripted_world;
    return {Look("objects/robot_scout", "robot_scout", kWalkerHalfSide, kWalkerHeight, kWalkerColour, kWalkerPrototype),
            Look("objects/robot_heavy", "robot_heavy", kHeroRobotHalfSide, kHeroRobotHeight, kHeroRobotColour,
                 kHeroRobotPrototype)};
}

bool WriteSampleRobots(const std::string& gameFolder) {
    bool written = true;
    for (const SampleRobotLook& look : SampleRobotLooks()) {
        // The write stands left of && so that it still runs after an earlier failure; one failed
        // file makes the result false without holding back the rest.
        written = entity_fixtures::WriteFileBytes(gameFolder + "/models/" + look.model + ".mdl",
                                                  WorldViewBoxModel(look.box)) &&
                  written;
        written = entity_fixtures::WriteFileBytes(gameFolder + "/textures/robots/" + look.model + ".png",
                                                  SolidPicture(look.box.colour, kTextureSide)) &&
                  written;
    }
    return written;
}

WorldViewBox SampleSkyBox() {
    using namespace scripted_world;
    WorldViewBox box;
    box.halfSide = kSkyHalfSide;
    // Together with the base below, this reaches equally far up and down, which makes the box a
    // cube around the origin.
    box.height = 2.0f * kSkyHalfSide;
    box.base = -kSkyHalfSide;
    box.colour = kSkyColour;
    box.name = kSkyShader;
    box.prototypeId = kSkyPrototype;
    return box;
}

// Only the model is written here; the sky's texture comes from WriteSampleFlatShaderTextures,
// whose table has the same shader and colour.
bool WriteSampleSky(const std::string& gameFolder) {
    return entity_fixtures::WriteFileBytes(gameFolder + "/models/" + scripted_world::kSkyModel + ".mdl",
                                           WorldViewBoxModel(SampleSkyBox()));
}

} // namespace world_fixtures
